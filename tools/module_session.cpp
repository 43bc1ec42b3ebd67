/*
 * Checks the module's path, has the host load and start it, and turns load failures into
 * InputError. The session holds just the loaded module. Its queries read the host's own plug-in,
 * resource and console records, not loaded_.
 */
#include "module_session.h"

#include <system_error>

#include "loader.h"
#include "module_services.h"
#include "scene_description.h"

namespace tools {

struct ModuleSession::Loaded {
    std::unique_ptr<host::LoadedModule> module;
};

ModuleSession::ModuleSession(const std::filesystem::path& file) : loaded_(std::make_unique<Loaded>()) {
    const std::string given = file.string();
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        throw InputError(given + ": cannot load the module (" +
                         (std::filesystem::exists(file, error) ? "not a file" : "no such file") + ")");
    // A bare file name would send the library loader searching its own paths.
    const std::string path = file.has_parent_path() ? given : "./" + given;
    try {
        loaded_->module = host::LoadAndStartModule(path);
    } catch (const host::ModuleLoadError& e) {
        // The loader names the file as it was handed over; name it as the user gave it.
        std::string what = e.what();
        // For "m.xdl64" the loader got "./m.xdl64", so a leading "./m.xdl64" becomes "m.xdl64"
        // again; other messages pass unchanged.
        if (what.rfind(path, 0) == 0) what = given + what.substr(path.size());
        throw InputError(what);
    }
}

// Defaulted here because unique_ptr can delete Loaded only where that type is complete.
ModuleSession::~ModuleSession() = default;

const CvObjectRegistration* ModuleSession::ObjectRegistration(int32_t id) const {
    const host::RegisteredPlugin* plugin = host::FindPlugin(id);
    // An id registered as another plug-in type also gives null.
    return plugin && plugin->type == CV_PLUGINTYPE_OBJECT ? &plugin->record : nullptr;
}

std::optional<std::filesystem::path> ModuleSession::ResourceStringsFile() const {
    const std::vector<std::string>& folders = host::ResourceLog().loadedFolders;
    if (folders.empty()) return std::nullopt;
    // The last folder loaded counts; whether the file exists is left to the caller.
    return std::filesystem::path(folders.back()) / "strings.txt";
}

std::vector<std::string> ModuleSession::ConsoleLines() const { return host::ConsoleLines(); }

}  // namespace tools
