// A scene as curvana-host reads it: plain, validated data, built into a host document only
// after every object and value has been checked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <span>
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

// An allocator whose resize leaves new numbers unset, for arrays that are filled right after
// (on several threads, which then also take the page faults of the new memory).
template <class T>
struct UnsetOnResize : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnsetOnResize<U>;
    };
    template <class U>
    void construct(U* at) {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

// Polygons in two flat arrays: polygon i's 0-based point indices are
// indices[starts[i]] up to (not including) indices[starts[i + 1]].
struct PolygonList {
    std::vector<int32_t, UnsetOnResize<int32_t>> indices;
    std::vector<size_t, UnsetOnResize<size_t>> starts{0};  // one more than there are polygons

    size_t size() const { return starts.size() - 1; }
    std::span<const int32_t> operator[](size_t i) const {
        return std::span<const int32_t>(indices).subspan(starts[i], starts[i + 1] - starts[i]);
    }
    void Add(std::span<const int32_t> polygon) {
        indices.insert(indices.end(), polygon.begin(), polygon.end());
        starts.push_back(indices.size());
    }
};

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
    PolygonList polygons;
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
