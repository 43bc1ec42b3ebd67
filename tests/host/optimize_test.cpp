#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <algorithm>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "evaluate.h"
#include "fixtures.h"
#include "ocurvana.h"
#include "ops.h"
#include "optimize.h"
#include "tools.h"
#include "weld_reference.h"

namespace {

using host::WeldMap;
using weldtest::RandomClusters;
using weldtest::ReferenceWeldMap;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMax = std::numeric_limits<double>::max();
constexpr host::Execution kExecutions[] = {host::Execution::Serial, host::Execution::Parallel};

const char* NameOf(host::Execution execution) { return execution == host::Execution::Serial ? "serial" : "parallel"; }

TEST(Weld, MapFollowsTheLowestSurvivorRule) {
    struct Case {
        const char* name;
        std::vector<CvVector> points;
        double tolerance;
        std::vector<int32_t> expected;
    };
    const std::vector<Case> cases = {
        {"tolerance 0 welds exact duplicates, -0 and +0 alike",
         {{1, 2, 3}, {1, 2, 3.0000000000000004}, {1, 2, 3}, {0, 0, 0}, {-0.0, 0, -0.0}},
         0.0, {0, 1, 0, 3, 3}},
        {"within and beyond the tolerance", {{0, 0, 0}, {0.05, 0, 0}, {0, 0.15, 0}}, 0.1, {0, 0, 2}},
        {"exactly at the tolerance welds", {{0, 0, 0}, {0, 0, 0.5}}, 0.5, {0, 0}},
        {"not transitive: a member does not pull in its neighbours",
         {{0, 0, 0}, {0.08, 0, 0}, {0.16, 0, 0}}, 0.1, {0, 0, 2}},
        {"the lowest survivor in reach wins", {{0, 0, 0}, {0.3, 0, 0}, {0.15, 0, 0}}, 0.2, {0, 1, 0}},
        {"negative tolerance welds nothing", {{0, 0, 0}, {0, 0, 0}}, -1.0, {0, 1}},
        {"NaN tolerance welds nothing", {{0, 0, 0}, {0, 0, 0}}, kNaN, {0, 1}},
        {"infinite tolerance welds every finite point",
         {{1e300, 0, 0}, {-1e300, 5, 0}, {kInf, 0, 0}, {0, 0, 0}}, kInf, {0, 0, 2, 0}},
        {"non-finite points never weld", {{kNaN, 0, 0}, {kNaN, 0, 0}, {kInf, 0, 0}, {kInf, 0, 0}}, 1.0, {0, 1, 2, 3}},
        // 2 − (1 − 2^-53) rounds to exactly 1: the pair welds, although the points lie more
        // than the tolerance apart, on either side of a border of cells exactly twice the
        // tolerance wide.
        {"a pair that welds only through rounding is found", {{2, 0, 0}, {1.0 - 0x1p-53, 0, 0}}, 1.0, {0, 0}},
        {"... in either order", {{1.0 - 0x1p-53, 0, 0}, {2, 0, 0}}, 1.0, {0, 0}},
        {"far from the origin with a tiny tolerance",
         {{1e7, 1e7, 1e7}, {1e7 + 1e-7, 1e7, 1e7}, {1e7 + 3e-6, 1e7, 1e7}}, 1e-6, {0, 0, 2}},
        {"coordinates far beyond 2^31 tolerances", {{1e12, -1e12, 0}, {1e12, -1e12, 0}, {1e12 + 0x1p-13, -1e12, 0}},
         1e-6, {0, 0, 2}},
        {"a tolerance of -0 welds exact duplicates", {{1, 1, 1}, {1, 1, 1}}, -0.0, {0, 0}},
        {"subnormal tolerance: one step of the smallest double welds, two do not",
         {{0, 0, 0}, {0x1p-1074, 0, 0}, {0x1p-1073, 0, 0}}, 0x1p-1074, {0, 0, 2}},
        {"huge tolerance: a difference that overflows does not weld", {{1e308, 0, 0}, {-1e308, 0, 0}, {0, 0, 0}},
         1e308, {0, 1, 0}},
        {"the largest finite tolerance", {{kMax, 0, 0}, {0, 0, 0}, {-kMax, 0, 0}}, kMax, {0, 0, 2}},
        {"infinite tolerance: differences that overflow weld too", {{kMax, 0, 0}, {-kMax, 0, 0}}, kInf, {0, 0}},
        {"infinite tolerance: non-finite points still never weld",
         {{kInf, 0, 0}, {kInf, 0, 0}, {0, kNaN, 0}, {0, 0, 0}, {1e300, 1e300, 1e300}}, kInf, {0, 1, 2, 3, 3}},
        {"one NaN coordinate is enough never to weld", {{0, 0, kNaN}, {0, 0, kNaN}, {0, 0, 0}}, 1.0, {0, 1, 2}},
        // Beyond 2^53 tolerances, neighbouring doubles lie farther apart than the tolerance.
        {"huge coordinates weld only where they are equal",
         {{1e20, 0, 0}, {1e20, 0, 0}, {std::nextafter(1e20, 2e20), 0, 0}, {1e20, 1e-4, 0}}, 1e-3, {0, 0, 2, 0}},
        {"either side of 2^63 at tolerance 1",
         {{0x1p63, 0, 0}, {0x1p63 - 1024, 0, 0}, {0x1p63, 0.5, 0}, {0x1p63 - 1024, -0.5, 0}}, 1.0, {0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        for (const host::Execution execution : kExecutions) {
            EXPECT_EQ(WeldMap(c.points, c.tolerance, execution), c.expected) << c.name << ", " << NameOf(execution);
        }
    }
}

// Clusters of points scattered around lattice sites at distances on both sides of the
// tolerance, near cell borders and far from the origin.
TEST(Weld, MapMatchesBruteForceOnRandomClusters) {
    std::mt19937_64 rng(20261218);
    for (const double tolerance : {0.0, 1e-3, 0.25, 3.0}) {
        for (const double origin : {0.0, -5e5}) {
            std::uniform_real_distribution<double> site(-4.0, 4.0);
            std::uniform_real_distribution<double> spread(-1.5 * tolerance, 1.5 * tolerance);
            std::uniform_int_distribution<int> pick(0, 3);
            std::vector<CvVector> points;
            for (int k = 0; k < 300; ++k) {
                const CvVector centre{origin + std::round(site(rng) * 4) / 4, origin + site(rng), std::round(site(rng))};
                for (int m = pick(rng); m >= 0; --m) {
                    points.push_back({centre.x + spread(rng), centre.y + spread(rng), centre.z + spread(rng)});
                    if (pick(rng) == 0) points.push_back(points.back());  // an exact duplicate
                }
            }
            std::shuffle(points.begin(), points.end(), rng);
            const std::vector<int32_t> expected = ReferenceWeldMap(points, tolerance);
            for (const host::Execution execution : kExecutions) {
                EXPECT_EQ(WeldMap(points, tolerance, execution), expected)
                    << "tolerance " << tolerance << ", origin " << origin << ", " << NameOf(execution);
            }
        }
    }
}

// The rule at every magnitude of tolerance and coordinate: subnormal, tiny, ordinary, dense
// (a tolerance above the spacing), far from the origin (where neighbouring doubles lie
// beyond the tolerance), huge and infinite.
TEST(Weld, MapMatchesBruteForceAtEveryScale) {
    struct Case {
        double tolerance, origin, scale;
    };
    const Case cases[] = {
        {0.0, 0.0, 1.0},           // exact duplicates only
        {0x1p-1074, 0.0, 1e-322},  // subnormal tolerance and coordinates
        {1e-310, 0.0, 1e-308},
        {1e-3, 0.0, 1.0},
        {0.25, 0.0, 1.0},
        {3.0, 0.0, 1.0},  // clusters overlap
        {0.5, 0.0, 0.25},  // dense: most points within the tolerance of many others
        {1e-3, -5e5, 1.0},
        {1e-3, 1e18, 1e3},  // neighbouring doubles 128 apart: equal coordinates only
        {1.0, 0x1p63, 4096.0},
        // Where neighbouring doubles lie 0.5, 1 or 2 apart, within or beyond the tolerance.
        {0.75, 0x1p52, 4.0},
        {0.75, -0x1p53, 8.0},
        {3.0, 0x1p54, 16.0},
        {1e300, 0.0, 1e300},
        {kMax, 0.0, 1e307},
        {kInf, 0.0, 1e300},
        {kInf, 0.0, 1.0},
    };
    std::mt19937_64 rng(20261219);
    for (const Case& c : cases) {
        const std::vector<CvVector> points = RandomClusters(rng, 400, c.tolerance, c.origin, c.scale);
        const std::vector<int32_t> expected = ReferenceWeldMap(points, c.tolerance);
        for (const host::Execution execution : kExecutions) {
            EXPECT_EQ(WeldMap(points, c.tolerance, execution), expected) << "tolerance " << c.tolerance << ", origin "
                                                                          << c.origin << ", scale " << c.scale << ", "
                                                                          << NameOf(execution);
        }
    }
}

// Enough points for several chunks of the parallel passes and several partitions of their
// cell table.
TEST(Weld, MapMatchesBruteForceOnThousandsOfPoints) {
    std::mt19937_64 rng(7);
    const std::vector<CvVector> points = RandomClusters(rng, 2000, 0.01, 0.0, 0.5);
    ASSERT_GT(points.size(), 4096u);
    const std::vector<int32_t> expected = ReferenceWeldMap(points, 0.01);
    for (const host::Execution execution : kExecutions) {
        EXPECT_EQ(WeldMap(points, 0.01, execution), expected) << NameOf(execution);
    }
}

// ---- the command on a polygon object -----------------------------------------------------

using Polygons = std::vector<std::vector<int32_t>>;

class Optimize : public fixtures::HostTest {
protected:
    host::Object& Mesh(std::vector<CvVector> points, Polygons polygons) {
        host::Object& mesh = doc.Create(host::ObjectType::Polygon, "Mesh");
        mesh.SetPoints(std::move(points));
        mesh.Polygons() = std::move(polygons);
        return mesh;
    }
};

bool SamePoints(const std::vector<CvVector>& a, const std::vector<CvVector>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z) return false;
    }
    return true;
}

TEST_F(Optimize, EditsTheCurrentMesh) {
    // Two quads side by side whose shared edge is doubled (points 4, 5 lie on 1, 2, one of
    // them slightly off), a triangle that collapses when welded, and a lone point (8).
    const std::vector<CvVector> points = {
        {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},  // quad 0 1 2 3
        {1.0005, 0, 0}, {1, 1, 0},                   // doubles of 1 and 2
        {2, 0, 0}, {2, 1, 0},                        // quad 4 6 7 5
        {5, 5, 5},                                   // used by no polygon
        {0, 0, 0.0004},                              // triangle 0 9 3 collapses onto 0 3
    };
    const Polygons polygons = {{0, 1, 2, 3}, {4, 6, 7, 5}, {0, 9, 3}};
    struct Case {
        const char* name;
        host::OptimizeOptions options;
        std::vector<CvVector> points;
        Polygons polygons;
    };
    const std::vector<Case> cases = {
        {"nothing switched on", {0.001, false, false, false}, points, polygons},
        {"weld",
         {0.001, true, false, false},
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}, {5, 5, 5}},
         {{0, 1, 2, 3}, {1, 4, 5, 2}, {0, 0, 3}}},
        {"exact duplicates only, tolerance 0",
         {0.0, true, false, false},
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1.0005, 0, 0}, {2, 0, 0}, {2, 1, 0}, {5, 5, 5}, {0, 0, 0.0004}},
         {{0, 1, 2, 3}, {4, 5, 6, 2}, {0, 8, 3}}},
        {"weld and degenerate polygons",
         {0.001, true, true, false},
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}, {5, 5, 5}},
         {{0, 1, 2, 3}, {1, 4, 5, 2}}},
        {"degenerate polygons without a weld: none", {0.001, false, true, false}, points, polygons},
        {"unused points",
         {0.001, false, false, true},
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1.0005, 0, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}, {0, 0, 0.0004}},
         {{0, 1, 2, 3}, {4, 6, 7, 5}, {0, 8, 3}}},
        {"everything",
         {0.001, true, true, true},
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}},
         {{0, 1, 2, 3}, {1, 4, 5, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::Object& mesh = Mesh(points, polygons);
        ASSERT_TRUE(host::OptimizeObject(mesh, c.options));
        EXPECT_TRUE(SamePoints(mesh.Points(), c.points));
        EXPECT_EQ(mesh.Polygons(), c.polygons);
        doc.Remove(mesh);
    }
}

