// Splines, arc-length tables and profile curves of the host stand-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "geometry.h"
#include "ops.h"

namespace {

using host::ArcLengthTable;
using host::Curve;
using host::SplineKind;
using host::SplineShape;
using Handles = SplineShape::Handles;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The tolerance is absolute and applies to each component on its own. A NaN in either vector
// fails, so expected NaNs are tested with std::isnan instead.
void ExpectVector(CvVector actual, CvVector expected, double tolerance, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// Exact equality without tolerance, though 0.0 and -0.0 still count as equal. It suits results
// that need no rounding, such as points at binary fractions of small integers.
void ExpectSameVector(CvVector actual, CvVector expected, const char* what) {
    EXPECT_EQ(actual.x, expected.x) << what;
    EXPECT_EQ(actual.y, expected.y) << what;
    EXPECT_EQ(actual.z, expected.z) << what;
}

double Norm(CvVector v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
CvVector Plus(CvVector a, CvVector b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// ---- a reference for lengths, written apart from the host's code -------------------------

// The pieces of a shape as control points; a linear piece keeps its two ends.
struct RefPiece {
    // Needed because a linear piece is stored as {a, a, b, b}. Read as a cubic, those points would
    // give the speed 6u(1 − u)|b − a| instead of the constant |b − a|.
    bool linear;
    CvVector p[4];
};

std::vector<RefPiece> RefPieces(const SplineShape& shape) {
    const auto& points = shape.Points();
    std::vector<RefPiece> pieces;
    for (int32_t i = 0; i < shape.PieceCount(); ++i) {
        // The modulo matters only for a closed shape, whose last piece runs back to the first
        // point: with 4 points, piece 3 joins points 3 and 0. An open shape has one piece fewer
        // and never wraps.
        const size_t j = (i + 1) % points.size();
        if (shape.Kind() == SplineKind::Linear) {
            pieces.push_back({true, {points[i], points[i], points[j], points[j]}});
        } else {
            const auto& h = shape.HandleList();
            // Handles are offsets from their own point, so the inner control points are the start
            // plus its right handle and the end plus its left handle.
            pieces.push_back({false, {points[i], Plus(points[i], h[i].right), Plus(points[j], h[j].left), points[j]}});
        }
    }
    return pieces;
}

// Speed with respect to the piece's own u in [0, 1], not the t of the whole spline. Integrating it
// over [0, 1] therefore gives the piece's length with no factor for the number of pieces.
double RefSpeed(const RefPiece& piece, double u) {
    if (piece.linear) {
        const CvVector d{piece.p[3].x - piece.p[0].x, piece.p[3].y - piece.p[0].y, piece.p[3].z - piece.p[0].z};
        return Norm(d);
    }
    // B'(u) = 3 Σ b_i,2(u) (p_(i+1) − p_i)
    const double w[3] = {3 * (1 - u) * (1 - u), 6 * (1 - u) * u, 3 * u * u};
    CvVector d{0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        d.x += w[i] * (piece.p[i + 1].x - piece.p[i].x);
        d.y += w[i] * (piece.p[i + 1].y - piece.p[i].y);
        d.z += w[i] * (piece.p[i + 1].z - piece.p[i].z);
    }
    return Norm(d);
}

// Composite 5-point Gauss–Legendre over [0, u] of one piece, 4096 panels per unit of u:
// converged to rounding on smooth pieces (not at a cusp, whose kink it would straddle).
double RefPieceLength(const RefPiece& piece, double u) {
    // Nodes and weights belong to the interval [-1, 1], where the weights add up to 2. The factor
    // 0.5 * h, on the nodes below and on the final sum, maps them to a panel of width h.
    static const double node[5] = {0.0, -0.5384693101056831, 0.5384693101056831, -0.9061798459386640,
                                   0.9061798459386640};
    static const double weight[5] = {0.5688888888888889, 0.4786286704993665, 0.4786286704993665,
                                     0.2369268850561891, 0.2369268850561891};
    // At least one panel, so that u = 0 gives h = 0 and a length of 0 rather than 0 / 0. For u =
    // 0.5 there are 2048 panels.
    const int panels = std::max(1, static_cast<int>(std::ceil(4096 * u)));
    const double h = u / panels;
    double sum = 0;
    for (int k = 0; k < panels; ++k) {
        const double mid = (k + 0.5) * h;
        for (int i = 0; i < 5; ++i) sum += weight[i] * RefSpeed(piece, mid + 0.5 * h * node[i]);
    }
    return sum * 0.5 * h;
}

struct RefLength {
    std::vector<RefPiece> pieces;
    std::vector<double> before;  // length of the pieces before piece k
    double total = 0;

    explicit RefLength(const SplineShape& shape) : pieces(RefPieces(shape)) {
        for (const RefPiece& piece : pieces) {
            // Pushed before the piece is added, so before[0] is 0 and before[k] is the length at
            // which piece k starts.
            before.push_back(total);
            total += RefPieceLength(piece, 1.0);
        }
    }
    // length(0, t)
    double At(double t) const {
        // Needs at least one piece and t in [0, 1]. With 3 pieces, t = 0.5 gives x = 1.5, so piece
        // 1 at u = 0.5. At t = 1, x equals n, and the min turns that into the last piece at u = 1
        // instead of an index past the end.
        const int n = static_cast<int>(pieces.size());
        const double x = t * n;
        const int k = std::min(static_cast<int>(x), n - 1);
        return before[k] + RefPieceLength(pieces[k], x - k);
    }
};

// ---- shapes --------------------------------------------------------------------------------

constexpr double kCircleHandle = 0.5522847498307936;  // quarter circle of radius 1 as a cubic

SplineShape QuarterCircle() {
    // The control points are (10, 0), (10, k), (k, 10) and (0, 10). The two outer handles stay
    // zero because an open spline has no piece that uses them.
    const double k = 10 * kCircleHandle;
    return SplineShape(SplineKind::Bezier, {{10, 0, 0}, {0, 10, 0}},
                       {Handles{{0, 0, 0}, {0, k, 0}}, Handles{{k, 0, 0}, {0, 0, 0}}}, false);
}

SplineShape ClosedCircle() {
    // Each point's left and right handles are opposite, which keeps the direction continuous
    // across the joints. The closing piece uses the right handle of (0, -10) and the left handle
    // of (10, 0).
    const double k = 10 * kCircleHandle;
    return SplineShape(SplineKind::Bezier, {{10, 0, 0}, {0, 10, 0}, {-10, 0, 0}, {0, -10, 0}},
                       {Handles{{0, -k, 0}, {0, k, 0}}, Handles{{k, 0, 0}, {-k, 0, 0}},
                        Handles{{0, k, 0}, {0, -k, 0}}, Handles{{-k, 0, 0}, {k, 0, 0}}},
                       true);
}

// B'(u) = 3 ((1 − 2u)², 1 − 2u, 0) vanishes at u = 1/2: a cusp, where |B'| has a kink.
SplineShape Cusp() {
    // The control points come out as (0, 0), (1, 1), (0, 1) and (1, 0), which cross over and
    // produce the cusp at the middle.
    return SplineShape(SplineKind::Bezier, {{0, 0, 0}, {1, 0, 0}},
                       {Handles{{0, 0, 0}, {1, 1, 0}}, Handles{{-1, 1, 0}, {0, 0, 0}}}, false);
}

// Its length from 0 to u in closed form: with w = 1 − 2u, |B'| = 3 |w| √(w² + 1) and
// ∫ w √(w² + 1) dw = (w² + 1)^(3/2) / 3.
double CuspLength(double u) {
    // The factor 1.5 below is the 3 of |B'| times the 1/2 from du = −dw/2. The primitive is even
    // in w, so past the cusp the integral must be split at w = 0: unsplit, u = 1 would give
    // primitive(1) − primitive(−1) = 0. Split, it gives 2√2 − 1, about 1.828.
    auto primitive = [](double w) { return std::pow(w * w + 1, 1.5) / 3; };
    const double w = 1 - 2 * u;
    if (w >= 0) return 1.5 * (primitive(1) - primitive(w));
    return 1.5 * (primitive(1) - primitive(0) + primitive(-w) - primitive(0));
}

struct ShapeCase {
    const char* name;
    SplineShape shape;
};

// Every shape here has a length above 0, which the tests looping over this list rely on: a table
// of total 0 returns the fraction unclamped. The polyline's pieces measure 3, 4 and 13, so its
// joints lie at the fractions 0.15 and 0.35 while their parameters are 1/3 and 2/3.
std::vector<ShapeCase> MeasuredShapes() {
    return {
        {"linear polyline", SplineShape(SplineKind::Linear, {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}, {-2, 4, 12}}, {}, false)},
        {"closed linear square", SplineShape(SplineKind::Linear, {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0}}, {}, true)},
        {"quarter circle", QuarterCircle()},
        {"closed circle", ClosedCircle()},
        // speed 0 at every point: s(t) starts like t²
        {"zero handles", SplineShape(SplineKind::Bezier, {{0, 0, 0}, {5, 1, 0}, {5, 9, 3}},
                                     {Handles{}, Handles{}, Handles{}}, false)},
        {"cusp", Cusp()},
        // pieces of very different length, 3D handles, a degenerate piece in the middle
        {"mixed", SplineShape(SplineKind::Bezier, {{0, 0, 0}, {0.1, 0, 0}, {0.1, 0, 0}, {40, 20, -10}},
                              {Handles{{0, 0, 0}, {0.05, 0.05, 0}}, Handles{{0, 0, -0.02}, {0, 0, 0}},
                               Handles{{0, 0, 0}, {15, -8, 3}}, Handles{{-6, 2, 9}, {0, 0, 0}}},
                              false)},
    };
}

// length(0, ParameterAt(f)) = f · L and Total() = L, L from the reference, to 1e-9 of L
// (the accuracy the table promises).
template <class LengthAt>
void ExpectInverseMatches(const SplineShape& shape, const char* name, const std::vector<double>& fractions,
                          LengthAt lengthAt, double total) {
    // The check maps the parameter back to a length instead of comparing parameters. Where the
    // speed is 0, a tiny error in length is a large one in t, and over the zero-length middle
    // piece of "mixed" every t from 1/3 to 2/3 is the same length.
    ArcLengthTable table;
    table.Measure(shape);
    EXPECT_NEAR(table.Total(), total, 1e-9 * total) << name;
    // The running comparison needs the fractions in ascending order; unsorted ones would fail even
    // with a correct table.
    double previous = 0;
    for (double f : fractions) {
        const double t = table.ParameterAt(f);
        EXPECT_NEAR(lengthAt(t), f * total, 1e-9 * total) << name << " f=" << f;
        EXPECT_GE(t, previous) << name << " f=" << f;
        previous = t;
    }
}

void ExpectInverseMatchesReference(const SplineShape& shape, const char* name, const std::vector<double>& fractions) {
    const RefLength ref(shape);
    ExpectInverseMatches(shape, name, fractions, [&](double t) { return ref.At(t); }, ref.total);
}

std::vector<double> EvenFractions(int count) {
    std::vector<double> fractions;
    // Yields count + 1 values with both ends exact: a count of 4 gives 0, 0.25, 0.5, 0.75 and 1.
    for (int i = 0; i <= count; ++i) fractions.push_back(static_cast<double>(i) / count);
    return fractions;
}

// ---- splines -------------------------------------------------------------------------------

TEST(Spline, LinearPointsAndTangents) {
    // open: pieces (0,0,0)→(8,0,0)→(8,4,0); closed adds (8,4,0)→(0,0,0)
    const SplineShape open(SplineKind::Linear, {{0, 0, 0}, {8, 0, 0}, {8, 4, 0}}, {}, false);
    const SplineShape closed(SplineKind::Linear, {{0, 0, 0}, {8, 0, 0}, {8, 4, 0}}, {}, true);
    EXPECT_EQ(open.PieceCount(), 2);
    EXPECT_EQ(closed.PieceCount(), 3);
    struct Case {
        const SplineShape* shape;
        double t;
        CvVector point, tangent, derivative;
    };
    // The derivative is taken by the t of the whole spline, so it is the piece's difference times
    // the piece count. The first piece spans (8, 0, 0) and the open shape has 2 pieces, hence 16;
    // the closed one has 3, so its second piece gives 3 · 4 = 12. At t = 1 the closed shape
    // returns to the first point but keeps the closing piece's direction, not the first piece's.
    const Case cases[] = {
        {&open, 0.0, {0, 0, 0}, {1, 0, 0}, {16, 0, 0}},
        {&open, 0.25, {4, 0, 0}, {1, 0, 0}, {16, 0, 0}},
        {&open, 0.5, {8, 0, 0}, {0, 1, 0}, {0, 8, 0}},  // a corner takes the next piece
        {&open, 0.75, {8, 2, 0}, {0, 1, 0}, {0, 8, 0}},
        {&open, 1.0, {8, 4, 0}, {0, 1, 0}, {0, 8, 0}},
        {&open, -3.0, {0, 0, 0}, {1, 0, 0}, {16, 0, 0}},  // clamped
        {&open, 7.0, {8, 4, 0}, {0, 1, 0}, {0, 8, 0}},
        {&closed, 0.5, {8, 2, 0}, {0, 1, 0}, {0, 12, 0}},
        {&closed, 1.0, {0, 0, 0}, {-0.8944271909999159, -0.4472135954999579, 0}, {-24, -12, 0}},
    };
    for (const Case& c : cases) {
        ExpectSameVector(c.shape->PointAt(c.t), c.point, "point");
        ExpectVector(c.shape->TangentAt(c.t), c.tangent, 1e-15, "tangent");  // one rounding in 1/|d|
        ExpectSameVector(c.shape->DerivativeAt(c.t), c.derivative, "derivative");
    }
}

TEST(Spline, BezierPointsAndTangents) {
    // one piece (0,0,0), (1,0,0), (3,2,0), (3,3,0); the closed variant's closing piece runs
    // (3,3,0), (3,3,0) + right (−1,0,0), (0,0,0) + left (0,2,0), (0,0,0)
    const std::vector<CvVector> points{{0, 0, 0}, {3, 3, 0}};
    // Each entry is left handle, then right. The first point's left handle and the second point's
    // right handle shape only the closing piece, so the open variant ignores them.
    const std::vector<Handles> handles{Handles{{0, 2, 0}, {1, 0, 0}}, Handles{{0, -1, 0}, {-1, 0, 0}}};
    const SplineShape open(SplineKind::Bezier, points, handles, false);
    const SplineShape closed(SplineKind::Bezier, points, handles, true);
    const double r = std::sqrt(0.5);
    struct Case {
        const SplineShape* shape;
        double t;
        CvVector point, tangent, derivative;
    };
    // The derivatives again carry the piece count. The open shape starts with 3 · (1, 0, 0) from
    // one piece; the closed one at t = 0.5 starts its second piece with 3 · (−1, 0, 0) · 2 = (−6,
    // 0, 0). The open middle point is (0 + 3 + 9 + 3, 0 + 0 + 6 + 3) / 8 = (15, 9) / 8.
    const Case cases[] = {
        {&open, 0.0, {0, 0, 0}, {1, 0, 0}, {3, 0, 0}},
        {&open, 0.5, {15.0 / 8, 9.0 / 8, 0}, {r, r, 0}, {3.75, 3.75, 0}},
        {&open, 1.0, {3, 3, 0}, {0, 1, 0}, {0, 3, 0}},
        {&closed, 0.5, {3, 3, 0}, {-1, 0, 0}, {-6, 0, 0}},
        // closing piece at u = 1/2: (p0 + 3 c1 + 3 c2 + p3) / 8 = (3+6+0+0, 3+9+6+0, 0) / 8
        {&closed, 0.75, {9.0 / 8, 18.0 / 8, 0}, {-7.5 / 9.604686356149273, -6 / 9.604686356149273, 0}, {-7.5, -6, 0}},
        {&closed, 1.0, {0, 0, 0}, {0, -1, 0}, {0, -12, 0}},
    };
    for (const Case& c : cases) {
        ExpectSameVector(c.shape->PointAt(c.t), c.point, "point");
        ExpectVector(c.shape->TangentAt(c.t), c.tangent, 1e-15, "tangent");
        ExpectSameVector(c.shape->DerivativeAt(c.t), c.derivative, "derivative");
    }
}

TEST(Spline, TangentWhereTheDerivativeVanishes) {
    const double r = std::sqrt(0.5);
    struct Case {
        const char* name;
        std::vector<CvVector> points;
        std::vector<Handles> handles;
        double t;
        CvVector tangent;
    };
    // When B' is 0 the tangent still has to point along the limiting direction. At an end that is
    // towards the nearest control point that differs: in the third case the start coincides with
    // its first inner point, and the second lies at (4, 4, 0), giving (r, r, 0). At the cusp B''
    // is (0, −6, 0), hence (0, −1, 0). With all points equal no direction exists and the answer is
    // the zero vector, not NaN.
    const Case cases[] = {
        {"zero handles, start", {{0, 0, 0}, {4, 0, 0}}, {Handles{}, Handles{}}, 0.0, {1, 0, 0}},
        {"zero handles, end", {{0, 0, 0}, {4, 0, 0}}, {Handles{}, Handles{}}, 1.0, {1, 0, 0}},
        {"start towards the next control point", {{0, 0, 0}, {4, 0, 0}}, {Handles{}, Handles{{0, 4, 0}, {}}}, 0.0, {r, r, 0}},
        {"end from the previous control point", {{0, 0, 0}, {4, 0, 0}}, {Handles{{}, {0, 4, 0}}, Handles{}}, 1.0, {r, -r, 0}},
        {"first two derivatives vanish", {{0, 0, 0}, {0, 0, 5}}, {Handles{}, Handles{{0, 0, -5}, {}}}, 0.0, {0, 0, 1}},
        {"cusp leaves along B''", {{0, 0, 0}, {1, 0, 0}}, {Handles{{}, {1, 1, 0}}, Handles{{-1, 1, 0}, {}}}, 0.5, {0, -1, 0}},
        {"all points equal", {{2, 2, 2}, {2, 2, 2}}, {Handles{}, Handles{}}, 0.5, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const SplineShape shape(SplineKind::Bezier, c.points, c.handles, false);
        ExpectVector(shape.TangentAt(c.t), c.tangent, 1e-15, c.name);
    }
    const SplineShape coincident(SplineKind::Linear, {{1, 1, 1}, {1, 1, 1}}, {}, false);
    ExpectSameVector(coincident.TangentAt(0.5), {0, 0, 0}, "linear piece of length 0");
}

TEST(Spline, TangentLengthOverride) {
    SplineShape shape = QuarterCircle();
    for (double t : {0.0, 0.3, 1.0}) {
        const CvVector unit = shape.TangentAt(t);
        EXPECT_NEAR(Norm(unit), 1, 1e-15) << t;
        // Doubling adds no rounding, so the longer tangent can be compared exactly with twice the
        // unit one.
        shape.SetTangentLength(2.0);
        const CvVector longer = shape.TangentAt(t);
        ExpectSameVector(longer, {2 * unit.x, 2 * unit.y, 2 * unit.z}, "length 2");
        // The same shape serves all three values of t, so without this reset the next round would
        // start with tangents of length 2.
        shape.SetTangentLength(std::nullopt);
        ExpectSameVector(shape.TangentAt(t), unit, "back to unit");
    }
}

TEST(Spline, DegenerateAndInvalidShapes) {
    // Both shapes are closed, yet fewer than two points make no piece: a single point is not
    // joined to itself. Queries then answer the lone point, or zero when there is none, with zero
    // tangents.
    const SplineShape empty(SplineKind::Bezier, {}, {}, true);
    const SplineShape single(SplineKind::Linear, {{1, 2, 3}}, {}, true);
    EXPECT_EQ(empty.PieceCount(), 0);
    EXPECT_EQ(single.PieceCount(), 0);
    ExpectSameVector(empty.PointAt(0.5), {0, 0, 0}, "empty point");
    ExpectSameVector(single.PointAt(0.5), {1, 2, 3}, "single point");
    ExpectSameVector(single.TangentAt(0.5), {0, 0, 0}, "single tangent");
    ExpectSameVector(single.DerivativeAt(0.5), {0, 0, 0}, "single derivative");

    const SplineShape line(SplineKind::Linear, {{0, 0, 0}, {1, 0, 0}}, {}, false);
    // A NaN parameter must come out as NaN rather than be clamped to one of the ends.
    EXPECT_TRUE(std::isnan(line.PointAt(kNaN).x));
    EXPECT_TRUE(std::isnan(line.TangentAt(kNaN).y));

    // A Bezier shape needs one pair of handles per point; here two points come with one pair.
    EXPECT_THROW(SplineShape(SplineKind::Bezier, {{0, 0, 0}, {1, 0, 0}}, {Handles{}}, false), std::invalid_argument);
}

// ---- arc length ----------------------------------------------------------------------------

TEST(ArcLength, InverseAndTotalMatchReference) {
    for (const ShapeCase& c : MeasuredShapes()) {
        // The case is chosen by its name, so renaming "cusp" in MeasuredShapes would send it to
        // the numerical reference, which is not accurate there. The even fractions include 0.5,
        // which by symmetry is the cusp itself.
        if (std::string_view(c.name) == "cusp")
            ExpectInverseMatches(c.shape, c.name, EvenFractions(128), CuspLength, CuspLength(1));
        else
            ExpectInverseMatchesReference(c.shape, c.name, EvenFractions(128));
    }
}

TEST(ArcLength, RandomBezierSplinesMatchReference) {
    // The fixed seed makes a failure repeatable with the same standard library; the distributions
    // may draw other numbers in another one.
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> coordinate(-10, 10);
    std::uniform_real_distribution<double> fraction(0, 1);
    auto vector = [&] { return CvVector{coordinate(random), coordinate(random), coordinate(random)}; };
    for (int shapeIndex = 0; shapeIndex < 12; ++shapeIndex) {
        // Counts run through 2, 3, 4 and 5. Since every odd index is closed, the closed shapes
        // have 3 or 5 points and the open ones 2 or 4.
        const int count = 2 + shapeIndex % 4;
        std::vector<CvVector> points;
        std::vector<Handles> handles;
        for (int i = 0; i < count; ++i) {
            points.push_back(vector());
            handles.push_back({vector(), vector()});
        }
        const SplineShape shape(SplineKind::Bezier, points, handles, shapeIndex % 2 == 1);
        std::vector<double> fractions;
        for (int i = 0; i < 40; ++i) fractions.push_back(fraction(random));
        // ExpectInverseMatches also checks that the parameters never decrease, which only holds
        // for sorted fractions.
        std::sort(fractions.begin(), fractions.end());
        ExpectInverseMatchesReference(shape, "random", fractions);
    }
}

TEST(ArcLength, LinearSplinesAreExact) {
    // pieces of length 2 and 6: the inverse is linear within each piece
    const SplineShape shape(SplineKind::Linear, {{0, 0, 0}, {2, 0, 0}, {2, 6, 0}}, {}, false);
    ArcLengthTable table;
    table.Measure(shape);
    EXPECT_EQ(table.Total(), 8.0);
    // Each piece takes half of the parameter range whatever its length. For f = 0.5 the target
    // length is 4, which is 2 into the second piece of 6, so t = 0.5 + (2/6) · 0.5. At f = 0.25
    // the target is the joint itself, t = 0.5.
    const struct {
        double f, t;
    } cases[] = {{0.125, 0.25}, {0.25, 0.5}, {0.5, 0.5 + (2.0 / 6.0) * 0.5}, {0.875, 0.5 + (5.0 / 6.0) * 0.5}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(table.ParameterAt(c.f), c.t) << c.f;  // rounding only

    const SplineShape square(SplineKind::Linear, {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0}}, {}, true);
    table.Measure(square);
    EXPECT_EQ(table.Total(), 12.0);  // the closing piece counts
    // With four equal sides the fraction and the parameter agree: 0.875 of 12 is 10.5, halfway
    // along the fourth side, so t = 3.5 / 4.
    EXPECT_EQ(table.ParameterAt(0.875), 0.875);
}

TEST(ArcLength, EndsAreExactAndFractionsClamped) {
    for (const ShapeCase& c : MeasuredShapes()) {
        ArcLengthTable table;
        table.Measure(c.shape);
        // Exact equality, since callers at the very ends must land on the end points and not
        // within a tolerance of them. That includes shapes whose speed is 0 there.
        EXPECT_EQ(table.ParameterAt(0.0), 0.0) << c.name;
        EXPECT_EQ(table.ParameterAt(1.0), 1.0) << c.name;
        EXPECT_EQ(table.ParameterAt(-0.5), 0.0) << c.name;
        EXPECT_EQ(table.ParameterAt(1.5), 1.0) << c.name;
        EXPECT_EQ(table.ParameterAt(-INFINITY), 0.0) << c.name;
        EXPECT_TRUE(std::isnan(table.ParameterAt(kNaN))) << c.name;
    }
}

TEST(ArcLength, MeasuringNothingAnswersTheFraction) {
    // With a total of 0 there is no length to invert, so the fraction itself serves as the
    // parameter. The same answer is expected before measuring, after Clear, and for shapes without
    // length.
    ArcLengthTable table;
    EXPECT_EQ(table.Total(), 0.0);
    EXPECT_EQ(table.ParameterAt(0.3), 0.3);

    table.Measure(QuarterCircle());
    // The quarter circle of radius 10 measures about 15.7; this makes sure Clear has something to
    // remove.
    EXPECT_GT(table.Total(), 15.0);
    table.Clear();
    EXPECT_EQ(table.Total(), 0.0);
    EXPECT_EQ(table.ParameterAt(0.3), 0.3);

    // a shape of length 0, and one without pieces
    table.Measure(SplineShape(SplineKind::Bezier, {{1, 1, 1}, {1, 1, 1}}, {Handles{}, Handles{}}, true));
    EXPECT_EQ(table.Total(), 0.0);
    EXPECT_EQ(table.ParameterAt(0.7), 0.7);
    table.Measure(SplineShape(SplineKind::Linear, {{1, 1, 1}}, {}, false));
    EXPECT_EQ(table.Total(), 0.0);
    EXPECT_EQ(table.ParameterAt(0.7), 0.7);
}

TEST(ArcLength, MeasureReplacesWhatWasMeasured) {
    ArcLengthTable table;
    // The circle is measured first so that any of its four pieces left in the table would show in
    // the total or the midpoint of the single line.
    table.Measure(ClosedCircle());
    table.Measure(SplineShape(SplineKind::Linear, {{0, 0, 0}, {0, 0, 5}}, {}, false));
    EXPECT_EQ(table.Total(), 5.0);
    EXPECT_EQ(table.ParameterAt(0.5), 0.5);
}

// ---- curves --------------------------------------------------------------------------------

Curve MakeCurve(std::initializer_list<std::pair<double, double>> knots) {
    Curve curve;
    // Knots may be listed in any order, since InsertKnot sorts by x; those of equal x keep the
    // order of the list.
    for (const auto& [x, y] : knots) curve.InsertKnot(x, y, 1);
    return curve;
}

TEST(Curve, InterpolatesAndHoldsEnds) {
    struct Case {
        const char* name;
        Curve curve;
        double x, y;
    };
    // All these values are compared exactly: outside the knots the curve holds the end value, and
    // between two equal knots no rounding may creep in. A NaN input takes the first knot's y
    // instead of passing through as it does for splines.
    const Case cases[] = {
        {"no knots", Curve{}, 0.5, 0.0},
        {"single knot below", MakeCurve({{0.3, 2}}), -1.0, 2.0},
        {"single knot on it", MakeCurve({{0.3, 2}}), 0.3, 2.0},
        {"single knot above", MakeCurve({{0.3, 2}}), 5.0, 2.0},
        {"flat default stays exactly flat", MakeCurve({{0, 1}, {1, 1}}), 0.37, 1.0},
        {"held below the first knot", MakeCurve({{0, 0.5}, {1, 2}}), -3.0, 0.5},
        {"held above the last knot", MakeCurve({{0, 0.5}, {1, 2}}), 4.0, 2.0},
        {"at a knot", MakeCurve({{0, 0}, {1, 3}, {2, 1}}), 1.0, 3.0},
        {"nan reads as the start", MakeCurve({{0, 0.25}, {1, 3}}), kNaN, 0.25},
    };
    for (const Case& c : cases) {
        const CvVector v = c.curve.Evaluate(c.x);
        EXPECT_EQ(v.y, c.y) << c.name;
        EXPECT_EQ(v.z, 0.0) << c.name;
    }
    // Even without knots, x is handed back unchanged; only y falls to 0.
    EXPECT_EQ(Curve{}.Evaluate(0.5).x, 0.5);
}

TEST(Curve, TwoKnotsInterpolateLinearly) {
    const Curve curve = MakeCurve({{1, 2}, {3, 6}});
    for (double x : {1.0, 1.5, 2.0, 2.25, 3.0}) {
        const CvVector v = curve.Evaluate(x);
        EXPECT_EQ(v.x, x);
        EXPECT_NEAR(v.y, 2 * x, 1e-15) << x;  // rounding in the cubic
    }
}

TEST(Curve, MonotoneDataDoesNotOvershoot) {
    // A steep rise from 0.05 to 5 sits between gentle stretches and the last interval is flat,
    // where a plain cubic through the points would tend to overshoot.
    const std::vector<std::pair<double, double>> knots{{0, 0}, {0.1, 0.05}, {0.2, 5}, {0.7, 5.1}, {0.75, 10}, {1, 10}};
    Curve curve;
    for (const auto& [x, y] : knots) curve.InsertKnot(x, y, 1);
    double previous = -INFINITY;
    for (int i = 0; i <= 2000; ++i) {
        const double x = i / 2000.0;
        const double y = curve.Evaluate(x).y;
        // Finds the interval that holds x, a knot belonging to the interval on its right. The
        // search stops at k = 4, so knots[k + 1] stays valid at x = 1.
        size_t k = 0;
        while (k + 2 < knots.size() && x >= knots[k + 1].first) ++k;
        // No tolerance is given: each value must lie between the y of the two knots around it, and
        // none may drop below the sample before.
        EXPECT_GE(y, knots[k].second) << x;
        EXPECT_LE(y, knots[k + 1].second) << x;
        EXPECT_GE(y, previous) << x;
        previous = y;
    }
    // a peak is held flat at the knot, not overshot
    const Curve peak = MakeCurve({{0, 0}, {1, 1}, {2, 0}});
    for (double x : {0.9, 0.99, 1.01, 1.1}) EXPECT_LE(peak.Evaluate(x).y, 1.0) << x;
}

TEST(Curve, InsertKeepsKnotsOrdered) {
    Curve curve;
    // The return value is the index where the knot landed. The knot at 0.0 also gets 0 because it
    // goes in front of the one at 1.0, which moves up.
    EXPECT_EQ(curve.InsertKnot(1.0, 10, 1), 0);
    EXPECT_EQ(curve.InsertKnot(0.0, 0, 1), 0);
    EXPECT_EQ(curve.InsertKnot(0.5, 5, 2), 1);
    EXPECT_EQ(curve.InsertKnot(0.5, 7, 3), 2);  // equal x: after
    // A non-finite x is refused with -1 and leaves the curve as it was, as the count of four knots
    // below confirms.
    EXPECT_EQ(curve.InsertKnot(kNaN, 7, 1), -1);
    EXPECT_EQ(curve.InsertKnot(INFINITY, 7, 1), -1);
    const std::vector<std::pair<double, double>> expected{{0, 0}, {0.5, 5}, {0.5, 7}, {1, 10}};
    ASSERT_EQ(curve.Knots().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(curve.Knots()[i].x, expected[i].first);
        EXPECT_EQ(curve.Knots()[i].y, expected[i].second);
    }
    // Flags move with their knot: the 3 given to the second knot at 0.5 is found at that knot's
    // final index.
    EXPECT_EQ(curve.Knots()[2].flags, 3);
    // the equal-x pair is a step: the later knot's value from x = 0.5 on
    EXPECT_EQ(curve.Evaluate(0.5).y, 7.0);
    // Just before the step the curve must still stay at or below the earlier knot's value of 5.
    EXPECT_LE(curve.Evaluate(0.4999).y, 5.0);
    // unsorted insertion gives the same curve as sorted insertion
    const Curve sorted = MakeCurve({{0, 0}, {0.5, 5}, {0.5, 7}, {1, 10}});
    for (double x : {0.1, 0.3, 0.6, 0.9}) EXPECT_EQ(curve.Evaluate(x).y, sorted.Evaluate(x).y) << x;
}

// A seeded table of knots in random order: x from a coarse grid, so that many repeat, or
// from anywhere in [−1, 2]; every knot's y and flags its own, so that an order among equal x
// that differs shows.
std::vector<Curve::Knot> RandomKnots(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> anywhere(-1.0, 2.0), value(-5.0, 5.0);
    std::uniform_int_distribution<int> grid(0, 20), coin(0, 1);
    std::vector<Curve::Knot> knots;
    for (size_t i = 0; i < n; ++i) {
        // The grid has 21 values from 0 to 2 and takes about half of the knots, so among 2000
        // knots each grid value repeats nearly 50 times.
        const double x = coin(random) != 0 ? grid(random) / 10.0 : anywhere(random);
        knots.push_back({x, value(random), static_cast<int32_t>(i)});
    }
    return knots;
}

void ExpectSameCurve(const Curve& actual, const Curve& expected) {
    const auto& a = actual.Knots();
    const auto& e = expected.Knots();
    // The fatal assertions leave only this helper, so the caller goes on with its next case. The
    // sizes have to match first because the loop indexes both lists.
    ASSERT_EQ(a.size(), e.size());
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].x, e[i].x) << i;
        ASSERT_EQ(a[i].y, e[i].y) << i;
        ASSERT_EQ(a[i].flags, e[i].flags) << i;
    }
    // At every knot, inside every interval (where both inner coefficients, and so both
    // tangents, weigh in) and beyond both ends.
    std::vector<double> xs{-INFINITY, kNaN, 1e9};
    for (size_t i = 0; i < e.size(); ++i) {
        xs.push_back(e[i].x);
        // For knots at 1 and 2 this samples about 1.33 and 1.8. Between knots of equal x both
        // samples collapse onto that x.
        if (i + 1 < e.size()) xs.insert(xs.end(), {e[i].x + (e[i + 1].x - e[i].x) / 3, e[i].x + (e[i + 1].x - e[i].x) * 0.8});
    }
    for (double x : xs) {
        const CvVector va = actual.Evaluate(x), ve = expected.Evaluate(x);
        // Compares bytes, so equal NaNs match, which == would reject, and 0.0 differs from -0.0.
        ASSERT_TRUE(std::memcmp(&va, &ve, sizeof va) == 0) << "at x = " << x << ": " << va.y << " != " << ve.y;
    }
}

