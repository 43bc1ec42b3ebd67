// The runner's OBJ reading and writing: exact round trips, line handling and messages, on
// texts small and large (a large one is read and written in many pieces on several threads).
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <stdlib.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "module_host.h"
#include "obj_file.h"
#include "vec.h"

namespace {

namespace fs = std::filesystem;

// The scheduler's worker threads are ended before the test program ends: left to the
// process's exit, oneTBB's own teardown of its workers shows as races to ThreadSanitizer.
class SchedulerEndsFirst : public ::testing::Environment {
public:
    void SetUp() override { handle_ = tbb::task_scheduler_handle(tbb::attach{}); }
    void TearDown() override { tbb::finalize(handle_, std::nothrow); }

private:
    tbb::task_scheduler_handle handle_;
};
const ::testing::Environment* const kSchedulerEndsFirst = ::testing::AddGlobalTestEnvironment(new SchedulerEndsFirst);

class ObjFile : public ::testing::Test {
protected:
    fs::path WriteGroups(const std::vector<tools::ObjGroup>& groups) {
        const fs::path file = folder_ / "out.obj";
        tools::WriteFilesInPlace({{file, [&groups](tools::OutputStream& out) { tools::WriteObj(out, groups); }}});
        return file;
    }

    moduletest::TempFolder temp_;
    const fs::path folder_ = temp_.Path();
};


std::vector<std::vector<int32_t>> PolygonsOf(const tools::PolygonList& list) {
    std::vector<std::vector<int32_t>> polygons;
    for (size_t i = 0; i < list.size(); ++i) polygons.emplace_back(list[i].begin(), list[i].end());
    return polygons;
}

// Doubles whose shortest text is easy to get wrong: the ends of the range and of the
// subnormals, values that need all 17 digits, integers past 2^53, exponents of every size.
const std::vector<double> kHardDoubles = {
    0.0, 1.0, -1.0, 0.1, 1.0 / 3, 2.0 / 3, 5e-324, -5e-324, 2.2250738585072009e-308, DBL_MIN, DBL_MAX, -DBL_MAX,
    1e308, 1e-300, 1e21, 1e22, 1e23, 9007199254740993.0, 123456789012345680.0, 0.30000000000000004, 1e-7,
    123456.789, 4.35, 2.9999999999999996};

// Finite doubles of random bits (so of every exponent), and a few hard ones among them.
std::vector<CvVector> RandomPoints(size_t count, uint64_t seed) {
    std::mt19937_64 random(seed);
    auto finite = [&random] {
        for (;;) {
            const double v = std::bit_cast<double>(random());
            if (std::isfinite(v)) return v;
        }
    };
    std::vector<CvVector> points;
    for (size_t i = 0; i < kHardDoubles.size(); ++i)
        points.push_back({kHardDoubles[i], kHardDoubles[(i + 7) % kHardDoubles.size()], finite()});
    while (points.size() < count) points.push_back({finite(), finite(), finite()});
    return points;
}

std::vector<std::vector<int32_t>> RandomPolygons(size_t count, int32_t pointCount, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<std::vector<int32_t>> polygons(count);
    for (auto& polygon : polygons) {
        polygon.resize(3 + random() % 5);
        for (int32_t& index : polygon) index = static_cast<int32_t>(random() % static_cast<uint64_t>(pointCount));
    }
    return polygons;
}

TEST_F(ObjFile, ReadsBackExactlyTheDoublesItWrote) {
    // Enough points that both directions take many pieces; the second group's faces are
    // written offset by the first group's points and read back so.
    const std::vector<CvVector> first = RandomPoints(150000, 1), second = RandomPoints(3000, 2);
    const std::vector<std::vector<int32_t>> firstFaces = RandomPolygons(60000, 150000, 3),
                                            secondFaces = RandomPolygons(1000, 3000, 4);
    // The points as the global transform gives them: through the identity x = 0 + x·1 + y·0
    // + z·0, which keeps every finite value (a negative zero becomes a positive one).
    std::vector<CvVector> written;
    for (const auto* points : {&first, &second})
        for (const CvVector& p : *points) written.push_back(host::TransformPoint(host::kIdentityMatrix, p));
    const fs::path file = WriteGroups({{"First", host::kIdentityMatrix, &first, &firstFaces},
                                       {"Second", host::kIdentityMatrix, &second, &secondFaces}});

    const tools::Mesh mesh = tools::ReadObjFile(file);
    ASSERT_EQ(mesh.points.size(), written.size());
    for (size_t i = 0; i < written.size(); ++i) {
        ASSERT_EQ(std::bit_cast<uint64_t>(mesh.points[i].x), std::bit_cast<uint64_t>(written[i].x)) << "point " << i;
        ASSERT_EQ(std::bit_cast<uint64_t>(mesh.points[i].y), std::bit_cast<uint64_t>(written[i].y)) << "point " << i;
        ASSERT_EQ(std::bit_cast<uint64_t>(mesh.points[i].z), std::bit_cast<uint64_t>(written[i].z)) << "point " << i;
    }
    std::vector<std::vector<int32_t>> faces = firstFaces;
    for (std::vector<int32_t> face : secondFaces) {
        for (int32_t& index : face) index += static_cast<int32_t>(first.size());
        faces.push_back(face);
    }
    EXPECT_EQ(PolygonsOf(mesh.polygons), faces);
}

TEST_F(ObjFile, WritesShortestNumbersInGlobalCoordinates) {
    const std::vector<CvVector> a = {{0.1, 1e300, 1.0 / 3}, {5e-324, 100, -2}, {1e21, 123456.789, DBL_MAX}};
    const std::vector<CvVector> b = {{-0.0, -0.0, -0.0}, {1, 2, 3}};
    const std::vector<std::vector<int32_t>> aFaces = {{0, 1, 2}}, bFaces = {{1, 0, 1}};
    // An offset of negative zeros keeps the negative zero of B's first point.
    CvMatrix bGlobal = host::kIdentityMatrix;
    bGlobal.off = {-0.0, -0.0, -0.0};
    const fs::path file = WriteGroups({{"A", host::kIdentityMatrix, &a, &aFaces}, {"B b", bGlobal, &b, &bFaces}});
    EXPECT_EQ(moduletest::ReadFileText(file),
              "# curvana-host\n"
              "o A\n"
              "v 0.1 1e+300 0.3333333333333333\n"
              "v 5e-324 100 -2\n"
              "v 1e+21 123456.789 1.7976931348623157e+308\n"
              "f 1 2 3\n"
              "o B b\n"
              "v -0 -0 -0\n"
              "v 1 2 3\n"
              "f 5 4 5\n");

    CvMatrix shifted = host::kIdentityMatrix;
    shifted.off = {10, 0, 0};
    const fs::path moved = WriteGroups({{"B", shifted, &b, &bFaces}});
    EXPECT_EQ(moduletest::ReadFileText(moved), "# curvana-host\no B\nv 10 0 0\nv 11 2 3\nf 2 1 2\n");
}

// Lines in every form the reader meets, repeated until the text spans many pieces: `v` with
// and without w, CR LF endings, tabs, comments, other lines skipped, and faces whose
// negative indices count back from the last point before them, across piece boundaries.
TEST_F(ObjFile, ReadsEveryLineFormAcrossPieces) {
    std::string text = "# exported\r\nmtllib a.mtl\n";
    std::vector<CvVector> points;
    std::vector<std::vector<int32_t>> faces;
    for (int32_t i = 0; i < 120000; ++i) {
        const double x = i * 0.25;
        points.push_back({x, -x, 1.5});
        text += i % 2 ? "v " + std::to_string(x) + " " + std::to_string(-x) + " 1.5 1\n"
                      : "v\t" + std::to_string(x) + "  " + std::to_string(-x) + "\t1.5 # a point\r\n";
        if (i % 3 == 2) {
            text += "vt 0 0\nvn 0 0 1\ns off\n\nf -1/1/1 -2//1 -3/1 " + std::to_string(i - 1) + "\n";
            faces.push_back({i, i - 1, i - 2, i - 2});
        }
    }
    text += "f 1 2 3";  // the last line without its newline
    faces.push_back({0, 1, 2});

    const tools::Mesh mesh = tools::ParseObj(text, "big.obj");
    ASSERT_EQ(mesh.points.size(), points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        ASSERT_EQ(mesh.points[i].x, points[i].x) << i;
        ASSERT_EQ(mesh.points[i].y, points[i].y) << i;
        ASSERT_EQ(mesh.points[i].z, points[i].z) << i;
    }
    EXPECT_EQ(PolygonsOf(mesh.polygons), faces);
}

struct BadText {
    const char* what;
    std::string text;
    std::string message;  // after "t.obj:"
};

TEST_F(ObjFile, RefusesTheFirstBadLineNamingIt) {
    const std::string points = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    const std::vector<BadText> cases = {
        {"too few numbers", "v 1 2\n", "1: expected v x y z"},
        {"too many numbers", "v 1 2 3 4 5\n", "1: expected v x y z"},
        {"not a number", "\nv 1 x 3\n", "2: expected a number, got \"x\""},
        {"infinite", "v 1 inf 3\n", "1: expected a number, got \"inf\""},
        {"overflowing", "v 1 1e999 3\n", "1: expected a number, got \"1e999\""},
        {"control byte, escaped", "v 1 \x01 3\n", "1: expected a number, got \"\\x01\""},
        {"long word, cut short", "v 1 " + std::string(100, '7') + "x 3\n",
         "1: expected a number, got \"" + std::string(60, '7') + "...\""},
        {"face of two", points + "f 1 2\n", "4: a face needs at least 3 points"},
        {"not an index", points + "f 1 a 2\n", "4: expected a point index, got \"a\""},
        {"index past the points", points + "f 1 2 4\n", "4: point index 4 out of range (3 points)"},
        {"index zero", points + "f 0 1 2\n", "4: point index 0 out of range (3 points)"},
        {"negative past the first", points + "f 1 2 -4\n", "4: point index -4 out of range (3 points)"},
        {"face before its points", "f 1 2 3\n" + points, "1: point index 1 out of range (0 points)"},
        {"first of two bad lines", points + "f 1 2 9\nv 1\n", "4: point index 9 out of range (3 points)"},
    };
    for (const BadText& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            tools::ParseObj(c.text, "t.obj");
            ADD_FAILURE() << "accepted";
        } catch (const tools::InputError& e) {
            EXPECT_EQ(std::string(e.what()), "t.obj:" + c.message);
        }
    }
}

