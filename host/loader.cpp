#include "loader.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <filesystem>

#include "module_services.h"
#include "ops.h"

namespace fs = std::filesystem;

namespace host {
namespace {

// The absolute path of the file a library was loaded from: the name the loader opened (the
// path given, or the one the library search found) against the current folder, without "."
// components. ".." stays: through a link it need not lead back where it came from.
std::string LoadedFilePath(void* library, const std::string& file) {
    const link_map* map = nullptr;
    fs::path opened = file;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr && map->l_name[0] != '\0')
        opened = map->l_name;
    std::error_code ec;
    const fs::path absolute = fs::absolute(opened, ec);
    if (ec) return opened.string();
    fs::path path;
    for (const fs::path& component : absolute)
        if (component != ".") path /= component;
    return path.string();
}

}  // namespace

LoadedModule::LoadedModule(const std::string& file) : file_(file) {
    library_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
        const char* why = dlerror();
        throw ModuleLoadError(file + ": cannot be loaded: " + (why != nullptr ? why : "unknown reason"));
    }
    entry_ = reinterpret_cast<CvMainEntry>(dlsym(library_, "c4d_main"));
    framework_ = static_cast<CvFrameworkRecord*>(dlsym(library_, "g_maxon"));
    if (entry_ == nullptr || framework_ == nullptr) {
        dlclose(library_);
        throw ModuleLoadError(file + ": not a module: it exports no " + (entry_ == nullptr ? "c4d_main" : "g_maxon"));
    }
    FillFrameworkRecord(*framework_);
    // The module learns its own location from this; a relative one would be taken against
    // whatever folder is current when it is used.
    location_ = MakeLocation(LoadedFilePath(library_, file));
}

LoadedModule::~LoadedModule() {
    while (bindings_ > 0) End();
    for (int32_t id : startedPlugins_) UnregisterPlugin(id);
    kModuleOps.LocationDestroy(&location_);
    dlclose(library_);
}

int32_t LoadedModule::Action(int32_t action, void* p1, void* p2, void* p3) { return entry_(action, p1, p2, p3); }

int32_t LoadedModule::Bind() {
    const int32_t answer = Action(CV_ACTION_INIT, const_cast<CvHostTable*>(&HostTable()), nullptr, &location_);
    if (answer == 1) ++bindings_;
    return answer;
}

int32_t LoadedModule::Message(int32_t id, void* data) {
    return Action(CV_ACTION_MESSAGE, reinterpret_cast<void*>(intptr_t(id)), data);
}

int32_t LoadedModule::Start() {
    const std::vector<int32_t> before = RegisteredPluginIds();
    const int32_t answer = Action(CV_ACTION_START);
    for (int32_t id : RegisteredPluginIds()) {
        if (std::find(before.begin(), before.end(), id) == before.end()) startedPlugins_.push_back(id);
    }
    return answer;
}

int32_t LoadedModule::End() {
    const int32_t answer = Action(CV_ACTION_END);
    if (bindings_ > 0) --bindings_;
    return answer;
}

namespace {

// Counts of the host's resource and registry errors, to tell what a step recorded.
struct ErrorMark {
    size_t resource = ResourceLog().errors.size();
    size_t registry = RegistryErrors().size();

    // The last error recorded since the mark (a registry error before a resource one), or "".
    std::string LastSince() const {
        if (RegistryErrors().size() > registry) return RegistryErrors().back();
        if (ResourceLog().errors.size() > resource) return ResourceLog().errors.back();
        return "";
    }
};

// Runs one step; when the module answers anything but 1, throws ModuleLoadError naming the
// step, the answer and what the host recorded as wrong during it.
template <typename Step>
void RunStep(const std::string& file, const char* name, Step step) {
    const ErrorMark mark;
    const int32_t answer = step();
    if (answer == 1) return;
    const std::string why = mark.LastSince();
    throw ModuleLoadError(file + ": " + name + " answered " + std::to_string(answer) + (why.empty() ? "" : ": " + why));
}

}  // namespace

std::unique_ptr<LoadedModule> LoadAndStartModule(const std::string& file) {
    auto module = std::make_unique<LoadedModule>(file);
    RunStep(file, "binding (action 1)", [&] { return module->Bind(); });
    RunStep(file, "resource message (action 6, message 1)", [&] { return module->Message(CV_MODULE_MSG_RESOURCE); });
    RunStep(file, "start (action 2)", [&] { return module->Start(); });
    return module;
}

}  // namespace host
