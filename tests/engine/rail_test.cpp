// The rail frame: the cross-section turned so that its local +Y points away from the rail.
#include <gtest/gtest.h>

#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "call_recorder.h"
#include "deform_scene.h"
#include "ocurvana.h"

namespace {

using deformtest::DeformScene;
using deformtest::ExpectNear;
using deformtest::kLength;
using deformtest::kPoints;
using deformtest::LinearSpline;
using deformtest::MakeDeformScene;
using deformtest::Params;
using deformtest::RunPass;

class Rail : public fixtures::HostTest {};

// Where (x, y) lands on a guide along +Z at W with the rail point r: local +X along
// unit(d × Z), local +Y away from the rail, perpendicular to Z (d = r − W).
Vector AwayFromRail(const Vector& w, const Vector& r, double x, double y) {
    const Vector d = r - w;
    const Vector across = Normalized(Vector{d.y, -d.x, 0});
    const Vector away = -Normalized(Vector{d.x, d.y, 0});
    return w + across * x + away * y;
}

struct RailCase {
    const char* name;
    std::function<host::Object&(host::Document&)> rail;
    std::function<void(DeformScene&)> setup;
    std::vector<CvVector> points;
    std::function<Vector(const Vector&)> expected;
};

// A case's rail: a linear spline named "Rail" from `from` to `to`.
std::function<host::Object&(host::Document&)> RailFrom(CvVector from, CvVector to) {
    return [from, to](host::Document& d) -> host::Object& { return LinearSpline(d, from, to, "Rail"); };
}

// Each case on a straight guide of length 8 with its rail linked: one pass, every point
// where the case expects it.
void ExpectRailCases(host::Document& doc, const std::vector<RailCase>& cases) {
    for (const RailCase& c : cases) {
        SCOPED_TRACE(c.name);
        DeformScene scene = MakeDeformScene(doc, fixtures::StraightGuide(doc, kLength), c.points);
        fixtures::SetLink(scene.curvana.object, RAIL_SPLINE, c.rail(doc));
        c.setup(scene);
        ASSERT_TRUE(RunPass(scene));
        for (size_t i = 0; i < c.points.size(); ++i) {
            ExpectNear(scene.target.Points()[i], c.expected(c.points[i]), "point " + std::to_string(i));
        }
    }
}

TEST_F(Rail, FrameFacesAwayFromTheRail) {
    const auto none = [](DeformScene&) {};
    const std::vector<RailCase> cases{
        {"rail at -1 on Y", RailFrom({0, -1, 0}, {0, -1, kLength}), none, kPoints,
         [](const Vector& p) { return Vector{-p.x, p.y, p.z}; }},
        {"rail at -3 on Y", RailFrom({0, -3, 0}, {0, -3, kLength}), none, kPoints,
         [](const Vector& p) { return Vector{-p.x, p.y, p.z}; }},
        {"rail at +1 on X", RailFrom({1, 0, 0}, {1, 0, kLength}), none, kPoints,
         [](const Vector& p) { return Vector{-p.y, -p.x, p.z}; }},
        {"rotation -pi/2", RailFrom({0, -1, 0}, {0, -1, kLength}),
         [](DeformScene& s) { Params(s).Set(ROTATION, -std::numbers::pi / 2); }, kPoints,
         [](const Vector& p) { return Vector{p.y, p.x, p.z}; }},
        {"rail object moved by (0, -1, 0)",
         [](host::Document& d) -> host::Object& {
             host::Object& r = LinearSpline(d, {0, 0, 0}, {0, 0, kLength}, "Rail");
             r.SetLocal(deformtest::MovedMatrix({0, -1, 0}));
             return r;
         },
         none, kPoints, [](const Vector& p) { return Vector{-p.x, p.y, p.z}; }},
        {"guide scaled by 2 keeps the section's size", RailFrom({0, -1, 0}, {0, -1, 2 * kLength}),
         [](DeformScene& s) { s.guide.SetLocal(deformtest::ScaledMatrix(2.0)); }, kPoints,
         [](const Vector& p) { return Vector{-p.x, p.y, 2 * p.z}; }},
        {"scale 2 doubles the section", RailFrom({0, -1, 0}, {0, -1, kLength}),
         [](DeformScene& s) { Params(s).Set(SCALE, 2.0); }, kPoints,
         [](const Vector& p) { return Vector{-2 * p.x, 2 * p.y, p.z}; }},
        {"twist pi/2 where the twist curve is 1 adds a quarter turn", RailFrom({0, -1, 0}, {0, -1, kLength}),
         [](DeformScene& s) {
             Params(s).Set(TWIST, std::numbers::pi / 2);
             Params(s).Set(TWIST_CURVE, deformtest::ConstantCurve(1.0));
         },
         kPoints, [](const Vector& p) { return Vector{-p.y, -p.x, p.z}; }},
        // The rail runs across, two units long: the same fraction, not the same distance.
        {"a shorter rail is sampled at the same fraction", RailFrom({0, -1, 0}, {2, -1, 0}), none,
         {{1, 2, 0}, {1, 2, 2}, {1, 2, 4}, {-0.5, 1.5, 8}},
         [](const Vector& p) { return AwayFromRail({0, 0, p.z}, {p.z / 4, -1, 0}, p.x, p.y); }},
        // H = 1.5: the guide goes on to z = 12, the rail by half its own length along +X.
        {"beyond the ends each spline goes on along its own tangent by its own length",
         RailFrom({0, -1, 0}, {4, -1, 0}), none, {{1, 2, 12}, {-1, 0.5, -4}},
         [](const Vector& p) {
             return p.z > 0 ? AwayFromRail({0, 0, 12}, {6, -1, 0}, p.x, p.y)
                            : AwayFromRail({0, 0, -4}, {-2, -1, 0}, p.x, p.y);
         }},
    };
    ExpectRailCases(doc, cases);
}

// Zero axes: every point of the section lands on W, the guide point in world space.
TEST_F(Rail, DegenerateFramesCollapseOntoTheGuidePoint) {
    const auto none = [](DeformScene&) {};
    const auto onGuide = [](const Vector& p) { return Vector{0, 0, p.z}; };
    const std::vector<RailCase> cases{
        {"rail coincides with the guide", RailFrom({0, 0, 0}, {0, 0, kLength}), none, kPoints, onGuide},
        {"rail straight ahead along the tangent", RailFrom({0, 0, 2 * kLength}, {0, 0, 3 * kLength}), none, kPoints,
         onGuide},
        {"guide tangent of length 0", RailFrom({0, -1, 0}, {0, -1, kLength}),
         [](DeformScene& s) { deformtest::SetTangentLength(s.guide, 0.0); }, kPoints, onGuide},
        {"scale 0", RailFrom({0, -1, 0}, {0, -1, kLength}), [](DeformScene& s) { Params(s).Set(SCALE, 0.0); }, kPoints,
         onGuide},
    };
    ExpectRailCases(doc, cases);
}

// A rail link to an object without a spline form: the up-vector frame, and the rail's
// evaluator is not touched.
TEST_F(Rail, RailWithoutSplineFormFallsBackToTheUpVector) {
    DeformScene scene = MakeDeformScene(doc, fixtures::StraightGuide(doc, kLength), kPoints);
    fixtures::SetLink(scene.curvana.object, RAIL_SPLINE, doc.Create(host::ObjectType::Null, "Rail"));
    const CvArcLength* railEvaluator = scene.curvana.instance.railArcLength;
    const double railTotalBefore = host::ToArcLength(railEvaluator)->Total();
    host::ResetArcLengthProbes();
    ASSERT_TRUE(RunPass(scene));
    for (const host::ArcLengthEvent& e : host::ArcLengthEvents()) EXPECT_NE(e.evaluator, railEvaluator);
    EXPECT_EQ(host::ToArcLength(railEvaluator)->Total(), railTotalBefore);
    for (size_t i = 0; i < kPoints.size(); ++i) {
        ExpectNear(scene.target.Points()[i], kPoints[i], "point " + std::to_string(i));
    }
}

// Per point with a rail inside both splines' ranges: the guide point, the rail point, then
// the guide tangent, each looking its parameter up anew.
TEST_F(Rail, PerPointSamplesGuidePointThenRailPointThenGuideTangent) {
    DeformScene scene = MakeDeformScene(doc, fixtures::StraightGuide(doc, kLength), {{1, 2, 3}});
    fixtures::SetLink(scene.curvana.object, RAIL_SPLINE, LinearSpline(doc, {0, -1, 0}, {0, -1, kLength}, "Rail"));
    testsupport::CallRecorder recorder(doc);
    recorder.LabelEvaluators(scene.curvana.instance);
    recorder.Label(static_cast<const CvCurve*>(Params(scene).CurveAt(SCALE_CURVE)), "scaleCurve");
    ASSERT_TRUE(RunPass(scene));
    EXPECT_EQ(recorder.LinesInsideLoop(),
              (std::vector<std::string>{"WorldMatrix(Guide)", "CurveEvaluate(scaleCurve)",
                                        "ArcLengthParameter(guideArcLength, 0.375)", "PointAt(Guide, 0, null)",
                                        "ArcLengthParameter(railArcLength, 0.375)", "PointAt(Rail, 0, null)",
                                        "ArcLengthParameter(guideArcLength, 0.375)", "TangentAt(Guide, 0, null)"}));
}

}  // namespace
