// Telling whether two file names name the same file, so that no output replaces an input or
// another output, however the names are spelt (links, "./", "..", hard links).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tools {

// What a file name refers to. An existing file is its device and inode; a file that does
// not exist yet is its folder's device and inode and its own name, after following any
// links the name passes through; a name whose folder does not exist either is its absolute,
// lexically normal form.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    std::string name;  // empty for an existing file

    bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const std::filesystem::path& file);

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace tools
