// curvana-host run as a subprocess: scene files in, OBJ and report out, bad input refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "module_host.h"
#include "resources.h"

namespace {

namespace fs = std::filesystem;
using moduletest::ReadFileText;

// What one run of the tool left behind: its exit status and the full text of both output streams.
// Run fills it in after the process has ended, so a test can look at the members in any order.
struct ToolRun {
    int exitCode = -1;  // 128 + signal when the tool was killed
    std::string out, err;
};

// The stream is a temporary that is destroyed at the end of the statement, so the file is flushed
// and closed before a following Run starts the tool. An existing file is replaced. Binary mode
// keeps the bytes as given, which the scenes with control bytes and bad UTF-8 depend on.
void WriteFile(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// Splits at line feeds and drops them. A final line feed adds no empty line, and a last line
// without one still counts: "a\nb\n" and "a\nb" both give two lines, empty text gives none. This
// is what lets Lines(run.err).size() == 1 stand for "one message".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// One OBJ group as the tool writes it: points and faces (the 1-based indices as written).
struct ObjGroup {
    std::vector<std::array<double, 3>> points;
    // OBJ numbers points through the whole file and does not restart at a group, so these indices
    // cannot be used on this group's own points without taking off the points of the groups before
    // it.
    std::vector<std::vector<int>> faces;
};

// Collects points and faces under the latest "o" line. The input must name a group before its
// first "v" or "f" line, because the group pointer starts out null. Faces have to hold plain
// integers: reading a corner list stops at the first character that is not part of one.
std::map<std::string, ObjGroup> ReadObjGroups(const std::string& text) {
    std::map<std::string, ObjGroup> groups;
    ObjGroup* group = nullptr;
    for (const std::string& line : Lines(text)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        // The name is everything after "o ", spaces included. The pointer stays good while more
        // groups are added, since a std::map does not move its elements. A name that comes up
        // again continues the group it already has.
        if (key == "o") group = &groups[line.substr(2)];
        if (key == "v") {
            std::array<double, 3> p{};
            words >> p[0] >> p[1] >> p[2];
            group->points.push_back(p);
        }
        if (key == "f") {
            std::vector<int> face;
            for (int i; words >> i;) face.push_back(i);
            group->faces.push_back(face);
        }
    }
    return groups;
}

// Gives each test its own folders, as GoogleTest builds a new fixture object per test. The tool
// runs inside work_, while its captured streams lie one level up in root_. WorkFiles therefore
// shows just what the test or the tool put there, and a test can compare the whole listing.
class Runner : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directory(work_); }

    // Runs the tool in the work folder; its output streams go to files beside it.
    ToolRun Run(const std::vector<std::string>& args) {
        const fs::path outFile = root_ / "stdout", errFile = root_ / "stderr";
        // From here to execv the child is a copy of the test process, so it uses plain system
        // calls and leaves through _exit. A normal exit would run the test program's exit handlers
        // and write out its buffered output a second time.
        pid_t pid = fork();
        if (pid == 0) {
            int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // The stream files are opened before the change of folder, so their paths are still
            // resolved from where the test runs. A failure here and a failed execv both end in
            // 127, which no test expects, so either shows up as a wrong exit code.
            if (out < 0 || err < 0 || chdir(work_.c_str()) != 0) _exit(127);
            dup2(out, 1);
            dup2(err, 2);
            // execv wants pointers to non-const characters but does not write through them, hence
            // the casts. The pointers lead into args, which outlives the call. The first entry is
            // the program name by convention, and the list has to end in a null pointer.
            std::vector<char*> argv{const_cast<char*>(CURVANA_HOST_TOOL)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(CURVANA_HOST_TOOL, argv.data());
            _exit(127);
        }
        ToolRun run;
        int status = 0;
        // Waiting for the child also guarantees that both stream files are complete before they
        // are read below. Because the streams go to files and not to pipes, a run with a lot of
        // output cannot block on a full pipe.
        waitpid(pid, &status, 0);
        // A tool ended by a signal has no exit status of its own. Adding 128 keeps such runs apart
        // from the tool's results 0, 1 and 2: an abort, signal 6 on Linux, comes out as 134.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.out = ReadFileText(outFile);
        run.err = ReadFileText(errFile);
        return run;
    }

    // Lists the direct entries of the work folder by name, with folders and links counted like
    // files and nothing below a subfolder. A directory iterator has no fixed order, so the names
    // are sorted, and the expected lists in the tests must be in that order too.
    std::vector<std::string> WorkFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(work_)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    moduletest::TempFolder temp_;
    // Members are initialised in the order they are declared: root_ reads temp_ and work_ reads
    // root_, so the three have to stay in this sequence.
    const fs::path root_ = temp_.Path(), work_ = root_ / "work";
};

const std::string kScenes = std::string(CURVANA_TEST_DATA) + "/scenes/";

// Points mapped through the guide's arc-length table: the guide's measured length and the
// parameter at a fraction come from quadrature and its inverse, exact to a few ulps.
constexpr double kArcLengthTolerance = 1e-12;

// Checks the coordinates one by one without stopping the test, so a wrong point reports each
// coordinate that is off. The failure is located in this helper, which is why loops calling it add
// a SCOPED_TRACE to tell which point was meant.
void ExpectPoint(const std::array<double, 3>& p, double x, double y, double z, double tolerance) {
    EXPECT_NEAR(p[0], x, tolerance);
    EXPECT_NEAR(p[1], y, tolerance);
    EXPECT_NEAR(p[2], z, tolerance);
}

TEST_F(Runner, BendsSceneObjectsOntoStraightGuide) {
    const ToolRun run = Run({kScenes + "runner_straight.json", "--out", "out.obj", "--report", "report.json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The map is not const because the lookups below use operator[], which adds an empty group for
    // a name that is not there. The number of groups is checked before the first lookup, while it
    // still reflects the file alone.
    auto groups = ReadObjGroups(ReadFileText(work_ / "out.obj"));
    ASSERT_EQ(groups.size(), 3u);  // the polygon objects only: no spline, no null

    // Tube lies below Holder (offset (5, 0, 0)); Bend sits at (0, 0, 2) in Tube's space,
    // so a point's fraction along the 10 long guide is (z − 2) / 10 and its cross-section
    // offsets carry over. Weights 1, 0.25 and 1; the last point lies 2 beyond the guide's
    // end and follows the end tangent.
    const ObjGroup& tube = groups["Tube"];
    ASSERT_EQ(tube.points.size(), 3u);
    ExpectPoint(tube.points[0], 1, 0, 2, kArcLengthTolerance);
    // Worked through for weight 0.25: the point is (0, 1, 9) in Tube's space, so its fraction is
    // (9 - 2) / 10 = 0.7 and it lands on (0, 1, 7) in the scene, which is (-5, 1, 7) seen from
    // Tube. Blending gives x = -1.25 and z = 1.75 + 6.75 = 8.5, and Holder's offset brings x to
    // 3.75.
    ExpectPoint(tube.points[1], 5 + 0.25 * -5 + 0.75 * 0, 1, 0.25 * 7 + 0.75 * 9, kArcLengthTolerance);
    ExpectPoint(tube.points[2], -1, 0, 12, kArcLengthTolerance);
    EXPECT_EQ(tube.faces, (std::vector<std::vector<int>>{{1, 2, 3}}));

    // Collapse has SCALE null: the reader's default 0.0 applies, so the section shrinks
    // onto the guide point at fraction 0.2.
    const ObjGroup& flat = groups["Flat"];
    ASSERT_EQ(flat.points.size(), 3u);
    for (const auto& p : flat.points) ExpectPoint(p, 0, 0, 2, kArcLengthTolerance);
    // The numbering runs on from the group before: Tube used points 1 to 3, so Flat starts at 4
    // and Quad, below, at 7.
    EXPECT_EQ(flat.faces, (std::vector<std::vector<int>>{{4, 5, 6}}));

    // Quad comes from an OBJ file (v/vt/vn corners, negative indices), undeformed.
    const ObjGroup& quad = groups["Quad"];
    // Compared exactly and not within a tolerance: no deformer touches these points, and small
    // whole numbers survive being written and read back without rounding.
    EXPECT_EQ(quad.points, (std::vector<std::array<double, 3>>{{5, 0, 0}, {6, 0, 0}, {6, 1, 0}, {5, 1, 0}}));
    EXPECT_EQ(quad.faces, (std::vector<std::vector<int>>{{7, 8, 9, 10}}));

    const auto report = nlohmann::json::parse(ReadFileText(work_ / "report.json"));
    const auto console = report["console"].get<std::vector<std::string>>();
    ASSERT_EQ(console.size(), 2u);
    EXPECT_EQ(console[0], "+ Curvana 3.0");
    // rfind with start position 0 can match at the very beginning and nowhere else, so this is a
    // prefix test; the same form is used throughout the file. The second console line is held to
    // its prefix and to having some text after it, not to its wording.
    EXPECT_EQ(console[1].rfind("+ ", 0), 0u);
    EXPECT_GT(console[1].size(), 2u);
    // The console lines appear on standard output first, then the one summary line.
    const auto out = Lines(run.out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], console[0]);
    EXPECT_EQ(out[1], console[1]);

    ASSERT_EQ(report["curvana"].size(), 2u);
    EXPECT_EQ(report["curvana"][0]["name"], "Bend");
    EXPECT_EQ(report["curvana"][0]["deformed"], "Tube");
    EXPECT_NEAR(report["curvana"][0]["GUIDE_LENGTH"].get<double>(), 10.0, kArcLengthTolerance);
    EXPECT_EQ(report["curvana"][1]["name"], "Collapse");
    EXPECT_NEAR(report["curvana"][1]["GUIDE_LENGTH"].get<double>(), 10.0, kArcLengthTolerance);
    // Comparing parsed JSON ignores line breaks, spacing and the order of keys, and a whole number
    // equals the same value written as a decimal. Quad is absent from the list because nothing
    // deforms it. In the draw list below, the up vector is drawn 100 long, from y = 0 to y = 100.
    EXPECT_EQ(report["deformed"], nlohmann::json::parse(R"([{"name": "Tube", "messages": [5]},
                                                            {"name": "Flat", "messages": [5]}])"));
    // The object pass: Bend sits at (5, 0, 2) and draws its up vector, the default (0, 1, 0).
    EXPECT_EQ(report["curvana"][0]["draw"], nlohmann::json::parse(R"([
        {"call": "SetDrawColor", "color": [0.9, 0.7, 0.0], "option": 0},
        {"call": "DrawLine3D", "start": [5, 0, 2], "end": [5, 100, 2], "option": 1}])"));
    // The full listing also shows that no temporary file is left next to the two outputs.
    EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"out.obj", "report.json"}));
}

