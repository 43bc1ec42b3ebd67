#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <limits>
#include <random>
#include <vector>

#include "fixtures.h"
#include "ops.h"
#include "optimize.h"
#include "tools.h"

namespace {

using host::WeldMap;

// The weld rule by brute force: each point, in index order, welds to the lowest-indexed
// survivor at most `tolerance` away.
std::vector<int32_t> ReferenceWeldMap(const std::vector<CvVector>& points, double tolerance) {
    std::vector<int32_t> weld(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        weld[i] = static_cast<int32_t>(i);
        for (size_t s = 0; s < i; ++s) {
            if (weld[s] != static_cast<int32_t>(s)) continue;
            const CvVector& a = points[s];
            const CvVector& b = points[i];
            if (std::hypot(b.x - a.x, b.y - a.y, b.z - a.z) <= tolerance) {
                weld[i] = static_cast<int32_t>(s);
                break;
            }
        }
    }
    return weld;
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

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
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WeldMap(c.points, c.tolerance), c.expected) << c.name;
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
            EXPECT_EQ(WeldMap(points, tolerance), ReferenceWeldMap(points, tolerance))
                << "tolerance " << tolerance << ", origin " << origin;
        }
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
