// Link tracking and the dirty check: keeping an instance in step with the splines its
// parameters link, between deformations.
#include <cstdint>

#include "Curvana.h"
#include "c4d_identity.h"
#include "ocurvana.h"

namespace {

// Message id on which the object switches its DEFORM state on.
constexpr int32_t kMessageDeformState = CV_MSG_MENUPREPARE;

// What the guide and the rail are watched for, and what nodes above the guide are.
constexpr int32_t kSplineDirtyMask = CV_DIRTY_MATRIX | CV_DIRTY_DATA;
constexpr int32_t kChainDirtyMask = CV_DIRTY_MATRIX;

// Initialises an evaluator on the spline form, else on the linked object itself; without
// either it keeps what it measured last. The answer tells nothing the module acts on.
void InitEvaluatorOnLink(ArcLengthEvaluator* evaluator, BaseObject* splineForm, BaseObject* linked) {
    if (splineForm != nullptr) {
        InitArcLength(evaluator, splineForm, 0, nullptr);
    } else if (linked != nullptr) {
        InitArcLength(evaluator, linked, 0, nullptr);
    }
}

// Marks the object changed in both aspects a linked spline can change it in.
void MarkSplineChanged(BaseObject* op) {
    MarkObjectDirty(op, CV_DIRTY_MATRIX);
    MarkObjectDirty(op, CV_DIRTY_DATA);
}

// Stores the spline's count when it differs from the stored one; answers whether it did.
bool TakeSplineCount(const BaseObject* spline, int32_t& stored) {
    const int32_t count = DirtyCount(spline, kSplineDirtyMask);
    if (count == stored) return false;
    stored = count;
    return true;
}

// One value for the matrix counts of every node above the guide, nearest first:
// h = h·K + count, in 32-bit unsigned arithmetic. K is odd, so a change of any single
// node's count always changes the value; a chain of one node gives that node's count.
uint32_t ChainDirtyValue(BaseObject* firstAbove) {
    constexpr uint32_t kMultiplier = 16777619u;
    uint32_t value = static_cast<uint32_t>(DirtyCount(firstAbove, kChainDirtyMask));
    for (BaseObject* node = ParentNode(firstAbove); node != nullptr; node = ParentNode(node)) {
        value = value * kMultiplier + static_cast<uint32_t>(DirtyCount(node, kChainDirtyMask));
    }
    return value;
}

}  // namespace

bool Curvana::OnNodeMessage(BaseObject* node, int32_t id, void* data) {
    (void)data;  // no message carries anything this object uses
    if (id == kMessageDeformState) SetObjectStateFlag(node, CV_STATE_DEFORM, true);

    BaseDocument* document = NodeDocument(node);
    const BaseContainer* container = NodeParameters(node);
    guideObject = ResolveObjectLink(container, GUIDE_SPLINE, document, CV_LINKFILTER_ANY);
    railObject = ResolveObjectLink(container, RAIL_SPLINE, document, CV_LINKFILTER_ANY);

    BaseObject* guideSpline = EvaluatedSplineOf(guideObject);
    BaseObject* railSpline = EvaluatedSplineOf(railObject);
    InitEvaluatorOnLink(guideArcLength, guideSpline, guideObject);
    InitEvaluatorOnLink(railArcLength, railSpline, railObject);
    return true;
}

// Marks for at most one cause per call: the guide, else the rail, else the chain above the
// guide. The chain is watched through one value derived from all its nodes' counts, so the
// object is marked once when any node above the guide changed, and not again until one does.
void Curvana::CheckGuidesDirty(BaseObject* op, BaseDocument* doc) {
    const BaseContainer* container = NodeParameters(op);
    BaseObject* guide = ResolveObjectLink(container, GUIDE_SPLINE, doc, CV_LINKFILTER_ANY);
    if (guide == nullptr) return;

    if (TakeSplineCount(guide, guideDirtyCount)) {
        MarkSplineChanged(op);
        return;
    }

    BaseObject* rail = ResolveObjectLink(container, RAIL_SPLINE, doc, CV_LINKFILTER_ANY);
    if (rail != nullptr && TakeSplineCount(rail, railDirtyCount)) {
        MarkSplineChanged(op);
        return;
    }

    BaseObject* above = ParentNode(guide);
    if (above == nullptr) return;  // a guide at the top has no chain to watch
    const int32_t chain = static_cast<int32_t>(ChainDirtyValue(above));
    if (chain == guideParentsDirtyCount) return;
    guideParentsDirtyCount = chain;
    MarkObjectDirty(op, CV_DIRTY_MATRIX);
}

static const framework::TranslationUnit translationUnit{__FILE__};