TEST_F(Runner, WritesMeshAsThePostCommandLeftIt) {
    // SCALE null collapses the triangle onto one guide point; the post-command (optimise,
    // welding within 0.001) then merges the three points into one.
    const ToolRun run = Run({kScenes + "runner_post_command.json", "--out", "out.obj", "--report", "report.json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto groups = ReadObjGroups(ReadFileText(work_ / "out.obj"));
    ASSERT_EQ(groups["Flat"].points.size(), 1u);
    ExpectPoint(groups["Flat"].points[0], 0, 0, 0.2 * 10, kArcLengthTolerance);
    // The weld moves all three corners to the surviving point but keeps the triangle, so its face
    // names point 1 three times. The summary test on this scene agrees with it: 2 points and 0
    // polygons removed.
    EXPECT_EQ(groups["Flat"].faces, (std::vector<std::vector<int>>{{1, 1, 1}}));
    // Message 5 after the mapping, and again after the command succeeded.
    const auto report = nlohmann::json::parse(ReadFileText(work_ / "report.json"));
    EXPECT_EQ(report["deformed"], nlohmann::json::parse(R"([{"name": "Flat", "messages": [5, 5]}])"));
}

// A strip whose first deformer welds it (its post-command) and whose second reads the
// weights: each point keeps its own weight through the weld.
TEST_F(Runner, WeightsFollowTheirPointsThroughThePostCommand) {
    const ToolRun run = Run({kScenes + "weld_weights.json", "--out", "out.obj"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The group is copied on purpose. The map is a temporary that ends with this statement, so a
    // reference to one of its elements would be left dangling. Tests that keep the map in a
    // variable can hold references instead.
    const ObjGroup strip = ReadObjGroups(ReadFileText(work_ / "out.obj"))["Strip"];
    // Point 1 welded into point 0; the weights left are 1, 0, 1, 0. Tilt's guide leans
    // towards +X: the point of weight 1 at z = 20 goes 20 along it, those of weight 0 stay.
    const std::vector<std::array<double, 3>> expected = {
        {0, 0, 0}, {1, 0, 10}, {20 / std::sqrt(5.0), 0, 40 / std::sqrt(5.0)}, {1, 0, 30}};
    // The point order makes a weight left at its old index visible. Old points 0, 2, 3 and 4
    // survive with weights 1, 0, 1, 0. Without the move, the point at z = 20 would read old entry
    // 2, a 0, and stay, while the one at z = 30 would read old entry 3, a 1, and tilt.
    ASSERT_EQ(strip.points.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("point " + std::to_string(i));
        ExpectPoint(strip.points[i], expected[i][0], expected[i][1], expected[i][2], kArcLengthTolerance);
    }
    EXPECT_EQ(strip.faces, (std::vector<std::vector<int>>{{1, 2, 3}, {1, 3, 4}}));
}

TEST_F(Runner, PostCommandClosesSeamOfTubeBentAroundClosedGuide) {
    // 11 rings of 8 points, stretched so that the last ring reaches the guide's full length:
    // on the closed circle it lands on the first ring, and the weld closes the torus.
    const ToolRun run = Run({kScenes + "runner_seam.json", "--out", "out.obj"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto groups = ReadObjGroups(ReadFileText(work_ / "out.obj"));
    const ObjGroup& torus = groups["Tube"];
    // 11 rings of 8 are 88 points, and welding the last ring onto the first takes away 8. The
    // faces stay at 10 bands of 8 quads, as the weld joins points and loses no polygon.
    ASSERT_EQ(torus.points.size(), 80u);
    ASSERT_EQ(torus.faces.size(), 80u);
    // Closed: every edge is shared by exactly two faces.
    std::map<std::pair<int, int>, int> edgeUse;
    for (const auto& face : torus.faces) {
        for (size_t i = 0; i < face.size(); ++i) {
            // The last corner is joined back to the first by the modulo. Neighbouring faces may
            // run along their common edge in opposite directions, so the smaller index goes first
            // in the key and 1-8 and 8-1 are counted together.
            const int a = face[i], b = face[(i + 1) % face.size()];
            ++edgeUse[{std::min(a, b), std::max(a, b)}];
        }
    }
    // An open seam would show here: the edges of the first and the last ring would then belong to
    // one face each. A count above 2 would mean faces lying on top of each other or extra faces
    // meeting in an edge.
    for (const auto& [edge, uses] : edgeUse) EXPECT_EQ(uses, 2) << edge.first << "-" << edge.second;
    // The tube of radius 1 lies around the guide circle of radius 10 (a four-piece Bézier
    // circle is within 0.03% of a true circle).
    for (const auto& p : torus.points) {
        // The inner hypot is the distance from the Z axis, so taking off 10 gives how far the
        // point is outside the guide circle in its plane; the outer one adds the height. (11, 0,
        // 0) and (10, 0, 1) both give 1. The Bézier circle's error of 0.03% of 10 is 0.003, well
        // inside the tolerance of 0.01.
        const double fromCentreLine = std::hypot(std::hypot(p[0], p[1]) - 10.0, p[2]);
        EXPECT_NEAR(fromCentreLine, 1.0, 0.01);
    }
}

// Without arguments the tool uses its own scene and a default output name, written to the folder
// it runs in. The summary is checked in pieces because it also holds the time taken, which differs
// from run to run.
TEST_F(Runner, DefaultSceneBendsTubeInParallel) {
    const ToolRun run = Run({});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(WorkFiles(), std::vector<std::string>{"curvana-out.obj"});
    const auto out = Lines(run.out);
    ASSERT_EQ(out.size(), 3u);  // two console lines, one summary
    EXPECT_EQ(out[0], "+ Curvana 3.0");
    EXPECT_NE(out[2].find("Tube (100000 points"), std::string::npos) << out[2];
    EXPECT_NE(out[2].find("along Guide"), std::string::npos) << out[2];
    EXPECT_NE(out[2].find("in parallel"), std::string::npos) << out[2];
    EXPECT_NE(out[2].find(" ms"), std::string::npos) << out[2];

    auto groups = ReadObjGroups(ReadFileText(work_ / "curvana-out.obj"));
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups["Tube"].points.size(), 100000u);
    // The counts fit an open tube of quads: rings times segments points and one band fewer of
    // faces. The difference of 100 is the number of segments, which makes 1000 rings and 999
    // bands.
    EXPECT_EQ(groups["Tube"].faces.size(), 99900u);
    // A fatal check, so a broken mesh stops at its first bad point and does not print up to 100000
    // failures.
    for (const auto& p : groups["Tube"].points)
        ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
}

// A guide, a tube and a deformer whose parameters are `params`.
std::string SceneWithParams(const std::string& params) {
    // Bend is the third object, which is why the messages about its parameters start with
    // objects[2].params. The text is pasted between the braces as it is: entries of the form
    // "NAME": value with commas between them, wrong ones included. Empty text gives an empty but
    // valid params object.
    return R"({"objects": [
        {"name": "Guide", "type": "spline", "kind": "linear", "points": [[0, 0, 0], [0, 0, 10]]},
        {"name": "Tube", "type": "polygon", "points": [[1, 0, 1], [0, 1, 1], [-1, 0, 1]], "polygons": [[0, 1, 2]]},
        {"name": "Bend", "type": "curvana", "parent": "Tube", "params": {)" +
           params + "}}]}";
}

// A chain of `depth` null objects N0, N1, ..., each the parent of the next; `cyclic` makes the
// last one N0's parent as well.
std::string ChainScene(int depth, bool cyclic) {
    std::string scene = R"({"objects": [{"name": "N0", "type": "null")";
    // With this entry N0 hangs below the last object, so following parents from N0 goes to the
    // highest number first and then counts down to N0 again. For depth 3 that is N0 -> N2 -> N1 ->
    // N0.
    if (cyclic) scene += R"(, "parent": "N)" + std::to_string(depth - 1) + "\"";
    scene += "}";
    for (int i = 1; i < depth; ++i)
        scene += R"(, {"name": "N)" + std::to_string(i) + R"(", "type": "null", "parent": "N)" + std::to_string(i - 1) +
                 "\"}";
    // The scene has to end in exactly these two characters: the deep-hierarchy test replaces them
    // with further objects and its own ending.
    return scene + "]}";
}

struct BadInput {
    const char* what;
    std::optional<std::string> scene;  // none: the file does not exist
    std::string message;               // what standard error must hold after "scene.json: "
};

TEST_F(Runner, RefusesBadSceneWithOneMessageAndNoOutput) {
    // Two of the numbers can be checked by hand. {"objects": [ is 13 characters long, so the input
    // that breaks off after it fails at column 14. The cycle through 50000 objects names N0 at
    // both ends, 50001 names in all; with four shown at the start and four at the end, 49993 are
    // left out.
    const std::vector<BadInput> cases = {
        {"unreadable file", std::nullopt, "cannot be read"},
        {"invalid JSON", R"({"objects": [)", "invalid JSON at line 1, column 14: syntax error"},
        {"number out of range", R"({"objects": [{"name": "A", "type": "null", "matrix": [[1e400, 0, 0]]}]})",
         "invalid JSON at line 1, column 56: number overflow parsing '1e400'"},
        {"not an object", "[]", "expected a JSON object"},
        {"no objects", "{}", "objects: missing"},
        {"unknown top-level field", R"({"objects": [], "extra": 1})", "extra: unknown field"},
        {"unknown type", R"({"objects": [{"name": "A", "type": "cube"}]})", "objects[0].type: expected"},
        {"unknown field", R"({"objects": [{"name": "A", "type": "polygon", "pionts": []}]})",
         "objects[0].pionts: unknown field"},
        {"unknown parameter", SceneWithParams(R"("OFSET": 1)"), "objects[2].params.OFSET: unknown parameter"},
        {"parameter the deformer writes", SceneWithParams(R"("GUIDE_LENGTH": 10)"),
         "objects[2].params.GUIDE_LENGTH: written by the deformer itself (the guide's length, on every evaluation); "
         "a scene cannot set it"},
        {"reserved parameter", SceneWithParams(R"("RESERVED_1009": 0)"),
         "objects[2].params.RESERVED_1009: reserved: it has no meaning, and a scene cannot set it"},
        {"unknown parameter with control bytes", SceneWithParams("\"OFF\\u0007SET\": 1"),
         "objects[2].params.OFF\\x07SET: unknown parameter"},
        {"number expected", SceneWithParams(R"("OFFSET": "x")"), "objects[2].params.OFFSET: expected a number"},
        {"boolean expected", SceneWithParams(R"("MULTITHREADED": 1)"),
         "objects[2].params.MULTITHREADED: expected true or false"},
        {"vector too short", SceneWithParams(R"("UP_VECTOR": [0, 1])"),
         "objects[2].params.UP_VECTOR: expected 3 numbers"},
        {"knot too short", SceneWithParams(R"("TWIST_CURVE": [[0, 0], [1]])"),
         "objects[2].params.TWIST_CURVE[1]: expected 2 numbers"},
        {"link to no object", SceneWithParams(R"("GUIDE_SPLINE": "Nobody")"),
         "objects[2].params.GUIDE_SPLINE: no object named \"Nobody\""},
        {"duplicate name", R"({"objects": [{"name": "A", "type": "null"}, {"name": "A", "type": "null"}]})",
         "objects[1].name: duplicate name \"A\""},
        {"dangling parent", R"({"objects": [{"name": "A", "type": "null", "parent": "Nobody"}]})",
         "objects[0].parent: no object named \"Nobody\""},
        {"parent cycle",
         R"({"objects": [{"name": "A", "type": "null", "parent": "B"}, {"name": "B", "type": "null", "parent": "A"}]})",
         "objects[0].parent: parent cycle: A -> B -> A"},
        {"object leading into a cycle",
         R"({"objects": [{"name": "C", "type": "null", "parent": "A"}, {"name": "A", "type": "null", "parent": "B"},
                         {"name": "B", "type": "null", "parent": "A"}]})",
         "objects[0].parent: parent cycle: C -> A -> B -> A"},
        {"long parent cycle", ChainScene(50000, true),
         "objects[0].parent: parent cycle: N0 -> N49999 -> N49998 -> N49997 -> ... (49993 more) -> N3 -> N2 -> N1 -> N0"},
        {"matrix rows", R"({"objects": [{"name": "A", "type": "null", "matrix": [[0, 0, 0], [1, 0, 0]]}]})",
         "objects[0].matrix: expected 4 rows"},
        {"point index out of range",
         R"({"objects": [{"name": "A", "type": "polygon", "points": [[0,0,0],[1,0,0],[0,1,0]], "polygons": [[0, 1, 3]]}]})",
         "objects[0].polygons[0][2]: point index 3 out of range (3 points)"},
        {"weights length",
         R"({"objects": [{"name": "A", "type": "polygon", "points": [[0,0,0],[1,0,0],[0,1,0]], "weights": [1, 1]}]})",
         "objects[0].weights: expected 3 weights (one per point), got 2"},
        {"handles length",
         R"({"objects": [{"name": "G", "type": "spline", "kind": "bezier", "points": [[0,0,0],[0,0,1]],
                          "handles": [[[0,0,0],[0,0,1]]]}]})",
         "objects[0].handles: expected 2 handle pairs (one per point), got 1"},
        {"bad OBJ face", R"({"objects": [{"name": "A", "type": "polygon", "obj": "bad.obj"}]})",
         "objects[0].obj: bad.obj:3: point index 3 out of range (2 points)"},
        {"deformer of a spline",
         R"({"objects": [{"name": "G", "type": "spline", "kind": "linear", "points": [[0,0,0],[0,0,1]]},
                         {"name": "B", "type": "curvana", "parent": "G"}]})",
         "objects[1].parent: a curvana object's parent must be a polygon object"},
    };
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty folder because the whole listing is compared at the end.
        // Something wrongly written in one case would otherwise make the following ones fail too.
        fs::remove_all(work_);
        fs::create_directory(work_);
        // A case without scene text leaves the file out, so the tool is asked for a scene that
        // does not exist.
        if (c.scene) WriteFile(work_ / "scene.json", *c.scene);
        WriteFile(work_ / "bad.obj", "v 0 0 0\nv 1 0 0\nf 1 2 3\n");
        const ToolRun run = Run({"scene.json", "--out", "out.obj", "--report", "report.json"});
        // Exit code 1 is for input or output the tool had to refuse; a wrong command line gives 2.
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err.rfind("scene.json: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
        EXPECT_EQ(run.out, "");  // refused before the module was loaded
        std::vector<std::string> expected{"bad.obj"};
        // Appending keeps the list sorted as WorkFiles returns it, since "bad.obj" comes before
        // "scene.json".
        if (c.scene) expected.push_back("scene.json");
        EXPECT_EQ(WorkFiles(), expected);
    }
}

