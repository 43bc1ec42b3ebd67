// Wavefront OBJ: reading points and faces, writing deformed objects.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "curvana_abi.h"

namespace tools {

struct Mesh {
    std::vector<CvVector> points;
    std::vector<std::vector<int32_t>> polygons;  // 0-based point indices
};

// Reads the v and f lines of an OBJ file (f in the v, v/vt, v//vn and v/vt/vn forms, with
// negative indices counted back from the last v before the face); every other line is
// skipped. Throws InputError "FILE:LINE: what" (or "FILE: what").
Mesh ReadObjFile(const std::filesystem::path& file);

// The same on text already read; `label` names it in messages.
Mesh ParseObj(const std::string& text, const std::string& label);

// One `o NAME` group: points in global coordinates and 0-based faces.
struct ObjGroup {
    std::string name;
    const std::vector<CvVector>* points;
    const std::vector<std::vector<int32_t>>* polygons;
};

// Writes the groups, coordinates with 17 significant digits, faces 1-based and offset by
// the points of the groups before.
void WriteObj(std::ostream& out, const std::vector<ObjGroup>& groups);

}  // namespace tools
