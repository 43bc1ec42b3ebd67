// The host's scene: documents, objects in a hierarchy, parameter containers, data values.
// Handles of the ABI (CvObject, CvDocument, CvCurve ...) are the bases of these classes, so
// a handle converts to its host class with a static_cast (ToObject, ...).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "curvana_abi.h"
#include "geometry.h"

struct CvObject {};
struct CvDocument {};

namespace host {

class Object;
class Document;

// A link to an object, by the object's id; it resolves only while the object is in the
// document that resolves it.
struct Link {
    uint64_t objectId = 0;
};

// A parameter container: values under 32-bit ids.
class Container {
public:
    using Value = std::variant<double, bool, CvVector, Link, std::shared_ptr<const Curve>>;

    void Set(int32_t id, Value value) { values_[id] = std::move(value); }
    void Remove(int32_t id) { values_.erase(id); }
    bool Has(int32_t id) const { return values_.count(id) != 0; }
    const Value* Find(int32_t id) const;
    const std::map<int32_t, Value>& Values() const { return values_; }

    // The handle a module sees (NodeParameters answers its address).
    CvContainer* Handle() { return &handle_; }
    static Container* FromHandle(CvContainer* c) { return static_cast<Container*>(c->impl); }
    static const Container* FromHandle(const CvContainer* c) { return static_cast<const Container*>(c->impl); }

    Container() : handle_{this} {}
    Container(const Container& other) : values_(other.values_), handle_{this} {}
    Container& operator=(const Container& other) { values_ = other.values_; return *this; }

private:
    std::map<int32_t, Value> values_;
    CvContainer handle_;
};

enum class ObjectType { Null, Polygon, Spline, Plugin };

struct ReceivedMessage {
    int32_t id;
    void* data;
};

// A plug-in object's registration (the host's copy of the record) and instance.
struct PluginInstance {
    int32_t pluginId = 0;
    CvObjectRegistration record{};
    void* instance = nullptr;
};

class Object : public CvObject {
public:
    Object(Document* doc, uint64_t id, ObjectType type, std::string name);
    ~Object();

    uint64_t Id() const { return id_; }
    ObjectType Type() const { return type_; }
    const std::string& Name() const { return name_; }
    Document* Doc() const { return doc_; }
    Object* Parent() const { return parent_; }
    const std::vector<Object*>& Children() const { return children_; }

    // Local matrix (relative to the parent); setting it raises the MATRIX count.
    const CvMatrix& Local() const { return local_; }
    void SetLocal(const CvMatrix& m);
    // Global = parents' globals · local. Const and lock-free: safe from many threads.
    CvMatrix Global() const;

    // Parameters. Changes made through the host (the Set* helpers, a module's container
    // writes) raise the DATA count.
    Container& Params() { return params_; }
    const Container& Params() const { return params_; }

    // Points and polygons (point and polygon objects); SetPoints raises the DATA count.
    std::vector<CvVector>& Points() { return points_; }
    const std::vector<CvVector>& Points() const { return points_; }
    void SetPoints(std::vector<CvVector> points);
    std::vector<std::vector<int32_t>>& Polygons() { return polygons_; }
    const std::vector<std::vector<int32_t>>& Polygons() const { return polygons_; }

    // Per-point weights of this object's deformers (one per point), if any.
    const std::optional<std::vector<float>>& Weights() const { return weights_; }
    void SetWeights(std::optional<std::vector<float>> weights) { weights_ = std::move(weights); }

    // Spline objects: the shape; SetSpline raises the DATA count. The closed switch is the
    // object's own boolean 1002.
    const SplineShape* Spline() const { return spline_ ? &*spline_ : nullptr; }
    void SetSpline(SplineShape shape);

    // Dirty counts per aspect (CV_DIRTY_MATRIX, CV_DIRTY_DATA); DirtyCount(mask) changes
    // whenever a selected aspect changes.
    int32_t DirtyCount(int32_t mask) const;
    void Touch(int32_t aspect);

    // What a module did to the object, for tests.
    std::vector<int32_t>& DirtyMarks() { return dirtyMarks_; }
    std::array<bool, 3>& States() { return states_; }
    std::vector<ReceivedMessage>& Messages() { return messages_; }

    // Plug-in objects only.
    PluginInstance* Plugin() { return plugin_ ? &*plugin_ : nullptr; }
    void SetPlugin(PluginInstance plugin) { plugin_ = plugin; }

private:
    friend class Document;
    Document* doc_;
    uint64_t id_;
    ObjectType type_;
    std::string name_;
    Object* parent_ = nullptr;
    std::vector<Object*> children_;
    CvMatrix local_{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Container params_;
    std::vector<CvVector> points_;
    std::vector<std::vector<int32_t>> polygons_;
    std::optional<std::vector<float>> weights_;
    std::optional<SplineShape> spline_;
    int32_t matrixCount_ = 0;
    int32_t dataCount_ = 0;
    std::vector<int32_t> dirtyMarks_;
    std::array<bool, 3> states_{};
    std::vector<ReceivedMessage> messages_;
    std::optional<PluginInstance> plugin_;
};

// A document owns its objects.
class Document : public CvDocument {
public:
    Document() = default;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    ~Document();

    // A new object at the top of the hierarchy, or below `parent`.
    Object& Create(ObjectType type, std::string name, Object* parent = nullptr);
    // Moves `child` below `parent` (null: to the top); raises the child's MATRIX count.
    void SetParent(Object& child, Object* parent);
    // Takes the object (and what lies below it) out of the document and destroys it;
    // plug-in instances are released and destroyed through their registration.
    void Remove(Object& object);

    Object* Find(uint64_t id) const;
    Object* FindByName(const std::string& name) const;
    // Every object, in creation order.
    std::vector<Object*> Objects() const;

private:
    uint64_t nextId_ = 1;
    std::map<uint64_t, std::unique_ptr<Object>> objects_;
};

inline Object* ToObject(CvObject* o) { return static_cast<Object*>(o); }
inline const Object* ToObject(const CvObject* o) { return static_cast<const Object*>(o); }
inline Document* ToDocument(CvDocument* d) { return static_cast<Document*>(d); }

}  // namespace host
