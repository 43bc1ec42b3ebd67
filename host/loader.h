// Loading a module as the host does: open the library, find its entry c4d_main and its
// framework record g_maxon, fill the record's method tables, then drive the module actions.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "curvana_abi.h"

namespace host {

class ModuleLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LoadedModule {
public:
    // Opens `file` (dlopen, RTLD_NOW | RTLD_LOCAL), finds c4d_main and g_maxon and fills
    // g_maxon's method tables. Throws ModuleLoadError naming the file and what is missing.
    explicit LoadedModule(const std::string& file);
    // Ends the module (action 3 while bound), forgets the plug-ins it registered, closes it.
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    // One module action, as the host calls it.
    int32_t Action(int32_t action, void* p1 = nullptr, void* p2 = nullptr, void* p3 = nullptr);
    // Action 1 with the host's root table and the module file's location (absolute, as
    // the file was opened).
    int32_t Bind();
    // Action 6 with a module message.
    int32_t Message(int32_t id, void* data = nullptr);
    // Action 2; the plug-ins registered by it are forgotten again when the module closes.
    int32_t Start();
    // Action 3.
    int32_t End();

    const std::string& File() const { return file_; }
    CvFrameworkRecord& Framework() const { return *framework_; }
    int32_t Bindings() const { return bindings_; }

private:
    std::string file_;
    void* library_ = nullptr;
    CvMainEntry entry_ = nullptr;
    CvFrameworkRecord* framework_ = nullptr;
    CvLocation location_{};
    int32_t bindings_ = 0;
    std::vector<int32_t> startedPlugins_;
};

// Loads and starts a module: bind, message 1 (its resource), start. Throws ModuleLoadError
// naming the step that the module refused, its answer and the last resource or registry
// error the host recorded during that step.
std::unique_ptr<LoadedModule> LoadAndStartModule(const std::string& file);

}  // namespace host
