// The deformation pass on the single-guide frame: worked examples, what each early return
// leaves done and undone, the host calls per pass and per point, weights, parameter
// defaults, and degenerate input.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "call_recorder.h"
#include "deform_scene.h"
#include "ocurvana.h"
#include "ops.h"

namespace {

using deformtest::DeformScene;
using deformtest::ExpectNear;
using deformtest::kLength;
using deformtest::kPoints;
using deformtest::MakeDeformScene;
using deformtest::Params;
using deformtest::RunPass;

// Adds nothing to the host fixture. The tests use its `doc`, and since gtest builds a new fixture
// object per test, objects made in one test do not reach the next.
class Deform : public fixtures::HostTest {};

// Labels a point in failure messages. std::to_string prints six decimals, so two vectors that
// differ by less can look the same here.
std::string Text(const Vector& v) {
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

// One row of the table below: a change to the default scene and the mapping that this change
// should give.
struct WorkedCase {
    const char* name;
    // Runs after the scene is built and before the pass, so what it sets replaces what the scene
    // builder stored.
    std::function<void(host::Document&, DeformScene&)> setup;
    std::vector<CvVector> points;
    // Takes the point as it was before the pass, so one formula serves all points of the row.
    std::function<Vector(const Vector&)> expected;
};

// The guide runs from the origin along +Z with length 8; identity matrices; UP_VECTOR
// (0, 1, 0), SCALE 1, no offset, rotation or twist; open; no weights.
TEST_F(Deform, WorkedExamplesOnAStraightGuide) {
    const auto none = [](host::Document&, DeformScene&) {};
    // Makes a setup that stores one parameter. `id` and `v` are captured by copy because the
    // returned function outlives this call; references would dangle by the time the loop runs it.
    const auto param = [](int32_t id, host::Container::Value v) {
        return [id, v](host::Document&, DeformScene& s) { Params(s).Set(id, v); };
    };
    // The expected values fit a frame whose Y axis is the up direction and whose X axis is up ×
    // tangent. With the tangent (0, 0, 1), up (0, 1, 0) gives X = (1, 0, 0), hence the identity;
    // up (1, 0, 0) gives X = (0, -1, 0), hence (y, -x). Past the end, the overshoot is multiplied
    // by the tangent's length: 5 beyond gives 5 with length 1 and 10 with length 2. Offset is a
    // fraction of the guide: 0.25 · 8 = 2.
    const std::vector<WorkedCase> cases{
        {"plain", none, kPoints, [](const Vector& p) { return p; }},
        {"rotation pi/2", param(ROTATION, std::numbers::pi / 2), kPoints,
         [](const Vector& p) { return Vector{p.y, -p.x, p.z}; }},
        {"scale 2", param(SCALE, 2.0), kPoints, [](const Vector& p) { return Vector{2 * p.x, 2 * p.y, p.z}; }},
        {"up (1, 0, 0)", param(UP_VECTOR, CvVector{1, 0, 0}), kPoints,
         [](const Vector& p) { return Vector{p.y, -p.x, p.z}; }},
        {"up (0, -1, 0)", param(UP_VECTOR, CvVector{0, -1, 0}), kPoints,
         [](const Vector& p) { return Vector{-p.x, -p.y, p.z}; }},
        {"beyond the end, tangent length 1",
         [](host::Document&, DeformScene& s) { deformtest::SetTangentLength(s.guide, 1.0); },
         {{1, 2, kLength + 5}}, [](const Vector& p) { return Vector{p.x, p.y, kLength + 5}; }},
        {"beyond the end, tangent length 2",
         [](host::Document&, DeformScene& s) { deformtest::SetTangentLength(s.guide, 2.0); },
         {{1, 2, kLength + 5}}, [](const Vector& p) { return Vector{p.x, p.y, kLength + 10}; }},
        {"before the start", none, {{1, 2, -3}}, [](const Vector& p) { return p; }},
        {"guide object scaled by 2",
         [](host::Document&, DeformScene& s) { s.guide.SetLocal(deformtest::ScaledMatrix(2.0)); }, kPoints,
         [](const Vector& p) { return Vector{2 * p.x, 2 * p.y, 2 * p.z}; }},
        {"offset 0.25", param(OFFSET, 0.25), kPoints, [](const Vector& p) { return Vector{p.x, p.y, p.z + 2}; }},
        {"stretch without a factor gathers at the start", param(STRETCH, true), kPoints,
         [](const Vector& p) { return Vector{p.x, p.y, 0}; }},
        {"stretch factor 250 on length 8 doubles z",
         [](host::Document&, DeformScene& s) {
             // Both parameters are needed: the row above shows that stretch without a factor sends
             // all points to z = 0. With 250, z = 3 lands at 6 and z = 4 exactly at the end, 8.
             // The points of this row stop at z = 4, so no extrapolation is mixed in.
             Params(s).Set(STRETCH, true);
             Params(s).Set(STRETCH_FACTOR, 250.0);
         },
         {{1, 2, 3}, {-0.5, 0.25, 0}, {2, -1, 4}}, [](const Vector& p) { return Vector{p.x, p.y, 2 * p.z}; }},
        {"twist pi/2 where the twist curve is 1 turns like rotation pi/2",
         [](host::Document&, DeformScene& s) {
             // The twist angle is multiplied by the curve's value at the point. A constant 1
             // applies the full angle along the whole guide, which makes the result comparable
             // with the rotation row.
             Params(s).Set(TWIST, std::numbers::pi / 2);
             Params(s).Set(TWIST_CURVE, deformtest::ConstantCurve(1.0));
         },
         kPoints, [](const Vector& p) { return Vector{p.y, -p.x, p.z}; }},
        {"scale curve 0.5 halves the section",
         param(SCALE_CURVE, std::shared_ptr<const host::Curve>(deformtest::ConstantCurve(0.5))), kPoints,
         [](const Vector& p) { return Vector{0.5 * p.x, 0.5 * p.y, p.z}; }},
        {"weight 0.25 blends a quarter of the mapped position",
         [](host::Document&, DeformScene& s) {
             // The flipped up vector moves the points, since a blend with the identity mapping
             // would show nothing. For x = 1 the blend is 0.25 · (-1) + 0.75 · 1 = 0.5.
             Params(s).Set(UP_VECTOR, CvVector{0, -1, 0});
             s.target.SetWeights(std::vector<float>(kPoints.size(), 0.25f));
         },
         kPoints, [](const Vector& p) { return Vector{-p.x, -p.y, p.z} * 0.25 + p * 0.75; }},
        {"deformer moved by (0, 0, 2)",
         [](host::Document&, DeformScene& s) { s.curvana.object.SetLocal(deformtest::MovedMatrix({0, 0, 2})); },
         kPoints, [](const Vector& p) { return Vector{p.x, p.y, p.z - 2}; }},
        {"deformed object moved by (5, 0, 0), deformer with it",
         [](host::Document&, DeformScene& s) { s.target.SetLocal(deformtest::MovedMatrix({5, 0, 0})); }, kPoints,
         [](const Vector& p) { return Vector{p.x - 5, p.y, p.z}; }},
    };
    // A new scene per row keeps one row's parameters out of the next. The assertion on the pass
    // leaves the whole test on failure, so later rows are not run then.
    for (const WorkedCase& c : cases) {
        SCOPED_TRACE(c.name);
        DeformScene scene = MakeDeformScene(doc, fixtures::StraightGuide(doc, kLength), c.points);
        c.setup(doc, scene);
        ASSERT_TRUE(RunPass(scene));
        for (size_t i = 0; i < c.points.size(); ++i) {
            // Read from the table and not from the target, because the pass has overwritten the
            // target's points by now.
            const Vector p = c.points[i];
            ExpectNear(scene.target.Points()[i], c.expected(p), "point " + Text(p));
        }
    }
}

// A closed two-point loop of length 16: out along +Z to z = 8 in the first half, back in
// the second. `offset` holds 1000, so the fraction wraps.
TEST_F(Deform, ClosedGuideWrapsTheFraction) {
    host::Object& loop = doc.Create(host::ObjectType::Spline, "Loop");
    // The last argument closes the spline: the segment from the second point back to the first
    // adds another 8, which gives the total of 16 that the fractions below divide by.
    loop.SetSpline(host::SplineShape(host::SplineKind::Linear, {{0, 0, 0}, {0, 0, kLength}}, {}, true));
    const std::vector<CvVector> points{
        {1, 2, -4},      // u = −0.25 → H = 0.75: on the way back at z = 4, facing −Z
        {1, 2, 20},      // u = 1.25 → H = 0.25: z = 4 on the way out
        {1, 2, -16008},  // u = −1000.5 → s = −0.5: extrapolated from the start by −8
    };
    DeformScene scene = MakeDeformScene(doc, loop, points);
    ASSERT_TRUE(RunPass(scene));
    // At H = 0.75 the loop has run 12 of its 16 units, so it is 4 units into the way back, at z =
    // 8 - 4 = 4. The tangent is (0, 0, -1) there, so up × tangent is (-1, 0, 0): x changes sign
    // while y keeps it.
    ExpectNear(scene.target.Points()[0], {-1, 2, 4}, "H 0.75");
    // 1.25 wraps to 0.25, and 0.25 · 16 = 4 lies in the first half, where the tangent is +Z and
    // the section keeps its orientation.
    ExpectNear(scene.target.Points()[1], {1, 2, 4}, "H 0.25");
    // Adding 1000 to -1000.5 leaves -0.5, and the remainder keeps that sign instead of becoming
    // 0.5. The result is a point before the start: -0.5 · 16 = -8 along the start tangent, with x
    // and y unchanged.
    ExpectNear(scene.target.Points()[2], {1, 2, -8}, "H -0.5");
}

// The stored point is o · w + p · (1 - w), with o the mapped position and p the old one. A weight
// above 1 is used as it is: with 2 the point goes to 2 · (-1, -2, 3) - (1, 2, 3) = (-3, -6, 3).
TEST_F(Deform, WeightsBlendWithoutClamping) {
    const CvVector p{1, 2, 3};
    // z stays 3 because turning the up vector rotates the section about the guide without moving
    // it along the guide.
    const Vector mapped{-1, -2, 3};  // UP_VECTOR (0, −1, 0)
    struct Case {
        const char* name;
        std::optional<std::vector<float>> weights;
        Vector expected;
    };
    // An empty optional means that the target has no weights at all, which differs from a weight
    // of 0: the first takes the mapped position in full, the second keeps the old one.
    const std::vector<Case> cases{
        {"weight 0 keeps the point", std::vector<float>{0.0f}, Vector(p)},
        {"weight 1 takes the mapped position", std::vector<float>{1.0f}, mapped},
        {"weight 2 extrapolates to 2o - p", std::vector<float>{2.0f}, mapped * 2.0 - Vector(p)},
        {"no weights: no blend", std::nullopt, mapped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeformScene scene = MakeDeformScene(doc, fixtures::StraightGuide(doc, kLength), {p});
        Params(scene).Set(UP_VECTOR, CvVector{0, -1, 0});
        scene.target.SetWeights(c.weights);
        ASSERT_TRUE(RunPass(scene));
        ExpectNear(scene.target.Points()[0], c.expected, c.name);
    }
}

// The readers' defaults for SCALE and UP_VECTOR are 0 and the zero vector, not the values
// that initialisation writes: both collapse every section onto its guide point.
// The weight's complement is formed in single precision, then both are widened: with 0.1f,
// 1 − w in double would differ in the last bits.
TEST_F(Deform, WeightComplementIsTakenInSinglePrecision) {
    // The first pass runs without weights to obtain the mapped position o exactly as the pass
    // computes it. The second pass has the same input apart from the weight, so the blend can be
    // rebuilt from o and compared for equality, with no tolerance.
    const CvVector p{1, 2, 3};
    DeformScene mappedOnly = MakeDeformScene(doc, fixtures::StraightGuide(doc, kLength), {p});
    Params(mappedOnly).Set(UP_VECTOR, CvVector{0, -1, 0});
    ASSERT_TRUE(RunPass(mappedOnly));
    const Vector o = mappedOnly.target.Points()[0];

    DeformScene weighted = MakeDeformScene(doc, fixtures::StraightGuide(doc, kLength), {p});
    Params(weighted).Set(UP_VECTOR, CvVector{0, -1, 0});
    const float w = 0.1f;
    weighted.target.SetWeights(std::vector<float>{w});
    ASSERT_TRUE(RunPass(weighted));
    // Must stay a float subtraction. Widening `w` first would compute the other form, the one that
    // the last expectation tells apart.
    const float c = 1.0f - w;
    EXPECT_EQ(Vector(weighted.target.Points()[0]), o * static_cast<double>(w) + Vector(p) * static_cast<double>(c));
    // Guards the test itself: if both forms gave the same value for this weight and point, the
    // equality above would prove nothing about precision.
    EXPECT_NE(o * static_cast<double>(w) + Vector(p) * static_cast<double>(c),
              o * static_cast<double>(w) + Vector(p) * (1.0 - static_cast<double>(w)));
}

// The up direction is (P + up) − P, formed per component: far from the origin P.y + 1
// rounds back to P.y, the direction vanishes and the section collapses onto the guide point.
TEST_F(Deform, UpDirectionIsFormedAtTheGuidePoint) {
    // Doubles near 1e16 are 2 apart, so 1e16 + 1 is a tie, and it rounds to the even neighbour,
    // 1e16 itself.
    constexpr double kFar = 1e16;
    host::Object& guide = deformtest::LinearSpline(doc, {0, kFar, 0}, {0, kFar, kLength}, "Guide");
    DeformScene scene = MakeDeformScene(doc, guide, {{1, 2, 3}});
    ASSERT_TRUE(RunPass(scene));
    // A frame that kept its up direction would give (1, 1e16 + 2, 3), and 1e16 + 2 is a double, so
    // the exact comparison tells the collapse from a normal result. z survives because it comes
    // from the fraction 3/8 along the guide.
    EXPECT_EQ(Vector(scene.target.Points()[0]), (Vector{0, kFar, 3}));
}

// Either missing value removes both section axes: a scale of 0 multiplies them away, and a zero up
// vector also makes up × tangent zero. The position along the guide depends on neither, so z
// stays.
TEST_F(Deform, MissingScaleOrUpVectorCollapsesOntoTheGuide) {
    for (int32_t id : {SCALE, UP_VECTOR}) {
        SCOPED_TRACE(id);
        DeformScene scene = MakeDeformScene(doc, fixtures::StraightGuide(doc, kLength), kPoints);
        // Removes the entry instead of storing a zero, so that the pass has to fall back on the
        // reader's default.
        Params(scene).Remove(id);
        ASSERT_TRUE(RunPass(scene));
        for (size_t i = 0; i < kPoints.size(); ++i)
            ExpectNear(scene.target.Points()[i], {0, 0, kPoints[i].z}, "point " + std::to_string(i));
    }
}

// Non-finite results are never stored: the point keeps the position it had.
TEST_F(Deform, DegenerateInputLeavesPointsWhereTheyWere) {
    {
        SCOPED_TRACE("guide of length 0");
        // With length 0 the division z / length gives an infinity for z ≠ 0 and NaN for 0 / 0, so
        // this one scene covers both kinds of bad fraction.
        host::Object& guide = fixtures::StraightGuide(doc, 0.0);
        // Moves the guide off the origin so that a collapsed point, (5, 0, 0), can be told from a
        // point stored as zeros.
        guide.SetLocal(deformtest::MovedMatrix({5, 0, 0}));
        DeformScene scene = MakeDeformScene(doc, guide, kPoints);
        // No scale curve: the curve value is 0 everywhere, finite even at a NaN fraction.
        Params(scene).Remove(SCALE_CURVE);
        ASSERT_TRUE(RunPass(scene));
        // The length is written even when it is 0: a guide without length is not an early return.
        EXPECT_EQ(*Params(scene).Real(GUIDE_LENGTH), 0.0);
        for (size_t i = 0; i < kPoints.size(); ++i) {
            const Vector stored = scene.target.Points()[i];
            EXPECT_TRUE(IsFinite(stored)) << i;
            // z ≠ 0 gives an infinite fraction and NaN coordinates: the point stays. z = 0
            // gives a NaN fraction, zero samples and a finite collapse onto the guide's origin.
            const Vector expected = kPoints[i].z == 0 ? Vector{5, 0, 0} : Vector(kPoints[i]);
            EXPECT_EQ(stored, expected) << i;
        }
    }
    {
        SCOPED_TRACE("NaN up vector, with and without weights");
        // A weight of 0 does not hide the NaN, since NaN · 0 is NaN again. In both runs the points
        // stay because the result is not stored, not because the blend gives back the old
        // position.
        for (bool weighted : {false, true}) {
            DeformScene scene = MakeDeformScene(doc, fixtures::StraightGuide(doc, kLength), kPoints);
            Params(scene).Set(UP_VECTOR, CvVector{NAN, 1, 0});
            if (weighted) scene.target.SetWeights(std::vector<float>(kPoints.size(), 0.0f));
            ASSERT_TRUE(RunPass(scene));
            for (size_t i = 0; i < kPoints.size(); ++i) EXPECT_EQ(scene.target.Points()[i], Vector(kPoints[i])) << i;
        }
    }
    {
        SCOPED_TRACE("NaN weight");
        // Two points, so that the second shows that the NaN weight affects its own point and does
        // not end the loop.
        DeformScene scene = MakeDeformScene(doc, fixtures::StraightGuide(doc, kLength), {{1, 2, 3}, {1, 2, 4}});
        scene.target.SetWeights(std::vector<float>{NAN, 1.0f});
        Params(scene).Set(UP_VECTOR, CvVector{0, -1, 0});
        ASSERT_TRUE(RunPass(scene));
        EXPECT_EQ(scene.target.Points()[0], (Vector{1, 2, 3}));
        ExpectNear(scene.target.Points()[1], {-1, -2, 4}, "weight 1 beside it");
    }
}

// ---- host calls --------------------------------------------------------------------------

// Everything a full pass asks of the host outside the point loop, in order: one point, a
// rail, no weights, no post-command.
const std::vector<std::string> kFullPass{
    "NodeParameters(Curvana)",
    "ResolveObjectLink(Curvana.params, 1002, doc, 5155)",
    "GetReal(Curvana.params, 1001, 0)",
    "GetReal(Curvana.params, 1000, 0)",
    "GetBool(Curvana.params, 1005, false)",
    "GetReal(Curvana.params, 1006, 0)",
    "GetReal(Curvana.params, 1010, 0)",
    "GetVector(Curvana.params, 1023, (0, 0, 0))",
    "GetBool(Curvana.params, 1011, false)",
    "GetBool(Curvana.params, 1012, false)",
    "GetBool(Curvana.params, 1013, false)",
    "GetReal(Curvana.params, 1008, 0)",
    "GetReal(Curvana.params, 1007, 0)",
    "GetBool(Curvana.params, 1100, false)",
    "GetCustomData(Curvana.params, 1003, 1009060)",
    "GetCustomData(Curvana.params, 1004, 1009060)",
    "EvaluatedSpline(Guide)",  // 17 calls: no spline form returns here
    "ResolveObjectLink(Curvana.params, 1015, doc, 5155)",
    "WorldMatrix(Rail)",
    "EvaluatedSpline(Rail)",
    "ArcLengthInit(guideArcLength, Guide, 0, null)",
    "ArcLengthTotal(guideArcLength)",
    "ArcLengthInit(railArcLength, Rail, 0, null)",
    "ArcLengthTotal(railArcLength)",
    "SetReal(Curvana.params, 1014, 8)",
    "PointArray(Target, 5600, 0)",
    "PointCount(Target, 5600)",  // 27 calls: no points returns here
    "DeformWeights(Target, Curvana)",
    "ArcLengthParameter(guideArcLength, 1)",
    "PointAt(Guide, 0, null)",
    "ArcLengthParameter(guideArcLength, 1)",
    "TangentAt(Guide, 0, null)",
    "ArcLengthParameter(guideArcLength, 0)",
    "PointAt(Guide, 0, null)",
    "ArcLengthParameter(guideArcLength, 0)",
    "TangentAt(Guide, 0, null)",
    "ArcLengthParameter(railArcLength, 1)",
    "PointAt(Rail, 0, null)",
    "ArcLengthParameter(railArcLength, 1)",
    "TangentAt(Rail, 0, null)",
    "ArcLengthParameter(railArcLength, 0)",
    "PointAt(Rail, 0, null)",
    "ArcLengthParameter(railArcLength, 0)",
    "TangentAt(Rail, 0, null)",
    "NodeParameters(Guide)",
    "GetBool(Guide.params, 1002, false)",
    "Checkpoint()",
    "Checkpoint()",
    "SendMessage(Target, 5, null)",
    "Free(null)",
};

// A scene with a rail linked as well, so that a pass goes through the rail calls in the list
// above.
struct RecordedScene {
    DeformScene scene;
    host::Object& rail;
};

// The rail runs parallel to the guide, one unit below it, and is 4 long where the guide is 8, so
// the two totals differ. Its name, "Rail", is the one the expected lines carry.
RecordedScene MakeRecordedScene(host::Document& doc, std::vector<CvVector> points) {
    host::Object& guide = fixtures::StraightGuide(doc, kLength);
    host::Object& rail = deformtest::LinearSpline(doc, {0, -1, 0}, {0, -1, 4}, "Rail");
    DeformScene scene = MakeDeformScene(doc, guide, std::move(points));
    fixtures::SetLink(scene.curvana.object, RAIL_SPLINE, rail);
    return {scene, rail};
}

// Gives the evaluators and curves the fixed names that the expected lines use. It has to run
// before the pass, and after any setup that replaces a curve, because it labels the curve objects
// found in the parameters at that moment.
void NameEverything(testsupport::CallRecorder& recorder, DeformScene& scene) {
    recorder.LabelEvaluators(scene.curvana.instance);
    recorder.Label(static_cast<const CvCurve*>(Params(scene).CurveAt(SCALE_CURVE)), "scaleCurve");
    recorder.Label(static_cast<const CvCurve*>(Params(scene).CurveAt(TWIST_CURVE)), "twistCurve");
}

TEST_F(Deform, PassCallsTheHostInOrder) {
    RecordedScene s = MakeRecordedScene(doc, {{1, 2, 3}});
    // Created once the scene is complete, so that building the scene adds no lines to the
    // comparison.
    testsupport::CallRecorder recorder(doc);
    NameEverything(recorder, s.scene);
    ASSERT_TRUE(RunPass(s.scene));
    EXPECT_EQ(recorder.LinesOutsideLoop(), kFullPass);
}

// What each early return has done by then, and what it leaves as it was.
TEST_F(Deform, EarlyReturnsAnswerTrueAndStopWhereTheyShould) {
    // `callsMade` counts from the front of the full list, so a return may neither skip a call
    // before its place nor make one after it.
    struct Case {
        const char* name;
        std::function<void(host::Document&, RecordedScene&)> setup;
        size_t callsMade;   // a prefix of the full pass
        double guideLength;  // GUIDE_LENGTH afterwards (123 before)
        size_t evaluatorInits;
    };
    // The length is stored at call 25, between the two later returns. That is why the missing
    // spline form at call 17 leaves 123, while the missing points at call 27 leave 8 and two
    // initialised evaluators, one for the guide and one for the rail.
    const std::vector<Case> cases{
        {"no guide link", [](host::Document&, RecordedScene& s) { Params(s.scene).Remove(GUIDE_SPLINE); }, 2,
         123.0, 0},
        {"guide without a spline form",
         [](host::Document& d, RecordedScene& s) {
             // The replacement has the name "Guide" too, so the seventeenth line reads the same as
             // in the full pass although the object is a null without a spline.
             fixtures::SetLink(s.scene.curvana.object, GUIDE_SPLINE, d.Create(host::ObjectType::Null, "Guide"));
         },
         17, 123.0, 0},
        {"no points", [](host::Document&, RecordedScene& s) { s.scene.target.SetPoints({}); }, 27, kLength, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedScene s = MakeRecordedScene(doc, {{1, 2, 3}});
        c.setup(doc, s);
        // A marker that no guide here measures, so an unchanged value proves that the length was
        // not written.
        Params(s.scene).Set(GUIDE_LENGTH, 123.0);
        // Switched on so that a post-command sent on an early return would have a reason to run.
        Params(s.scene).Set(POST_COMMAND_OPTION_A, true);
        const auto pointsBefore = deformtest::PointsOf(s.scene.target);
        const size_t messagesBefore = s.scene.target.Messages().size();
        // The event list outlasts a pass, so without the reset the count below would include
        // evaluators set up by earlier cases.
        host::ResetArcLengthProbes();

        testsupport::CallRecorder recorder(doc);
        NameEverything(recorder, s.scene);
        ASSERT_TRUE(RunPass(s.scene));

        std::vector<std::string> expected(kFullPass.begin(), kFullPass.begin() + c.callsMade);
        // Compares all recorded lines, not just those outside the loop, so a per-point call before
        // the return would fail as well.
        EXPECT_EQ(recorder.Lines(), expected);
        EXPECT_EQ(*Params(s.scene).Real(GUIDE_LENGTH), c.guideLength);
        EXPECT_EQ(deformtest::PointsOf(s.scene.target), pointsBefore);
        EXPECT_EQ(s.scene.target.Messages().size(), messagesBefore) << "no message 5";
        EXPECT_EQ(host::ArcLengthEvents().size(), c.evaluatorInits) << "evaluators initialised";
    }
}

// Per point: one world-matrix query, the scale curve, the twist curve only with a twist,
// and one parameter lookup and one spline query per sample inside the guide's range.
TEST_F(Deform, PerPointHostCalls) {
    struct Case {
        const char* name;
        CvVector point;
        double twist;
        std::vector<std::string> calls;
    };
    // On length 8, z = 3 is the fraction 0.375, and the position and the tangent each look it up
    // for themselves. z = 12 gives 1.5 and z = -1 gives -0.125; outside 0 to 1 the spline is not
    // queried, as the end samples were taken before the loop. A NaN twist counts as a twist
    // because NaN compares unequal to 0.
    const std::vector<Case> cases{
        {"inside", {1, 2, 3}, 0.0,
         {"WorldMatrix(Guide)", "CurveEvaluate(scaleCurve)", "ArcLengthParameter(guideArcLength, 0.375)",
          "PointAt(Guide, 0, null)", "ArcLengthParameter(guideArcLength, 0.375)", "TangentAt(Guide, 0, null)"}},
        {"beyond the end", {1, 2, 12}, 0.0, {"WorldMatrix(Guide)", "CurveEvaluate(scaleCurve)"}},
        {"before the start", {1, 2, -1}, 0.0, {"WorldMatrix(Guide)", "CurveEvaluate(scaleCurve)"}},
        {"with a twist", {1, 2, 12}, 0.5,
         {"WorldMatrix(Guide)", "CurveEvaluate(scaleCurve)", "CurveEvaluate(twistCurve)"}},
        {"a NaN twist still evaluates the curve", {1, 2, 12}, NAN,
         {"WorldMatrix(Guide)", "CurveEvaluate(scaleCurve)", "CurveEvaluate(twistCurve)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeformScene scene = MakeDeformScene(doc, fixtures::StraightGuide(doc, kLength), {c.point});
        Params(scene).Set(TWIST, c.twist);
        testsupport::CallRecorder recorder(doc);
        NameEverything(recorder, scene);
        ASSERT_TRUE(RunPass(scene));
        EXPECT_EQ(recorder.LinesInsideLoop(), c.calls);
    }
}

// The weights have to outlive the loop, which reads them per point. The free is the last call of
// the pass, after the change message; without weights the full list shows the same call with null.
TEST_F(Deform, WeightsAreFreedAfterTheLoop) {
    DeformScene scene = MakeDeformScene(doc, fixtures::StraightGuide(doc, kLength), kPoints);
    scene.target.SetWeights(std::vector<float>(kPoints.size(), 1.0f));
    testsupport::CallRecorder recorder(doc);
    NameEverything(recorder, scene);
    ASSERT_TRUE(RunPass(scene));
    const std::vector<std::string> calls = recorder.LinesOutsideLoop();
    const std::vector<std::string> tail(calls.end() - 4, calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Checkpoint()", "Checkpoint()", "SendMessage(Target, 5, null)",
                                              "Free(weights)"}));
}

// Uses length 10 instead of the usual 8, so a value left over or fixed elsewhere would not pass.
// The evaluator is read through the instance after the pass has returned, so it must still be set
// up then.
TEST_F(Deform, GuideLengthIsWrittenAndTheEvaluatorMeasuresTheGuide) {
    DeformScene scene = MakeDeformScene(doc, fixtures::StraightGuide(doc, 10.0), {{0, 0, 5}});
    ASSERT_TRUE(RunPass(scene));
    EXPECT_EQ(*Params(scene).Real(GUIDE_LENGTH), 10.0);
    EXPECT_EQ(host::ToArcLength(scene.curvana.instance.guideArcLength)->Total(), 10.0);
    // Checked with an assertion because the next line indexes the list. One pass sends a single
    // message, whatever the number of points.
    ASSERT_EQ(scene.target.Messages().size(), 1u);
    EXPECT_EQ(scene.target.Messages()[0].id, CV_MSG_POINTS_CHANGED);
}

}  // namespace
