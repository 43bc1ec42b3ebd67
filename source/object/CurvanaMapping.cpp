#include "CurvanaMapping.h"

#include <cmath>

#include "c4d_identity.h"

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;

// The point's length fraction along the guide, wrapped on a closed guide.
double LengthFraction(const MappingState& state, double z) {
    const double u = z / state.guideLength;
    const double s = state.stretch ? u * state.stretchFactor * state.stretchBase + state.offset : u + state.offset;
    return state.guideClosed ? std::fmod(s, 1.0) : s;
}

// World position in the frame that the up vector orients.
Vector UpVectorWorldPosition(const MappingState& state, const Matrix& s, const Vector& q, double h, double k,
                             double g) {
    const ArcLengthEvaluator* guide = state.owner->guideArcLength;
    const Vector p = GuidePointAt(guide, state.guideSpline, h, state.guideStartTangent, state.guideEndTangent,
                                  state.guideStartPoint, state.guideEndPoint, state.guideLength);
    const Vector t = GuideTangentAt(guide, state.guideSpline, h, state.guideStartTangent, state.guideEndTangent);

    // The up vector as a direction at P, in the guide object's space.
    const Vector up = (p + state.upVector) - p;
    const Vector n = Normalized(up);
    const Vector side = Normalized(Cross(t, n));
    const Vector lift = Normalized(Cross(side, t));

    Matrix r{Vector{0, 0, 0}, -side, lift, t};
    const double theta = g == 0 ? state.rotation : g * kRadiansPerDegree + state.rotation;
    r = MatrixProduct(r, RotationZMatrix(theta));
    r.off = p;
    if (k != 1.0) r = MatrixProduct(r, ScaleMatrix(Vector{k, k, k}));
    return TransformPoint(MatrixProduct(s, r), Vector{q.x, q.y, 0.0});
}

}  // namespace

Vector SplinePointAtFraction(const ArcLengthEvaluator* evaluator, const BaseObject* spline, double f) {
    return SplinePointAt(spline, ArcLengthParameter(evaluator, f), 0, nullptr);
}

Vector SplineTangentAtFraction(const ArcLengthEvaluator* evaluator, const BaseObject* spline, double f) {
    return SplineTangentAt(spline, ArcLengthParameter(evaluator, f), 0, nullptr);
}

Vector GuidePointAt(const ArcLengthEvaluator* evaluator, const BaseObject* spline, double f,
                    const Vector& startTangent, const Vector& endTangent, const Vector& startPoint,
                    const Vector& endPoint, double length) {
    if (f > 1) return endPoint + endTangent * ((f - 1) * length);
    if (f < 0) return startPoint + startTangent * (f * length);
    if (f >= 0 && f <= 1) return SplinePointAtFraction(evaluator, spline, f);
    return Vector{};
}

Vector GuideTangentAt(const ArcLengthEvaluator* evaluator, const BaseObject* spline, double f,
                      const Vector& startTangent, const Vector& endTangent) {
    if (f > 1) return endTangent;
    if (f < 0) return startTangent;
    if (f >= 0 && f <= 1) return SplineTangentAtFraction(evaluator, spline, f);
    return Vector{};
}

namespace {

// World position of the cross-section point (q.x, q.y) at fraction h in the frame that the
// rail orients; s is the guide object's global matrix, k the scale, g the twist in degrees.
Vector RailWorldPosition(const MappingState& state, const Matrix& s, const Vector& q, double h, double k,
                         double g) {
    const ArcLengthEvaluator* guide = state.owner->guideArcLength;
    const Vector w = TransformPoint(s, GuidePointAt(guide, state.guideSpline, h, state.guideStartTangent,
                                                    state.guideEndTangent, state.guideStartPoint,
                                                    state.guideEndPoint, state.guideLength));
    const Vector a = GuidePointAt(state.owner->railArcLength, state.railSpline, h, state.railStartTangent,
                                  state.railEndTangent, state.railStartPoint, state.railEndPoint, state.railLength);
    const Vector d = TransformPoint(state.railMatrix, a) - w;
    const double distance = Length(d);

    const Vector t = GuideTangentAt(guide, state.guideSpline, h, state.guideStartTangent, state.guideEndTangent);
    const Vector v = TransformDirection(s, t) * distance;
    const Vector e = Cross(v, d);
    const Vector f = Cross(e, v);  // towards the rail, perpendicular to the tangent

    // Left-handed: local +Y ends up pointing away from the rail after the quarter turn.
    Matrix r{Vector{0, 0, 0}, -Normalized(f), Normalized(e), Normalized(v)};
    const double theta = (state.rotation + state.quarterTurn) + g * kRadiansPerDegree;
    r = MatrixProduct(r, RotationZMatrix(theta));
    if (k != 1.0) {
        r.v1 = r.v1 * k;
        r.v2 = r.v2 * k;
        r.v3 = r.v3 * k;
    }
    return w + r.v1 * q.x + r.v2 * q.y + r.v3 * 0.0;
}

}  // namespace

void MapPoint(const MappingState& state, int32_t i) {
    const Matrix s = ObjectWorldMatrix(state.guideObject);
    const Vector p = state.points[i];
    const Vector q = TransformPoint(state.toModifierSpace, p);

    const double h = LengthFraction(state, q.z);
    const double k = CurveEvaluate(state.scaleCurve, h).y * state.scale;
    const double g = state.twistDegrees != 0 ? CurveEvaluate(state.twistCurve, h).y * state.twistDegrees : 0.0;

    const Vector world = state.hasRail ? RailWorldPosition(state, s, q, h, k, g)
                                       : UpVectorWorldPosition(state, s, q, h, k, g);
    Vector o = TransformPoint(state.toObjectSpace, world);

    if (state.weights != nullptr) {
        const float w = state.weights[i];
        const float c = 1.0f - w;
        o = o * static_cast<double>(w) + p * static_cast<double>(c);
    }
    // Degenerate input (a guide of length 0, a NaN up vector or weight) yields non-finite
    // coordinates; the host would keep and draw them, so such a point stays where it was.
    if (IsFinite(o)) state.points[i] = o;
}

static const framework::TranslationUnit translationUnit{__FILE__};
