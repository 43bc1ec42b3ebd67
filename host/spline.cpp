// Placeholder until the spline geometry lands.
#include "geometry.h"

namespace host {
SplineShape::SplineShape(SplineKind kind, std::vector<CvVector> points, std::vector<Handles> handles, bool closed)
    : kind_(kind), points_(std::move(points)), handles_(std::move(handles)), closed_(closed) {}
int32_t SplineShape::PieceCount() const { return 0; }
CvVector SplineShape::PointAt(double) const { return {0, 0, 0}; }
CvVector SplineShape::TangentAt(double) const { return {0, 0, 0}; }
CvVector SplineShape::DerivativeAt(double) const { return {0, 0, 0}; }
}  // namespace host
