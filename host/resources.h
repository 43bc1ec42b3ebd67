// Parsing of module resource folders (format: host/RESOURCES.md). Bad input raises
// ResourceError, whose text names the file, the line and what is wrong.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace host {

class ResourceError : public std::runtime_error {
public:
    ResourceError(std::string file, int line, std::string message);
    const std::string& File() const { return file_; }
    int Line() const { return line_; }            // 1-based; 0 when the file as a whole is wrong
    const std::string& Message() const { return message_; }

private:
    std::string file_;
    int line_;
    std::string message_;
};

enum class ParameterType { Real, Bool, Link, Curve, Vector };

struct DescriptionParameter {
    ParameterType type;
    int32_t id;
    std::string name;
    std::string label;
};

struct Description {
    std::string name;
    std::vector<DescriptionParameter> parameters;  // in file order
};

struct ResourceFolder {
    std::string folder;
    std::map<int32_t, std::string> strings;
    std::map<std::string, Description> descriptions;  // by name
};

// One string table file.
std::map<int32_t, std::string> ParseStringTable(const std::string& file);
// One description file; its name is the file's stem.
Description ParseDescription(const std::string& file);
// The folder's string table and descriptions; nullopt when the folder holds neither.
std::optional<ResourceFolder> LoadResourceFolder(const std::string& folder);

}  // namespace host
