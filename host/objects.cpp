// Objects in the scene, as a module reaches them.
#include <algorithm>
#include <atomic>

#include "ops.h"
#include "scene.h"
#include "vec.h"

namespace host {
namespace {

// Relaxed ordering is enough, as the counter is only a tally and no other data is published
// through it.
std::atomic<int64_t> g_checkpoints{0};

CvMatrix WorldMatrix(const CvObject* op) { return op ? ToObject(op)->Global() : kIdentityMatrix; }

// Answers the object itself, not a copy, and only when it is of spline type and actually has
// spline data.
CvObject* EvaluatedSpline(CvObject* op) {
    if (op == nullptr) return nullptr;
    const Object* object = ToObject(op);
    return object->Type() == ObjectType::Spline && object->Spline() != nullptr ? op : nullptr;
}

// Points straight into the object's own array, so a module's writes change the scene, and the
// pointer ends when that array is resized. An empty array answers null.
CvVector* PointArray(CvObject* op, int32_t kind, int32_t) {
    if (op == nullptr || kind != CV_DATAKIND_POINTS) return nullptr;
    auto& points = ToObject(op)->Points();
    return points.empty() ? nullptr : points.data();
}

int32_t PointCount(const CvObject* op, int32_t kind) {
    if (op == nullptr || kind != CV_DATAKIND_POINTS) return 0;
    return static_cast<int32_t>(ToObject(op)->Points().size());
}

// One weight per current point, in a block of the system allocator (the module frees it
// with Free). Points beyond the stored weights get the full weight 1.
float* DeformWeights(CvObject* op, CvObject*) {
    if (op == nullptr) return nullptr;
    const Object* object = ToObject(op);
    const auto& weights = object->Weights();
    const size_t n = object->Points().size();
    if (!weights || n == 0) return nullptr;
    const CvSourceLocation where{"host/objects.cpp", __LINE__, 0};
    // The request passes through the tracked allocator, so its failure switches apply here and the
    // block counts as live until the module frees it.
    auto* block = static_cast<float*>(kSystemMethods.AllocClear(static_cast<int64_t>(n * sizeof(float)), &where));
    if (block == nullptr) return nullptr;
    // With 5 points and 3 stored weights, three are copied and the last two become 1. With more
    // weights than points, the surplus is ignored.
    const size_t stored = std::min(n, weights->size());
    std::copy_n(weights->begin(), stored, block);
    std::fill(block + stored, block + n, 1.0f);
    return block;
}

bool SendMessage(CvObject* node, int32_t id, void* data) {
    if (node == nullptr) return false;
    Object* object = ToObject(node);
    // Logged before the plug-in sees it, so the log also holds messages that its handler refuses.
    object->Messages().push_back({id, data});
    const PluginInstance* plugin = object->Plugin();
    // The handler's answer is passed on; an object without a plug-in instance or message handler
    // accepts the message.
    if (plugin && plugin->instance && plugin->record.message)
        return plugin->record.message(plugin->instance, node, id, data);
    return true;
}

CvDocument* DocumentOf(CvObject* node) { return node ? ToObject(node)->Doc() : nullptr; }
CvObject* ParentOf(CvObject* node) { return node ? ToObject(node)->Parent() : nullptr; }

int32_t DirtyCountOf(const CvObject* op, int32_t mask) { return op ? ToObject(op)->DirtyCount(mask) : 0; }

// A mark is logged and counts as a change of that aspect.
void MarkDirty(CvObject* op, int32_t flag) {
    if (op == nullptr) return;
    Object* object = ToObject(op);
    object->DirtyMarks().push_back(flag);
    object->Touch(flag);
}

void SetStateFlag(CvObject* op, int32_t state, bool value) {
    if (op == nullptr) return;
    Object* object = ToObject(op);
    // The call is logged even when the state number is out of range; the range test below guards
    // only the stored flag.
    object->StateCalls().push_back({state, value});
    if (state >= 0 && state < static_cast<int32_t>(object->States().size())) object->States()[state] = value;
}

int32_t Checkpoint() {
    g_checkpoints.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

}  // namespace

const CvObjectOps kObjectOps = {
    .WorldMatrix = WorldMatrix,
    .EvaluatedSpline = EvaluatedSpline,
    .PointArray = PointArray,
    .PointCount = PointCount,
    .DeformWeights = DeformWeights,
    .SendMessage = SendMessage,
    .Document = DocumentOf,
    .Parent = ParentOf,
    .DirtyCount = DirtyCountOf,
    .MarkDirty = MarkDirty,
    .SetStateFlag = SetStateFlag,
    .Checkpoint = Checkpoint,
};

int64_t CheckpointCount() { return g_checkpoints.load(std::memory_order_relaxed); }
// Resets only the checkpoint count; the message, dirty-mark and state logs belong to the objects
// and stay.
void ResetObjectProbes() { g_checkpoints.store(0, std::memory_order_relaxed); }

}  // namespace host
