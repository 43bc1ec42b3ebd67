// Builds a validated scene into a host document.
#pragma once

#include <string>
#include <vector>

#include "curvana_abi.h"
#include "scene.h"
#include "scene_description.h"

namespace tools {

// Creates every object of `scene` in `doc`, parents before their children and otherwise in
// the scene's order; Curvana objects through `curvana`, the module's registration record
// (so that its initialisation writes the defaults), then their parameters, then a message 0
// to each, as a host sends after a parameter change. Answers the objects in the scene's
// order. The points, polygons and weights move out of `scene` into the objects. Throws
// InputError (naming `label` and the object) when the module cannot make one.
std::vector<host::Object*> BuildScene(SceneDescription&& scene, host::Document& doc,
                                      const CvObjectRegistration& curvana, const std::string& label);

}  // namespace tools
