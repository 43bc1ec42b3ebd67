// Spline shapes: linear and cubic Bézier pieces, point, derivative and tangent at t.
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "geometry.h"
#include "vec.h"

namespace host {
namespace {

bool IsZero(CvVector v) { return v.x == 0 && v.y == 0 && v.z == 0; }

CvVector NotANumber() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan, nan};
}

// Unit vector along v; (0, 0, 0) for a zero vector. Very short or very long vectors
// (tiny handles) are scaled first so that the squares neither underflow nor overflow.
CvVector Unit(CvVector v) {
    const double largest = std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)});
    if (largest == 0) return {0, 0, 0};
    if (std::isfinite(largest) && (largest < 1e-150 || largest > 1e150)) v = Scale(v, 1.0 / largest);
    return Scale(v, 1.0 / Length(v));
}

// Bernstein form: exact at both ends.
CvVector BezierPoint(const SplineShape::Controls& c, double u) {
    const double m = 1 - u;
    const double b0 = m * m * m, b1 = 3 * m * m * u, b2 = 3 * m * u * u, b3 = u * u * u;
    return {b0 * c.p0.x + b1 * c.p1.x + b2 * c.p2.x + b3 * c.p3.x,
            b0 * c.p0.y + b1 * c.p1.y + b2 * c.p2.y + b3 * c.p3.y,
            b0 * c.p0.z + b1 * c.p1.z + b2 * c.p2.z + b3 * c.p3.z};
}

// From the differences d0, d1, d2 of the control points.
CvVector BezierFirst(CvVector d0, CvVector d1, CvVector d2, double u) {
    const double m = 1 - u;
    const double w0 = 3 * m * m, w1 = 6 * m * u, w2 = 3 * u * u;
    return {w0 * d0.x + w1 * d1.x + w2 * d2.x, w0 * d0.y + w1 * d1.y + w2 * d2.y,
            w0 * d0.z + w1 * d1.z + w2 * d2.z};
}

CvVector BezierSecond(const SplineShape::Controls& c, double u) {
    const CvVector e0 = Add(Sub(c.p2, Scale(c.p1, 2)), c.p0);
    const CvVector e1 = Add(Sub(c.p3, Scale(c.p2, 2)), c.p1);
    return Add(Scale(e0, 6 * (1 - u)), Scale(e1, 6 * u));
}

CvVector BezierThird(const SplineShape::Controls& c) {
    return Scale(Sub(Add(Sub(c.p3, c.p0), Scale(c.p1, 3)), Scale(c.p2, 3)), 6);
}

}  // namespace

SplineShape::SplineShape(SplineKind kind, std::vector<CvVector> points, std::vector<Handles> handles, bool closed)
    : kind_(kind), points_(std::move(points)), handles_(std::move(handles)), closed_(closed) {
    if (kind_ == SplineKind::Bezier && handles_.size() != points_.size())
        throw std::invalid_argument("Bézier spline: " + std::to_string(points_.size()) + " points but " +
                                    std::to_string(handles_.size()) + " handle pairs (one per point expected)");
    BuildPieces();
}

// Every query reads its piece from here instead of rebuilding it from points and handles.
void SplineShape::BuildPieces() {
    const size_t n = points_.size();
    if (n < 2) return;
    const size_t count = closed_ ? n : n - 1;
    pieces_.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const size_t j = i + 1 < n ? i + 1 : 0;
        const CvVector a = points_[i], b = points_[j];
        const Controls c = kind_ == SplineKind::Linear ? Controls{a, a, b, b}
                                                       : Controls{a, Add(a, handles_[i].right), Add(b, handles_[j].left), b};
        pieces_.push_back({c, Sub(c.p1, c.p0), Sub(c.p2, c.p1), Sub(c.p3, c.p2)});
    }
}

// Piece and local parameter of t (already known to be a number); t = 1 lands at the end
// of the last piece, every other t at u ∈ [0, 1) of its piece.
inline SplineShape::Place SplineShape::Locate(double t) const {
    const int32_t n = PieceCount();
    const double x = std::clamp(t, 0.0, 1.0) * n;
    const int32_t k = std::min(static_cast<int32_t>(x), n - 1);
    return {&pieces_[static_cast<size_t>(k)], x - k};
}

// A linear piece's d1 is p3 − p0 (its p1 = p0 and p2 = p3).
inline CvVector SplineShape::PieceDerivative(const Piece& piece, double u) const {
    if (kind_ == SplineKind::Linear) return piece.d1;
    return BezierFirst(piece.d0, piece.d1, piece.d2, u);
}

CvVector SplineShape::PointAt(double t) const {
    if (std::isnan(t)) return NotANumber();
    if (PieceCount() == 0) return points_.empty() ? CvVector{0, 0, 0} : points_.front();
    const Place at = Locate(t);
    const Controls& c = at.piece->controls;
    if (kind_ == SplineKind::Linear) return Add(Scale(c.p0, 1 - at.u), Scale(c.p3, at.u));
    return BezierPoint(c, at.u);
}

CvVector SplineShape::DerivativeAt(double t) const {
    if (std::isnan(t)) return NotANumber();
    if (PieceCount() == 0) return {0, 0, 0};
    const Place at = Locate(t);
    return Scale(PieceDerivative(*at.piece, at.u), PieceCount());
}

CvVector SplineShape::TangentAt(double t) const {
    if (std::isnan(t)) return NotANumber();
    if (PieceCount() == 0) return {0, 0, 0};
    const Place at = Locate(t);
    const Controls& c = at.piece->controls;
    CvVector direction = PieceDerivative(*at.piece, at.u);
    if (IsZero(direction) && kind_ == SplineKind::Bezier) {
        // Near a zero of B' the curve moves along ±B'' (or along B''' where that vanishes
        // too); at the very end of the spline only the arriving side exists, hence −B''.
        direction = BezierSecond(c, at.u);
        if (at.u == 1.0) direction = Scale(direction, -1);
        if (IsZero(direction)) direction = BezierThird(c);
    }
    const CvVector unit = Unit(direction);
    return tangentLength_ ? Scale(unit, *tangentLength_) : unit;
}

}  // namespace host
