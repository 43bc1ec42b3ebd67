// Scene files: JSON, {"objects": [ ... ]}, read into a validated SceneDescription.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "scene_description.h"

namespace tools {

// Reads and validates a scene file; OBJ files it names are read relative to its folder.
// Throws InputError naming the file and the place ("scene.json: objects[2].params.OFFSET:
// expected a number").
SceneDescription ReadSceneFile(const std::filesystem::path& file);

// Validates a parsed scene; `label` names it in messages, `folder` resolves OBJ paths.
SceneDescription ParseScene(const nlohmann::json& scene, const std::string& label,
                            const std::filesystem::path& folder);

}  // namespace tools