TEST_F(Runner, RefusesNonFiniteGlobalCoordinateAndWritesNothing) {
    // A parent matrix near the largest double overflows the global transform: to infinity,
    // or to NaN where two overflows of opposite signs meet.
    struct Case {
        const char* what;
        std::string matrix, points, message;
    };
    // The first matrix row is the offset and the other three are the axes. In the first case x is
    // 2 * 1e308, above the largest double of about 1.8e308, so it becomes infinity. In the second,
    // X and Y axes are both (10, 0, 0), so x is 10 * 1e308 + 10 * -1e308, infinity minus infinity,
    // which is NaN.
    const std::vector<Case> cases = {
        {"overflow", "[[0, 0, 0], [1e308, 0, 0], [0, 1, 0], [0, 0, 1]]", "[[0, 0, 0], [2, 0, 0], [0, 1, 0]]",
         "object \"Tube\", point 1 (counted from 0): its global position (inf, 0, 0) is not finite"},
        {"overflows cancelling", "[[0, 0, 0], [10, 0, 0], [10, 0, 0], [0, 0, 1]]",
         "[[1, 0, 0], [0, 1, 0], [1e308, -1e308, 0]]",
         "object \"Tube\", point 2 (counted from 0): its global position (nan, 0, 0) is not finite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(work_);
        fs::create_directory(work_);
        // Fine comes first and has nothing wrong with it. A tool that wrote objects as it went
        // would already have output by the time it met the bad point in Tube, and the listing
        // below would show it.
        WriteFile(work_ / "scene.json", R"({"objects": [
            {"name": "Fine", "type": "polygon", "points": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "polygons": [[0, 1, 2]]},
            {"name": "Big", "type": "null", "matrix": )" + c.matrix + R"(},
            {"name": "Tube", "type": "polygon", "parent": "Big", "points": )" + c.points + R"(,
             "polygons": [[0, 1, 2]]}]})");
        const ToolRun run = Run({"scene.json", "--out", "out.obj", "--report", "report.json"});
        EXPECT_EQ(run.exitCode, 1);
        // The complete text is compared, line break included, so no second message can hide behind
        // the expected one.
        EXPECT_EQ(run.err, "scene.json: " + c.message + "; nothing was written\n");
        EXPECT_EQ(WorkFiles(), std::vector<std::string>{"scene.json"});
    }
}

