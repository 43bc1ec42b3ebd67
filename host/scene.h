// The host's scene: documents, objects in a hierarchy, parameter containers, data values.
// Handles of the ABI (CvObject, CvDocument, CvCurve ...) are the bases of these classes, so
// a handle converts to its host class with a static_cast (ToObject, ...).
//
// Everything here runs on the host thread, except the const queries that a deformer makes
// from several threads during its point loop (Object::Global, the spline shape, the
// arc-length tables): those read data built before and take no locks.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "curvana_abi.h"
#include "geometry.h"
#include "vec.h"

struct CvObject {};
struct CvDocument {};

namespace host {

class Object;
class Document;

// A link to an object, by the object's id. Ids are unique across all documents, and a link
// resolves only while the object is in the document that resolves it.
struct Link {
    uint64_t objectId = 0;
};

// What an empty data value (type 0) leaves in a container.
struct EmptyData {};

// A parameter container: values under 32-bit ids. An object's container knows its owner:
// every change of a value raises the owner's DATA count, whoever makes it (host code, or a
// module through the container table).
class Container {
public:
    // A curve entry holds the container's own copy; a null curve is a curve entry whose
    // data value held no curve.
    using Value = std::variant<double, bool, CvVector, Link, std::shared_ptr<const Curve>, EmptyData>;

    explicit Container(Object* owner = nullptr) : owner_(owner), handle_{this} {}
    // A copy holds the same values and has no owner.
    Container(const Container& other) : values_(other.values_), handle_{this} {}
    // Takes the other's values; the owner stays and counts a change.
    Container& operator=(const Container& other);

    void Set(int32_t id, Value value);
    void Remove(int32_t id);
    bool Has(int32_t id) const { return values_.count(id) != 0; }
    const Value* Find(int32_t id) const;
    const std::map<int32_t, Value>& Values() const { return values_; }
    Object* Owner() const { return owner_; }

    // Typed reads for host code and tests: the stored value of that type, else null.
    const double* Real(int32_t id) const { return Get<double>(id); }
    const bool* Bool(int32_t id) const { return Get<bool>(id); }
    const CvVector* Vec(int32_t id) const { return Get<CvVector>(id); }
    const Curve* CurveAt(int32_t id) const;

    // Ids in the order they were set (Set and Remove both count) since StartWriteLog; for
    // tests that check the order of a module's writes.
    void StartWriteLog() { writeLog_.emplace(); }
    const std::vector<int32_t>& WriteLog() const;

    // The handle a module sees (NodeParameters answers its address).
    CvContainer* Handle() { return &handle_; }
    static Container* FromHandle(CvContainer* c) { return static_cast<Container*>(c->impl); }
    static const Container* FromHandle(const CvContainer* c) { return static_cast<const Container*>(c->impl); }

private:
    template <class T>
    const T* Get(int32_t id) const {
        const Value* v = Find(id);
        return v ? std::get_if<T>(v) : nullptr;
    }
    void Changed(int32_t id);

    Object* owner_ = nullptr;
    std::map<int32_t, Value> values_;
    std::optional<std::vector<int32_t>> writeLog_;
    CvContainer handle_;
};

enum class ObjectType { Null, Polygon, Spline, Plugin };

struct ReceivedMessage {
    int32_t id;
    void* data;
};

struct StateCall {
    int32_t state;
    bool value;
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
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    uint64_t Id() const { return id_; }
    ObjectType Type() const { return type_; }
    const std::string& Name() const { return name_; }
    Document* Doc() const { return doc_; }
    Object* Parent() const { return parent_; }
    const std::vector<Object*>& Children() const { return children_; }

    // Local matrix (relative to the parent); setting it raises the MATRIX count.
    const CvMatrix& Local() const { return local_; }
    void SetLocal(const CvMatrix& m);
    // Global = parent's global · local, walking up the hierarchy. Const, no caches, no
    // locks: safe from many threads while nobody changes the hierarchy.
    CvMatrix Global() const;

