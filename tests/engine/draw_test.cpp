/*
 * Checks the line that the plug-in object draws for its up vector: which draw passes produce it,
 * the host calls it takes, and where it starts and ends. The fixture draws through the object's
 * registration record into a recording view, so the tests read the host calls from the recorder
 * and the drawn geometry from the view. The line runs from the object's world position along the
 * normalised vector for 100 units. The last test goes through the host's own draw step instead of
 * calling the operation directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Curvana.h"
#include "c4d_host.h"
#include "call_recorder.h"
#include "draw.h"
#include "fixtures.h"
#include "ocurvana.h"
#include "tools.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Text for failure messages; to_string also prints NaN and infinity, which some of the cases
// expect.
std::string Text(const CvVector& v) {
    return std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z);
}

class UpVectorLine : public fixtures::HostTest {
protected:
    void SetUp() override {
        fixtures::HostTest::SetUp();
        // The address outlives the temporary that MakeCurvana returns, because its `object` member
        // is a reference to the document's object.
        curvana = &fixtures::MakeCurvana(doc).object;
    }

    // Draws the Curvana object in `pass` through its registration record, as the host does;
    // the fourth argument is a pointer the operation must not look at.
    int32_t DrawInto(host::View& view, int32_t pass) {
        const host::PluginInstance& plugin = *curvana->Plugin();
        return plugin.record.draw(plugin.instance, curvana, pass, &view, &unrelated);
    }

    host::Object* curvana = nullptr;
    int unrelated = 0;
};

// NaN never equals itself, so a plain == would reject the cases whose expected end is NaN.
bool SameOrBothNaN(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

TEST_F(UpVectorLine, PassesOtherThanObjectCallNothing) {
    // A usable vector is stored so that a missing line can only come from the pass, not from a
    // zero direction.
    curvana->Params().Set(UP_VECTOR, CvVector{0, 1, 0});
    for (const int32_t pass : {int32_t{CV_DRAWPASS_BOX}, int32_t{CV_DRAWPASS_HANDLES}, int32_t{CV_DRAWPASS_HIGHLIGHTS},
                               int32_t{CV_DRAWPASS_XRAY}, int32_t{7}}) {
        host::View view;
        testsupport::CallRecorder log(doc);
        EXPECT_EQ(DrawInto(view, pass), CV_DRAWRESULT_OK) << "pass " << pass;
        // Not even the parameters are looked up: the pass is tested before anything is asked of
        // the host.
        EXPECT_TRUE(log.Lines().empty()) << "pass " << pass;
        EXPECT_TRUE(view.Calls().empty()) << "pass " << pass;
    }
}

TEST_F(UpVectorLine, ObjectPassDrawsOneLineOfHundredUnitsFromTheObject) {
    const CvVector p{12.5, -3.0, 40.0};
    const CvMatrix placed{p, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Rotated 90° about Z and scaled: the line stays in global axes and 100 units long.
    const CvMatrix turnedAndScaled{p, {0, 3, 0}, {-3, 0, 0}, {0, 0, 0.5}};
    const CvMatrix atOrigin{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    struct Case {
        const char* name;
        CvMatrix matrix;
        std::optional<CvVector> up;  // nullopt: no vector under UP_VECTOR
        CvVector end;
        double tolerance;  // 0: exact
    };
    // The end is start + 100 · up / |up|, with no offset where the length is 0. 1e200 squared
    // overflows, so the length is infinite and the quotient 0; 1e-200 squared underflows to a
    // length of 0. Both end at the start. An infinite x gives ∞/∞ = NaN in x but 0/∞ = 0 in y and
    // z, while a NaN component makes the length NaN and spoils all three.
    const std::vector<Case> cases = {
        {"initial up vector", placed, CvVector{0, 1, 0}, {p.x, p.y + 100, p.z}, 0},
        {"rotated and scaled object", turnedAndScaled, CvVector{0, 1, 0}, {p.x, p.y + 100, p.z}, 0},
        {"long vector", placed, CvVector{0, 1000, 0}, {p.x, p.y + 100, p.z}, 0},
        {"negative axis", placed, CvVector{0, 0, -2}, {p.x, p.y, p.z - 100}, 0},
        // 3/5 and 4/5 are not doubles: the end is off by rounding only.
        {"oblique vector", atOrigin, CvVector{3, 0, 4}, {60, 0, 80}, 1e-12},
        {"zero vector", placed, CvVector{0, 0, 0}, p, 0},
        {"no vector stored", placed, std::nullopt, p, 0},
        {"sum of squares overflows", placed, CvVector{1e200, 0, 0}, p, 0},
        {"sum of squares underflows", placed, CvVector{1e-200, 0, 0}, p, 0},
        {"infinite component", placed, CvVector{kInf, 0, 0}, {kNaN, p.y, p.z}, 0},
        {"NaN component", placed, CvVector{0, kNaN, 0}, {kNaN, kNaN, kNaN}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        curvana->SetLocal(c.matrix);
        if (c.up) {
            curvana->Params().Set(UP_VECTOR, *c.up);
        } else {
            // The object is shared by all cases, so the vector of the case before has to be taken
            // out, not merely left unset.
            curvana->Params().Remove(UP_VECTOR);
        }
        host::View view;
        testsupport::CallRecorder log(doc);
        ASSERT_EQ(DrawInto(view, CV_DRAWPASS_OBJECT), CV_DRAWRESULT_OK);
        // The drawing calls' arguments are checked on the view below.
        std::vector<std::string> lines = log.Lines();
        // Cuts the two drawing calls down to their operation names, which leaves their order to be
        // compared here: the colour has to be set before the line that uses it.
        for (std::string& line : lines) {
            if (line.rfind("SetDrawColor(", 0) == 0 || line.rfind("DrawLine3D(", 0) == 0) {
                line = std::string(testsupport::OpOf(line));
            }
        }
        EXPECT_EQ(lines, (std::vector<std::string>{"NodeParameters(Curvana)", "GetVector(Curvana.params, 1023, (0, 0, 0))",
                                                  "WorldMatrix(Curvana)", "SetDrawColor", "DrawLine3D"}));
        // An assertion, since the lines below index both calls.
        ASSERT_EQ(view.Calls().size(), 2u);
        const host::DrawCall& color = view.Calls()[0];
        EXPECT_EQ(color.kind, host::DrawCall::Kind::Color);
        EXPECT_EQ(color.first.x, 0.9);
        EXPECT_EQ(color.first.y, 0.7);
        EXPECT_EQ(color.first.z, 0.0);
        EXPECT_EQ(color.option, 0);
        const host::DrawCall& line = view.Calls()[1];
        EXPECT_EQ(line.kind, host::DrawCall::Kind::Line);
        EXPECT_EQ(line.option, 1);
        // The start is the matrix offset alone; the object's axes and scale play no part.
        EXPECT_TRUE(line.first.x == c.matrix.off.x && line.first.y == c.matrix.off.y && line.first.z == c.matrix.off.z);
        const CvVector& e = line.second;
        if (c.tolerance > 0) {
            EXPECT_NEAR(e.x, c.end.x, c.tolerance);
            EXPECT_NEAR(e.y, c.end.y, c.tolerance);
            EXPECT_NEAR(e.z, c.end.z, c.tolerance);
        } else {
            EXPECT_TRUE(SameOrBothNaN(e.x, c.end.x) && SameOrBothNaN(e.y, c.end.y) && SameOrBothNaN(e.z, c.end.z))
                << "end " << Text(e) << ", expected " << Text(c.end);
        }
    }
}

// The host's draw step: each pass in turn, every plug-in object, one view per pass.
TEST_F(UpVectorLine, DrawStepDrawsTheLineInTheObjectPassOnly) {
    fixtures::Tube(doc, 1.0, 10.0, 2, 4);  // no plug-in object: not drawn
    curvana->Params().Set(UP_VECTOR, CvVector{0, 0, 5});
    curvana->SetLocal(CvMatrix{{1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    const auto passes = host::DrawDocument(doc);
    for (const host::DrawPass& pass : passes) {
        SCOPED_TRACE(pass.pass);
        // One answer per pass, although the document also holds the tube.
        ASSERT_EQ(pass.answers.size(), 1u);
        EXPECT_EQ(pass.answers[0].object, curvana);
        EXPECT_EQ(pass.answers[0].result, CV_DRAWRESULT_OK);
        if (pass.pass != CV_DRAWPASS_OBJECT) {
            EXPECT_TRUE(pass.view.Calls().empty());
        }
    }
    // The pass number serves as the index, so this relies on the step returning its passes in
    // numerical order from 0.
    const std::vector<host::DrawnLine> lines = passes[CV_DRAWPASS_OBJECT].view.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].object, curvana);
    EXPECT_TRUE(lines[0].start.x == 1 && lines[0].start.y == 2 && lines[0].start.z == 3);
    // The vector (0, 0, 5) is normalised to (0, 0, 1), so the end lies at z = 3 + 100 = 103.
    EXPECT_TRUE(lines[0].end.x == 1 && lines[0].end.y == 2 && lines[0].end.z == 103);
    EXPECT_TRUE(lines[0].color.x == 0.9 && lines[0].color.y == 0.7 && lines[0].color.z == 0.0);
}

}  // namespace
