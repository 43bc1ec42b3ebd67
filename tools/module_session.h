// The loaded module, driven as the host drives it: bind, message 1, start on construction;
// action 3 and unload on destruction.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "curvana_abi.h"

namespace tools {

class ModuleSession {
public:
    // Loads `file`. Throws InputError naming the file when it is missing, cannot be loaded,
    // or refuses to bind, load its resources or start.
    explicit ModuleSession(const std::filesystem::path& file);
    ~ModuleSession();
    ModuleSession(const ModuleSession&) = delete;
    ModuleSession& operator=(const ModuleSession&) = delete;

    // The host's copy of the registration record of plug-in `id`, or null.
    const CvObjectRegistration* ObjectRegistration(int32_t id) const;

    // The string table of the resource folder the module loaded, when it loaded one.
    std::optional<std::filesystem::path> ResourceStringsFile() const;

    // Every line printed on the host console so far.
    std::vector<std::string> ConsoleLines() const;

private:
    struct Loaded;
    std::unique_ptr<Loaded> loaded_;
};

}  // namespace tools