    // Parameters. Every change of a value raises the DATA count.
    Container& Params() { return params_; }
    const Container& Params() const { return params_; }

    // Points of a point or polygon object. SetPoints sets the authored points (and the
    // current ones to them) and raises the DATA count. Points() are the current points,
    // which a deformer writes; RestorePoints puts the authored ones back before the
    // deformers of an evaluation run.
    std::vector<CvVector>& Points() { return points_; }
    const std::vector<CvVector>& Points() const { return points_; }
    const std::vector<CvVector>& OriginalPoints() const { return originalPoints_; }
    void SetPoints(std::vector<CvVector> points);
    // It also puts back the authored polygons and weights when a modelling command
    // replaced them.
    void RestorePoints() {
        points_ = originalPoints_;
        if (authoredMesh_) {
            polygons_ = std::move(authoredMesh_->polygons);
            weights_ = std::move(authoredMesh_->weights);
            authoredMesh_.reset();
        }
    }
    std::vector<std::vector<int32_t>>& Polygons() { return polygons_; }
    const std::vector<std::vector<int32_t>>& Polygons() const { return polygons_; }

    // Per-point weights of this object's deformers (one per point; points beyond them
    // weigh 1), if any: the current ones, numbered like the current points. SetWeights
    // sets the authored weights (and the current ones to them).
    const std::optional<std::vector<float>>& Weights() const { return weights_; }
    void SetWeights(std::optional<std::vector<float>> weights) {
        if (authoredMesh_) authoredMesh_->weights = weights;
        weights_ = std::move(weights);
    }

    // A modelling command that renumbers the deformed result hands over the new current
    // points with their polygons and weights. The mesh it replaces is kept, if it is the
    // authored one, so that the next RestorePoints starts from the authored mesh again.
    void SetEditedMesh(std::vector<CvVector> points, std::vector<std::vector<int32_t>> polygons,
                       std::optional<std::vector<float>> weights) {
        if (!authoredMesh_) authoredMesh_ = AuthoredMesh{std::move(polygons_), std::move(weights_)};
        points_ = std::move(points);
        polygons_ = std::move(polygons);
        weights_ = std::move(weights);
    }

    // Spline objects: the shape; SetSpline raises the DATA count. The closed switch is the
    // object's own boolean 1002 (SetSpline writes the shape's closedness there). The shape
    // and its closed switch are set only by SetSpline, so that the two always agree.
    const SplineShape* Spline() const { return spline_ ? &*spline_ : nullptr; }
    void SetSpline(SplineShape shape);

    // Dirty counts per aspect (CV_DIRTY_MATRIX, CV_DIRTY_DATA). DirtyCount(mask) is the
    // sum of the selected aspects' counts, so it changes whenever a selected aspect
    // changes. Touch raises each aspect named in `aspects`.
    int32_t DirtyCount(int32_t mask) const;
    void Touch(int32_t aspects);

    // What a module did to the object, for tests: MarkDirty flags, state switches,
    // messages received.
    std::vector<int32_t>& DirtyMarks() { return dirtyMarks_; }
    std::array<bool, 3>& States() { return states_; }
    std::vector<StateCall>& StateCalls() { return stateCalls_; }
    std::vector<ReceivedMessage>& Messages() { return messages_; }

    // Plug-in objects only.
    PluginInstance* Plugin() { return plugin_ ? &*plugin_ : nullptr; }
    const PluginInstance* Plugin() const { return plugin_ ? &*plugin_ : nullptr; }
    void SetPlugin(PluginInstance plugin) { plugin_ = plugin; }

private:
    friend class Document;
    Document* doc_;
    uint64_t id_;
    ObjectType type_;
    std::string name_;
    Object* parent_ = nullptr;
    std::vector<Object*> children_;
    CvMatrix local_ = kIdentityMatrix;
    Container params_{this};
    std::vector<CvVector> points_;
    std::vector<CvVector> originalPoints_;
    std::vector<std::vector<int32_t>> polygons_;
    std::optional<std::vector<float>> weights_;
    // While a modelling command's edit stands: the authored polygons and weights.
    struct AuthoredMesh {
        std::vector<std::vector<int32_t>> polygons;
        std::optional<std::vector<float>> weights;
    };
    std::optional<AuthoredMesh> authoredMesh_;
    std::optional<SplineShape> spline_;
    uint32_t matrixCount_ = 0;
    uint32_t dataCount_ = 0;
    std::vector<int32_t> dirtyMarks_;
    std::array<bool, 3> states_{};
    std::vector<StateCall> stateCalls_;
    std::vector<ReceivedMessage> messages_;
    std::optional<PluginInstance> plugin_;
};

// A document owns its objects. Destroying it releases and destroys every plug-in instance.
class Document : public CvDocument {
public:
    Document() = default;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    ~Document();

