// The in-process host that engine and host tests bind the module's sources to, and small
// builders of the scenes they need.
//
//   class MyTest : public fixtures::HostTest {};      // fresh host per test, leak checks
//   TEST_F(MyTest, ...) {
//       host::Object& guide = fixtures::StraightGuide(doc, 200.0);
//       host::Object& tube = fixtures::Tube(doc, 10.0, 200.0, 5, 8);
//       fixtures::CurvanaObject cv = fixtures::MakeCurvana(doc, &tube);
//       fixtures::SetLink(cv.object, GUIDE_SPLINE, guide);
//       host::EvaluateDocument(doc);              // or cv.instance.ModifyPoints(...)
//   }
//   // or, the same scene in one call: auto s = fixtures::MakeGuidedTube(doc, 200.0);
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Curvana.h"
#include "evaluate.h"
#include "libraries.h"
#include "memory.h"
#include "scene.h"

namespace fixtures {

// Resets everything the host keeps between tests (memory switches and counts, library
// overrides, the logs of the scene tables), fills g_maxon's method tables and binds the
// module's framework to the host's root table.
void ResetHost();

// Re-binds the framework to the host table, which also drops the framework's cached
// library lookups: call after host::OverrideLibrary inside a test.
void RebindHost();

// A test with a fresh host and one document. At the end the document is destroyed first
// (its plug-in instances released and destroyed), then the test fails if host blocks,
// evaluators, data values or module-held containers were left over from the test. A
// test that keeps something alive on purpose sets checkLeaks = false.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<host::Document> docHolder = std::make_unique<host::Document>();
    host::Document& doc = *docHolder;
    bool checkLeaks = true;

private:
    int64_t blocks_ = 0, evaluators_ = 0, dataValues_ = 0, containers_ = 0;
};

// ---- scene builders ---------------------------------------------------------------------

// A linear spline object from (0, 0, 0) to (0, 0, length), in `pieces` equal pieces.
host::Object& StraightGuide(host::Document& doc, double length, host::Object* parent = nullptr,
                            std::string name = "Guide", int pieces = 1);

// An open cubic Bézier spline object in the XZ plane: from (0, 0, 0), leaving along +Z,
// to (size, 0, size), arriving along +X (a quarter-circle-like arc).
host::Object& BezierGuide(host::Document& doc, double size, host::Object* parent = nullptr,
                          std::string name = "Bezier");

// A closed cubic Bézier circle of `radius` about the origin in the XZ plane, through
// (radius, 0, 0), (0, 0, radius), (−radius, 0, 0), (0, 0, −radius) in that order.
host::Object& CircleGuide(host::Document& doc, double radius, host::Object* parent = nullptr,
                          std::string name = "Circle");

// A polygon object: `rings` rings of `sides` points each, radius `radius` about the Z axis,
// from z = 0 to z = length (rings ≥ 2), joined by quads. Point i·sides + k is point k of
// ring i, at angle 2πk/sides from +X.
host::Object& Tube(host::Document& doc, double radius, double length, int rings, int sides,
                   host::Object* parent = nullptr, std::string name = "Tube");

// The quads that join `rings` rings of `sides` points each, as Tube lays them out: quad
// (i, k) is {a, b, b + sides, a + sides} with a = i·sides + k, b = i·sides + (k + 1) % sides.
std::vector<std::vector<int32_t>> TubeQuads(int rings, int sides);

// Every edge of the polygons (lower index first), with the number of polygons that use it.
std::map<std::pair<int32_t, int32_t>, int> EdgeUse(const std::vector<std::vector<int32_t>>& polygons);

// Links parameter `id` of `from` to `to`.
void SetLink(host::Object& from, int32_t id, const host::Object& to);

// ---- the Curvana object, in process -----------------------------------------------------

// A registration record for the Curvana type whose entries call the class's virtual
// operations directly (info: modifier). The instance pointer is the NodeData* that
// AllocCurvana answers.
CvObjectRegistration CurvanaRecord();

struct CurvanaObject {
    host::Object& object;
    Curvana& instance;
};

// A Curvana object created in `doc` below `parent` through CurvanaRecord (allocated and
// initialised, as the host does). Fails the test (and throws) when the allocation fails.
CurvanaObject MakeCurvana(host::Document& doc, host::Object* parent = nullptr, std::string name = "Curvana");

// The Curvana instance of a plug-in object made by MakeCurvana.
Curvana& CurvanaOf(host::Object& object);

// The usual scene: a tube along Z (radius, length, rings, sides) with a Curvana object below
// it whose guide link (1002) names a straight guide of `guideLength` at the top.
struct GuidedTube {
    host::Object& tube;
    host::Object& guide;
    CurvanaObject curvana;
};
GuidedTube MakeGuidedTube(host::Document& doc, double guideLength, double tubeLength = 100.0, int rings = 11,
                          int sides = 8, double radius = 10.0);

}  // namespace fixtures
