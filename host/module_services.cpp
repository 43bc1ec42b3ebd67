/*
 * Serves a loaded module through two method tables, kModuleOps and kDescriptionLibrary, and lets
 * the host inspect and steer the same services through the functions after the anonymous
 * namespace. Both sides share one ServicesState: the table functions write its logs and registries
 * and obey its switches, while the public side reads the logs and sets the switches. Failures
 * reach the module as null, false or an answer code; the loader compares the resource and registry
 * error logs before and after a step to explain a refusal. Handed-out things are paired:
 * LocationInit with LocationDestroy, LoadResource with ReleaseResource, BitmapAlloc with
 * BitmapFree.
 */
#include "module_services.h"

#include <tiffio.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <set>

#include "ops.h"
#include "host_strings.h"

namespace fs = std::filesystem;

namespace host {
namespace {

// ---- state: everything here is used on the host thread only ----------------------------

struct ServicesState {
    std::vector<std::string> console;
    std::optional<std::string> hostFolder;
    // Raised by LocationInit and lowered by LocationDestroy; a plain count, so it cannot tell
    // which location is still held.
    int64_t liveLocations = 0;
    ResourceCalls resources;
    bool failResourceLoad = false;
    BitmapCalls bitmaps;
    // The addresses BitmapAlloc handed out and BitmapFree has not taken back. Membership is tested
    // by address alone, so a stale pointer can be checked without being read.
    std::set<const CvBitmap*> liveBitmaps;
    bool failBitmapAlloc = false;
    std::vector<RegisteredDescription> descriptions;
    bool refuseDescriptions = false;
    // Held by pointer so that a plug-in keeps its address for as long as it is registered:
    // record.icon points into the same object, and FindPlugin hands the address out.
    std::map<int32_t, std::unique_ptr<RegisteredPlugin>> plugins;
    bool refuseRegistrations = false;
    std::vector<std::string> registryErrors;
};

// Built on first use, so it is ready even for a call made while other globals are still being
// initialised.
ServicesState& State() {
    static ServicesState state;
    return state;
}

constexpr int32_t kBitmapOk = 1;
constexpr int32_t kBitmapUnreadable = 2;
constexpr int32_t kBitmapBadArgument = 3;
// 2^24 = 16,777,216 pixels, 64 MiB at four bytes each. 4096x4096 is exactly the limit and passes;
// 4097x4096 is refused.
constexpr uint64_t kMaxBitmapPixels = uint64_t(1) << 24;

// ---- console ------------------------------------------------------------------------------

void PrintConsoleLine(const CvString* line) {
    std::string text = StringText(line);
    std::cout << text << '\n' << std::flush;
    State().console.push_back(std::move(text));
}

// ---- locations: a location's value is a path held by the host ---------------------------

std::string& PathOf(CvLocation* loc) { return *static_cast<std::string*>(loc->impl); }
const std::string& PathOf(const CvLocation* loc) { return *static_cast<const std::string*>(loc->impl); }

// Gives the location an empty path of its own. Copy, join and the other setters write through impl
// without testing it, so a location must be initialised before it is used as their target.
void LocationInit(CvLocation* loc) {
    loc->impl = new std::string();
    ++State().liveLocations;
}

// Clearing impl makes a second destroy of the same location a no-op, which keeps the count right.
void LocationDestroy(CvLocation* loc) {
    if (loc->impl == nullptr) return;
    delete static_cast<std::string*>(loc->impl);
    loc->impl = nullptr;
    --State().liveLocations;
}

void LocationCopy(CvLocation* dst, const CvLocation* src) { PathOf(dst) = PathOf(src); }

void LocationFromText(CvLocation* dst, const CvString* text) { PathOf(dst) = StringText(text); }

// The new path is complete before it is assigned, so dst and src may be the same location. "/a/b"
// gives "/a", and "/a/b/" gives "/a/b", since only the empty last component goes.
void LocationFolder(CvLocation* dst, const CvLocation* src) {
    PathOf(dst) = fs::path(PathOf(src)).parent_path().string();
}

// A path's normal form, without a trailing separator.
std::string NormalForm(const std::string& path) {
    // Purely textual: "/a/./b/../c/" becomes "/a/c/", and the loop then makes it "/a/c". The size
    // test keeps the root "/" from becoming empty.
    std::string normal = fs::path(path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

// Two locations are equal when they name the same file or folder, however it is reached
// (through links, "." or ".."); where neither is there, when their normal forms agree.
bool LocationEqual(const CvLocation* a, const CvLocation* b) {
    std::error_code ec;
    // Asks the file system, so links are followed. An error, as when neither path exists, selects
    // the textual comparison instead of counting as unequal.
    const bool same = fs::equivalent(PathOf(a), PathOf(b), ec);
    return ec ? NormalForm(PathOf(a)) == NormalForm(PathOf(b)) : same;
}

// Follows the path rules of "/": "/a" with "b" gives "/a/b", but an absolute component such as
// "/b" replaces the folder altogether.
void LocationJoin(CvLocation* dst, const CvLocation* src, const CvString* component) {
    PathOf(dst) = (fs::path(PathOf(src)) / StringText(component)).string();
}

// Null when the path has no last component to name, as for an empty path or one ending in a
// separator ("/a/b/"); otherwise a newly made string.
CvString* LocationName(const CvLocation* loc) {
    const std::string name = fs::path(PathOf(loc)).filename().string();
    return name.empty() ? nullptr : MakeString(name);
}

// Removes the last extension only: "/a/icon.tif" becomes "/a/icon", and "/a/x.tar.gz" becomes
// "/a/x.tar".
void LocationStripSuffix(CvLocation* loc) { PathOf(loc) = fs::path(PathOf(loc)).replace_extension().string(); }

void HostFolder(CvLocation* out) { PathOf(out) = HostFolderPath(); }

// ---- resources ------------------------------------------------------------------------------

CvResource* LoadResource(const CvLocation* folder) {
    ServicesState& state = State();
    // Counted before the checks, so refused and failed loads are included.
    ++state.resources.loads;
    if (state.failResourceLoad || folder == nullptr) return nullptr;
    std::optional<ResourceFolder> contents;
    // Called by the module: nothing may escape. The error is kept for whoever reports it.
    try {
        contents = LoadResourceFolder(PathOf(folder));
    } catch (const std::exception& error) {
        state.resources.errors.push_back(error.what());
        return nullptr;
    }
    // An empty optional is a failure without an exception: the module gets null and no error is
    // logged.
    if (!contents) return nullptr;
    state.resources.loadedFolders.push_back(PathOf(folder));
    auto* resource = new CvResource{std::move(*contents), {}};
    // The strings are made once here and owned by the resource. The loop reads resource->contents
    // because the local contents has been moved from.
    for (const auto& [id, text] : resource->contents.strings) resource->strings[id] = MakeString(text);
    return resource;
}

// The call and its flag are recorded even for null; the flag does not change what is released.
// Strings obtained from ResourceString end with the resource.
void ReleaseResource(CvResource* resource, uint8_t flag) {
    ServicesState& state = State();
    ++state.resources.releases;
    state.resources.lastReleaseFlag = flag;
    if (resource == nullptr) return;
    for (auto& [id, s] : resource->strings) kStringMethods.Release(s);
    delete resource;
}

// Lends the resource's own string rather than a new one; null when the id is not in the table.
const CvString* ResourceString(const CvResource* resource, int32_t id) {
    if (resource == nullptr) return nullptr;
    auto it = resource->strings.find(id);
    return it == resource->strings.end() ? nullptr : it->second;
}

// ---- bitmaps -----------------------------------------------------------------------------------

CvBitmap* BitmapAlloc() {
    ServicesState& state = State();
    if (state.failBitmapAlloc) return nullptr;
    auto* bitmap = new CvBitmap{};
    state.liveBitmaps.insert(bitmap);
    ++state.bitmaps.allocs;
    return bitmap;
}

int32_t BitmapLoad(CvBitmap* bitmap, const CvLocation* file, int32_t frame, int32_t flags) {
    (void)flags;
    ServicesState& state = State();
    ++state.bitmaps.loads;
    // The liveness test comes before any access to the bitmap, so a freed or foreign pointer is
    // answered, not dereferenced.
    if (bitmap == nullptr || file == nullptr || state.liveBitmaps.count(bitmap) == 0) return kBitmapBadArgument;
    try {
        // Decoded into a separate bitmap first, so a failed load leaves the old size and pixels as
        // they were. The data items stay in either case.
        CvBitmap image = ReadTiff(PathOf(file), frame);
        bitmap->width = image.width;
        bitmap->height = image.height;
        bitmap->pixels = std::move(image.pixels);
    } catch (const std::runtime_error& error) {  // ReadTiff's errors name the file
        state.bitmaps.errors.push_back(error.what());
        return kBitmapUnreadable;
    } catch (const std::exception& error) {  // called by the module: nothing may escape
        // Other exceptions, such as a failed allocation, do not carry the file name, so it is
        // added here.
        state.bitmaps.errors.push_back(PathOf(file) + ": " + error.what());
        return kBitmapUnreadable;
    }
    state.bitmaps.loadedFiles.push_back(PathOf(file));
    return kBitmapOk;
}

void BitmapSetData(CvBitmap* bitmap, int32_t id, const CvData* value) {
    if (bitmap == nullptr || value == nullptr) return;
    // Stores a copy of the value; a second value under the same id replaces the first.
    bitmap->data[id] = *value;
}

void BitmapFree(CvBitmap* bitmap) {
    ServicesState& state = State();
    if (bitmap == nullptr) {
        ++state.bitmaps.nullFrees;
        return;
    }
    // Erasing doubles as the check: an address not in the set is counted and reported, and delete
    // is not reached, so a double free does no damage.
    if (state.liveBitmaps.erase(bitmap) == 0) {
        ++state.bitmaps.badFrees;
        std::cerr << "host: BitmapFree of a bitmap that is not live\n";
        return;
    }
    ++state.bitmaps.frees;
    delete bitmap;
}

// ---- description library ---------------------------------------------------------------------

bool RefuseDescription(const std::string& why) {
    // Returns false so that a caller can log the reason and refuse in one return statement; Refuse
    // does the same for plug-ins.
    State().registryErrors.push_back(why);
    return false;
}

bool RegisterDescriptionResource(int32_t id, const CvString* name, const CvResource* resource) {
    ServicesState& state = State();
    const std::string text = StringText(name);
    if (state.refuseDescriptions) return RefuseDescription("description " + text + ": descriptions are refused");
    if (resource == nullptr) return RefuseDescription("description " + text + ": no resource to find it in");
    auto it = resource->contents.descriptions.find(text);
    if (it == resource->contents.descriptions.end()) {
        const std::string folder = (fs::path(resource->contents.folder) / "description").string();
        return RefuseDescription("description " + text + " not found in " + folder);
    }
    // Keeps its own Description, so the entry does not depend on the resource staying loaded.
    // Entries are appended without looking for an earlier one with the same id.
    state.descriptions.push_back(RegisteredDescription{id, it->second});
    return true;
}

// ---- plug-in registry -----------------------------------------------------------------------------

bool Refuse(int32_t id, const std::string& why) {
    State().registryErrors.push_back("plug-in " + std::to_string(id) + ": " + why);
    return false;
}

// The checks run from the outside in: version, type and record size must hold before the record is
// cast and its fields are read. The first failing check supplies the logged reason, and nothing is
// stored until the last has passed.
bool RegisterPlugin(int32_t version, int32_t type, int32_t id, const CvString* name, const void* record,
                    int64_t recordSize) {
    ServicesState& state = State();
    if (state.refuseRegistrations) return Refuse(id, "registrations are refused");
    if (version != CV_API_VERSION) return Refuse(id, "interface version " + std::to_string(version) + " is not served");
    if (type != CV_PLUGINTYPE_OBJECT) return Refuse(id, "plug-in type " + std::to_string(type) + " is not served");
    if (record == nullptr || recordSize != int64_t(sizeof(CvObjectRegistration))) {
        return Refuse(id, "the registration record has the wrong size");
    }
    if (state.plugins.count(id) != 0) return Refuse(id, "the id is registered already");
    const auto& source = *static_cast<const CvObjectRegistration*>(record);
    if (StringText(name).empty()) return Refuse(id, "the name is empty");
    if (source.allocate == nullptr) return Refuse(id, "the record has no allocator");

    auto plugin = std::make_unique<RegisteredPlugin>(
        RegisteredPlugin{id, type, StringText(name), StringText(source.description), source, std::nullopt});
    // The bitmap is copied into the plug-in, and record.icon is redirected to that copy. This has
    // to follow make_unique, once the plug-in is at its final address; moving the unique_ptr into
    // the map does not move the plug-in.
    if (source.icon != nullptr) plugin->icon = *source.icon;
    plugin->record.icon = plugin->icon ? &*plugin->icon : nullptr;
    plugin->record.description = nullptr;  // the module's string; the host keeps its text
    state.plugins[id] = std::move(plugin);
    return true;
}

}  // namespace

// ---- public side ----------------------------------------------------------------------------------

const std::vector<std::string>& ConsoleLines() { return State().console; }

// Without an override the folder comes from Linux's link to the running executable:
// "/opt/host/bin/host" gives "/opt/host/bin". If the link cannot be read, the current folder is
// used.
std::string HostFolderPath() {
    std::error_code ec;
    if (State().hostFolder) {
        const fs::path folder = fs::absolute(*State().hostFolder, ec);
        return ec ? *State().hostFolder : folder.string();
    }
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path().string() : exe.parent_path().string();
}

// Stored as given and made absolute on each query, so a relative override follows later changes of
// the current folder.
void OverrideHostFolder(std::optional<std::string> folder) { State().hostFolder = std::move(folder); }

std::string LocationPath(const CvLocation& location) {
    return location.impl == nullptr ? std::string() : PathOf(&location);
}

// The returned struct carries the pointer to the path, not the path itself, so copies of it share
// one string and only one of them may be destroyed.
CvLocation MakeLocation(const std::string& path) {
    CvLocation location{};
    LocationInit(&location);
    PathOf(&location) = path;
    return location;
}

int64_t LiveLocations() { return State().liveLocations; }

const ResourceCalls& ResourceLog() { return State().resources; }
void FailResourceLoad(bool fail) { State().failResourceLoad = fail; }

const BitmapCalls& BitmapLog() { return State().bitmaps; }
int64_t LiveBitmaps() { return int64_t(State().liveBitmaps.size()); }
void FailBitmapAlloc(bool fail) { State().failBitmapAlloc = fail; }

CvBitmap ReadTiff(const std::string& file, int32_t frame) {
    // libtiff would report through its handlers; the host reports through the exception.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    // Builds the exception without throwing it, which leaves each throw visible where it happens.
    const auto fail = [&](const std::string& what) { return std::runtime_error(file + ": " + what); };
    // TIFFClose runs on every way out, the throws below included; for a null handle it is not
    // called.
    std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(file.c_str(), "r"), TIFFClose);
    if (!tiff) throw fail("not a readable TIFF file");
    // Frame 0 needs no seek, because opening the file already selects its first image.
    if (frame > 0 && !TIFFSetDirectory(tiff.get(), tdir_t(frame))) {
        throw fail("has no image " + std::to_string(frame));
    }
    uint32_t width = 0;
    uint32_t height = 0;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    if (width == 0 || height == 0) {
        throw fail("image size " + std::to_string(width) + "x" + std::to_string(height) + " is not supported");
    }
    // An icon is small; a header claiming more would have the host allocate gigabytes.
    if (uint64_t(width) * height > kMaxBitmapPixels) {
        throw fail("image too large (" + std::to_string(width) + "x" + std::to_string(height) + ")");
    }
    // The size limit above also guarantees that both casts to int32_t fit, since neither side can
    // exceed 2^24 when the other is at least 1.
    CvBitmap bitmap{int32_t(width), int32_t(height), std::vector<uint32_t>(size_t(width) * height), {}};
    // The orientation is requested explicitly because libtiff's plain RGBA reader puts the bottom
    // row first.
    if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, bitmap.pixels.data(), ORIENTATION_TOPLEFT, 0)) {
        throw fail("the image data cannot be decoded");
    }
    return bitmap;
}

