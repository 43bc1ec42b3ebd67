// Spline queries and arc-length evaluators, as a module reaches them.
#include "ops.h"
#include "scene.h"

namespace host {
namespace {

std::vector<ArcLengthEvent> g_events;
// Evaluators allocated and not yet freed. ResetArcLengthProbes leaves this count alone, since
// clearing the log frees nothing.
int64_t g_live = 0;
int g_failNext = 0;

// The shape of a spline object's one segment, or null.
const SplineShape* ShapeOf(const CvObject* spline, int32_t segment) {
    // Only segment 0 is accepted; any other index, like a null or non-spline object, gives null,
    // which the callers turn into a zero vector or a failed init.
    if (spline == nullptr || segment != 0) return nullptr;
    const Object* object = ToObject(spline);
    return object->Type() == ObjectType::Spline ? object->Spline() : nullptr;
}

CvVector PointAt(const CvObject* spline, double t, int32_t segment, const void*) {
    const SplineShape* shape = ShapeOf(spline, segment);
    return shape ? shape->PointAt(t) : CvVector{0, 0, 0};
}

CvVector TangentAt(const CvObject* spline, double t, int32_t segment, const void*) {
    const SplineShape* shape = ShapeOf(spline, segment);
    return shape ? shape->TangentAt(t) : CvVector{0, 0, 0};
}

CvArcLength* ArcLengthAlloc() {
    CvArcLength* e = nullptr;
    // With g_failNext at 2, the next two calls return null and bring it down to 0, and the third
    // allocates. Failed calls are logged too, with a null evaluator, and leave g_live unchanged.
    if (g_failNext > 0) {
        --g_failNext;
    } else {
        e = new ArcLengthTable();
        ++g_live;
    }
    g_events.push_back({ArcLengthEvent::Alloc, e, nullptr, nullptr, false});
    return e;
}

void ArcLengthFree(CvArcLength** holder) {
    if (holder == nullptr) return;
    CvArcLength* e = *holder;
    // Logged before the delete, as a record of which address was freed and through which holder;
    // the evaluator pointer in the entry must not be dereferenced afterwards. Freeing a null
    // evaluator is logged as well, a null holder is not.
    g_events.push_back({ArcLengthEvent::Free, e, holder, nullptr, false});
    if (e != nullptr) {
        delete ToArcLength(e);
        --g_live;
    }
    *holder = nullptr;
}

// A spline object's segment is measured; anything else leaves the evaluator measuring
// nothing.
bool ArcLengthInit(CvArcLength* e, CvObject* spline, int32_t segment, const void*) {
    bool answer = false;
    if (e != nullptr) {
        if (const SplineShape* shape = ShapeOf(spline, segment)) {
            ToArcLength(e)->Measure(*shape);
            answer = true;
        } else {
            ToArcLength(e)->Clear();
        }
    }
    // A call with a null evaluator is logged too, with the answer false.
    g_events.push_back({ArcLengthEvent::Init, e, nullptr, spline, answer});
    return answer;
}

double ArcLengthParameter(const CvArcLength* e, double f) { return e ? ToArcLength(e)->ParameterAt(f) : 0.0; }
double ArcLengthTotal(const CvArcLength* e) { return e ? ToArcLength(e)->Total() : 0.0; }

}  // namespace

const CvSplineOps kSplineOps = {
    .PointAt = PointAt,
    .TangentAt = TangentAt,
    .ArcLengthAlloc = ArcLengthAlloc,
    .ArcLengthFree = ArcLengthFree,
    .ArcLengthInit = ArcLengthInit,
    .ArcLengthParameter = ArcLengthParameter,
    .ArcLengthTotal = ArcLengthTotal,
};

const std::vector<ArcLengthEvent>& ArcLengthEvents() { return g_events; }
int64_t LiveArcLengths() { return g_live; }
void FailNextArcLengthAllocations(int count) { g_failNext = count; }
void ResetArcLengthProbes() {
    g_events.clear();
    g_failNext = 0;
}

}  // namespace host
