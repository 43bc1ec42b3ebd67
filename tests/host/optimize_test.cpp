#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "optimize.h"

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

}  // namespace
