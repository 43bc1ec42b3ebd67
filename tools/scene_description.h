// A scene as curvana-host reads it: plain, validated data, built into a host document only
// after every object and value has been checked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "curvana_abi.h"
#include "geometry.h"
#include "vec.h"

namespace tools {

// Plug-in id of the Curvana object type the runner drives.
constexpr int32_t kCurvanaPluginId = 1016720;

// Bad input: the message names the file and the place in it, ready for standard error.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class ObjectKind { Null, Polygon, Spline, Curvana };

// A Curvana parameter as the scene gives it.
struct RemoveParameter {};                        // `null`: the entry is taken out of the container
struct LinkTo { std::string name; };              // GUIDE_SPLINE, RAIL_SPLINE
using Knots = std::vector<std::pair<double, double>>;  // TWIST_CURVE, SCALE_CURVE
using ParameterValue = std::variant<RemoveParameter, double, bool, CvVector, LinkTo, Knots>;

struct ParameterSetting {
    int32_t id;
    ParameterValue value;
};

struct ObjectDescription {
    std::string name;
    ObjectKind kind = ObjectKind::Null;
    std::optional<std::string> parent;
    CvMatrix matrix = host::kIdentityMatrix;

    // Polygon objects.
    std::vector<CvVector> points;
    std::vector<std::vector<int32_t>> polygons;
    std::optional<std::vector<float>> weights;

    // Spline objects (points above).
    host::SplineKind splineKind = host::SplineKind::Linear;
    bool closed = false;
    std::vector<host::SplineShape::Handles> handles;

    // Curvana objects, in the order the scene gives them.
    std::vector<ParameterSetting> params;
};

// A file the scene reads besides itself, and the field that names it ("objects[3].obj").
struct SceneInput {
    std::filesystem::path file;
    std::string place;
};

struct SceneDescription {
    std::vector<ObjectDescription> objects;
    std::vector<SceneInput> inputs{};
};

}  // namespace tools
