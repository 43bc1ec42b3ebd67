// The deformation pass: reads the parameters, measures the guide (and rail), fills one
// mapping state and maps every point, then notifies the deformed object.
#include "Curvana.h"
#include "CurvanaLoop.h"
#include "CurvanaMapping.h"
#include "MappingState.h"
#include "PostCommand.h"
#include "c4d_identity.h"
#include "ocurvana.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kQuarterTurn = 1.5707963267948966;

// Every value the pass takes from the deformer's container, read once, in this order,
// each with its reader's default.
struct PassParameters {
    double rotation;
    double offset;
    bool stretch;
    double stretchFactor;
    double postCommandValue;
    Vector upVector;
    bool postCommandOptionA;
    bool postCommandOptionB;
    bool postCommandOptionC;
    double scale;
    double twistDegrees;
    bool multithreaded;
    const CurveData* twistCurve;
    const CurveData* scaleCurve;
};

PassParameters ReadPassParameters(const BaseContainer* container) {
    PassParameters p{};
    p.rotation = ContainerGetReal(container, ROTATION, 0.0);
    p.offset = ContainerGetReal(container, OFFSET, 0.0);
    p.stretch = ContainerGetBool(container, STRETCH, false);
    p.stretchFactor = ContainerGetReal(container, STRETCH_FACTOR, 0.0);
    p.postCommandValue = ContainerGetReal(container, POST_COMMAND_VALUE, 0.0);
    p.upVector = ContainerGetVector(container, UP_VECTOR, Vector{0, 0, 0});
    p.postCommandOptionA = ContainerGetBool(container, POST_COMMAND_OPTION_A, false);
    p.postCommandOptionB = ContainerGetBool(container, POST_COMMAND_OPTION_B, false);
    p.postCommandOptionC = ContainerGetBool(container, POST_COMMAND_OPTION_C, false);
    // The default of 0 matters: this value multiplies the scale curve, so a missing SCALE shrinks
    // every cross-section to nothing and maps each point onto the guide itself.
    p.scale = ContainerGetReal(container, SCALE, 0.0);
    // TWIST is held in radians; the mapping multiplies these degrees by the twist curve and
    // converts back. A stored 1.5708 becomes about 90, and where the curve gives 0.5 the twist is
    // 45 degrees. Exactly 0 makes the mapping skip the twist curve.
    p.twistDegrees = ContainerGetReal(container, TWIST, 0.0) * kDegreesPerRadian;
    p.multithreaded = ContainerGetBool(container, MULTITHREADED, false);
    p.twistCurve = ContainerGetCurve(container, TWIST_CURVE, CV_CUSTOMTYPE_CURVE);
    p.scaleCurve = ContainerGetCurve(container, SCALE_CURVE, CV_CUSTOMTYPE_CURVE);
    return p;
}

// Both ends of a spline, taken once per pass so that the mapping extrapolates beyond
// them without host calls. Each sample looks its parameter up anew.
struct EndSamples {
    Vector startTangent;
    Vector endTangent;
    Vector startPoint;
    Vector endPoint;
};

// The evaluator must already be initialised on this same spline, because it supplies the parameter
// at which the spline is then queried.
EndSamples SampleEnds(const ArcLengthEvaluator* evaluator, const BaseObject* spline) {
    EndSamples ends;
    ends.endPoint = SplinePointAtFraction(evaluator, spline, 1.0);
    ends.endTangent = SplineTangentAtFraction(evaluator, spline, 1.0);
    ends.startPoint = SplinePointAtFraction(evaluator, spline, 0.0);
    ends.startTangent = SplineTangentAtFraction(evaluator, spline, 0.0);
    return ends;
}

}  // namespace