TEST(Curve, BulkInsertIsInsertingOneByOne) {
    std::vector<Curve::Knot> withNonFinite = RandomKnots(50, 11);
    // Three of the 50 knots lose their finite x, which leaves the 47 insertions expected in the
    // last case.
    withNonFinite[3].x = kNaN;
    withNonFinite[17].x = INFINITY;
    withNonFinite[40].x = -INFINITY;
    struct Case {
        const char* name;
        std::vector<Curve::Knot> first;  // inserted one by one into both curves beforehand
        std::vector<Curve::Knot> knots;
        // Counts only the knots the bulk call accepted, not those already in the curve: 700 for
        // the case that starts with 300.
        size_t inserted;
    };
    const Case cases[] = {
        {"nothing", {}, {}, 0},
        {"one knot", {}, {{0.5, 2, 1}}, 1},
        {"all of equal x", {}, {{1, 3, 0}, {1, -2, 1}, {1, 7, 2}}, 3},
        {"random, repeated x, unsorted", {}, RandomKnots(2000, 7), 2000},
        {"into a curve that has knots of the same x", RandomKnots(300, 8), RandomKnots(700, 9), 700},
        {"into a curve, nothing", RandomKnots(30, 10), {}, 0},
        {"non-finite x refused", {}, withNonFinite, 47},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Curve oneByOne, bulk;
        // Both curves get the same starting knots through the same call, so any difference
        // afterwards comes from InsertKnots alone.
        for (const Curve::Knot& k : c.first) oneByOne.InsertKnot(k.x, k.y, k.flags), bulk.InsertKnot(k.x, k.y, k.flags);
        for (const Curve::Knot& k : c.knots) oneByOne.InsertKnot(k.x, k.y, k.flags);
        EXPECT_EQ(bulk.InsertKnots(c.knots), c.inserted);
        ExpectSameCurve(bulk, oneByOne);
    }
}