TEST_F(Runner, RefusesMissingOrUnloadableModule) {
    // The two names cover different failures: one file is not there, the other can be opened but
    // is no shared library. Both are relative and are looked up from the work folder. As the
    // refused runs write nothing, the cases share one folder without clean-up.
    WriteFile(work_ / "not-a-module.xdl64", "this is not a shared library\n");
    for (const char* module : {"missing.xdl64", "not-a-module.xdl64"}) {
        SCOPED_TRACE(module);
        const ToolRun run = Run({kScenes + "runner_straight.json", "--module", module, "--out", "out.obj"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err.rfind(std::string(module) + ": ", 0), 0u) << run.err;
        EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
        EXPECT_EQ(WorkFiles(), std::vector<std::string>{"not-a-module.xdl64"});
    }
}

TEST_F(Runner, UnwritableOutputLeavesNothingBehind) {
    // Either file failing leaves neither: both are written beside their targets first, and a
    // target that is not a file is refused before anything is renamed into place.
    struct Case {
        std::string out, report, failing;
        std::optional<std::string> folder;  // made in the work folder before the run
    };
    // The last two cases put a folder where an output file should go, once for the report and once
    // for the mesh. In the second and third case the mesh target itself could be written, so its
    // absence afterwards shows that the failing report held it back.
    for (const Case& c : std::vector<Case>{
             {"no-such-folder/out.obj", "report.json", "no-such-folder/out.obj", std::nullopt},
             {"out.obj", "no-such-folder/report.json", "no-such-folder/report.json", std::nullopt},
             {"out.obj", "taken", "taken", "taken"},
             {"taken", "report.json", "taken", "taken"}}) {
        SCOPED_TRACE(c.out + " " + c.report);
        fs::remove_all(work_);
        fs::create_directory(work_);
        if (c.folder) fs::create_directory(work_ / *c.folder);
        const ToolRun run = Run({kScenes + "runner_straight.json", "--out", c.out, "--report", c.report});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err.rfind(c.failing + ": cannot be written", 0), 0u) << run.err;
        EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
        EXPECT_EQ(WorkFiles(), c.folder ? std::vector<std::string>{*c.folder} : std::vector<std::string>{});
        // The folder in the way must still be there and still be empty, so neither the output nor
        // a temporary file was put inside it.
        if (c.folder) {
            EXPECT_TRUE(fs::is_empty(work_ / *c.folder));
        }
    }
}

TEST_F(Runner, OutputThroughLinkReplacesTheFileAndKeepsTheLink) {
    WriteFile(work_ / "real.obj", "old\n");
    // Link targets are relative and are resolved from the folder the link is in, so both point to
    // names within the work folder. missing.obj is not created anywhere in this test.
    fs::create_symlink("real.obj", work_ / "link.obj");
    fs::create_symlink("missing.obj", work_ / "dangling.obj");
    const ToolRun run = Run({kScenes + "runner_straight.json", "--out", "link.obj"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Renaming a finished file onto the link's own name would replace the link and leave real.obj
    // with its old line. Both halves are checked: the link is still a link, and the target now
    // parses into three groups, where the old text would give none.
    EXPECT_TRUE(fs::is_symlink(work_ / "link.obj"));
    EXPECT_EQ(ReadObjGroups(ReadFileText(work_ / "real.obj")).size(), 3u);
    // A link to nothing is refused, and the link stays as it was.
    const ToolRun dangling = Run({kScenes + "runner_straight.json", "--out", "dangling.obj"});
    EXPECT_EQ(dangling.exitCode, 1);
    EXPECT_EQ(dangling.err.rfind("dangling.obj: cannot be written", 0), 0u) << dangling.err;
    EXPECT_EQ(Lines(dangling.err).size(), 1u) << dangling.err;
    // missing.obj is not in the list: the refused run did not create the target of the dangling
    // link.
    EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"dangling.obj", "link.obj", "real.obj"}));
}