bool Curvana::ModifyPoints(BaseObject* deformer, BaseDocument* doc, BaseObject* op, const Matrix& opGlobal,
                           const Matrix& deformerGlobal, double, int32_t, void*) {
    BaseContainer* container = NodeParameters(deformer);
    BaseObject* guide = ResolveObjectLink(container, GUIDE_SPLINE, doc, CV_LINKFILTER_ANY);
    if (guide == nullptr) return true;

    const PassParameters params = ReadPassParameters(container);

    BaseObject* guideSpline = EvaluatedSplineOf(guide);
    if (guideSpline == nullptr) return true;

    Matrix railMatrix{};
    BaseObject* railSpline = nullptr;
    if (BaseObject* rail = ResolveObjectLink(container, RAIL_SPLINE, doc, CV_LINKFILTER_ANY); rail != nullptr) {
        railMatrix = ObjectWorldMatrix(rail);
        railSpline = EvaluatedSplineOf(rail);
    }
    // A linked rail without a spline form counts as no rail: the matrix read above then goes
    // unused and the up vector orients the frame.
    const bool hasRail = railSpline != nullptr;

    // The evaluators belong to the instance and OnNodeMessage initialises them too, so they are
    // set up again for this pass. This must precede the total length, the end samples and the
    // per-point sampling, which all read them.
    InitArcLength(guideArcLength, guideSpline, 0, nullptr);
    const double guideLength = ArcLengthTotal(guideArcLength);
    double railLength = 0.0;
    if (hasRail) {
        InitArcLength(railArcLength, railSpline, 0, nullptr);
        railLength = ArcLengthTotal(railArcLength);
    }
    // Stored before the point count is tested, so the length is updated even for an object without
    // points.
    ContainerSetReal(container, GUIDE_LENGTH, guideLength);

    Vector* points = ObjectPointArray(op, CV_DATAKIND_POINTS, 0);
    const int32_t count = ObjectPointCount(op, CV_DATAKIND_POINTS);
    // Leaves before the weights are fetched, so there is nothing to free here.
    if (count == 0) return true;

    float* weights = ObjectDeformWeights(op, deformer);
    // Applied right to left: object space to world, then world into the deformer's space, where z
    // is the distance along the guide and x and y span the cross-section.
    const Matrix toModifierSpace = MatrixProduct(MatrixInverse(deformerGlobal), opGlobal);
    const Matrix toObjectSpace = MatrixInverse(opGlobal);

    const EndSamples guideEnds = SampleEnds(guideArcLength, guideSpline);
    const EndSamples railEnds = hasRail ? SampleEnds(railArcLength, railSpline) : EndSamples{};

    const bool guideClosed = SplineIsClosed(guideSpline);
    // With stretch on, the guide length cancels out and the fraction is z * factor / 1000 plus the
    // offset. For z = 250 and factor 2, a guide of 500 gives 0.5 * 2 * 0.5 = 0.5, and one of 2000
    // gives 0.125 * 2 * 2 = 0.5.
    const double stretchBase = guideLength / 1000.0;
    // A closed guide wraps with fmod, which keeps the sign of its input. The 1000 extra turns
    // leave the position unchanged but keep moderate negative sums positive: -0.25 becomes 999.75
    // and wraps to 0.75, instead of staying negative and being extrapolated before the start.
    const double offset = guideClosed ? params.offset + 1000.0 : params.offset;

    HostCheckpoint();
    const MappingState state{
        .guideObject = guide,
        .toModifierSpace = toModifierSpace,
        .points = points,
        .guideLength = guideLength,
        .guideClosed = guideClosed,
        .stretch = params.stretch,
        .stretchFactor = params.stretchFactor,
        .stretchBase = stretchBase,
        .offset = offset,
        .scaleCurve = params.scaleCurve,
        .scale = params.scale,
        .twistDegrees = params.twistDegrees,
        .twistCurve = params.twistCurve,
        .hasRail = hasRail,
        .owner = this,
        .guideSpline = guideSpline,
        .guideStartTangent = guideEnds.startTangent,
        .guideEndTangent = guideEnds.endTangent,
        .guideStartPoint = guideEnds.startPoint,
        .guideEndPoint = guideEnds.endPoint,
        .railMatrix = railMatrix,
        .railSpline = railSpline,
        .railStartTangent = railEnds.startTangent,
        .railEndTangent = railEnds.endTangent,
        .railStartPoint = railEnds.startPoint,
        .railEndPoint = railEnds.endPoint,
        .railLength = railLength,
        .quarterTurn = kQuarterTurn,
        .rotation = params.rotation,
        .toObjectSpace = toObjectSpace,
        .weights = weights,
        .upVector = params.upVector,
    };
    // Returns only when every point is done, so the weights can be freed and the object notified
    // below.
    MapAllPoints(state, count, params.multithreaded);
    HostCheckpoint();

    SendNodeMessage(op, CV_MSG_POINTS_CHANGED, nullptr);
    HostFree(weights);
    RunPostCommand(doc, op, params.postCommandValue, params.postCommandOptionA, params.postCommandOptionB,
                   params.postCommandOptionC);
    return true;
}

static const framework::TranslationUnit translationUnit{__FILE__};
