// The host's geometry: spline shapes, arc-length tables and profile curves. Everything is
// built up front; the queries are const and safe from many threads at once.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "curvana_abi.h"

struct CvCurve {};
struct CvArcLength {};

namespace host {

enum class SplineKind { Linear, Bezier };

// A spline of one segment: linear or cubic Bézier pieces through its points, open or
// closed. The parameter t ∈ [0, 1] runs uniformly over the pieces (piece k covers
// [k/n, (k+1)/n]); values outside are clamped.
class SplineShape {
public:
    struct Handles {
        CvVector left{0, 0, 0};   // offset from the point to the control point before it
        CvVector right{0, 0, 0};  // offset from the point to the control point after it
    };

    // Bézier shapes take one Handles per point; linear shapes none.
    SplineShape(SplineKind kind, std::vector<CvVector> points, std::vector<Handles> handles, bool closed);

    SplineKind Kind() const { return kind_; }
    bool Closed() const { return closed_; }
    const std::vector<CvVector>& Points() const { return points_; }
    const std::vector<Handles>& HandleList() const { return handles_; }
    int32_t PieceCount() const;

    CvVector PointAt(double t) const;
    // Unit tangent at t, or, with a fixed tangent length set, the unit tangent times it.
    CvVector TangentAt(double t) const;
    // Derivative dP/dt (not normalised).
    CvVector DerivativeAt(double t) const;

    // Makes TangentAt answer tangents of this length instead of unit ones (tests of
    // extrapolation by a tangent's own length).
    void SetTangentLength(std::optional<double> length) { tangentLength_ = length; }

private:
    SplineKind kind_;
    std::vector<CvVector> points_;
    std::vector<Handles> handles_;
    bool closed_;
    std::optional<double> tangentLength_;
};

// Arc length of a spline shape and its inverse: the spline parameter at a fraction of the
// length. Measure builds everything; the queries are const.
class ArcLengthTable : public CvArcLength {
public:
    void Measure(const SplineShape& shape);
    void Clear();
    double Total() const;
    // The parameter t with length(0, t) = f · Total(); f is clamped to [0, 1].
    double ParameterAt(double f) const;

private:
    struct Piece;  // defined in arclength.cpp
    std::vector<double> table_;  // layout private to arclength.cpp
    double total_ = 0.0;
};

// A profile curve of the curve library: knots (x, y, flags) interpolated smoothly.
class Curve : public CvCurve {
public:
    struct Knot {
        double x, y;
        int32_t flags;
    };

    void Prepare(int32_t mode);
    // Inserts a knot keeping the knots ordered by x; answers its index.
    int32_t InsertKnot(double x, double y, int32_t flags);
    // (x, y(x), 0): monotone cubic Hermite between knots, end values held beyond them.
    CvVector Evaluate(double x) const;
    const std::vector<Knot>& Knots() const { return knots_; }

private:
    void ComputeTangents();
    std::vector<Knot> knots_;
    std::vector<double> tangents_;
};

}  // namespace host