TEST_F(Runner, RefusesBadModuleResourceWithOneMessage) {
    // The module next to its own resource folder; each case spoils the folder in one way.
    struct Case {
        const char* what;
        std::function<void(const fs::path& res)> spoil;
        std::string file;     // relative to the resource folder, named on standard error
        std::string message;  // what standard error must also hold
    };
    // The self-pointing link makes the system report ELOOP when it is opened. Its text is taken
    // from the error category, not written out here, because the wording belongs to the C++
    // library and the system. Some file entries carry a line number as well, so the joined path
    // has the form the message uses, such as strings.txt:1.
    const std::vector<Case> cases = {
        {"malformed string table", [](const fs::path& res) { WriteFile(res / "strings.txt", "10000 Curvana\n"); },
         "strings.txt:1: ", "expected the text in double quotes, found 'Curvana'"},
        {"no description", [](const fs::path& res) { fs::remove(res / "description" / "OCurvana.desc"); },
         "description", "description OCurvana not found in "},
        {"no display name", [](const fs::path& res) { WriteFile(res / "strings.txt", "1 \"other\"\n"); },
         "strings.txt", "has no string 10000"},
        {"description link loop",
         [](const fs::path& res) { fs::create_symlink("loop.desc", res / "description" / "loop.desc"); },
         "description/loop.desc:0: ", std::error_code(ELOOP, std::generic_category()).message()},
    };
    // Kept outside the work folder, so that a refused run is expected to leave the work folder
    // completely empty.
    const fs::path module = root_ / "module" / "Curvana.xdl64";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages the folder in its own way, so module and resources are copied afresh;
        // otherwise an earlier fault could be reported in place of the one meant. Working on
        // copies also leaves the source resources untouched. The copy has to be recursive because
        // the descriptions lie in a subfolder.
        fs::remove_all(module.parent_path());
        fs::create_directories(module.parent_path() / "res");
        fs::copy_file(CURVANA_MODULE_FILE, module);
        fs::copy(CURVANA_SOURCE_RES, module.parent_path() / "res", fs::copy_options::recursive);
        c.spoil(module.parent_path() / "res");
        const ToolRun run = Run({kScenes + "runner_straight.json", "--module", module.string(), "--out", "out.obj"});
        EXPECT_EQ(run.exitCode, 1);
        // The message starts with the module as named on the command line, and the resource at
        // fault follows further on with its full path.
        EXPECT_EQ(run.err.rfind(module.string() + ": ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find((module.parent_path() / "res" / c.file).string()), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
        EXPECT_TRUE(WorkFiles().empty());
    }
}

TEST_F(Runner, UsageErrorsExitWithTwo) {
    // In turn: an option that does not exist, an option without its value, two scene files, and a
    // value that is present but empty.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--bogus"}, {"--out"}, {"a.json", "b.json"}, {"--report", ""}}) {
        SCOPED_TRACE(args[0]);
        const ToolRun run = Run(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("usage: curvana-host"), std::string::npos);
        EXPECT_TRUE(WorkFiles().empty());
    }
    // Asking for help is not an error: the usage text goes to standard output with exit code 0,
    // where the cases above put it on standard error.
    const ToolRun help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("usage: curvana-host", 0), 0u);
    EXPECT_TRUE(WorkFiles().empty());
}

TEST_F(Runner, InvalidJsonMessageNamesLineAndColumnAndStaysShort) {
    struct Case {
        const char* what;
        std::string scene;
        std::string place;  // "line L, column C"
        std::string quote;  // what the message quotes of the input, "" for nothing
    };
    const std::string longNumberLine = R"(  {"name": "A", "type": "null", "matrix": [[)";
    // The columns can be counted out: 24 characters stand before the bad byte in the two short
    // strings, so it is at 25. In the unterminated string, 13 characters, a quote and 100000
    // letters make 100014, and the input ends at 100015. The long quotes are cut after 60
    // characters; for the string the opening quote is one of them, which leaves 59 letters.
    const std::vector<Case> cases = {
        {"number out of range", R"({"objects": [{"name": "A", "type": "null", "matrix": [[1e400, 0, 0]]}]})",
         "line 1, column 56", "'1e400'"},
        {"100 000-digit number on line 3",
         "{\n\"objects\": [\n" + longNumberLine + std::string(100000, '9') + ", 0, 0]]}]}",
         "line 3, column " + std::to_string(longNumberLine.size() + 1), "'" + std::string(60, '9') + "...'"},
        {"control byte in a string", "{\"objects\": [{\"name\": \"A\x01\"}]}", "line 1, column 25", "<U+0001>"},
        {"byte that is not UTF-8", "{\"objects\": [{\"name\": \"A\xff\"}]}", "line 1, column 25", "\\xff"},
        {"unterminated long string", "{\"objects\": [\"" + std::string(100000, 'x'), "line 1, column 100015",
         std::string(59, 'x') + "..."},
        {"input ends after a line break", "{\"objects\": [\n", "line 2, column 1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(work_ / "scene.json", c.scene);
        const ToolRun run = Run({"scene.json", "--out", "out.obj"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err.rfind("scene.json: invalid JSON at " + c.place + ": ", 0), 0u) << run.err;
        // For the case with nothing to quote this holds trivially, because an empty string is
        // found in any text; there the position check above does the work.
        EXPECT_NE(run.err.find(c.quote), std::string::npos) << run.err;
        EXPECT_LE(run.err.size(), 250u) << run.err;
        // Has to be a fatal check: the range below ends one before the end of the text, and an
        // empty string has no such position.
        ASSERT_FALSE(run.err.empty());
        // The final line break is left out and everything before it must be printable ASCII, so
        // raw control bytes and broken UTF-8 cannot reach a terminal. The parameter is unsigned
        // char because a byte such as 0xff would be negative in a signed char and the comparison
        // would mean something else.
        EXPECT_TRUE(std::all_of(run.err.begin(), run.err.end() - 1, [](unsigned char b) { return b >= 0x20 && b < 0x7f; }))
            << run.err;
        EXPECT_EQ(WorkFiles(), std::vector<std::string>{"scene.json"});
    }
}

TEST_F(Runner, ChecksADeepHierarchy) {
    // 50 000 nulls, each below the one before, and a deformed triangle at the bottom's side.
    std::string scene = ChainScene(50000, false);
    // Cuts off the closing "]}" of the chain and continues the object list with its own ending.
    // The guide hangs below the last null, so its place in the scene depends on all 50000 levels
    // above it, and code that called itself once per level would need a stack that deep.
    scene.replace(scene.size() - 2, 2, R"(, {"name": "Guide", "type": "spline", "kind": "linear", "parent": "N49999",
        "points": [[0, 0, 0], [0, 0, 10]]},
        {"name": "Tube", "type": "polygon", "points": [[1, 0, 1], [0, 1, 1], [-1, 0, 1]], "polygons": [[0, 1, 2]]},
        {"name": "Bend", "type": "curvana", "parent": "Tube", "params": {"GUIDE_SPLINE": "Guide"}}]})");
    WriteFile(work_ / "scene.json", scene);
    const ToolRun run = Run({"scene.json", "--out", "out.obj"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadObjGroups(ReadFileText(work_ / "out.obj"))["Tube"].points.size(), 3u);
}

// Every file below `folder`: its path and what it holds (a link: "-> TARGET").
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_symlink()) files[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file()) files[name] = ReadFileText(entry.path());
        else files[name] = "(folder)";
    }
    return files;
}

