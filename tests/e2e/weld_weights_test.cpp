// curvana-host on a strip whose first deformer welds it (its post-command) and whose second
// reads the weights: each point keeps its own weight through the weld.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "module_host.h"

namespace {

namespace fs = std::filesystem;

struct Mesh {
    std::vector<std::array<double, 3>> points;
    std::vector<std::vector<int>> faces;  // 1-based, as written
};

// The vertices and faces of an OBJ file that holds one object.
Mesh ReadObj(const fs::path& file) {
    Mesh mesh;
    std::istringstream in(moduletest::ReadFileText(file));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "v") {
            std::array<double, 3>& p = mesh.points.emplace_back();
            words >> p[0] >> p[1] >> p[2];
        } else if (key == "f") {
            std::vector<int>& face = mesh.faces.emplace_back();
            for (int index; words >> index;) face.push_back(index);
        }
    }
    return mesh;
}

TEST(WeldWeights, TheSecondDeformerMovesThePointsOfWeightOne) {
    const moduletest::TempFolder folder;
    const fs::path out = folder.Path() / "out.obj";
    const std::string command = std::string("'") + CURVANA_HOST_TOOL + "' '" + CURVANA_TEST_DATA +
                                "/scenes/weld_weights.json' --out '" + out.string() + "' > '" +
                                (folder.Path() / "log").string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command << "\n" << moduletest::ReadFileText(folder.Path() / "log");
    const Mesh strip = ReadObj(out);

    // Point 1 welded into point 0; the weights left are 1, 0, 1, 0. Tilt's guide leans
    // towards +X: the point of weight 1 at z = 20 goes 20 along it, those of weight 0 stay.
    const std::vector<std::array<double, 3>> expected = {
        {0, 0, 0}, {1, 0, 10}, {20 / std::sqrt(5.0), 0, 40 / std::sqrt(5.0)}, {1, 0, 30}};
    ASSERT_EQ(strip.points.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        for (size_t axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(strip.points[i][axis], expected[i][axis], 1e-12) << "point " << i << ", axis " << axis;
        }
    }
    EXPECT_EQ(strip.faces, (std::vector<std::vector<int>>{{1, 2, 3}, {1, 3, 4}}));
}

}  // namespace