    // A new object at the top of the hierarchy, or below `parent` (which must be in this
    // document), after the parent's other children.
    Object& Create(ObjectType type, std::string name, Object* parent = nullptr);
    // Moves `child` below `parent` (null: to the top); raises the child's MATRIX count.
    // Throws std::invalid_argument for an object of another document or a cycle.
    void SetParent(Object& child, Object* parent);
    // Takes the object (and what lies below it) out of the document and destroys it;
    // plug-in instances are released and then destroyed through their registration.
    void Remove(Object& object);

    Object* Find(uint64_t id) const;
    Object* FindByName(const std::string& name) const;
    // Every object, in creation order.
    std::vector<Object*> Objects() const;

private:
    std::map<uint64_t, std::unique_ptr<Object>> objects_;
};

inline Object* ToObject(CvObject* o) { return static_cast<Object*>(o); }
inline const Object* ToObject(const CvObject* o) { return static_cast<const Object*>(o); }
inline Document* ToDocument(CvDocument* d) { return static_cast<Document*>(d); }
inline const Document* ToDocument(const CvDocument* d) { return static_cast<const Document*>(d); }
inline Curve* ToCurve(CvCurve* c) { return static_cast<Curve*>(c); }
inline const Curve* ToCurve(const CvCurve* c) { return static_cast<const Curve*>(c); }
inline ArcLengthTable* ToArcLength(CvArcLength* e) { return static_cast<ArcLengthTable*>(e); }
inline const ArcLengthTable* ToArcLength(const CvArcLength* e) { return static_cast<const ArcLengthTable*>(e); }

// The object a link names, if it is in `doc`; null otherwise (null doc included).
Object* ResolveLink(const Link& link, const Document* doc);

// ---- what the host's tables did, and switches that make them fail (for tests) -------------

// Data values (containers.cpp). A data value's custom datum counts as live from
// DataInitCustom until DataFree; module-held containers from Init until Free.
struct DataValueEvent {
    enum Kind { Init, Free } kind;
    const void* datum;  // the custom datum made or released (null: nothing)
};
const std::vector<DataValueEvent>& DataValueEvents();
int64_t LiveDataValues();
int64_t LiveModuleContainers();
// The next `count` DataInitCustom calls leave the value empty (no datum).
void FailNextCustomData(int count);

// Objects (objects.cpp): calls of the argument-less checkpoint.
int64_t CheckpointCount();

// Arc-length evaluators (splines.cpp), host-thread operations only.
struct ArcLengthEvent {
    enum Kind { Alloc, Free, Init } kind;
    const CvArcLength* evaluator;  // Alloc: what it answered; Free: what *holder held; Init: e
    const void* holder;            // Free: the holder's address
    const CvObject* object;        // Init: what it was asked to measure
    bool answer;                   // Init: its answer
};
const std::vector<ArcLengthEvent>& ArcLengthEvents();
int64_t LiveArcLengths();
// The next `count` ArcLengthAlloc calls answer null.
void FailNextArcLengthAllocations(int count);

// Clear the logs and switches above, per table and all together (live counts stay: they
// count what still exists).
void ResetDataValueProbes();
void ResetObjectProbes();
void ResetArcLengthProbes();
void ResetSceneProbes();

}  // namespace host
