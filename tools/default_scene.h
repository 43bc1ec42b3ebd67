// The scene curvana-host runs without a scene file: a tube of 100 000 points bent along a
// three-dimensional cubic Bézier guide, with twist and scale profiles, in parallel.
#pragma once

#include "scene_description.h"

namespace tools {

SceneDescription DefaultScene();

}  // namespace tools