const std::vector<RegisteredDescription>& RegisteredDescriptions() { return State().descriptions; }
void RefuseDescriptions(bool refuse) { State().refuseDescriptions = refuse; }

// The pointer stays valid until the plug-in is unregistered or the services are reset.
const RegisteredPlugin* FindPlugin(int32_t id) {
    auto it = State().plugins.find(id);
    return it == State().plugins.end() ? nullptr : it->second.get();
}

// A copy in ascending id order. The loader takes one before and one after the start action, and
// the difference is what the module registered.
std::vector<int32_t> RegisteredPluginIds() {
    std::vector<int32_t> ids;
    for (const auto& [id, plugin] : State().plugins) ids.push_back(id);
    return ids;
}

void UnregisterPlugin(int32_t id) { State().plugins.erase(id); }
void RefuseRegistrations(bool refuse) { State().refuseRegistrations = refuse; }
const std::vector<std::string>& RegistryErrors() { return State().registryErrors; }

// The two live records are taken out before the state is overwritten. Without them, a later
// LocationDestroy would drive the count below zero, and BitmapFree would reject a bitmap that is
// still held. Registered plug-ins are destroyed here, so pointers from FindPlugin end.
void ResetModuleServices() {
    ServicesState& state = State();
    const int64_t liveLocations = state.liveLocations;
    std::set<const CvBitmap*> liveBitmaps = std::move(state.liveBitmaps);
    state = ServicesState{};
    // Locations and bitmaps still held by someone stay valid and counted.
    state.liveLocations = liveLocations;
    state.liveBitmaps = std::move(liveBitmaps);
}

const CvModuleOps kModuleOps = {
    .PrintConsoleLine = PrintConsoleLine,
    .LoadResource = LoadResource,
    .ReleaseResource = ReleaseResource,
    .ResourceString = ResourceString,
    .HostFolder = HostFolder,
    .LocationInit = LocationInit,
    .LocationCopy = LocationCopy,
    .LocationFromText = LocationFromText,
    .LocationFolder = LocationFolder,
    .LocationEqual = LocationEqual,
    .LocationJoin = LocationJoin,
    .LocationName = LocationName,
    .LocationStripSuffix = LocationStripSuffix,
    .LocationDestroy = LocationDestroy,
    .BitmapAlloc = BitmapAlloc,
    .BitmapLoad = BitmapLoad,
    .BitmapSetData = BitmapSetData,
    .BitmapFree = BitmapFree,
    .RegisterPlugin = RegisterPlugin,
};

const CvDescriptionLibrary kDescriptionLibrary = {
    .RegisterDescriptionResource = RegisterDescriptionResource,
};

}  // namespace host
