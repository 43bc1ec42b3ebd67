// What the host serves a module beside its scene: the console, resource folders, locations,
// bitmaps, the description library and the plug-in registry; with the switches that make
// each of them fail, so that a module's failure paths can be reached.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "curvana_abi.h"
#include "resources.h"

// A bitmap: RGBA pixels, row by row from the top, and data items by id.
struct CvBitmap {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;  // 0xAABBGGRR, as libtiff delivers them
    std::map<int32_t, CvData> data;
};

// A loaded resource folder and the host strings of its string table.
struct CvResource {
    host::ResourceFolder contents;
    std::map<int32_t, CvString*> strings;
};

namespace host {

// ---- console ---------------------------------------------------------------------------
// Every line printed, in order; each is also written to standard output.
const std::vector<std::string>& ConsoleLines();

// ---- host folder and locations -----------------------------------------------------------
// The folder of the host executable, or the override, as an absolute path.
std::string HostFolderPath();
// Makes HostFolder answer `folder`, made absolute (nullopt: the executable's folder again).
void OverrideHostFolder(std::optional<std::string> folder);
// The path a location holds ("" for an empty or destroyed one).
std::string LocationPath(const CvLocation& location);
// An initialised location holding `path`; the caller destroys it (kModuleOps.LocationDestroy).
CvLocation MakeLocation(const std::string& path);
// Locations initialised and not yet destroyed.
int64_t LiveLocations();

// ---- resources -----------------------------------------------------------------------------
struct ResourceCalls {
    int32_t loads = 0;               // LoadResource calls
    int32_t releases = 0;            // ReleaseResource calls
    int32_t lastReleaseFlag = -1;    // the flag of the last release
    std::vector<std::string> errors; // bad resource files, as "<file>:<line>: <what>"
    std::vector<std::string> loadedFolders;  // folders loaded successfully, in order
};
const ResourceCalls& ResourceLog();
// Makes every LoadResource answer null without reading the folder.
void FailResourceLoad(bool fail);

// ---- bitmaps ---------------------------------------------------------------------------------
struct BitmapCalls {
    int32_t allocs = 0;     // BitmapAlloc answering a bitmap
    int32_t loads = 0;      // BitmapLoad calls
    int32_t frees = 0;      // BitmapFree of a live bitmap
    int32_t nullFrees = 0;  // BitmapFree(null)
    int32_t badFrees = 0;   // BitmapFree of something that is not a live bitmap
    std::vector<std::string> loadedFiles;  // files loaded successfully
    std::vector<std::string> errors;       // why the other loads failed, naming the file
};
const BitmapCalls& BitmapLog();
int64_t LiveBitmaps();
// Makes every BitmapAlloc answer null.
void FailBitmapAlloc(bool fail);
// The image of a TIFF file (its first image, or image `frame` ≥ 0), of at most 2^24 pixels.
// Throws std::runtime_error naming the file and what is wrong.
CvBitmap ReadTiff(const std::string& file, int32_t frame);

// ---- description library ---------------------------------------------------------------------
struct RegisteredDescription {
    int32_t pluginId;
    Description description;
};
// Descriptions registered, in order.
const std::vector<RegisteredDescription>& RegisteredDescriptions();
// Makes RegisterDescriptionResource answer false.
void RefuseDescriptions(bool refuse);

// ---- plug-in registry ---------------------------------------------------------------------------
struct RegisteredPlugin {
    int32_t id;
    int32_t type;
    std::string name;
    std::string description;
    CvObjectRegistration record;  // the host's copy; record.icon points at `icon` or is null
    std::optional<CvBitmap> icon;
};
// The plug-in registered under id, or null.
const RegisteredPlugin* FindPlugin(int32_t id);
std::vector<int32_t> RegisteredPluginIds();
// Forgets a plug-in (its module is about to be unloaded).
void UnregisterPlugin(int32_t id);
// Makes RegisterPlugin answer false.
void RefuseRegistrations(bool refuse);
// Why registrations were refused, in order.
const std::vector<std::string>& RegistryErrors();

// Puts every switch, log and registry above back as at the start (the console too).
void ResetModuleServices();

}  // namespace host
