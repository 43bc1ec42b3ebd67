// The dirty check: when the object is marked changed, with which flags, and what it stores.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "c4d_host.h"
#include "call_recorder.h"
#include "fixtures.h"
#include "ocurvana.h"

namespace {

using Marks = std::vector<int32_t>;
const Marks kSplineMarks{CV_DIRTY_MATRIX, CV_DIRTY_DATA};
const Marks kChainMark{CV_DIRTY_MATRIX};
const Marks kNone{};

constexpr int32_t kSplineMask = CV_DIRTY_MATRIX | CV_DIRTY_DATA;

// Raises the object's count under `mask` to `value` through changes of its data (mask 6)
// or its matrix (mask 2), as editing the object would.
void RaiseCount(host::Object& object, int32_t mask, int32_t value) {
    const int32_t aspect = mask == CV_DIRTY_MATRIX ? CV_DIRTY_MATRIX : CV_DIRTY_DATA;
    ASSERT_LE(object.DirtyCount(mask), value) << object.Name();
    while (object.DirtyCount(mask) < value) object.Touch(aspect);
}

class DirtyCheck : public fixtures::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        cv.emplace(fixtures::MakeCurvana(doc));
    }

    Curvana& Instance() { return cv->instance; }
    host::Object& Object() { return cv->object; }

    host::Object& Spline(const std::string& name, host::Object* parent = nullptr) {
        return fixtures::StraightGuide(doc, 100.0, parent, name);
    }
    host::Object& Null(const std::string& name, host::Object* parent = nullptr) {
        return doc.Create(host::ObjectType::Null, name, parent);
    }

    // One dirty check as the host makes it; answers the marks it made, in order.
    Marks Check() {
        Object().DirtyMarks().clear();
        Instance().CheckGuidesDirty(&Object(), &doc);
        return Object().DirtyMarks();
    }
    // Checks until nothing is marked any more.
    void Settle() {
        int checks = 0;
        while (!Check().empty()) ASSERT_LT(++checks, 8) << "the check never settles";
    }

    std::optional<fixtures::CurvanaObject> cv;
};

TEST_F(DirtyCheck, GuideThenRailThenNothing) {
    host::Object& guide = Spline("G");
    host::Object& rail = Spline("R");
    RaiseCount(guide, kSplineMask, 17);
    RaiseCount(rail, kSplineMask, 9);
    fixtures::SetLink(Object(), GUIDE_SPLINE, guide);
    fixtures::SetLink(Object(), RAIL_SPLINE, rail);

    EXPECT_EQ(Check(), kSplineMarks);
    EXPECT_EQ(Instance().guideDirtyCount, 17);
    EXPECT_EQ(Instance().railDirtyCount, 0);
    EXPECT_EQ(Instance().guideParentsDirtyCount, 0);

    EXPECT_EQ(Check(), kSplineMarks);
    EXPECT_EQ(Instance().guideDirtyCount, 17);
    EXPECT_EQ(Instance().railDirtyCount, 9);

    // The guide is at the top: there is no chain to compare.
    EXPECT_EQ(Check(), kNone);
    EXPECT_EQ(Instance().guideParentsDirtyCount, 0);
}

