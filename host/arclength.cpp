// Arc-length tables. Measure splits every Bézier piece adaptively into cells on which
// Gauss–Legendre quadrature of |B'(u)| has converged and on which the cubic Hermite
// interpolant of the length (end slopes |B'|) matches the integrated length at the
// quarter points. ParameterAt finds the cell through a bucket index and inverts that
// cubic by Newton's method, so the length error of its answer is the interpolation error,
// far below 1e-9 of the total. Linear pieces are one cell each with g(u) = u exactly.
#include <algorithm>
#include <array>
#include <cmath>

#include "geometry.h"
#include "vec.h"

namespace host {
namespace {

// Every piece is cut into at least 2^kMinDepth cells so that a lucky match of a coarse
// cell cannot pass, and cuts stop at depth kMaxDepth (only ever reached at a cusp).
constexpr int kMinDepth = 3;
constexpr int kMaxDepth = 30;
// Allowed length error in a cell, relative to the length of its piece (the errors found
// stay near a quarter of it: some 2e-12 of the total, well inside the 1e-9 promised).
constexpr double kTolerance = 1e-11;
// Newton's method stops once g(u) is this close to the fraction r within the cell.
constexpr double kResidual = 1e-14;

// 5-point Gauss–Legendre rule on [−1, 1], nodes found by Newton's method on P_5.
struct GaussRule {
    static constexpr int N = 5;
    std::array<double, N> nodes{}, weights{};
    GaussRule() {
        for (int i = 0; i < N; ++i) {
            double x = std::cos(M_PI * (i + 0.75) / (N + 0.5));
            double slope = 0;
            for (int iteration = 0; iteration < 100; ++iteration) {
                double p0 = 1, p1 = x;
                for (int j = 2; j <= N; ++j) {
                    const double p2 = ((2 * j - 1) * x * p1 - (j - 1) * p0) / j;
                    p0 = p1;
                    p1 = p2;
                }
                slope = N * (x * p1 - p0) / (x * x - 1);
                const double step = p1 / slope;
                x -= step;
                if (std::abs(step) < 1e-17) break;
            }
            nodes[i] = x;
            weights[i] = 2 / ((1 - x * x) * slope * slope);
        }
    }
};

const GaussRule& Rule() {
    static const GaussRule rule;
    return rule;
}

// |B'(u)| of one Bézier piece, B'(u) = c0 + u · (c1 + u · c2).
struct BezierSpeed {
    CvVector c0, c1, c2;

    explicit BezierSpeed(const SplineShape::Controls& c) {
        const CvVector d0 = Sub(c.p1, c.p0), d1 = Sub(c.p2, c.p1), d2 = Sub(c.p3, c.p2);
        c0 = Scale(d0, 3);
        c1 = Scale(Sub(d1, d0), 6);
        c2 = Scale(Add(Sub(d0, Scale(d1, 2)), d2), 3);
    }

    double At(double u) const { return Length(Add(c0, Scale(Add(c1, Scale(c2, u)), u))); }

