#include "loader.h"

#include <dlfcn.h>

#include <algorithm>

#include "module_services.h"
#include "ops.h"

namespace host {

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
    location_ = MakeLocation(file);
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

std::unique_ptr<LoadedModule> LoadAndStartModule(const std::string& file) {
    auto module = std::make_unique<LoadedModule>(file);
    const auto refuse = [&](const char* step, int32_t answer) {
        return ModuleLoadError(file + ": " + step + " answered " + std::to_string(answer));
    };
    if (const int32_t answer = module->Bind(); answer != 1) throw refuse("binding (action 1)", answer);
    if (const int32_t answer = module->Message(CV_MODULE_MSG_RESOURCE); answer != 1) {
        throw refuse("resource message (action 6, message 1)", answer);
    }
    if (const int32_t answer = module->Start(); answer != 1) throw refuse("start (action 2)", answer);
    return module;
}

}  // namespace host
