// The module's resource: the folder "res" that the host loads on module message 1, with the
// description, the string table and the icon; and icon bitmaps loaded from that folder.
#pragma once

#include <cstdint>

#include "c4d_location.h"
#include "c4d_string.h"
#include "curvana_abi.h"

struct ModuleResourceRecord {
    CvResource* resourceHandle;  // the loaded resource, or null
    bool loadAttempted;          // the host was asked once; never asked again
    CvLocation* folderCopy;      // the folder of the first message 1 that could keep it
    uint8_t releaseFlag;         // 1 from the first message 1 on; handed to the release
};

// Module-wide, zero-filled static storage.
extern ModuleResourceRecord ModuleResource;

// The work of module message 1: keeps a copy of the resource folder and asks the host once
// to load the resource from it. True while a resource is loaded.
bool InitModuleResource();

// The module's resource folder, computed anew on every call:
//  - no kept module location: "res" on its own;
//  - the folder above the module's folder is the host's folder: the host folder joined with
//    "resource", "modules" and the module's name (the module file's name, with the host's
//    in-place name operation applied);
//  - otherwise "res" beside the module file.
Location ModuleResourceFolder();

// Releases the loaded resource (with the release flag) and the kept folder copy.
void FreeModuleResource();

// String `id` of the loaded resource (borrowed); the host's empty string while none is
// loaded. Null reads as the empty string too.
const String* ResourceString(int32_t id);

// A new bitmap loaded from `file` in the module's resource folder, its data item 100 set to
// `value` (a real); null when no bitmap can be allocated or the file cannot be loaded.
CvBitmap* LoadIconBitmap(const String* file, double value);
// Frees a bitmap; null is accepted.
void FreeBitmap(CvBitmap* bitmap);
