// The parallel point loop gives the same points as the serial one, bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "deform_random.h"
#include "ocurvana.h"

namespace {

class DeformParallel : public fixtures::HostTest {};

std::vector<CvVector> PassResult(deformtest::DeformScene& scene, bool parallel) {
    scene.target.RestorePoints();
    deformtest::Params(scene).Set(MULTITHREADED, parallel);
    EXPECT_TRUE(deformtest::RunPass(scene));
    return scene.target.Points();
}

TEST_F(DeformParallel, SerialAndParallelAgreeBitForBit) {
    for (bool rail : {false, true}) {
        SCOPED_TRACE(rail ? "with a rail" : "single guide");
        deformtest::DeformScene scene =
            deformtest::MakeRandomScene(doc, {.points = 100000, .rail = rail, .weights = true, .seed = 7});
        const std::vector<CvVector> serial = PassResult(scene, false);
        const std::vector<CvVector> parallel = PassResult(scene, true);
        ASSERT_EQ(serial.size(), parallel.size());
        EXPECT_EQ(std::memcmp(serial.data(), parallel.data(), serial.size() * sizeof(CvVector)), 0);
        // The pass moved the points (a pass that did nothing would agree trivially).
        EXPECT_NE(std::memcmp(serial.data(), scene.target.OriginalPoints().data(), serial.size() * sizeof(CvVector)),
                  0);
    }
}

}  // namespace
