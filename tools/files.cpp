#include "files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "scene_description.h"

namespace tools {
namespace {

std::string Reason(int error) { return std::strerror(error); }

// Writes `text` to a fresh temporary file in the folder of `place`; answers its path. Errors
// name `target`, the file as the user gave it.
std::string WriteTemporary(const std::filesystem::path& place, const std::filesystem::path& target,
                           const std::string& text) {
    std::string pattern = place.string() + ".XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) throw InputError(target.string() + ": cannot be written (" + Reason(errno) + ")");
    size_t written = 0;
    while (written < text.size()) {
        ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int error = n < 0 ? errno : EIO;
            close(fd);
            unlink(pattern.c_str());
            throw InputError(target.string() + ": cannot be written (" + Reason(error) + ")");
        }
        written += static_cast<size_t>(n);
    }
    // mkstemp makes the file private; give it the permissions an ordinary file gets.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    if (close(fd) != 0) {
        int error = errno;
        unlink(pattern.c_str());
        throw InputError(target.string() + ": cannot be written (" + Reason(error) + ")");
    }
    return pattern;
}

// Where `target`'s text goes: the target itself when it does not exist or is a regular file,
// the file a symlink resolves to (so that the link is kept) when that is a regular file.
// Anything else (a folder, a device, a dangling or looping link) is refused before any file
// is renamed, so that a run replaces either every output or none.
std::filesystem::path WritablePlace(const std::filesystem::path& target) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(target, ec);
    if (status.type() == fs::file_type::not_found) return target;
    if (ec) throw InputError(target.string() + ": cannot be written (" + ec.message() + ")");
    if (fs::is_regular_file(status)) return target;
    if (fs::is_symlink(status)) {
        const fs::path resolved = fs::canonical(target, ec);
        if (!ec && fs::is_regular_file(fs::symlink_status(resolved, ec))) return resolved;
        throw InputError(target.string() + ": cannot be written (a link to something that is not a file)");
    }
    const char* what = fs::is_directory(status) ? "a folder" : "not a regular file";
    throw InputError(target.string() + ": cannot be written (" + what + ")");
}

}  // namespace

std::string ReadTextFile(const std::filesystem::path& file) {
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw InputError(file.string() + ": cannot be read (" + Reason(errno) + ")");
    std::string text;
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int error = errno;
            close(fd);
            throw InputError(file.string() + ": cannot be read (" + Reason(error) + ")");
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return text;
}

void WriteFilesInPlace(const std::vector<std::pair<std::filesystem::path, std::string>>& files) {
    std::vector<std::filesystem::path> places;
    for (const auto& [target, text] : files) places.push_back(WritablePlace(target));
    std::vector<std::string> temporaries;
    auto removeTemporaries = [&temporaries] {
        for (const std::string& t : temporaries) unlink(t.c_str());
    };
    try {
        for (size_t i = 0; i < files.size(); ++i)
            temporaries.push_back(WriteTemporary(places[i], files[i].first, files[i].second));
    } catch (...) {
        removeTemporaries();
        throw;
    }
    for (size_t i = 0; i < files.size(); ++i) {
        if (std::rename(temporaries[i].c_str(), places[i].c_str()) != 0) {
            int error = errno;
            for (size_t k = i; k < temporaries.size(); ++k) unlink(temporaries[k].c_str());
            throw InputError(files[i].first.string() + ": cannot be written (" + Reason(error) + ")");
        }
    }
}

}  // namespace tools