TEST(Curve, PrepareEmpties) {
    Curve curve = MakeCurve({{0, 1}, {1, 1}});
    // An argument of 0 is refused and keeps both knots, while -1 succeeds and empties the curve.
    EXPECT_FALSE(curve.Prepare(0));
    EXPECT_EQ(curve.Knots().size(), 2u);
    EXPECT_TRUE(curve.Prepare(-1));
    EXPECT_TRUE(curve.Knots().empty());
    EXPECT_EQ(curve.Evaluate(0.5).y, 0.0);
}

TEST(CurveLibrary, ServesHostCurves) {
    const CvCurveLibrary& library = host::kCurveLibrary;
    Curve curve;
    CvCurve* handle = &curve;
    EXPECT_TRUE(library.CurvePrepare(handle, -1));
    EXPECT_EQ(library.CurveInsertKnot(handle, 1.0, 3.0, 1), 0);
    EXPECT_EQ(library.CurveInsertKnot(handle, 0.0, 3.0, 1), 0);
    ExpectSameVector(library.CurveEvaluate(handle, 0.5), {0.5, 3, 0}, "curve");
    // A null handle reads like a curve without knots: x comes back and y is 0. The calls that
    // would change a curve report failure instead, with false or -1.
    ExpectSameVector(library.CurveEvaluate(nullptr, 0.5), {0.5, 0, 0}, "null curve");
    EXPECT_FALSE(library.CurvePrepare(nullptr, -1));
    EXPECT_EQ(library.CurveInsertKnot(nullptr, 0, 0, 1), -1);
}

}  // namespace
