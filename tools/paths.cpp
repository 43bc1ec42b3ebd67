#include "paths.h"

#include <sys/stat.h>

#include <system_error>

namespace tools {
namespace {

namespace fs = std::filesystem;

// As many links as the kernel follows in one name before it answers ELOOP.
constexpr int kMaxLinkHops = 40;

// Where a name that does not resolve to a file would be created: through the link it is, if
// it is one (a link to a missing file creates that file), else the name itself.
fs::path CreatedName(const fs::path& file) {
    fs::path name = file;
    for (int hops = 0; hops < kMaxLinkHops; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(name, error))) break;
        const fs::path target = fs::read_symlink(name, error);
        if (error) break;
        name = target.is_absolute() ? target : name.parent_path() / target;
    }
    return name;
}

}  // namespace

FileIdentity IdentityOf(const fs::path& file) {
    struct stat info {};
    if (stat(file.c_str(), &info) == 0) return {info.st_dev, info.st_ino, ""};
    const fs::path name = CreatedName(file);
    const fs::path folder = name.has_parent_path() ? name.parent_path() : fs::path(".");
    if (name.has_filename() && stat(folder.c_str(), &info) == 0)
        return {info.st_dev, info.st_ino, name.filename().string()};
    std::error_code error;
    const fs::path absolute = fs::absolute(name, error);
    return {0, 0, (error ? name : absolute).lexically_normal().string()};
}

bool SameFile(const fs::path& a, const fs::path& b) { return IdentityOf(a) == IdentityOf(b); }

}  // namespace tools
