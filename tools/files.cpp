#include "files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "scene_description.h"

namespace tools {
namespace {

std::string Reason(int error) { return std::strerror(error); }

[[noreturn]] void FailToRead(const std::filesystem::path& file, int error) {
    throw InputError(file.string() + ": cannot be read (" + Reason(error) + ")");
}

// Reads what is left of `fd` into `text`, which may hold room for it already. Answers 0 or
// the error.
int ReadRest(int fd, std::string& text) {
    constexpr size_t kStep = 1 << 20;
    for (;;) {
        const size_t size = text.size();
        text.resize(text.capacity() > size ? text.capacity() : size + kStep);
        const ssize_t n = read(fd, text.data() + size, text.size() - size);
        const int error = errno;
        text.resize(size + static_cast<size_t>(std::max<ssize_t>(n, 0)));
        if (n == 0) return 0;
        if (n < 0 && error != EINTR) return error;
    }
}

// The size of a regular file, or none for anything else.
std::optional<size_t> RegularFileSize(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return static_cast<size_t>(info.st_size);
}

[[noreturn]] void FailToWrite(const std::string& target, int error) {
    throw InputError(target + ": cannot be written (" + Reason(error) + ")");
}

// Writes `file` to a fresh temporary file in the folder of `place`; answers its path.
// Errors name the file as the user gave it.
std::string WriteTemporary(const std::filesystem::path& place, const OutputFile& file) {
    const std::string target = file.target.string();
    std::string pattern = place.string() + ".XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) FailToWrite(target, errno);
    try {
        OutputStream out(fd, target);
        file.write(out);
        out.Flush();
    } catch (...) {
        close(fd);
        unlink(pattern.c_str());
        throw;
    }
    // mkstemp makes the file private; give it the permissions an ordinary file gets.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    if (close(fd) != 0) {
        int error = errno;
        unlink(pattern.c_str());
        FailToWrite(target, error);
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
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) FailToRead(file, errno);
    std::string text;
    // A regular file is read into one buffer of its size; anything else as it comes.
    if (std::optional<size_t> size = RegularFileSize(fd)) text.reserve(*size + 1);
    const int error = ReadRest(fd, text);
    close(fd);
    if (error != 0) FailToRead(file, error);
    return text;
}

MappedFile::MappedFile(const std::filesystem::path& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) FailToRead(file, errno);
    const std::optional<size_t> size = RegularFileSize(fd);
    if (size && *size > 0) {
        void* mapping = mmap(nullptr, *size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (mapping != MAP_FAILED) {
            mapping_ = mapping;
            mappedSize_ = *size;
            text_ = std::string_view(static_cast<const char*>(mapping), *size);
            close(fd);
            return;
        }
    }
    const int error = ReadRest(fd, read_);
    close(fd);
    if (error != 0) FailToRead(file, error);
    text_ = read_;
}

MappedFile::~MappedFile() {
    if (mapping_ != nullptr) munmap(mapping_, mappedSize_);
}

void OutputStream::Write(std::string_view text) {
    constexpr size_t kBufferSize = 1 << 20, kLargePiece = 1 << 16;
    if (buffer_.size() + text.size() > kBufferSize || (text.size() >= kLargePiece && !buffer_.empty())) Flush();
    if (text.size() >= kLargePiece) WriteThrough(text);
    else buffer_.append(text);
}

void OutputStream::Flush() {
    WriteThrough(buffer_);
    buffer_.clear();
}

void OutputStream::WriteThrough(std::string_view text) {
    while (!text.empty()) {
        ssize_t n = write(fd_, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) FailToWrite(target_, n < 0 ? errno : EIO);
        text.remove_prefix(static_cast<size_t>(n));
    }
}

void WriteFilesInPlace(const std::vector<OutputFile>& files) {
    std::vector<std::filesystem::path> places;
    for (const OutputFile& file : files) places.push_back(WritablePlace(file.target));
    std::vector<std::string> temporaries;
    auto removeTemporaries = [&temporaries](size_t from) {
        for (size_t k = from; k < temporaries.size(); ++k) unlink(temporaries[k].c_str());
    };
    try {
        for (size_t i = 0; i < files.size(); ++i) temporaries.push_back(WriteTemporary(places[i], files[i]));
    } catch (...) {
        removeTemporaries(0);
        throw;
    }
    for (size_t i = 0; i < files.size(); ++i) {
        if (std::rename(temporaries[i].c_str(), places[i].c_str()) != 0) {
            int error = errno;
            removeTemporaries(i);
            FailToWrite(files[i].target.string(), error);
        }
    }
}

}  // namespace tools
