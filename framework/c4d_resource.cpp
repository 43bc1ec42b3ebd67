/*
 * Finds and loads the module's resource folder and serves strings and icons from it. The shared
 * ModuleResource record is filled by InitModuleResource, read by ResourceString and emptied by
 * FreeModuleResource, which a static object also calls at unload. LoadIconBitmap does not use the
 * record; it computes the folder afresh.
 */
#include "c4d_resource.h"

#include <bit>

#include "c4d_entry.h"
#include "c4d_host.h"
#include "c4d_identity.h"

ModuleResourceRecord ModuleResource;

namespace {

constexpr int32_t kIconDataId = 100;
constexpr int32_t kBitmapLoaded = 1;

const CvModuleOps& Ops() { return *framework::HostTable()->module; }

const String* ConstString(const char* text) { return GetAndCacheConstString(text, -1, -1); }

// The module's name: the last component of a copy of the module file's location on which
// the host's in-place name operation has run.
String* ModuleName(const CvLocation& moduleFile) {
    Location named = Location::CopyOf(moduleFile);
    named.StripSuffix();
    return named.Name();
}

Location FolderUnderHost(const Location& hostFolder, const CvLocation& moduleFile) {
    String* name = ModuleName(moduleFile);
    Location folder = hostFolder.Joined(ConstString("resource")).Joined(ConstString("modules")).Joined(name);
    // The name is owned here and released once joined; the constant strings belong to the host's
    // cache and are not.
    ReleaseString(name);
    return folder;
}

// Releases what the resource record holds when the library is unloaded; after the last
// action 3 nothing is left.
struct ReleaseAtUnload {
    ~ReleaseAtUnload() { FreeModuleResource(); }
} releaseAtUnload;

}  // namespace

bool InitModuleResource() {
    Location folder = ModuleResourceFolder();
    ModuleResource.releaseFlag = 1;
    if (ModuleResource.folderCopy == nullptr) {
        ModuleResource.folderCopy = NewKeptLocation(folder.Value());
        // Leaves before loadAttempted is set, so a later call can still try the load.
        if (ModuleResource.folderCopy == nullptr) return false;
    }
    if (!ModuleResource.loadAttempted) {
        ModuleResource.resourceHandle = Ops().LoadResource(&folder.Value());
        // Set even when the load failed, so later calls answer false without asking the host
        // again.
        ModuleResource.loadAttempted = true;
    }
    return ModuleResource.resourceHandle != nullptr;
}

Location ModuleResourceFolder() {
    const CvLocation* moduleFile = framework::ModuleLocation();
    if (moduleFile == nullptr) return Location::FromText(ConstString("res"));
    Location moduleFolder = Location::FolderOf(*moduleFile);
    Location parentFolder = Location::FolderOf(moduleFolder.Value());
    Location hostFolder = Location::HostFolder();
    // With host folder /host, a module file in /host/plugins has the parent /host and takes this
    // branch; one in /host/plugins/demo does not, and uses /host/plugins/demo/res.
    if (parentFolder == hostFolder) return FolderUnderHost(hostFolder, *moduleFile);
    return moduleFolder.Joined(ConstString("res"));
}

void FreeModuleResource() {
    if (ModuleResource.resourceHandle != nullptr) {
        Ops().ReleaseResource(ModuleResource.resourceHandle, ModuleResource.releaseFlag);
        // Cleared so that a second call, such as the one at unload, does not release the resource
        // twice.
        ModuleResource.resourceHandle = nullptr;
    }
    FreeKeptLocation(&ModuleResource.folderCopy);
}

const String* ResourceString(int32_t id) {
    if (ModuleResource.resourceHandle == nullptr) return ConstString("");
    return Ops().ResourceString(ModuleResource.resourceHandle, id);
}

CvBitmap* LoadIconBitmap(const String* file, double value) {
    CvBitmap* bitmap = Ops().BitmapAlloc();
    if (bitmap == nullptr) return nullptr;
    const Location path = ModuleResourceFolder().Joined(file);
    if (Ops().BitmapLoad(bitmap, &path.Value(), -1, 0) != kBitmapLoaded) {
        // The bitmap has not been handed out yet, so it must be freed here.
        Ops().BitmapFree(bitmap);
        return nullptr;
    }
    // Keeps the 64 bits of the double; an ordinary conversion to integer would turn 0.5 into 0.
    const CvData real{CV_DATATYPE_REAL, 0, std::bit_cast<int64_t>(value)};
    Ops().BitmapSetData(bitmap, kIconDataId, &real);
    return bitmap;
}

void FreeBitmap(CvBitmap* bitmap) { Ops().BitmapFree(bitmap); }

static const framework::TranslationUnit translationUnit{__FILE__};
