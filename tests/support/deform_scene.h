// Small scenes for tests and benchmarks of the deformation pass: a deformed point object
// with a Curvana deformer below it and a guide (and optionally a rail) linked, and a direct
// call of the pass with the objects' global matrices.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "c4d_math.h"
#include "fixtures.h"

namespace deformtest {

// The host measures and inverts arc length numerically, and quarter turns leave cos(π/2)
// terms of 6e-17: positions a pass computes agree with the exact answers to well within this.
constexpr double kTolerance = 1e-9;
// The usual straight guide's length; a power of two keeps z / L · L exact.
constexpr double kLength = 8.0;
// Points of the worked examples: one at the guide's start, one at its end, two between.
inline const std::vector<CvVector> kPoints{{1, 2, 3}, {-0.5, 0.25, 0}, {2, -1, 8}, {0.75, -3, 5.5}};

// Each coordinate of `actual` within kTolerance of `expected`; `what` names the point.
void ExpectNear(const Vector& actual, const Vector& expected, const std::string& what);

struct DeformScene {
    host::Object& guide;
    host::Object& target;  // the deformed object
    fixtures::CurvanaObject curvana;
};

// A polygon object holding `points`, a Curvana deformer below it (initialised with the
// defaults), and `guide` linked as its guide.
DeformScene MakeDeformScene(host::Document& doc, host::Object& guide, std::vector<CvVector> points);

// One deformation pass on the scene, as the host calls it; answers what the pass answers.
bool RunPass(DeformScene& scene);

// A linear spline object from `from` to `to` (one piece).
host::Object& LinearSpline(host::Document& doc, const CvVector& from, const CvVector& to, const char* name);

// Replaces the spline's shape by the same points with tangents of the given length.
void SetTangentLength(host::Object& spline, double length);

// A profile curve with the same value y at x = 0 and x = 1.
std::shared_ptr<const host::Curve> ConstantCurve(double y);

// A matrix that scales uniformly by `s` and moves by `offset`.
CvMatrix ScaledMatrix(double s, const CvVector& offset = {0, 0, 0});
CvMatrix MovedMatrix(const CvVector& offset);

// The deformer's parameter container (host side).
host::Container& Params(DeformScene& scene);

// Points as Vectors, for comparisons.
std::vector<Vector> PointsOf(const host::Object& object);

}  // namespace deformtest
