// Link tracking on messages: which host calls a message makes, in which order, and what it
// leaves in the instance.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "c4d_host.h"
#include "call_recorder.h"
#include "fixtures.h"
#include "ocurvana.h"
#include "ops.h"

namespace {

using Lines = std::vector<std::string>;

class LinkMessages : public fixtures::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        cv.emplace(fixtures::MakeCurvana(doc));
        log.emplace(doc);
        log->LabelEvaluators(cv->instance);
    }
    void TearDown() override {
        log.reset();
        HostTest::TearDown();
    }

    host::Object& Guide(double length, const std::string& name) {
        return fixtures::StraightGuide(doc, length, nullptr, name);
    }
    host::Object& NullObject(const std::string& name) {
        return doc.Create(host::ObjectType::Null, name);
    }
    // Delivers the message as the host does, through the object's registration; the host's
    // own table, so the delivery itself is not recorded.
    bool Send(int32_t id, void* data = nullptr) { return host::kObjectOps.SendMessage(&cv->object, id, data); }

    Curvana& Instance() { return cv->instance; }

    std::optional<fixtures::CurvanaObject> cv;
    std::optional<testsupport::CallRecorder> log;
};

// What every message asks of the host after the state switch, up to the evaluators.
Lines Resolution(const std::string& guide, const std::string& rail) {
    return {
        "Document(Curvana)",
        "NodeParameters(Curvana)",
        "ResolveObjectLink(Curvana.params, 1002, doc, 5155)",
        "ResolveObjectLink(Curvana.params, 1015, doc, 5155)",
        "EvaluatedSpline(" + guide + ")",
        "EvaluatedSpline(" + rail + ")",
    };
}

Lines Join(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(LinkMessages, CallsComeInOrderForEveryMessageId) {
    host::Object& guide = Guide(200.0, "G");
    host::Object& rail = Guide(50.0, "R");
    host::Object& plain = NullObject("N");  // linked, but no spline form

    struct Case {
        int32_t id;
        const host::Object* guide;
        const host::Object* rail;
        Lines expected;
    };
    const Lines both = {"ArcLengthInit(guideArcLength, G, 0, null)", "ArcLengthInit(railArcLength, R, 0, null)"};
    const Case cases[] = {
        {22, nullptr, nullptr, Join({"SetStateFlag(Curvana, 2, true)"}, Resolution("null", "null"))},
        {0, &guide, nullptr, Join(Resolution("G", "null"), {"ArcLengthInit(guideArcLength, G, 0, null)"})},
        {5, nullptr, &rail, Join(Resolution("null", "R"), {"ArcLengthInit(railArcLength, R, 0, null)"})},
        {22, &guide, &rail, Join(Join({"SetStateFlag(Curvana, 2, true)"}, Resolution("G", "R")), both)},
        {21, &guide, &rail, Join(Resolution("G", "R"), both)},
        {-1, &plain, &plain,
         Join(Resolution("N", "N"), {"ArcLengthInit(guideArcLength, N, 0, null)", "ArcLengthInit(railArcLength, N, 0, null)"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("message " + std::to_string(c.id));
        cv->object.Params().Remove(GUIDE_SPLINE);
        cv->object.Params().Remove(RAIL_SPLINE);
        if (c.guide) fixtures::SetLink(cv->object, GUIDE_SPLINE, *c.guide);
        if (c.rail) fixtures::SetLink(cv->object, RAIL_SPLINE, *c.rail);
        log->Take();

        EXPECT_TRUE(Send(c.id));
        EXPECT_EQ(log->Take(), c.expected);
        EXPECT_EQ(Instance().guideObject, c.guide);
        EXPECT_EQ(Instance().railObject, c.rail);
    }
    // The host keeps the state that message 22 switched on.
    EXPECT_TRUE(cv->object.States()[CV_STATE_DEFORM]);
}

TEST_F(LinkMessages, EvaluatorsMeasureTheLinkedSplines) {
    fixtures::SetLink(cv->object, GUIDE_SPLINE, Guide(200.0, "G"));
    fixtures::SetLink(cv->object, RAIL_SPLINE, Guide(50.0, "R"));
    Send(0);
    // Straight linear splines: the measured lengths are exact.
    EXPECT_EQ(ArcLengthTotal(Instance().guideArcLength), 200.0);
    EXPECT_EQ(ArcLengthTotal(Instance().railArcLength), 50.0);
}

// A generator's spline form is another object: the instance keeps the linked object and
// measures its spline form.
TEST_F(LinkMessages, KeepsTheLinkedObjectAndMeasuresItsSplineForm) {
    host::Object& generator = NullObject("Gen");
    host::Object& form = Guide(120.0, "S");
    log->SetSplineForm(&generator, &form);
    fixtures::SetLink(cv->object, GUIDE_SPLINE, generator);
    log->Take();

    EXPECT_TRUE(Send(0));
    EXPECT_EQ(log->Take(), Join(Resolution("Gen", "null"), {"ArcLengthInit(guideArcLength, S, 0, null)"}));
    EXPECT_EQ(Instance().guideObject, &generator);
    EXPECT_EQ(ArcLengthTotal(Instance().guideArcLength), 120.0);
}

// A rail link that no longer resolves, emptied or pointing at an object that has left the
// document, clears railObject; the rail evaluator keeps what it measured last.
TEST_F(LinkMessages, LostRailLinkClearsTheReferenceAndKeepsTheEvaluator) {
    for (const bool removeObject : {false, true}) {
        SCOPED_TRACE(removeObject ? "rail object removed" : "rail link emptied");
        host::Object& rail = Guide(50.0, "R");
        fixtures::SetLink(cv->object, GUIDE_SPLINE, Guide(200.0, "G"));
        fixtures::SetLink(cv->object, RAIL_SPLINE, rail);
        Send(0);
        ASSERT_EQ(Instance().railObject, &rail);

        if (removeObject) {
            doc.Remove(rail);
        } else {
            cv->object.Params().Remove(RAIL_SPLINE);
        }
        log->Take();
        EXPECT_TRUE(Send(0));
        EXPECT_EQ(log->Take(), Join(Resolution("G", "null"), {"ArcLengthInit(guideArcLength, G, 0, null)"}));
        EXPECT_EQ(Instance().railObject, nullptr);
        EXPECT_EQ(ArcLengthTotal(Instance().railArcLength), 50.0);
    }
}

TEST_F(LinkMessages, DataArgumentChangesNothing) {
    fixtures::SetLink(cv->object, GUIDE_SPLINE, Guide(200.0, "G"));
    int word = 7;
    // Never dereferenced: an address that is not valid memory shows any read at once.
    void* const data[] = {nullptr, &word, reinterpret_cast<void*>(uintptr_t{1})};
    for (void* d : data) {
        for (const int32_t id : {0, 22}) {
            log->Take();
            EXPECT_TRUE(Send(id, d));
            const Lines state = id == 22 ? Lines{"SetStateFlag(Curvana, 2, true)"} : Lines{};
            EXPECT_EQ(log->Take(), Join(Join(state, Resolution("G", "null")), {"ArcLengthInit(guideArcLength, G, 0, null)"}));
            EXPECT_EQ(word, 7);
        }
    }
}

}  // namespace
