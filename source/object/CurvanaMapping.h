// The per-point mapping onto the guide (and rail), and the sampling rule it uses.
#pragma once

#include <cstdint>

#include "MappingState.h"
#include "c4d_host.h"

// Point and tangent of a spline at fraction f ∈ [0, 1] of its length: the evaluator's
// parameter for f, then the spline query (segment 0).
Vector SplinePointAtFraction(const ArcLengthEvaluator* evaluator, const BaseObject* spline, double f);
Vector SplineTangentAtFraction(const ArcLengthEvaluator* evaluator, const BaseObject* spline, double f);

// The spline's point at length fraction f; beyond the ends it extrapolates along the stored
// end tangent by (f − 1)·length or f·length. A fraction that is not a number gives zero.
Vector GuidePointAt(const ArcLengthEvaluator* evaluator, const BaseObject* spline, double f,
                    const Vector& startTangent, const Vector& endTangent, const Vector& startPoint,
                    const Vector& endPoint, double length);

// The spline's tangent at length fraction f; beyond the ends the stored end tangent. A
// fraction that is not a number gives zero. Tangents keep the length the host gives them.
Vector GuideTangentAt(const ArcLengthEvaluator* evaluator, const BaseObject* spline, double f,
                      const Vector& startTangent, const Vector& endTangent);

// Maps point i onto the guide: reads the state, points[i] and weights[i]; writes points[i]
// only. A result that is not finite leaves the point where it was.
void MapPoint(const MappingState& state, int32_t i);
