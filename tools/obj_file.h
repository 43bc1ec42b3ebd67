// Wavefront OBJ: reading points and faces, writing deformed objects. Both run on several
// threads for large files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "curvana_abi.h"
#include "files.h"
#include "scene_description.h"

namespace tools {

struct Mesh {
    std::vector<CvVector> points;
    PolygonList polygons;  // 0-based point indices
};

// Reads the v and f lines of an OBJ file (f in the v, v/vt, v//vn and v/vt/vn forms, with
// negative indices counted back from the last v before the face); every other line is
// skipped. Throws InputError "FILE:LINE: what" (or "FILE: what") for the first bad line.
Mesh ReadObjFile(const std::filesystem::path& file);

// The same on text already read; `label` names it in messages.
Mesh ParseObj(std::string_view text, const std::string& label);

// One `o NAME` group: points, written in global coordinates, and 0-based faces.
struct ObjGroup {
    std::string name;
    CvMatrix global;
    const std::vector<CvVector>* points;
    const std::vector<std::vector<int32_t>>* polygons;
};

// The first point of `group` with a global coordinate that is not finite, if any.
struct NonFinitePoint {
    size_t index;
    CvVector global;
};
std::optional<NonFinitePoint> FirstNonFinitePoint(const ObjGroup& group);

// Writes the groups: each coordinate in the shortest text that reads back as the same double,
// faces 1-based and offset by the points of the groups before.
void WriteObj(OutputStream& out, const std::vector<ObjGroup>& groups);

}  // namespace tools
