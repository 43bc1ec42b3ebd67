// Reading input files whole, and writing output files so that none appears half-written.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// The whole file as text. Throws InputError "FILE: cannot be read (reason)".
std::string ReadTextFile(const std::filesystem::path& file);

// A large input file's bytes, mapped into memory for as long as the object lives: no copy,
// and the pages are the file system's cache. A file that cannot be mapped (a pipe, an empty
// file) is read instead. Throws InputError "FILE: cannot be read (reason)".
class MappedFile {
public:
    explicit MappedFile(const std::filesystem::path& file);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::string_view Text() const { return text_; }

private:
    void* mapping_ = nullptr;
    size_t mappedSize_ = 0;
    std::string read_;  // the text when it was read rather than mapped
    std::string_view text_;
};

// An output file's text as it is produced, piece by piece: small pieces are gathered into
// large writes, large ones go straight to the file. Throws InputError "FILE: cannot be
// written (reason)".
class OutputStream {
public:
    OutputStream(int fd, std::string target) : fd_(fd), target_(std::move(target)) {}
    void Write(std::string_view text);
    void Flush();

private:
    void WriteThrough(std::string_view text);

    int fd_;
    std::string target_;
    std::string buffer_;
};

struct OutputFile {
    std::filesystem::path target;
    std::function<void(OutputStream&)> write;  // produces the file's text
};

// Writes every file to a temporary file beside it and, once all are written, renames each
// into place. A target that exists must be a regular file or a link to one (the link is
// kept: the file it resolves to is replaced). On failure (also an exception from a `write`)
// nothing new is left behind and the exception goes on; InputError names the file.
void WriteFilesInPlace(const std::vector<OutputFile>& files);

}  // namespace tools