TEST_F(Runner, RefusesAnOutputThatWouldReplaceAnInputOrTheOtherOutput) {
    // Quad is the second object and takes its mesh from a file, so that file is an input as well,
    // and the messages name it as objects[1].obj.
    WriteFile(work_ / "scene.json", R"({"objects": [
        {"name": "Guide", "type": "spline", "kind": "linear", "points": [[0, 0, 0], [0, 0, 10]]},
        {"name": "Quad", "type": "polygon", "obj": "quad.obj"},
        {"name": "Bend", "type": "curvana", "parent": "Quad", "params": {"GUIDE_SPLINE": "Guide"}}]})");
    fs::copy_file(kScenes + "runner_quad.obj", work_ / "quad.obj");
    WriteFile(work_ / "existing.obj", "old\n");
    WriteFile(work_ / "module.xdl64", "a module (never loaded: the run stops before)\n");
    fs::create_symlink("scene.json", work_ / "link-to-scene.json");
    fs::create_symlink("existing.obj", work_ / "link.obj");
    fs::create_symlink("missing.obj", work_ / "dangling.obj");
    // A hard link is a second name for the same file, with no link to follow. Comparing resolved
    // paths cannot tell that hard.json is the scene, so this case calls for comparing the files
    // themselves.
    fs::create_hard_link(work_ / "scene.json", work_ / "hard.json");
    fs::create_directory(work_ / "sub");
    // Taken once, after all the preparation. Every refused run has to leave the folder matching
    // it, so the cases need no clean-up between them.
    const auto before = Snapshot(work_);

    struct Case {
        std::vector<std::string> args;  // after "scene.json"
        std::string message;            // the first line of standard error, after "curvana-host: "
    };
    // The cases come in three groups: both outputs on one file, an output on top of an input, and
    // an option given twice. For dangling.obj and missing.obj neither target exists yet, so the
    // match has to come from where the link points. The paths through sub/.. need the folder
    // created above. Repeating an option is refused even with the same value.
    const std::vector<Case> cases = {
        {{"--out", "x.obj", "--report", "x.obj"}, "--out x.obj and --report x.obj name the same file"},
        {{"--out", "x.obj", "--report", "./x.obj"}, "--out x.obj and --report ./x.obj name the same file"},
        {{"--out", "x.obj", "--report", "sub/../x.obj"}, "--out x.obj and --report sub/../x.obj name the same file"},
        {{"--out", "link.obj", "--report", "existing.obj"},
         "--out link.obj and --report existing.obj name the same file"},
        {{"--out", "dangling.obj", "--report", "missing.obj"},
         "--out dangling.obj and --report missing.obj name the same file"},
        {{"--out", "scene.json"}, "--out scene.json would replace scene.json (the scene file)"},
        {{"--report", "./scene.json"}, "--report ./scene.json would replace scene.json (the scene file)"},
        {{"--out", "link-to-scene.json"}, "--out link-to-scene.json would replace scene.json (the scene file)"},
        {{"--out", "sub/../scene.json"}, "--out sub/../scene.json would replace scene.json (the scene file)"},
        {{"--out", "hard.json"}, "--out hard.json would replace scene.json (the scene file)"},
        {{"--out", "quad.obj"}, "--out quad.obj would replace quad.obj (the OBJ file that objects[1].obj names)"},
        {{"--report", "sub/../quad.obj"},
         "--report sub/../quad.obj would replace quad.obj (the OBJ file that objects[1].obj names)"},
        {{"--module", "module.xdl64", "--out", "./module.xdl64"},
         "--out ./module.xdl64 would replace module.xdl64 (the module)"},
        {{"--out", "a.obj", "--out", "b.obj"}, "--out given twice (a.obj, b.obj)"},
        {{"--report", "a.json", "--report", "a.json"}, "--report given twice (a.json, a.json)"},
        {{"--module", "module.xdl64", "--module", "other.xdl64"}, "--module given twice (module.xdl64, other.xdl64)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args{"scene.json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = Run(args);
        // These clashes count as mistakes in the command line, so they end with 2 and the usage
        // text, not with the 1 that a bad scene gives.
        EXPECT_EQ(run.exitCode, 2);
        const auto err = Lines(run.err);
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err[0], "curvana-host: " + c.message);
        EXPECT_NE(run.err.find("usage: curvana-host"), std::string::npos);
        EXPECT_EQ(run.out, "");  // the module was not loaded: no console lines
        EXPECT_EQ(Snapshot(work_), before);
    }
}

