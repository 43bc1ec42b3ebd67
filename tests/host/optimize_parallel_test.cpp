// The host's optimise command on enough points for its passes to run in parallel chunks
// (these tests also run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fixtures.h"
#include "optimize.h"
#include "weld_reference.h"

namespace {

// Points spread over many chunks and cell partitions, sparse and dense: the serial and the
// parallel passes give one map.
TEST(WeldParallel, SerialAndParallelMapsAgree) {
    std::mt19937_64 rng(11);
    for (const double tolerance : {0.0, 0.001, 0.3}) {
        const std::vector<CvVector> points = weldtest::RandomClusters(rng, 16000, tolerance, 0.0, 2.0);
        EXPECT_EQ(host::WeldMap(points, tolerance, host::Execution::Parallel),
                  host::WeldMap(points, tolerance, host::Execution::Serial))
            << "tolerance " << tolerance;
    }
}

class OptimizeParallel : public fixtures::HostTest {};

// A tube whose every point is there twice, the second copy used by every other quad and
// weighted apart: the weld gives back the tube, with the first copy's weights.
TEST_F(OptimizeParallel, WeldOfADoubledTubeGivesTheTubeBack) {
    constexpr int kRings = 120;
    constexpr int kSides = 100;
    const host::Object& tube = fixtures::Tube(doc, 10.0, 200.0, kRings, kSides);
    const std::vector<CvVector>& single = tube.Points();
    const auto n = static_cast<int32_t>(single.size());
    std::vector<CvVector> doubled = single;
    doubled.insert(doubled.end(), single.begin(), single.end());
    std::vector<float> weights(doubled.size());
    for (size_t i = 0; i < weights.size(); ++i) weights[i] = i < single.size() ? static_cast<float>(i) : -1.0f;
    std::vector<std::vector<int32_t>> polygons = tube.Polygons();
    for (size_t q = 1; q < polygons.size(); q += 2) {
        for (int32_t& index : polygons[q]) index += n;
    }

    host::Object& mesh = doc.Create(host::ObjectType::Polygon, "Doubled");
    mesh.SetPoints(doubled);
    mesh.Polygons() = polygons;
    mesh.SetWeights(weights);
    ASSERT_TRUE(host::OptimizeObject(mesh, {0.0, true, true, true}));
    ASSERT_EQ(mesh.Points().size(), single.size());
    for (size_t i = 0; i < single.size(); ++i) {
        ASSERT_TRUE(mesh.Points()[i].x == single[i].x && mesh.Points()[i].y == single[i].y &&
                    mesh.Points()[i].z == single[i].z)
            << i;
    }
    EXPECT_EQ(mesh.Polygons(), tube.Polygons());
    EXPECT_EQ(mesh.Weights(), std::vector<float>(weights.begin(), weights.begin() + n));
}

}  // namespace