    double Integral(double u0, double u1) const {
        const GaussRule& rule = Rule();
        const double half = 0.5 * (u1 - u0), mid = 0.5 * (u0 + u1);
        double sum = 0;
        for (int i = 0; i < GaussRule::N; ++i) sum += rule.weights[i] * At(mid + half * rule.nodes[i]);
        return sum * half;
    }
};

// The normalised Hermite cubic with end slopes a and b at u.
double HermiteShape(double a, double b, double u) {
    return u * (a + u * ((3 - 2 * a - b) + u * (a + b - 2)));
}

// Solves g(u) = r for u ∈ [0, 1], starting from u: Newton's method kept inside a
// shrinking bracket (bisection where a step would leave it, e.g. at a zero slope).
double InvertShape(double a, double c2, double c3, double r, double u) {
    double lo = 0, hi = 1;
    for (int iteration = 0; iteration < 100; ++iteration) {
        const double residual = u * (a + u * (c2 + u * c3)) - r;
        if (std::abs(residual) <= kResidual) break;
        (residual > 0 ? hi : lo) = u;
        double next = u - residual / (a + u * (2 * c2 + 3 * u * c3));
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        if (next == u) break;
        u = next;
    }
    return u;
}

}  // namespace

void ArcLengthTable::Clear() {
    lengths_.clear();
    cells_.clear();
    first_.clear();
    total_ = 0.0;
}

double ArcLengthTable::Total() const { return total_; }

// Appends a cell after the last one; a and b are its normalised end slopes, limited to
// the circle a² + b² ≤ 9 that keeps the cubic monotone.
void ArcLengthTable::AddCell(double t0, double t1, double delta, double a, double b) {
    if (!(delta > 0) || !std::isfinite(delta)) a = b = 1;  // flat (or not finite): never inverted
    const double norm = a * a + b * b;
    if (norm > 9) {
        const double shrink = 3 / std::sqrt(norm);
        a *= shrink;
        b *= shrink;
    }
    // The inverse has end slopes 1/a and 1/b; where the length barely grows at an end its
    // cubic would be poor, and r itself is the start.
    double ga = 1, gb = 1;
    if (a >= 0.5 && b >= 0.5) {
        ga = 1 / a;
        gb = 1 / b;
    }
    if (lengths_.empty()) lengths_.push_back(0.0);
    cells_.push_back({t0, t1, delta, a, 3 - 2 * a - b, a + b - 2, ga, 3 - 2 * ga - gb, ga + gb - 2});
    lengths_.push_back(lengths_.back() + delta);
}

void ArcLengthTable::MeasureBezierPiece(const SplineShape& shape, int32_t piece) {
    const double n = shape.PieceCount();
    const BezierSpeed speed(shape.PieceControls(piece));
    const double estimate = speed.Integral(0, 0.5) + speed.Integral(0.5, 1);
    if (!(estimate > 0) || !std::isfinite(estimate)) {
        // All control points equal (length 0), or points that are not finite.
        AddCell(piece / n, (piece + 1) / n, estimate, 1, 1);
        return;
    }
    const double tolerance = kTolerance * estimate;

    // Cell [u0, u1] with end speeds d0 and d1; `coarse` is its length by a coarser rule.
    auto refine = [&](auto& self, double u0, double u1, double d0, double d1, double coarse, int depth) -> void {
        const double h = u1 - u0;
        std::array<double, 4> quarter;
        for (int i = 0; i < 4; ++i) quarter[i] = speed.Integral(u0 + h * i / 4, u0 + h * (i + 1) / 4);
        const double left = quarter[0] + quarter[1], right = quarter[2] + quarter[3];
        const double delta = left + right;
        const double a = d0 * h / delta, b = d1 * h / delta;
        const bool converged = depth >= kMinDepth && std::abs(coarse - delta) <= tolerance && a * a + b * b <= 9 &&
                               std::abs(delta * HermiteShape(a, b, 0.25) - quarter[0]) <= tolerance &&
                               std::abs(delta * HermiteShape(a, b, 0.5) - left) <= tolerance &&
                               std::abs(delta * HermiteShape(a, b, 0.75) - (left + quarter[2])) <= tolerance;
        if (converged || depth == kMaxDepth) {
            AddCell((piece + u0) / n, (piece + u1) / n, delta, a, b);
            return;
        }
        const double um = 0.5 * (u0 + u1), dm = speed.At(um);
        self(self, u0, um, d0, dm, left, depth + 1);
        self(self, um, u1, dm, d1, right, depth + 1);
    };
    refine(refine, 0.0, 1.0, speed.At(0), speed.At(1), estimate, 0);
}

void ArcLengthTable::IndexCells() {
    const size_t count = cells_.size();
    first_.resize(count + 1);
    size_t j = 0;
    for (size_t b = 0; b <= count; ++b) {
        const double bound = static_cast<double>(b) / count * total_;
        while (j + 1 < count && lengths_[j + 1] <= bound) ++j;
        first_[b] = static_cast<uint32_t>(j);
    }
}

void ArcLengthTable::Measure(const SplineShape& shape) {
    Clear();
    const int32_t n = shape.PieceCount();
    for (int32_t piece = 0; piece < n; ++piece) {
        if (shape.Kind() == SplineKind::Linear) {
            const SplineShape::Controls c = shape.PieceControls(piece);
            AddCell(static_cast<double>(piece) / n, static_cast<double>(piece + 1) / n,
                    Length(Sub(c.p3, c.p0)), 1, 1);
        } else {
            MeasureBezierPiece(shape, piece);
        }
    }
    if (cells_.empty()) return;
    total_ = lengths_.back();
    IndexCells();
}

// The cell j with lengths_[j] ≤ target < lengths_[j + 1], for 0 ≤ target < total_: the
// bucket of f narrows the search; the two loops mend rounding at bucket bounds and skip
// flat cells.
size_t ArcLengthTable::CellAt(double f, double target) const {
    const size_t count = cells_.size();
    const size_t bucket = std::min(static_cast<size_t>(f * count), count - 1);
    size_t j = first_[bucket];
    const size_t last = first_[bucket + 1];
    if (last > j) {
        const auto begin = lengths_.begin();
        j = static_cast<size_t>(std::upper_bound(begin + j + 1, begin + last + 1, target) - begin) - 1;
    }
    while (j > 0 && lengths_[j] > target) --j;
    while (lengths_[j + 1] <= target) ++j;
    return j;
}

double ArcLengthTable::ParameterAt(double f) const {
    if (std::isnan(f)) return f;
    if (f <= 0) return 0.0;
    if (f >= 1) return 1.0;
    if (!(total_ > 0) || !std::isfinite(total_)) return f;

    const double target = f * total_;
    if (target >= total_) return 1.0;
    const size_t j = CellAt(f, target);
    const Cell& cell = cells_[j];
    const double r = std::min((target - lengths_[j]) / cell.delta, 1.0);
    const double guess = std::clamp(r * (cell.ga + r * (cell.gc2 + r * cell.gc3)), 0.0, 1.0);
    const double u = InvertShape(cell.a, cell.c2, cell.c3, r, guess);
    // Never past the next cell's start, so that the answers stay ordered across cells.
    return std::min(cell.t0 + u * (cell.t1 - cell.t0), cell.t1);
}

}  // namespace host
