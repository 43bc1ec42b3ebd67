/*
 * Checks the optimise command that RunPostCommand asks of the host, first by calling it directly
 * and then through the evaluation of a deformed tube. The call recorder gives the order of the
 * host calls as text, while the host's command log holds the settings that really arrived, so the
 * tests read both. That log outlives a single run, so it is cleared around each test and between
 * cases that count its entries. The last test looks at the resulting mesh instead of the calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PostCommand.h"
#include "c4d_host.h"
#include "call_recorder.h"
#include "evaluate.h"
#include "fixtures.h"
#include "ocurvana.h"
#include "tools.h"

namespace {

// Adds one for each message with the given id. The object keeps its messages across runs, so
// callers either clear them or compare with an earlier count.
int CountMessages(host::Object& object, int32_t id) {
    int count = 0;
    for (const host::ReceivedMessage& m : object.Messages()) count += m.id == id;
    return count;
}

class PostCommand : public fixtures::HostTest {
protected:
    void SetUp() override {
        fixtures::HostTest::SetUp();
        host::ClearToolLog();
    }
    // Mirrors SetUp in reverse order, so the log is emptied while the host set up by the base is
    // still there.
    void TearDown() override {
        host::ClearToolLog();
        fixtures::HostTest::TearDown();
    }
};

TEST_F(PostCommand, RunsNothingUnlessOptionAOrBIsOn) {
    host::Object& tube = fixtures::Tube(doc, 1.0, 10.0, 3, 4);
    // Option C is passed on as a setting but does not start the command: with A and B off, nothing
    // is asked of the host, not even a container.
    for (const bool optionC : {false, true}) {
        testsupport::CallRecorder log(doc);
        RunPostCommand(&doc, &tube, 0.5, false, false, optionC);
        EXPECT_TRUE(log.Lines().empty()) << "option C " << optionC;
    }
    EXPECT_TRUE(host::CommandLog().empty());
}

TEST_F(PostCommand, RunsTheOptimiseWithTheFourSettings) {
    host::Object& tube = fixtures::Tube(doc, 1.0, 10.0, 3, 4);
    struct Case {
        double value;
        bool a, b, c;
    };
    // A alone, B alone and both together each start the command, and C travels along with either
    // value. The value 0.0 shows that zero is passed on like any other number.
    for (const Case& k : {Case{0.25, true, false, false}, Case{0.0, true, false, true}, Case{2.0, false, true, true},
                          Case{1.0, true, true, false}}) {
        SCOPED_TRACE(testing::Message() << k.value << " " << k.a << k.b << k.c);
        host::ClearToolLog();
        // The tube is shared by the four cases and its messages add up, so each case checks for a
        // rise by one.
        const int messagesBefore = CountMessages(tube, CV_MSG_POINTS_CHANGED);
        testsupport::CallRecorder log(doc);
        RunPostCommand(&doc, &tube, k.value, k.a, k.b, k.c);
        const auto flag = [](bool v) { return v ? std::string("true") : std::string("false"); };
        // The whole sequence is fixed. The settings are written before the command reads them, the
        // message follows a command that succeeded, and the container is freed before the
        // command's record is released.
        EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                                 "ContainerInit(container, -1, null)",
                                 "SetReal(container, 2076, " + testsupport::Number(k.value) + ")",
                                 "SetBool(container, 2077, " + flag(k.a) + ")",
                                 "SetBool(container, 2078, " + flag(k.b) + ")",
                                 "SetBool(container, 2079, " + flag(k.c) + ")",
                                 "RunCommand(227, doc, Tube, container, 0, 0, null)",
                                 "SendMessage(Tube, 5, null)",
                                 "ContainerFree(container)",
                                 "ReleaseCommandRecord(result, null)",
                             }));
        // What the host's command received, with the exact value.
        ASSERT_EQ(host::CommandLog().size(), 1u);
        const host::CommandCall& call = host::CommandLog()[0];
        EXPECT_TRUE(call.answer);
        // Settings and value are checked for null first, because the lines below read through
        // them.
        ASSERT_TRUE(call.settings);
        ASSERT_NE(call.settings->Real(2076), nullptr);
        // Compares the double itself, since the recorded line above holds only its printed form.
        EXPECT_EQ(*call.settings->Real(2076), k.value);
        EXPECT_EQ(call.settings->Values().size(), 4u);
        EXPECT_EQ(CountMessages(tube, CV_MSG_POINTS_CHANGED), messagesBefore + 1);
    }
}

TEST_F(PostCommand, FailedCommandSendsNoMessageAndStillReleasesEverything) {
    host::Object& tube = fixtures::Tube(doc, 1.0, 10.0, 3, 4);
    {
        // The recorder lives in its own block: once it is gone, its forced answer is gone too, and
        // the run further down gets the host's real one.
        testsupport::CallRecorder log(doc);
        log.SetCommandAnswer(false);
        RunPostCommand(&doc, &tube, 1.0, true, true, true);
        // Only the message is missing compared with a successful run; the container and the record
        // are released all the same.
        EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                                 "ContainerInit(container, -1, null)",
                                 "SetReal(container, 2076, 1)",
                                 "SetBool(container, 2077, true)",
                                 "SetBool(container, 2078, true)",
                                 "SetBool(container, 2079, true)",
                                 "RunCommand(227, doc, Tube, container, 0, 0, null)",
                                 "ContainerFree(container)",
                                 "ReleaseCommandRecord(result, null)",
                             }));
    }
    EXPECT_EQ(CountMessages(tube, CV_MSG_POINTS_CHANGED), 0);

    // The host's own command fails on an object that is not a point object.
    host::Object& nullObject = doc.Create(host::ObjectType::Null, "Null");
    RunPostCommand(&doc, &nullObject, 1.0, true, false, false);
    // One entry after two runs: the answer forced by the recorder leaves nothing in the host's
    // log, so this entry belongs to the run on the null object.
    ASSERT_EQ(host::CommandLog().size(), 1u);
    EXPECT_FALSE(host::CommandLog()[0].answer);
    EXPECT_EQ(CountMessages(nullObject, CV_MSG_POINTS_CHANGED), 0);
}

// ---- through the deformation pass, as the host evaluates it ----------------------------------

// The command's steps among everything the pass asks of the host; the settings it writes
// are checked above.
std::vector<std::string> CommandSteps(const std::vector<std::string>& lines) {
    // Filters the recorded lines by operation name and keeps their order, so the order of the
    // steps can still be compared.
    return testsupport::OnlyOps(lines, {"ContainerInit", "ContainerFree", "SendMessage", "RunCommand",
                                        "ReleaseCommandRecord"});
}

TEST_F(PostCommand, DeformationRunsItAfterItsMessageAndReportsSuccessWithASecond) {
    fixtures::GuidedTube scene = fixtures::MakeGuidedTube(doc, 200.0);
    host::Container& params = scene.curvana.object.Params();
    params.Set(POST_COMMAND_OPTION_A, true);
    params.Remove(POST_COMMAND_VALUE);  // the reader's default reaches the command: 0.0, not 1.0
    for (const bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds ? "command succeeds" : "command fails");
        host::ClearToolLog();
        // Emptied for each pass, so the counts below belong to one evaluation.
        scene.tube.Messages().clear();
        testsupport::CallRecorder log(doc);
        if (!succeeds) log.SetCommandAnswer(false);
        host::EvaluateDocument(doc);

        // The first message is the deformation's own and is sent whether or not the command
        // succeeds. A successful command adds the second one, which gives 2 messages against 1.
        std::vector<std::string> expected = {"SendMessage(Tube, 5, null)", "ContainerInit(container, -1, null)",
                                             "RunCommand(227, doc, Tube, container, 0, 0, null)"};
        if (succeeds) expected.push_back("SendMessage(Tube, 5, null)");
        expected.insert(expected.end(), {"ContainerFree(container)", "ReleaseCommandRecord(result, null)"});
        EXPECT_EQ(CommandSteps(log.Lines()), expected);
        EXPECT_EQ(CountMessages(scene.tube, CV_MSG_POINTS_CHANGED), succeeds ? 2 : 1);
        // Only a command that reached the host is in its log; with the forced failure there is no
        // entry to read.
        if (succeeds) {
            ASSERT_EQ(host::CommandLog().size(), 1u);
            const host::Container& settings = *host::CommandLog()[0].settings;
            ASSERT_TRUE(settings.Real(2076) && settings.Bool(2077) && settings.Bool(2078) && settings.Bool(2079));
            EXPECT_EQ(*settings.Real(2076), 0.0);
            EXPECT_TRUE(*settings.Bool(2077));
            // Options B and C were not set on the deformer, so they arrive as false, but they are
            // still written to the settings.
            EXPECT_FALSE(*settings.Bool(2078));
            EXPECT_FALSE(*settings.Bool(2079));
        }
    }
}

TEST_F(PostCommand, EarlyReturnsOfTheDeformationRunNoCommand) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, as the cases' lambdas capture nothing and get the
        // document and the scene as arguments.
        void (*arrange)(host::Document&, fixtures::GuidedTube&);
    };
    const Case cases[] = {
        {"no guide link", [](host::Document&, fixtures::GuidedTube& s) { s.curvana.object.Params().Remove(GUIDE_SPLINE); }},
        {"guide without spline form",
         [](host::Document& d, fixtures::GuidedTube& s) {
             fixtures::SetLink(s.curvana.object, GUIDE_SPLINE, d.Create(host::ObjectType::Null, "Null"));
         }},
        {"no points", [](host::Document&, fixtures::GuidedTube& s) { s.tube.SetPoints({}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages its scene, so it gets a document of its own instead of the fixture's.
        host::Document caseDoc;
        fixtures::GuidedTube scene = fixtures::MakeGuidedTube(caseDoc, 200.0);
        // Both options are on, so only the early return can be what keeps the command from
        // running.
        scene.curvana.object.Params().Set(POST_COMMAND_OPTION_A, true);
        scene.curvana.object.Params().Set(POST_COMMAND_OPTION_B, true);
        c.arrange(caseDoc, scene);
        // Cleared after the arrangement, so that whatever building and changing the scene caused
        // is not counted.
        host::ClearToolLog();
        scene.tube.Messages().clear();
        host::EvaluateDocument(caseDoc);
        EXPECT_TRUE(host::CommandLog().empty());
        // Not even the deformation's own message is sent: it returns before it has changed a
        // point.
        EXPECT_EQ(CountMessages(scene.tube, CV_MSG_POINTS_CHANGED), 0);
    }
}

// A tube stretched once around a closed circular guide: the optimise that the post-command
// runs welds its last ring onto its first, and every evaluation starts again from the
// authored tube.
TEST_F(PostCommand, WeldClosesTheSeamOfATubeBentAroundAClosedGuide) {
    constexpr int kRings = 21;
    constexpr int kSides = 8;
    host::Object& circle = fixtures::CircleGuide(doc, 50.0);
    host::Object& tube = fixtures::Tube(doc, 5.0, 100.0, kRings, kSides);
    // A copy, not a reference, because the weld changes the tube's polygons and the end of the
    // test needs the authored ones.
    const std::vector<std::vector<int32_t>> authoredPolygons = tube.Polygons();
    fixtures::CurvanaObject cv = fixtures::MakeCurvana(doc, &tube);
    fixtures::SetLink(cv.object, GUIDE_SPLINE, circle);
    host::Container& params = cv.object.Params();
    params.Set(STRETCH, true);
    params.Set(STRETCH_FACTOR, 10.0);  // z / 100: the tube's length spans the guide once
    params.Set(POST_COMMAND_VALUE, 0.01);
    params.Set(POST_COMMAND_OPTION_A, true);
    params.Set(POST_COMMAND_OPTION_B, true);

    // The second pass must give the same result as the first. If it started from the welded mesh
    // instead of the authored one, it would bend a tube that had already lost a ring.
    for (int evaluation = 0; evaluation < 2; ++evaluation) {
        SCOPED_TRACE(evaluation);
        host::EvaluateDocument(doc);
        // The authored tube has 21 * 8 = 168 points. Welding the last ring onto the first removes
        // 8 of them and leaves 20 * 8 = 160, while the number of polygons stays the same.
        EXPECT_EQ(tube.Points().size(), static_cast<size_t>((kRings - 1) * kSides));
        EXPECT_EQ(tube.Polygons().size(), authoredPolygons.size());
        // In an open tube the edges of both rims belong to one polygon each. Once the seam is
        // closed, each edge is shared by exactly two.
        for (const auto& [edge, use] : fixtures::EdgeUse(tube.Polygons())) {
            EXPECT_EQ(use, 2) << "edge " << edge.first << "-" << edge.second;
        }
    }
    // Despite its name this must bring back the polygons as well, since the weld had pointed the
    // last ring's corners at other points.
    tube.RestorePoints();
    EXPECT_EQ(tube.Points().size(), static_cast<size_t>(kRings * kSides));
    EXPECT_EQ(tube.Polygons(), authoredPolygons);
}

}  // namespace
