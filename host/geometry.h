// The host's geometry: spline shapes, arc-length tables and profile curves. Everything is
// built up front; the queries are const and safe from many threads at once.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "curvana_abi.h"

struct CvCurve {};
struct CvArcLength {};

namespace host {

enum class SplineKind { Linear, Bezier };

// A spline of one segment: linear or cubic Bézier pieces through its points, open or
// closed. Piece i runs from point i to point i + 1; a closed spline adds the piece from the
// last point back to the first. A Bézier piece has the control points P_i + right_i and
// P_(i+1) + left_(i+1). The parameter t ∈ [0, 1] runs uniformly over the pieces (piece k
// covers [k/n, (k+1)/n]); values outside are clamped, and a t that is not a number answers
// a vector that is not a number. Fewer than two points make a degenerate shape: no pieces,
// PointAt the single point (or the origin), tangent and derivative (0, 0, 0).
class SplineShape {
public:
    struct Handles {
        CvVector left{0, 0, 0};   // offset from the point to the control point before it
        CvVector right{0, 0, 0};  // offset from the point to the control point after it
    };

    // Bézier shapes take one Handles per point (std::invalid_argument otherwise); linear
    // shapes ignore them.
    SplineShape(SplineKind kind, std::vector<CvVector> points, std::vector<Handles> handles, bool closed);

    SplineKind Kind() const { return kind_; }
    bool Closed() const { return closed_; }
    const std::vector<CvVector>& Points() const { return points_; }
    const std::vector<Handles>& HandleList() const { return handles_; }
    int32_t PieceCount() const { return static_cast<int32_t>(pieces_.size()); }

    CvVector PointAt(double t) const;
    // Unit tangent at t, or, with a fixed tangent length set, the unit tangent times it.
    // Where the derivative vanishes (coincident control points) the direction is taken
    // from the first derivative of higher order that does not, oriented along the travel;
    // (0, 0, 0) only on a piece whose points all coincide.
    CvVector TangentAt(double t) const;
    // Derivative dP/dt (not normalised).
    CvVector DerivativeAt(double t) const;

    // The control points of piece `piece` (0 ≤ piece < PieceCount()): a Bézier piece is
    // the cubic p0, p1, p2, p3 in its own parameter u ∈ [0, 1]; a linear piece runs
    // straight from p0 to p3 (p1 = p0 and p2 = p3).
    struct Controls {
        CvVector p0, p1, p2, p3;
    };
    const Controls& PieceControls(int32_t piece) const { return pieces_[static_cast<size_t>(piece)].controls; }

    // Makes TangentAt answer tangents of this length instead of unit ones (tests of
    // extrapolation by a tangent's own length).
    void SetTangentLength(std::optional<double> length) { tangentLength_ = length; }

private:
    // What the queries read of one piece, built with the shape: its control points and
    // the differences p1 − p0, p2 − p1, p3 − p2 of the derivative's Bernstein form (for a
    // linear piece only d1 = p3 − p0 is used).
    struct Piece {
        Controls controls;
        CvVector d0, d1, d2;
    };
    struct Place {
        const Piece* piece;
        double u;
    };
    Place Locate(double t) const;
    CvVector PieceDerivative(const Piece& piece, double u) const;
    void BuildPieces();

    SplineKind kind_;
    std::vector<CvVector> points_;
    std::vector<Handles> handles_;
    bool closed_;
    std::vector<Piece> pieces_;  // PieceCount() of them; none for fewer than two points
    std::optional<double> tangentLength_;
};

// Arc length of a spline shape and its inverse: the spline parameter at a fraction of the
// length. Measure builds everything; the queries are const, allocation-free and lock-free.
// Measuring nothing (a fresh or cleared table, a shape of length 0 or of non-finite
// length) gives Total() 0 (or the non-finite length) and ParameterAt(f) = f clamped to [0, 1].
class ArcLengthTable : public CvArcLength {
public:
    void Measure(const SplineShape& shape);
    void Clear();
    double Total() const;
    // The parameter t with length(0, t) = f · Total(); f is clamped to [0, 1], f = 0 gives
    // 0 and f = 1 gives 1 exactly; an f that is not a number gives a t that is not one.
    double ParameterAt(double f) const;

private:
    // One cell of the table: the length over [t0, t1] is the cubic Hermite interpolant
    // s_j + delta · g(u), u = (t − t0) / (t1 − t0), g(u) = u · (a + u · (c2 + u · c3)),
    // monotone with g(0) = 0 and g(1) = 1; guess(r) = r · (ga + r · (gc2 + r · gc3))
    // approximates its inverse, the start of Newton's method.
    struct Cell {
        double t0, t1, delta;
        double a, c2, c3;
        double ga, gc2, gc3;
    };
    void AddCell(double t0, double t1, double delta, double a, double b);
    void MeasureBezierPiece(const SplineShape& shape, int32_t piece);
    void IndexCells();
    size_t CellAt(double f, double target) const;

    std::vector<double> lengths_;  // length at the start of every cell, then the total
    std::vector<Cell> cells_;
    // first_[b]: the cell that holds the length fraction b / B (B = cells_.size()), so
    // that a lookup searches only the cells of one bucket.
    std::vector<uint32_t> first_;
    double total_ = 0.0;
};

// A profile curve of the curve library: knots (x, y, flags) interpolated smoothly.
class Curve : public CvCurve {
public:
    struct Knot {
        double x, y;
        int32_t flags;
    };

    // Mode −1 empties the curve and answers true; other modes are unknown and answer false.
    bool Prepare(int32_t mode);
    // Inserts a knot keeping the knots ordered by x (after knots of equal x); answers its
    // index. An x that is not finite is refused: −1, the curve unchanged.
    int32_t InsertKnot(double x, double y, int32_t flags);
    // Inserts many knots at once, in O(n log n): the same curve, bit for bit, as inserting
    // them one by one in the given order with InsertKnot (knots of non-finite x refused).
    // Answers how many were inserted.
    size_t InsertKnots(std::span<const Knot> knots);
    // (x, y(x), 0): monotone cubic Hermite between knots (Fritsch–Carlson tangents), end
    // values held beyond them; y = 0 without knots. An x that is not a number reads as the
    // start of the curve: (x, first knot's y, 0).
    CvVector Evaluate(double x) const;
    const std::vector<Knot>& Knots() const { return knots_; }

private:
    void ComputeTangents();
    // The inner Bernstein coefficients of interval k's cubic, y_k + h·m_k/3 and
    // y_(k+1) − h·m_(k+1)/3 (h its width, m the tangents), built with the tangents.
    struct Span {
        double c1, c2;
    };
    std::vector<Knot> knots_;
    std::vector<double> tangents_;  // dy/dx at every knot
    std::vector<Span> spans_;       // one per interval between neighbouring knots
};

}  // namespace host
