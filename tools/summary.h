// The one line curvana-host prints after a run: what each Curvana object deformed, along
// what, what its post-command removed, which deformed nothing and why, how and in how long,
// and where the result went.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "scene.h"

namespace tools {

struct MeshCounts {
    size_t points = 0;
    size_t polygons = 0;
};

// The point and polygon counts of every polygon object as the scene gave them, taken before
// the evaluation.
std::map<const host::Object*, MeshCounts> AuthoredCounts(const std::vector<host::Object*>& objects);

// A Curvana object's GUIDE_LENGTH; none when its container holds none.
std::optional<double> GuideLength(const host::Object& deformer);

// `deformers` are the Curvana objects of the evaluated document `doc`, `authored` the counts
// before the evaluation, `milliseconds` its duration and `out` the OBJ file written.
std::string Summary(const std::vector<host::Object*>& deformers, const host::Document& doc,
                    const std::map<const host::Object*, MeshCounts>& authored, double milliseconds,
                    const std::filesystem::path& out);

}  // namespace tools
