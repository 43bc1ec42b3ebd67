// Reading input files whole, and writing output files so that none appears half-written.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tools {

// The whole file as text. Throws InputError "FILE: cannot be read (reason)".
std::string ReadTextFile(const std::filesystem::path& file);

// Writes every file's text to a temporary file beside it and, once all are written, renames
// each into place. A target that exists must be a regular file or a link to one (the link is
// kept: the file it resolves to is replaced). On failure nothing new is left behind and
// InputError names the file.
void WriteFilesInPlace(const std::vector<std::pair<std::filesystem::path, std::string>>& files);

}  // namespace tools
