/*
 * Keeps the scene's objects alive, linked and counted. A Document owns its objects in a map by id,
 * while parent and child pointers are plain links that Create, SetParent and Remove update on both
 * sides. Changes made through an object's setters or its container end in Object::Touch, whose
 * counts tell a reader that something changed. Plug-in instances are ended by the Document before
 * it destroys the objects they belong to.
 */
#include "scene.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "excerpt.h"

namespace host {
namespace {

// Ids are unique across documents, so a link into one document never resolves in another.
std::atomic<uint64_t> g_nextObjectId{1};

// Releases and then destroys a plug-in object's instance, once.
void EndPluginInstance(Object& object) {
    PluginInstance* plugin = object.Plugin();
    if (plugin == nullptr || plugin->instance == nullptr) return;
    void* instance = plugin->instance;
    // Cleared before the callbacks run, so a nested or later call for the same object returns
    // early and the instance is not destroyed twice.
    plugin->instance = nullptr;
    if (plugin->record.release) plugin->record.release(instance, &object);
    if (plugin->record.destroy) plugin->record.destroy(instance);
}

// An object's name in a message: the name may come from a scene file.
std::string Named(const std::string& name) { return "\"" + Excerpt(name) + "\""; }

// Lists a node before its children, so out starts with the object itself.
void CollectSubtree(Object& object, std::vector<Object*>& out) {
    out.push_back(&object);
    for (Object* child : object.Children()) CollectSubtree(*child, out);
}

}  // namespace

// ---- Container ------------------------------------------------------------------------------

Container& Container::operator=(const Container& other) {
    // Replacing all values counts as one DATA change, however many differ, and adds nothing to the
    // write log.
    if (this != &other) {
        values_ = other.values_;
        if (owner_) owner_->Touch(CV_DIRTY_DATA);
    }
    return *this;
}

// Counts a change even when the new value equals the stored one.
void Container::Set(int32_t id, Value value) {
    values_[id] = std::move(value);
    Changed(id);
}

void Container::Remove(int32_t id) {
    // Removing an id that is not there is neither logged nor counted.
    if (values_.erase(id) != 0) Changed(id);
}

// The pointer leads into the map: adding other ids leaves it valid, but removing this id or
// assigning the whole container does not.
const Container::Value* Container::Find(int32_t id) const {
    auto it = values_.find(id);
    return it == values_.end() ? nullptr : &it->second;
}

// Null has three causes: no entry, an entry of another type, or a curve entry that holds no curve.
const Curve* Container::CurveAt(int32_t id) const {
    const auto* curve = Get<std::shared_ptr<const Curve>>(id);
    return curve ? curve->get() : nullptr;
}

const std::vector<int32_t>& Container::WriteLog() const {
    // Gives the returned reference something lasting to refer to when no log was started.
    static const std::vector<int32_t> none;
    return writeLog_ ? *writeLog_ : none;
}

void Container::Changed(int32_t id) {
    if (writeLog_) writeLog_->push_back(id);
    if (owner_) owner_->Touch(CV_DIRTY_DATA);
}

// ---- Object ---------------------------------------------------------------------------------

Object::Object(Document* doc, uint64_t id, ObjectType type, std::string name)
    : doc_(doc), id_(id), type_(type), name_(std::move(name)) {}

// Runs no plug-in callbacks; the owning Document has to end the instance first.
Object::~Object() = default;

// Raises this object's count only. The objects below keep their counts although their Global()
// changes with it.
void Object::SetLocal(const CvMatrix& m) {
    local_ = m;
    Touch(CV_DIRTY_MATRIX);
}

CvMatrix Object::Global() const {
    CvMatrix m = local_;
    // Each ancestor is multiplied on the left: for A above B above C, C's result is A · (B · C).
    for (const Object* p = parent_; p != nullptr; p = p->parent_) m = MatrixProduct(p->local_, m);
    return m;
}

void Object::SetPoints(std::vector<CvVector> points) {
    originalPoints_ = points;
    points_ = std::move(points);
    Touch(CV_DIRTY_DATA);
}

void Object::SetSpline(SplineShape shape) {
    // Read before the move, which may leave shape without its data.
    const bool closed = shape.Closed();
    spline_.emplace(std::move(shape));
    // Set last, when the new shape is in place, and through the container, so the whole call
    // counts as one DATA change.
    params_.Set(CV_SPLINE_CLOSED, closed);  // raises DATA
}

// With a matrix count of 3 and a data count of 5, a mask of both gives 8. The sum is unsigned so
// that it may wrap; compare results for equality, not for size.
int32_t Object::DirtyCount(int32_t mask) const {
    uint32_t count = 0;
    if (mask & CV_DIRTY_MATRIX) count += matrixCount_;
    if (mask & CV_DIRTY_DATA) count += dataCount_;
    return static_cast<int32_t>(count);
}

void Object::Touch(int32_t aspects) {
    if (aspects & CV_DIRTY_MATRIX) ++matrixCount_;
    if (aspects & CV_DIRTY_DATA) ++dataCount_;
}

// ---- Document -------------------------------------------------------------------------------

Document::~Document() {
    // A pass of its own, so every object still exists while the callbacks run; the map destroys
    // the objects afterwards.
    for (auto& [id, object] : objects_) EndPluginInstance(*object);
}

Object& Document::Create(ObjectType type, std::string name, Object* parent) {
    if (parent != nullptr && parent->doc_ != this)
        throw std::invalid_argument("host scene: parent of " + Named(name) + " is not in this document");
    // Relaxed order is enough, as only the uniqueness of the number matters. Counting starts at 1,
    // which leaves 0 for a link to nothing.
    const uint64_t id = g_nextObjectId.fetch_add(1, std::memory_order_relaxed);
    auto object = std::make_unique<Object>(this, id, type, std::move(name));
    Object& ref = *object;
    objects_.emplace(id, std::move(object));
    if (parent != nullptr) {
        ref.parent_ = parent;
        parent->children_.push_back(&ref);
    }
    return ref;
}

void Document::SetParent(Object& child, Object* parent) {
    if (child.doc_ != this || (parent != nullptr && parent->doc_ != this))
        throw std::invalid_argument("host scene: SetParent of " + Named(child.name_) + " across documents");
    // Walks up from the new parent before anything is changed. With A above B above C, moving A
    // below C meets C, B, then A and throws; moving an object below itself is caught at the first
    // step.
    for (const Object* p = parent; p != nullptr; p = p->parent_)
        if (p == &child)
            throw std::invalid_argument("host scene: " + Named(child.name_) + " cannot go below itself");
    if (child.parent_ != nullptr) {
        auto& siblings = child.parent_->children_;
        siblings.erase(std::find(siblings.begin(), siblings.end(), &child));
    }
    child.parent_ = parent;
    // Appends at the end, so naming the current parent again moves the child behind its siblings.
    if (parent != nullptr) parent->children_.push_back(&child);
    // The local matrix stays as it is, so the object's global position can change with the new
    // parent.
    child.Touch(CV_DIRTY_MATRIX);
}

void Document::Remove(Object& object) {
    if (object.doc_ != this)
        throw std::invalid_argument("host scene: Remove of " + Named(object.name_) + ", which is not in this document");
    std::vector<Object*> subtree;
    CollectSubtree(object, subtree);
    // Every instance is ended while all nodes of the subtree still exist.
    for (Object* o : subtree) EndPluginInstance(*o);
    // Only the top node needs unlinking, because everything that links to the nodes below it is
    // destroyed too.
    if (object.parent_ != nullptr) {
        auto& siblings = object.parent_->children_;
        siblings.erase(std::find(siblings.begin(), siblings.end(), &object));
    }
    // Destroys the objects, so the caller's reference and any pointer into the subtree dangle from
    // here on.
    for (Object* o : subtree) objects_.erase(o->id_);
}

Object* Document::Find(uint64_t id) const {
    auto it = objects_.find(id);
    return it == objects_.end() ? nullptr : it->second.get();
}

// Names need not be unique; ids rise with creation, so the object created first wins.
Object* Document::FindByName(const std::string& name) const {
    for (const auto& [id, object] : objects_)
        if (object->name_ == name) return object.get();
    return nullptr;
}

std::vector<Object*> Document::Objects() const {
    std::vector<Object*> all;
    all.reserve(objects_.size());
    for (const auto& [id, object] : objects_) all.push_back(object.get());
    return all;
}

void ResetSceneProbes() {
    ResetDataValueProbes();
    ResetObjectProbes();
    ResetArcLengthProbes();
}

// Ids are not reused, so a link to a removed object gives null instead of reaching a newer one.
Object* ResolveLink(const Link& link, const Document* doc) {
    if (doc == nullptr || link.objectId == 0) return nullptr;
    return doc->Find(link.objectId);
}

}  // namespace host