TEST_F(Runner, WritesOutputsThatOnlyShareANameWithAnInput) {
    WriteFile(work_ / "scene.json", R"({"objects": [{"name": "Quad", "type": "polygon", "obj": "quad.obj"}]})");
    fs::copy_file(kScenes + "runner_quad.obj", work_ / "quad.obj");
    fs::create_directory(work_ / "sub");
    // Both outputs have the file name of an input but lie in another folder. A check that compared
    // names without their folders would wrongly refuse this run.
    const ToolRun run = Run({"scene.json", "--out", "sub/quad.obj", "--report", "sub/scene.json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The input must be byte for byte what it was before the run. The lookup after it uses count,
    // which adds no entry for a missing group.
    EXPECT_EQ(ReadFileText(work_ / "quad.obj"), ReadFileText(kScenes + "runner_quad.obj"));
    EXPECT_EQ(ReadObjGroups(ReadFileText(work_ / "sub/quad.obj")).count("Quad"), 1u);
    EXPECT_TRUE(nlohmann::json::accept(ReadFileText(work_ / "sub/scene.json")));
}

// The summary: the last line on standard output.
std::string SummaryLine(const ToolRun& run) {
    const auto lines = Lines(run.out);
    // Output without any line gives an empty string, so callers fail in their own comparison and
    // back() is not called on an empty list.
    return lines.empty() ? "" : lines.back();
}

TEST_F(Runner, SummaryCountsTheMeshThePostCommandLeft) {
    const ToolRun run = Run({kScenes + "runner_post_command.json", "--out", "out.obj"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The counts describe the mesh after the weld: 3 points less the 2 removed leave 1, while the
    // polygon stays. The expected text stops at "in " because the time that follows is different
    // on every run.
    EXPECT_EQ(SummaryLine(run).rfind("Deformed Flat (1 point, 1 polygon) along Guide (linear, 2 points, length 10), "
                                     "then the post-command removed 2 points and 0 polygons, serially, in ",
                                     0),
              0u)
        << SummaryLine(run);

    WriteFile(work_ / "scene.json", SceneWithParams(R"("GUIDE_SPLINE": "Guide", "POST_COMMAND_OPTION_C": true)"));
    const ToolRun onlyC = Run({"scene.json", "--out", "out.obj", "--report", "report.json"});
    ASSERT_EQ(onlyC.exitCode, 0) << onlyC.err;
    EXPECT_NE(SummaryLine(onlyC).find("Tube (3 points, 1 polygon) along Guide (linear, 2 points, length 10), without "
                                      "the post-command (POST_COMMAND_OPTION_C alone does not run it), serially"),
              std::string::npos)
        << SummaryLine(onlyC);
    const auto report = nlohmann::json::parse(ReadFileText(work_ / "report.json"));
    // A single message 5, for the mapping. The second one seen in the scenes above belongs to a
    // post-command that has run, and here it did not.
    EXPECT_EQ(report["deformed"], nlohmann::json::parse(R"([{"name": "Tube", "messages": [5]}])"));
}

TEST_F(Runner, SummarySaysWhichCurvanaObjectDeformedNothingAndWhy) {
    struct Case {
        const char* what;
        std::string scene;
        std::string why;  // after "Bend deformed nothing: "
    };
    const std::vector<Case> cases = {
        {"no guide link", SceneWithParams(""), "it has no guide (GUIDE_SPLINE is not set)"},
        {"guide link removed", SceneWithParams(R"("GUIDE_SPLINE": null)"), "it has no guide (GUIDE_SPLINE is not set)"},
        {"guide is a polygon object", SceneWithParams(R"("GUIDE_SPLINE": "Tube", "POST_COMMAND_OPTION_A": true)"),
         "its guide Tube is a polygon object, which has no spline form"},
        {"guide is the deformer itself", SceneWithParams(R"("GUIDE_SPLINE": "Bend")"),
         "its guide Bend is a plug-in object, which has no spline form"},
        {"no points", R"({"objects": [
            {"name": "Guide", "type": "spline", "kind": "linear", "points": [[0, 0, 0], [0, 0, 10]]},
            {"name": "Tube", "type": "polygon", "points": []},
            {"name": "Bend", "type": "curvana", "parent": "Tube", "params": {"GUIDE_SPLINE": "Guide"}}]})",
         "Tube has no points"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(work_ / "scene.json", c.scene);
        const ToolRun run = Run({"scene.json", "--out", "out.obj", "--report", "report.json"});
        ASSERT_EQ(run.exitCode, 0) << run.err;  // leaving the points alone is the object's own behaviour
        // The whole line can be compared, since a run that deformed nothing reports no time. It
        // also shows that the output is written all the same.
        EXPECT_EQ(SummaryLine(run), "Bend deformed nothing: " + c.why + "; wrote out.obj");
        const auto report = nlohmann::json::parse(ReadFileText(work_ / "report.json"));
        EXPECT_EQ(report["deformed"][0]["messages"], nlohmann::json::array());
        const auto tube = ReadObjGroups(ReadFileText(work_ / "out.obj"))["Tube"];
        // The scene without points has nothing to compare; the lookup gives an empty group whether
        // or not the file names Tube. In the other cases the points must be exactly those of the
        // scene, with no tolerance, because nothing may have been calculated on them.
        if (!tube.points.empty()) {
            EXPECT_EQ(tube.points, (std::vector<std::array<double, 3>>{{1, 0, 1}, {0, 1, 1}, {-1, 0, 1}}));
        }
    }
}

// ---- the example scenes and the scene reference ----

const fs::path kRepository = fs::path(CURVANA_TEST_DATA).parent_path().parent_path();
// Depends on kRepository being initialised first, which holds because it is declared above in the
// same source file.
const fs::path kExamples = kRepository / "examples";

TEST_F(Runner, EveryExampleSceneRunsCleanly) {
    std::vector<std::string> names;
    // The scenes are read from the folder, so a new example is tested without being listed here.
    // The four names below must still be among them; without that check an empty folder would pass
    // with no scene run at all.
    for (const auto& entry : fs::directory_iterator(kExamples))
        if (entry.path().extension() == ".json") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const char* named : {"closed_guide.json", "post_command.json", "rail.json", "weights.json"})
        EXPECT_NE(std::find(names.begin(), names.end(), named), names.end()) << named;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const ToolRun run = Run({(kExamples / name).string(), "--out", "out.obj"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        // The prefix shows that something was deformed, and the search after it that no further
        // object in the same line is reported as having done nothing.
        EXPECT_EQ(SummaryLine(run).rfind("Deformed ", 0), 0u) << SummaryLine(run);
        EXPECT_EQ(SummaryLine(run).find("deformed nothing"), std::string::npos) << SummaryLine(run);
        const auto groups = ReadObjGroups(ReadFileText(work_ / "out.obj"));
        EXPECT_FALSE(groups.empty());
        for (const auto& [group, mesh] : groups)
            for (const auto& p : mesh.points)
                ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) << group;
    }
}

TEST_F(Runner, ExampleRailTurnsTheRibbonWithTheRail) {
    const ToolRun run = Run({(kExamples / "rail.json").string(), "--out", "out.obj"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(SummaryLine(run).find("oriented by the rail Rail"), std::string::npos) << SummaryLine(run);
    const ObjGroup ribbon = ReadObjGroups(ReadFileText(work_ / "out.obj"))["Ribbon"];
    ASSERT_EQ(ribbon.points.size(), 55u);  // rows of 5 points from x = -1 to 1, at z = 0, 2, ..., 20
    // Points are stored row by row, five to a row. Row r lies at z = 2 * r, and k runs from x = -1
    // at 0 over the middle at 2 to x = 1 at 4. Row 5, point 0 is index 25.
    const auto at = [&](int row, int k) { return ribbon.points[static_cast<size_t>(row * 5 + k)]; };
    for (int row = 0; row <= 10; ++row) {
        SCOPED_TRACE(row);
        // The middle stays on the straight guide and the ribbon keeps its width, across it.
        ExpectPoint(at(row, 2), 0, 0, 2.0 * row, kArcLengthTolerance);
        const auto first = at(row, 0), last = at(row, 4);
        // The width is measured in x and y alone, and the next check holds both edges at the same
        // z. Together they say the ribbon turns about the guide without being stretched or leaning
        // along it.
        EXPECT_NEAR(std::hypot(last[0] - first[0], last[1] - first[1]), 2.0, kArcLengthTolerance);
        EXPECT_NEAR(last[2], first[2], kArcLengthTolerance);
    }
    // Local +Y points away from the rail, so the ribbon's x = -1 edge lies where local -X
    // goes. The rail starts at (0, -2, 0): there that edge is at +X. Halfway, at (2, 0, 10),
    // the edge is at +Y, and at the end, (0, 2, 20), at -X. The rail is sampled by its arc
    // length, which its Bézier pieces give to about 1e-9.
    ExpectPoint(at(0, 0), 1, 0, 0, 1e-9);
    ExpectPoint(at(5, 0), 0, 1, 10, 1e-9);
    ExpectPoint(at(10, 0), -1, 0, 20, 1e-9);
}

// The points of the OBJ file's v lines.
std::vector<std::array<double, 3>> ObjPoints(const fs::path& file) {
    // Unlike ReadObjGroups this needs no "o" line, so it also reads the example's input file. A
    // line counts when its first word is exactly "v" and three numbers follow; blank lines,
    // comments and "vt" or "vn" lines drop out in the same condition.
    std::vector<std::array<double, 3>> points;
    for (const std::string& line : Lines(ReadFileText(file))) {
        std::istringstream words(line);
        std::string key;
        std::array<double, 3> p{};
        if (words >> key && key == "v" && words >> p[0] >> p[1] >> p[2]) points.push_back(p);
    }
    return points;
}

TEST_F(Runner, ExampleWeightsBlendEveryPointByItsWeight) {
    const ToolRun weighted = Run({(kExamples / "weights.json").string(), "--out", "weighted.obj"});
    ASSERT_EQ(weighted.exitCode, 0) << weighted.err;
    // The same scene without weights, beside a copy of its OBJ file.
    auto scene = nlohmann::json::parse(ReadFileText(kExamples / "weights.json"));
    // Read as float, the precision the blend below is worked out in. The weights are taken before
    // the next line removes them from the scene.
    const auto weights = scene["objects"][1]["weights"].get<std::vector<float>>();
    scene["objects"][1].erase("weights");
    WriteFile(work_ / "unweighted.json", scene.dump());
    // The changed scene lies in the work folder, so the OBJ file it names has to be there too,
    // under the same name.
    fs::copy_file(kExamples / "column.obj", work_ / "column.obj");
    const ToolRun full = Run({"unweighted.json", "--out", "full.obj"});
    ASSERT_EQ(full.exitCode, 0) << full.err;

    const auto original = ObjPoints(kExamples / "column.obj");
    const auto blended = ReadObjGroups(ReadFileText(work_ / "weighted.obj"))["Column"].points;
    const auto moved = ReadObjGroups(ReadFileText(work_ / "full.obj"))["Column"].points;
    // All three lists are indexed together with the weights below, so a difference in length has
    // to stop the test here.
    ASSERT_EQ(original.size(), weights.size());
    ASSERT_EQ(blended.size(), weights.size());
    ASSERT_EQ(moved.size(), weights.size());
    for (size_t i = 0; i < weights.size(); ++i) {
        SCOPED_TRACE(i);
        // The complement is taken in float and widened afterwards. Subtracting in double can
        // differ by up to about 3e-8 for a weight such as 0.1, which is far more than the 1e-12
        // allowed below.
        const double w = weights[i], c = 1.0f - weights[i];
        if (weights[i] == 0) {
            EXPECT_EQ(blended[i], original[i]);  // the base stays exactly
        }
        // The files hold 17 significant digits: the blend of read-back values agrees to rounding.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(blended[i][k], moved[i][k] * w + original[i][k] * c, 1e-12);
    }
    // Without this the loop could pass for nothing: if the deformer had moved no point, moved,
    // blended and original would all be equal and any weight would fit.
    EXPECT_NE(moved.back(), original.back());  // the top moved fully
}

TEST_F(Runner, ExampleClosedGuideWindsAMobiusBand) {
    const ToolRun run = Run({(kExamples / "closed_guide.json").string(), "--out", "out.obj"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const ObjGroup band = ReadObjGroups(ReadFileText(work_ / "out.obj"))["Band"];
    ASSERT_EQ(band.points.size(), 125u);  // 25 rows of 5 points from x = -1 to 1
    const auto at = [&](int row, int k) { return band.points[static_cast<size_t>(row * 5 + k)]; };
    // The vector from one edge of the ribbon to the other. Its length is about 2, and its
    // direction shows how far the ribbon has turned at that row.
    const auto across = [&](int row) {
        const auto a = at(row, 0), b = at(row, 4);
        return std::array<double, 3>{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    };
    for (int row = 0; row < 25; ++row) {
        for (int k = 0; k < 5; ++k) {
            // Each point keeps its distance |x| from the circle of radius 10 (a four-piece
            // Bézier circle is within 0.03% of a true circle).
            const auto p = at(row, k);
            // For k from 0 to 4 the expected distances are 1, 0.5, 0, 0.5 and 1. The twist turns a
            // point around the guide but does not change how far from it the point lies, so the
            // same values hold in every row.
            EXPECT_NEAR(std::hypot(std::hypot(p[0], p[1]) - 10.0, p[2]), std::abs(-1.0 + 0.5 * k), 0.01);
        }
    }
    // The twist turns the ribbon from flat at the start, through upright halfway, to nearly
    // upside down before it meets the start again.
    EXPECT_NEAR(across(0)[2], 0.0, 1e-12);
    EXPECT_GT(std::abs(across(12)[2]), 1.9);
    const auto first = across(0), last = across(24);
    // For two vectors of length 2 the dot product is 4 times the cosine of the angle between them:
    // -4 for exactly upside down. Below -3 means an angle of more than about 139 degrees, which
    // leaves room for the last row stopping short of the start.
    EXPECT_LT(first[0] * last[0] + first[1] * last[1] + first[2] * last[2], -3.0);
}

TEST_F(Runner, ExamplePostCommandWeldsTheTipAndDropsTheCapAndTheStrayPoint) {
    const ToolRun run = Run({(kExamples / "post_command.json").string(), "--out", "out.obj", "--report", "report.json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // 4 rings of 8 points and one stray point, 24 quads and a cap: the tip ring welds into
    // one point (7 fewer), the cap collapses and goes, and the stray point goes.
    EXPECT_NE(SummaryLine(run).find("Horn (25 points, 24 polygons) along Guide (linear, 3 points, length 9), then the "
                                    "post-command removed 8 points and 1 polygon"),
              std::string::npos)
        << SummaryLine(run);
    const ObjGroup horn = ReadObjGroups(ReadFileText(work_ / "out.obj"))["Horn"];
    // 4 * 8 + 1 = 33 points at first, less 7 for the tip and 1 for the stray point. The polygons
    // go from 25 to 24.
    EXPECT_EQ(horn.points.size(), 25u);
    ASSERT_EQ(horn.faces.size(), 24u);
    // Three bands of 8 quads make indices 16 to 23 the last band. The three full rings use points
    // 1 to 24, so the welded tip is point 25, and the third corner of each of these quads must
    // name it.
    for (size_t i = 16; i < 24; ++i) EXPECT_EQ(horn.faces[i][2], 25) << i;  // the last band meets at the tip
    const auto report = nlohmann::json::parse(ReadFileText(work_ / "report.json"));
    EXPECT_EQ(report["deformed"], nlohmann::json::parse(R"([{"name": "Horn", "messages": [5, 5]}])"));
}

// Gives the words the reference table uses in its type column. The switch has no default, so a
// compiler with the usual warnings can point out a type that was added but not named here. The "?"
// at the end matches no such word, and the test would fail on that row.
const char* TypeName(host::ParameterType type) {
    switch (type) {
        case host::ParameterType::Real: return "real";
        case host::ParameterType::Bool: return "bool";
        case host::ParameterType::Link: return "link";
        case host::ParameterType::Curve: return "curve";
        case host::ParameterType::Vector: return "vector";
    }
    return "?";
}

// Parsed on the first call and kept for the rest of the program, so the tests share one copy.
// Reading it inside a function and not in a global variable means the file is opened only when a
// test asks for it.
const host::Description& CurvanaDescription() {
    static const host::Description description =
        host::ParseDescription(std::string(CURVANA_SOURCE_RES) + "/description/OCurvana.desc");
    return description;
}

TEST(SceneReference, ListsEveryParameterOfTheDescriptionWithItsIdAndType) {
    const std::string reference = ReadFileText(kRepository / "tools" / "SCENES.md");
    size_t rows = 0;
    // Counts table rows: "| ", a digit, and later a name in backticks; headings and separator
    // lines do not fit. The length test comes first so that line[2] exists, and the cast is there
    // because isdigit must not be given a negative value. The count finds rows for which there is
    // no parameter, and the loop below finds parameters without a row.
    for (const std::string& line : Lines(reference))
        rows += line.size() > 3 && line.rfind("| ", 0) == 0 && std::isdigit(static_cast<unsigned char>(line[2])) &&
                line.find(" | `") != std::string::npos;
    EXPECT_EQ(rows, CurvanaDescription().parameters.size());
    for (const host::DescriptionParameter& p : CurvanaDescription().parameters) {
        // The leading line break ties the match to the start of a line, so the same text in the
        // middle of another row does not count. It is cut off again for the failure message.
        const std::string row = "\n| " + std::to_string(p.id) + " | `" + p.name + "` | " + TypeName(p.type) + " | ";
        EXPECT_NE(reference.find(row), std::string::npos) << row.substr(1);
    }
}

TEST_F(Runner, TakesEveryParameterOfTheDescriptionOrSaysWhyNot) {
    // One acceptable value for each type, so a refusal is about the parameter and not about its
    // value. The lookup with at() throws for a type that has no entry, so a new type cannot go by
    // untested.
    const std::map<host::ParameterType, std::string> valueOfType = {
        {host::ParameterType::Real, "0.5"},   {host::ParameterType::Bool, "true"},
        {host::ParameterType::Link, "\"Guide\""}, {host::ParameterType::Curve, "[[0, 1], [1, 1]]"},
        {host::ParameterType::Vector, "[0, 1, 0]"}};
    std::vector<std::string> refused;
    for (const host::DescriptionParameter& p : CurvanaDescription().parameters) {
        SCOPED_TRACE(p.name);
        WriteFile(work_ / "scene.json", SceneWithParams("\"" + p.name + "\": " + valueOfType.at(p.type)));
        const ToolRun run = Run({"scene.json", "--out", "out.obj"});
        if (run.exitCode == 0) continue;
        EXPECT_EQ(run.exitCode, 1);
        // A refusal must show that the reader knows the parameter and has a reason. "Unknown
        // parameter" would mean that the description and the scene reader have drifted apart.
        EXPECT_EQ(run.err.find("unknown parameter"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("a scene cannot set it"), std::string::npos) << run.err;
        refused.push_back(p.name);
    }
    EXPECT_EQ(refused, (std::vector<std::string>{"RESERVED_1009", "GUIDE_LENGTH"}));  // in description order
}

}  // namespace
