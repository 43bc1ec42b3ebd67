/*
 * Turns a checked SceneDescription into live objects of a host document, in three passes over the
 * same list. The first makes the objects, each after its ancestors, and moves their geometry out
 * of the description; the second sets the parameters of the Curvana objects; the third sends each
 * of those a message 0. The order matters because a parameter may link to an object listed later,
 * whose id exists only after the first pass. Names become list positions through one map, so names
 * must be unique and references already checked.
 */
#include "scene_build.h"

#include <map>
#include <memory>

#include "evaluate.h"
#include "ops.h"

namespace tools {
namespace {

// The scene's knots in file order, inserted at once: the curve that inserting them one by
// one gives, without recomputing every tangent after each.
std::shared_ptr<const host::Curve> CurveWithKnots(const Knots& knots) {
    std::vector<host::Curve::Knot> list;
    list.reserve(knots.size());
    for (const auto& [x, y] : knots) list.push_back({x, y, 1});
    auto curve = std::make_shared<host::Curve>();
    curve->InsertKnots(list);
    return curve;
}

// The host's form of a polygon list: one vector of point indices per polygon.
std::vector<std::vector<int32_t>> HostPolygons(const PolygonList& list) {
    // Copies the flat arrays apart: indices 0 1 2 2 3 0 4 with starts 0 3 7 give {0, 1, 2} and {2,
    // 3, 0, 4}.
    std::vector<std::vector<int32_t>> polygons;
    polygons.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const std::span<const int32_t> polygon = list[i];
        polygons.emplace_back(polygon.begin(), polygon.end());
    }
    return polygons;
}

// objects_ runs parallel to scene_.objects, and a null entry means not made yet. Scene, document,
// registration and label are held by reference, so a builder must not outlive the call that made
// it.
class SceneBuilder {
public:
    SceneBuilder(SceneDescription& scene, host::Document& doc, const CvObjectRegistration& curvana,
                 const std::string& label)
        : scene_(scene), doc_(doc), curvana_(curvana), label_(label), objects_(scene.objects.size(), nullptr) {
        for (size_t i = 0; i < scene.objects.size(); ++i) indexOf_[scene.objects[i].name] = i;
    }

    std::vector<host::Object*> Build() {
        for (size_t i = 0; i < scene_.objects.size(); ++i) CreateWithAncestors(i);
        for (size_t i = 0; i < scene_.objects.size(); ++i)
            if (scene_.objects[i].kind == ObjectKind::Curvana) SetParameters(scene_.objects[i], *objects_[i]);
        for (size_t i = 0; i < scene_.objects.size(); ++i)
            if (scene_.objects[i].kind == ObjectKind::Curvana) host::HostTable().objects->SendMessage(objects_[i], 0, nullptr);
        return objects_;
    }

private:
    // Creates the object after every ancestor not made yet, top first (the scene has no
    // parent cycles: the reader refused them).
    void CreateWithAncestors(size_t index) {
        // Collects upwards and creates in reverse. If the list is C (child of B), B (child of A),
        // A, the call for index 0 gathers 0, 1, 2 and creates 2, 1, 0; the calls for 1 and 2 then
        // find their objects made and do nothing.
        std::vector<size_t> chain;
        for (size_t at = index; objects_[at] == nullptr;) {
            chain.push_back(at);
            const auto& parent = scene_.objects[at].parent;
            if (!parent) break;
            at = indexOf_.at(*parent);
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) Create(*it);
    }

    void Create(size_t index) {
        ObjectDescription& d = scene_.objects[index];
        host::Object* parent = d.parent ? objects_[indexOf_.at(*d.parent)] : nullptr;
        host::Object* object = nullptr;
        switch (d.kind) {
            case ObjectKind::Null: object = &doc_.Create(host::ObjectType::Null, d.name, parent); break;
            case ObjectKind::Polygon:
                object = &doc_.Create(host::ObjectType::Polygon, d.name, parent);
                object->SetPoints(std::move(d.points));
                object->Polygons() = HostPolygons(d.polygons);
                // Frees the flat arrays once they are copied, so both forms are held for one
                // object at a time. The moves around it also empty the description, so Create may
                // run only once per index.
                d.polygons = {};
                object->SetWeights(std::move(d.weights));
                break;
            case ObjectKind::Spline:
                object = &doc_.Create(host::ObjectType::Spline, d.name, parent);
                object->SetSpline(host::SplineShape(d.splineKind, std::move(d.points), std::move(d.handles), d.closed));
                break;
            case ObjectKind::Curvana:
                object = host::CreatePluginObject(doc_, curvana_, kCurvanaPluginId, d.name, parent);
                if (object == nullptr)
                    throw InputError(label_ + ": objects[" + std::to_string(index) +
                                     "]: the module could not create a Curvana object");
                break;
        }
        object->SetLocal(d.matrix);
        objects_[index] = object;
    }

    void SetParameters(const ObjectDescription& d, host::Object& object) {
        host::Container& params = object.Params();
        for (const ParameterSetting& setting : d.params) {
            std::visit(
                [&](const auto& value) {
                    using T = std::decay_t<decltype(value)>;
                    // A link is stored as the target's id, which is why every object must exist by
                    // now. Numbers, booleans and vectors share the last branch, and so would any
                    // new alternative of ParameterValue.
                    if constexpr (std::is_same_v<T, RemoveParameter>) params.Remove(setting.id);
                    else if constexpr (std::is_same_v<T, LinkTo>)
                        params.Set(setting.id, host::Link{objects_[indexOf_.at(value.name)]->Id()});
                    else if constexpr (std::is_same_v<T, Knots>) params.Set(setting.id, CurveWithKnots(value));
                    else params.Set(setting.id, value);
                },
                setting.value);
        }
    }

    SceneDescription& scene_;
    host::Document& doc_;
    const CvObjectRegistration& curvana_;
    const std::string& label_;
    std::vector<host::Object*> objects_;
    std::map<std::string, size_t> indexOf_;
};

}  // namespace

std::vector<host::Object*> BuildScene(SceneDescription&& scene, host::Document& doc,
                                      const CvObjectRegistration& curvana, const std::string& label) {
    return SceneBuilder(scene, doc, curvana, label).Build();
}

}  // namespace tools
