// A seeded random scene for the deformation pass: a cubic Bézier guide turned and moved,
// optionally a rail beside it, points spread over and beyond the guide's length, weights
// (some outside [0, 1]), rotation, twist and scale profiles, and deformer and deformed
// object away from the origin. The same seed gives the same scene.
#pragma once

#include <cstdint>

#include "deform_scene.h"

namespace deformtest {

struct RandomSceneOptions {
    int32_t points = 100000;
    bool rail = false;
    bool weights = true;
    uint64_t seed = 1;
};

DeformScene MakeRandomScene(host::Document& doc, const RandomSceneOptions& options);

}  // namespace deformtest