TEST_F(ObjFile, LargeTextReportsItsFirstBadLine) {
    // Bad lines deep in two different pieces: the earlier one is reported, with its number.
    std::string text;
    for (int i = 0; i < 200000; ++i) {
        if (i == 90000) text += "v 1 2\n";
        if (i == 150000) text += "v 1 2 x\n";
        text += "v 0.5 0.25 0.125\n";
    }
    try {
        tools::ParseObj(text, "big.obj");
        ADD_FAILURE() << "accepted";
    } catch (const tools::InputError& e) {
        EXPECT_EQ(std::string(e.what()), "big.obj:90001: expected v x y z");
    }
}

TEST_F(ObjFile, ReadsOrRefusesEachKindOfFile) {
    std::ofstream(folder_ / "empty.obj");
    const tools::Mesh empty = tools::ReadObjFile(folder_ / "empty.obj");
    EXPECT_TRUE(empty.points.empty());
    EXPECT_EQ(empty.polygons.size(), 0u);
    for (const auto& [name, reason] : {std::pair{"missing.obj", "No such file or directory"},
                                       std::pair{"folder.obj", "Is a directory"}}) {
        SCOPED_TRACE(name);
        fs::create_directory(folder_ / "folder.obj");
        const std::string file = (folder_ / name).string();
        try {
            tools::ReadObjFile(file);
            ADD_FAILURE() << "accepted";
        } catch (const tools::InputError& e) {
            EXPECT_EQ(std::string(e.what()), file + ": cannot be read (" + reason + ")");
        }
    }
}

}  // namespace