// Every point carries its own weight through the command: a welded or unused point drops
// its weight, the rest keep theirs in the new order. Points beyond the weights weigh 1,
// before and after.
TEST_F(Optimize, WeightsFollowTheirPoints) {
    // Point 1 welds into 0, point 4 into 2; point 5 is used by no polygon.
    const std::vector<CvVector> points = {{0, 0, 0}, {0, 0, 0.0001}, {1, 0, 0}, {1, 1, 0}, {1, 0, 0}, {7, 7, 7}};
    const Polygons polygons = {{0, 2, 3}, {1, 4, 3}};
    const std::vector<float> weights = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    struct Case {
        const char* name;
        host::OptimizeOptions options;
        std::optional<std::vector<float>> weights, expected;
    };
    const std::vector<Case> cases = {
        {"weld", {0.001, true, false, false}, weights, std::vector<float>{0.0f, 0.2f, 0.3f, 0.5f}},
        {"unused points", {0.001, false, false, true}, weights, std::vector<float>{0.0f, 0.1f, 0.2f, 0.3f, 0.4f}},
        {"weld and unused points", {0.001, true, true, true}, weights, std::vector<float>{0.0f, 0.2f, 0.3f}},
        {"tolerance 0: only the exact duplicate", {0.0, true, false, false}, weights,
         std::vector<float>{0.0f, 0.1f, 0.2f, 0.3f, 0.5f}},
        {"fewer weights than points", {0.001, true, false, false}, std::vector<float>{0.0f, 0.1f, 0.2f},
         std::vector<float>{0.0f, 0.2f}},
        {"more weights than points", {0.001, true, false, false},
         std::vector<float>{0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, std::vector<float>{0.0f, 0.2f, 0.3f, 0.5f}},
        {"no weights", {0.001, true, true, true}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::Object& mesh = Mesh(points, polygons);
        mesh.SetWeights(c.weights);
        ASSERT_TRUE(host::OptimizeObject(mesh, c.options));
        EXPECT_EQ(mesh.Weights(), c.expected);
        // The next evaluation starts from the authored weights.
        mesh.RestorePoints();
        EXPECT_EQ(mesh.Weights(), c.weights);
        doc.Remove(mesh);
    }
}

// Two commands in one evaluation each renumber the weights they find; restoring brings back
// the authored ones, and weights set while an edit stands are the authored ones from then on.
TEST_F(Optimize, RestoreBringsBackTheAuthoredWeights) {
    host::Object& mesh = Mesh({{0, 0, 0}, {0, 0, 0.5}, {0, 0, 1}, {5, 0, 0}}, {{0, 2, 3}, {1, 2, 3}});
    mesh.SetWeights(std::vector<float>{0.0f, 0.1f, 0.2f, 0.3f});
    ASSERT_TRUE(host::OptimizeObject(mesh, {0.6, true, false, false}));  // 1 into 0
    EXPECT_EQ(mesh.Weights(), (std::vector<float>{0.0f, 0.2f, 0.3f}));
    ASSERT_TRUE(host::OptimizeObject(mesh, {1.0, true, false, false}));  // then 2 into 0
    EXPECT_EQ(mesh.Weights(), (std::vector<float>{0.0f, 0.3f}));
    EXPECT_EQ(mesh.Points().size(), 2u);

    mesh.RestorePoints();
    EXPECT_EQ(mesh.Weights(), (std::vector<float>{0.0f, 0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(mesh.Polygons(), (Polygons{{0, 2, 3}, {1, 2, 3}}));

    ASSERT_TRUE(host::OptimizeObject(mesh, {0.6, true, false, false}));
    mesh.SetWeights(std::vector<float>{1.0f, 0.9f, 0.8f, 0.7f});
    mesh.RestorePoints();
    EXPECT_EQ(mesh.Weights(), (std::vector<float>{1.0f, 0.9f, 0.8f, 0.7f}));
}

// The mesh of two deformers below one object, the first welding with its post-command: the
// second reads each point's own weight. Both guides map along Z; the second leans towards
// +X, so a point it moves (weight 1) leaves the Z axis and a point of weight 0 stays.
TEST_F(Optimize, TheNextDeformerReadsTheWeightsOfTheWeldedMesh) {
    host::Object& axis = fixtures::StraightGuide(doc, 100.0, nullptr, "Axis");
    host::Object& lean = doc.Create(host::ObjectType::Spline, "Lean");
    lean.SetSpline(host::SplineShape(host::SplineKind::Linear, {{0, 0, 0}, {50, 0, 100}}, {}, false));
    host::Object& strip = Mesh({{0, 0, 0}, {0, 0, 0}, {1, 0, 10}, {0, 0, 20}, {1, 0, 30}}, {{0, 2, 3}, {1, 3, 4}});
    strip.SetWeights(std::vector<float>{1, 1, 0, 1, 0});
    fixtures::CurvanaObject weld = fixtures::MakeCurvana(doc, &strip, "Weld");
    fixtures::SetLink(weld.object, GUIDE_SPLINE, axis);
    weld.object.Params().Set(POST_COMMAND_OPTION_A, true);
    weld.object.Params().Set(POST_COMMAND_VALUE, 0.0);
    fixtures::CurvanaObject tilt = fixtures::MakeCurvana(doc, &strip, "Tilt");
    fixtures::SetLink(tilt.object, GUIDE_SPLINE, lean);

    for (int evaluation = 0; evaluation < 2; ++evaluation) {
        SCOPED_TRACE(evaluation);
        host::EvaluateDocument(doc);
        ASSERT_EQ(strip.Points().size(), 4u);
        EXPECT_EQ(strip.Weights(), (std::vector<float>{1, 0, 1, 0}));
        EXPECT_EQ(strip.Polygons(), (Polygons{{0, 1, 2}, {0, 2, 3}}));
        // 20 along the leaning guide, of length 50·√5; the arc-length lookup is exact to a
        // few ulps.
        const std::vector<CvVector> expected = {
            {0, 0, 0}, {1, 0, 10}, {20 / std::sqrt(5.0), 0, 40 / std::sqrt(5.0)}, {1, 0, 30}};
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_NEAR(strip.Points()[i].x, expected[i].x, 1e-12) << i;
            EXPECT_NEAR(strip.Points()[i].y, expected[i].y, 1e-12) << i;
            EXPECT_NEAR(strip.Points()[i].z, expected[i].z, 1e-12) << i;
        }
    }
    strip.RestorePoints();
    EXPECT_EQ(strip.Weights(), (std::vector<float>{1, 1, 0, 1, 0}));
}

TEST_F(Optimize, NothingToWorkOnAnswersFalseAndChangesNothing) {
    const host::OptimizeOptions all{1.0, true, true, true};
    host::Object& empty = Mesh({}, {});
    EXPECT_FALSE(host::OptimizeObject(empty, all));
    host::Object& nullObject = doc.Create(host::ObjectType::Null, "Null");
    EXPECT_FALSE(host::OptimizeObject(nullObject, all));
    host::Object& spline = fixtures::StraightGuide(doc, 10.0);
    EXPECT_FALSE(host::OptimizeObject(spline, all));
    // A polygon naming a point the object does not have.
    host::Object& broken = Mesh({{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, {{0, 1, 2}, {0, 2, 3}});
    EXPECT_FALSE(host::OptimizeObject(broken, all));
    EXPECT_EQ(broken.Points().size(), 3u);
    EXPECT_EQ(broken.Polygons(), (Polygons{{0, 1, 2}, {0, 2, 3}}));
}

// A tube bent once around a closed guide: its last ring lands on its first, up to the
// rounding of the bend. Welding closes the seam into a torus: no edge left open.
TEST_F(Optimize, WeldClosesTheSeamOfATubeBentAroundAClosedGuide) {
    constexpr int kRings = 41;
    constexpr int kSides = 12;
    constexpr double kTwoPi = 6.283185307179586;
    std::vector<CvVector> points;
    for (int r = 0; r < kRings; ++r) {
        const double a = kTwoPi * r / (kRings - 1);  // ring 40 at 2π: ring 0 up to rounding
        for (int k = 0; k < kSides; ++k) {
            const double b = kTwoPi * k / kSides;
            const double w = 100 + 10 * std::cos(b);
            points.push_back({w * std::cos(a), w * std::sin(a), 10 * std::sin(b)});
        }
    }
    const Polygons polygons = fixtures::TubeQuads(kRings, kSides);
    ASSERT_NE(points.back().y, points[kSides - 1].y);  // close, not equal
    host::Object& tube = Mesh(points, polygons);
    const auto seamBefore = fixtures::EdgeUse(tube.Polygons());
    ASSERT_EQ(std::count_if(seamBefore.begin(), seamBefore.end(), [](const auto& e) { return e.second == 1; }),
              2 * kSides);  // the two open rims

    ASSERT_TRUE(host::OptimizeObject(tube, {1e-6, true, true, true}));
    EXPECT_EQ(tube.Points().size(), static_cast<size_t>((kRings - 1) * kSides));
    EXPECT_TRUE(SamePoints(tube.Points(), std::vector<CvVector>(points.begin(), points.end() - kSides)));
    EXPECT_EQ(tube.Polygons().size(), polygons.size());
    for (const auto& [edge, use] : fixtures::EdgeUse(tube.Polygons())) {
        EXPECT_EQ(use, 2) << "edge " << edge.first << "-" << edge.second;
    }
    // The last band of quads now ends on the first ring.
    EXPECT_EQ(tube.Polygons().back(), (std::vector<int32_t>{(kRings - 2) * kSides + kSides - 1,
                                                            (kRings - 2) * kSides, 0, kSides - 1}));

    // The next evaluation starts from the authored tube again.
    tube.RestorePoints();
    EXPECT_TRUE(SamePoints(tube.Points(), points));
    EXPECT_EQ(tube.Polygons(), polygons);
}

// Through the host's tool table, as a module runs it: the settings come from the record's
// container; unknown ids, and records without an object or settings, answer false.
TEST_F(Optimize, RunCommandReadsTheRecordsSettings) {
    host::ClearToolLog();
    host::Object& mesh = Mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}, {9, 9, 9}}, {{0, 1, 2, 3}});
    host::Container settings;
    settings.Set(host::kOptimizeTolerance, 0.0);
    settings.Set(host::kOptimizeWeldPoints, true);
    settings.Set(host::kOptimizeUnusedPoints, true);
    CvCommandRecord record{&doc, &mesh, settings.Handle(), 0, 0, nullptr};
    const CvToolOps& tools = host::kToolOps;

    EXPECT_FALSE(tools.RunCommand(228, &record));
    EXPECT_EQ(mesh.Points().size(), 5u);
    ASSERT_TRUE(tools.RunCommand(CV_COMMAND_OPTIMIZE, &record));
    EXPECT_TRUE(SamePoints(mesh.Points(), {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));
    EXPECT_EQ(mesh.Polygons(), (Polygons{{0, 1, 2, 2}}));  // a triangle; 2078 was not set

    CvCommandRecord noObject{&doc, nullptr, settings.Handle(), 0, 0, nullptr};
    EXPECT_FALSE(tools.RunCommand(CV_COMMAND_OPTIMIZE, &noObject));
    CvCommandRecord noSettings{&doc, &mesh, nullptr, 0, 0, nullptr};
    EXPECT_FALSE(tools.RunCommand(CV_COMMAND_OPTIMIZE, &noSettings));

    ASSERT_EQ(host::CommandLog().size(), 4u);
    const host::CommandCall& run = host::CommandLog()[1];
    EXPECT_EQ(run.id, CV_COMMAND_OPTIMIZE);
    EXPECT_EQ(run.record.object, &mesh);
    EXPECT_EQ(run.record.settings, settings.Handle());
    ASSERT_TRUE(run.settings);
    EXPECT_EQ(run.settings->Values().size(), 3u);
    ASSERT_NE(run.settings->Bool(host::kOptimizeWeldPoints), nullptr);
    EXPECT_TRUE(*run.settings->Bool(host::kOptimizeWeldPoints));
    EXPECT_TRUE(run.answer);

    // The command leaves no result; releasing the record clears the field all the same.
    tools.ReleaseCommandRecord(&record.result);
    EXPECT_EQ(record.result, nullptr);
    ASSERT_EQ(host::ReleaseLog().size(), 1u);
    EXPECT_EQ(host::ReleaseLog()[0].field, &record.result);
    host::ClearToolLog();
}

}  // namespace