TEST_F(DirtyCheck, OneCausePerCheck) {
    host::Object& guide = Spline("G");
    host::Object& rail = Spline("R");
    fixtures::SetLink(Object(), GUIDE_SPLINE, guide);
    fixtures::SetLink(Object(), RAIL_SPLINE, rail);
    Settle();

    guide.Touch(CV_DIRTY_DATA);
    rail.SetLocal({{0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    const int32_t railBefore = Instance().railDirtyCount;
    EXPECT_EQ(Check(), kSplineMarks);
    EXPECT_EQ(Instance().guideDirtyCount, guide.DirtyCount(kSplineMask));
    EXPECT_EQ(Instance().railDirtyCount, railBefore);
    EXPECT_EQ(Check(), kSplineMarks);
    EXPECT_EQ(Instance().railDirtyCount, rail.DirtyCount(kSplineMask));
    EXPECT_EQ(Check(), kNone);
}

TEST_F(DirtyCheck, ChangeAboveTheGuideMarksMatrixOnce) {
    host::Object& p = Null("P");
    host::Object& guide = Spline("G", &p);
    fixtures::SetLink(Object(), GUIDE_SPLINE, guide);
    fixtures::SetLink(Object(), RAIL_SPLINE, Spline("R"));
    Settle();
    const int32_t guideCount = Instance().guideDirtyCount, railCount = Instance().railDirtyCount;

    p.SetLocal({{5, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    EXPECT_EQ(Check(), kChainMark);
    EXPECT_EQ(Check(), kNone);
    // A chain of one node stores that node's own count.
    EXPECT_EQ(Instance().guideParentsDirtyCount, p.DirtyCount(CV_DIRTY_MATRIX));
    EXPECT_EQ(Instance().guideDirtyCount, guideCount);
    EXPECT_EQ(Instance().railDirtyCount, railCount);
}

// Two nodes above the guide with different counts: one mark for the difference from what
// was stored, then none while nothing changes, and one for each later change.
TEST_F(DirtyCheck, ChainOfNodesWithDifferentCountsSettles) {
    host::Object& q = Null("Q");
    host::Object& p = Null("P", &q);
    host::Object& guide = Spline("G", &p);
    fixtures::SetLink(Object(), GUIDE_SPLINE, guide);
    Settle();
    RaiseCount(p, CV_DIRTY_MATRIX, 5);
    RaiseCount(q, CV_DIRTY_MATRIX, 8);
    Instance().guideParentsDirtyCount = 5;

    EXPECT_EQ(Check(), kChainMark);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Check(), kNone) << "check " << i;

    p.Touch(CV_DIRTY_MATRIX);
    EXPECT_EQ(Check(), kChainMark);
    EXPECT_EQ(Check(), kNone);

    q.Touch(CV_DIRTY_MATRIX);
    EXPECT_EQ(Check(), kChainMark);
    EXPECT_EQ(Check(), kNone);
}

// Chains of one to four nodes, seeded random changes of some nodes between checks: a check
// marks flag 2 exactly when some node's matrix count changed since the check before.
TEST_F(DirtyCheck, ChainMarksExactlyWhenANodeAboveChanged) {
    std::mt19937 random(20240611);
    for (int depth = 1; depth <= 4; ++depth) {
        SCOPED_TRACE("chain of " + std::to_string(depth));
        std::vector<host::Object*> chain;  // nearest to the guide first
        host::Object* top = nullptr;
        for (int i = 0; i < depth; ++i) {
            top = &Null("N" + std::to_string(i), top);
            chain.insert(chain.begin(), top);
        }
        fixtures::SetLink(Object(), GUIDE_SPLINE, Spline("G", chain.front()));
        Settle();

        for (int step = 0; step < 200; ++step) {
            bool changed = false;
            for (host::Object* node : chain) {
                const int touches = std::uniform_int_distribution<int>(0, 5)(random) - 3;  // mostly none
                for (int t = 0; t < touches; ++t) node->Touch(CV_DIRTY_MATRIX);
                changed |= touches > 0;
            }
            // Data changes above the guide are not watched.
            if (random() % 4 == 0) chain.back()->Touch(CV_DIRTY_DATA);
            ASSERT_EQ(Check(), changed ? kChainMark : kNone) << "step " << step;
        }
    }
}

TEST_F(DirtyCheck, ChangesThatMarkNothing) {
    host::Object& guide = Spline("G");
    host::Object& railParent = Null("RP");
    host::Object& rail = Spline("R", &railParent);
    fixtures::SetLink(Object(), GUIDE_SPLINE, guide);
    fixtures::SetLink(Object(), RAIL_SPLINE, rail);
    Settle();

    // Above the rail alone: not watched.
    railParent.SetLocal({{0, 0, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    EXPECT_EQ(Check(), kNone);

    // Another guide whose count happens to equal the one stored.
    host::Object& other = Spline("G2");
    RaiseCount(guide, kSplineMask, 4);
    RaiseCount(other, kSplineMask, 4);
    EXPECT_EQ(Check(), kSplineMarks);
    fixtures::SetLink(Object(), GUIDE_SPLINE, other);
    EXPECT_EQ(Check(), kNone);
    EXPECT_EQ(Instance().guideDirtyCount, 4);
}

// Without a guide the check asks for nothing but the guide link, and stores nothing.
TEST_F(DirtyCheck, NoGuideNoCheck) {
    host::Object& rail = Spline("R");
    host::Object& guide = Spline("G");
    fixtures::SetLink(Object(), RAIL_SPLINE, rail);
    rail.Touch(CV_DIRTY_DATA);

    for (const bool linkedThenRemoved : {false, true}) {
        SCOPED_TRACE(linkedThenRemoved ? "guide removed from the document" : "no guide link");
        if (linkedThenRemoved) {
            fixtures::SetLink(Object(), GUIDE_SPLINE, guide);
            doc.Remove(guide);
        }
        testsupport::CallRecorder log(doc);
        EXPECT_EQ(Check(), kNone);
        EXPECT_EQ(log.Lines(), (std::vector<std::string>{"NodeParameters(Curvana)",
                                                          "ResolveObjectLink(Curvana.params, 1002, doc, 5155)"}));
        EXPECT_EQ(Instance().guideDirtyCount, 0);
        EXPECT_EQ(Instance().railDirtyCount, 0);
        EXPECT_EQ(Instance().guideParentsDirtyCount, 0);
    }
}

}  // namespace
