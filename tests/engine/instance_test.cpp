// Curvana instances: allocation, initialisation with the parameter defaults, release and
// destruction, on the in-process host.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <set>
#include <variant>

#include "fixtures.h"
#include "ocurvana.h"

namespace {

using fixtures::HostTest;
using Value = host::Container::Value;

class CurvanaInstance : public HostTest {};

// ---- a curve library that records what initialisation asks of it ----------------------------

struct CurveCall {
    // Prepare entries come from CurvePrepare and Knot entries from CurveInsertKnot; evaluations
    // are forwarded without being recorded.
    enum Kind { Prepare, Knot } kind;
    // The pointer serves as an identity alone. Initialisation frees its data values before a test
    // reads this log, so the curve must not be dereferenced through it.
    const CvCurve* curve;
    double x, y;
    int32_t arg;  // Prepare: the mode; Knot: the flags
};
// Global because the library's entries are captureless lambdas converted to plain function
// pointers, which have no place to carry a log of their own.
std::vector<CurveCall> g_curveCalls;

// Each entry passes the call on to the host's own curve, so the curves that end up in the
// container are real and can be checked next to the log. A designated initialiser must follow the
// declaration order of the members.
const CvCurveLibrary kRecordingCurves = {
    .CurvePrepare =
        [](CvCurve* c, int32_t mode) {
            // A prepare call has no coordinates, so 0, 0 fills x and y; the expected table in
            // DefaultCurvesGetTwoKnotsEach repeats those zeros.
            g_curveCalls.push_back({CurveCall::Prepare, c, 0, 0, mode});
            host::ToCurve(c)->Prepare(mode);
            return true;
        },
    .CurveInsertKnot =
        [](CvCurve* c, double x, double y, int32_t flags) {
            g_curveCalls.push_back({CurveCall::Knot, c, x, y, flags});
            return host::ToCurve(c)->InsertKnot(x, y, flags);
        },
    .CurveEvaluate = [](const CvCurve* c, double x) { return host::ToCurve(c)->Evaluate(x); },
};

// Call this before the instance is made, because the curve calls happen during initialisation.
// Clearing the log first drops entries left by an earlier test, as g_curveCalls outlives the
// fixture.
void UseRecordingCurves() {
    g_curveCalls.clear();
    host::OverrideLibrary(CV_LIBRARY_CURVE, &kRecordingCurves);
    fixtures::RebindHost();
}

// Exact comparison of two container values. The alternative is compared first, so 0.0 and false
// differ although both are zero. Vectors, doubles and bools are handled; two values of another
// alternative compare unequal even when they hold the same thing, which is why curve entries are
// checked through CurveAt instead.
bool SameValue(const Value& a, const Value& b) {
    if (a.index() != b.index()) return false;
    if (auto* v = std::get_if<CvVector>(&a)) {
        const CvVector& w = std::get<CvVector>(b);
        return v->x == w.x && v->y == w.y && v->z == w.z;
    }
    if (auto* d = std::get_if<double>(&a)) return *d == std::get<double>(b);
    if (auto* f = std::get_if<bool>(&a)) return *f == std::get<bool>(b);
    return false;
}

// A plug-in object whose instance is made and initialised by hand, so that a test can watch
// the container from before the first write. The document releases and destroys it.
Curvana& InitByHand(host::Document& doc, host::Object*& objectOut) {
    // The write log starts before InitInstance, so the first default is already caught. The object
    // receives the instance before initialisation runs and owns it from then on. The checks are
    // EXPECT because gtest's ASSERT macros need a function that returns void; the object therefore
    // travels through objectOut while the return value carries the instance.
    host::Object& object = doc.Create(host::ObjectType::Plugin, "Curvana");
    object.Params().StartWriteLog();
    NodeData* instance = AllocCurvana();
    EXPECT_NE(instance, nullptr);
    object.SetPlugin({ID_CURVANA, fixtures::CurvanaRecord(), instance});
    auto& curvana = static_cast<Curvana&>(*instance);
    EXPECT_TRUE(curvana.InitInstance(&object));
    objectOut = &object;
    return curvana;
}

// ---- defaults -------------------------------------------------------------------------------

TEST_F(CurvanaInstance, InitWritesExactlyTheDefaultEntries) {
    fixtures::CurvanaObject cv = fixtures::MakeCurvana(doc);
    const host::Container& params = cv.object.Params();

    // The twelve entries that hold plain values. The two curves are checked separately below,
    // which makes the 14 entries other tests count.
    const std::vector<std::pair<int32_t, Value>> expected{
        {OFFSET, 0.0},
        {ROTATION, 0.0},
        {STRETCH, false},
        {TWIST, 0.0},
        {SCALE, 1.0},
        {RESERVED_1009, 0.0},
        {POST_COMMAND_VALUE, 1.0},
        {POST_COMMAND_OPTION_A, false},
        {POST_COMMAND_OPTION_B, false},
        {POST_COMMAND_OPTION_C, false},
        {GUIDE_LENGTH, 0.0},
        {UP_VECTOR, CvVector{0.0, 1.0, 0.0}},
    };
    for (const auto& [id, value] : expected) {
        const Value* stored = params.Find(id);
        // ASSERT, because the next line dereferences stored.
        ASSERT_NE(stored, nullptr) << "id " << id;
        EXPECT_TRUE(SameValue(*stored, value)) << "id " << id;
    }
    EXPECT_NE(params.CurveAt(TWIST_CURVE), nullptr);
    EXPECT_NE(params.CurveAt(SCALE_CURVE), nullptr);

    std::set<int32_t> ids;
    for (const auto& [id, value] : params.Values()) ids.insert(id);
    // The ids are written as numbers on purpose: if a constant were renumbered, the lookups by
    // name above would still succeed, but this set would no longer match. Comparing whole sets
    // also catches an extra entry that the loop over expected would not notice.
    const std::set<int32_t> written{1000, 1001, 1003, 1004, 1005, 1007, 1008, 1009, 1010, 1011, 1012, 1013, 1014, 1023};
    EXPECT_EQ(ids, written);
    // These four have no entry after initialisation, so whoever reads them gets the default passed
    // to the reader; see ReadersDefaultsApplyToMissingEntries.
    for (int32_t unwritten : {GUIDE_SPLINE, STRETCH_FACTOR, RAIL_SPLINE, MULTITHREADED})
        EXPECT_FALSE(params.Has(unwritten)) << "id " << unwritten;
}

TEST_F(CurvanaInstance, InitWritesTheDefaultsInOrderAndReleasesBothDataValues) {
    host::Object* object = nullptr;
    InitByHand(doc, object);
    // Compared as a sequence, so a swapped, repeated or additional write fails here, where the set
    // of ids in the test before would stay the same.
    const std::vector<int32_t> order{ROTATION, OFFSET, STRETCH, SCALE, TWIST, RESERVED_1009, UP_VECTOR,
                                     POST_COMMAND_VALUE, POST_COMMAND_OPTION_A, POST_COMMAND_OPTION_B,
                                     POST_COMMAND_OPTION_C, GUIDE_LENGTH, SCALE_CURVE, TWIST_CURVE};
    EXPECT_EQ(object->Params().WriteLog(), order);

    // Scale curve made first, twist curve second; released twist first, then scale.
    const auto& events = host::DataValueEvents();
    // Two inits and two frees account for both temporary values, so none stays behind. ASSERT
    // guards the indexing that follows.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].kind, host::DataValueEvent::Init);
    EXPECT_EQ(events[1].kind, host::DataValueEvent::Init);
    EXPECT_EQ(events[2].kind, host::DataValueEvent::Free);
    EXPECT_EQ(events[2].datum, events[1].datum);
    EXPECT_EQ(events[3].kind, host::DataValueEvent::Free);
    EXPECT_EQ(events[3].datum, events[0].datum);
}

TEST_F(CurvanaInstance, DefaultCurvesGetTwoKnotsEach) {
    // Installed before MakeCurvana; later it would miss the calls made by initialisation.
    UseRecordingCurves();
    fixtures::CurvanaObject cv = fixtures::MakeCurvana(doc);

    // The scale curve (y = 1) is built before the twist curve (y = 0); each is prepared
    // with −1 before its knots.
    ASSERT_EQ(g_curveCalls.size(), 6u);
    // Six calls are two groups of three: indexes 0 to 2 build the scale curve through (0, 1) and
    // (1, 1), indexes 3 to 5 the twist curve through (0, 0) and (1, 0). Both curves are therefore
    // flat, at the neutral scale 1 and the neutral twist 0.
    const struct {
        CurveCall::Kind kind;
        double x, y;
        int32_t arg;
    } calls[] = {{CurveCall::Prepare, 0, 0, -1}, {CurveCall::Knot, 0, 1, 1}, {CurveCall::Knot, 1, 1, 1},
                 {CurveCall::Prepare, 0, 0, -1}, {CurveCall::Knot, 0, 0, 1}, {CurveCall::Knot, 1, 0, 1}};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(g_curveCalls[i].kind, calls[i].kind) << "call " << i;
        EXPECT_EQ(g_curveCalls[i].x, calls[i].x) << "call " << i;
        EXPECT_EQ(g_curveCalls[i].y, calls[i].y) << "call " << i;
        EXPECT_EQ(g_curveCalls[i].arg, calls[i].arg) << "call " << i;
    }
    EXPECT_EQ(g_curveCalls[0].curve, g_curveCalls[2].curve);
    EXPECT_EQ(g_curveCalls[3].curve, g_curveCalls[5].curve);
    // The addresses can be told apart because both data values are alive together: neither is
    // freed until both have been made. Freed earlier, the first address could be handed out again
    // for the second curve.
    EXPECT_NE(g_curveCalls[0].curve, g_curveCalls[3].curve);

    // The container holds copies with those knots.
    for (const auto& [id, y] : {std::pair{SCALE_CURVE, 1.0}, std::pair{TWIST_CURVE, 0.0}}) {
        const host::Curve* curve = cv.object.Params().CurveAt(id);
        ASSERT_NE(curve, nullptr) << "id " << id;
        ASSERT_EQ(curve->Knots().size(), 2u) << "id " << id;
        EXPECT_EQ(curve->Knots()[0].x, 0.0);
        EXPECT_EQ(curve->Knots()[1].x, 1.0);
        for (const host::Curve::Knot& k : curve->Knots()) {
            EXPECT_EQ(k.y, y) << "id " << id;
            EXPECT_EQ(k.flags, 1) << "id " << id;
        }
    }
}

TEST_F(CurvanaInstance, ReadersDefaultsApplyToMissingEntries) {
    fixtures::CurvanaObject cv = fixtures::MakeCurvana(doc);
    host::Container& params = cv.object.Params();
    // The first three were stored with non-zero defaults (1.0, 1.0 and (0, 1, 0)), so a zero read
    // below proves that the reader's own default is used and not the one from initialisation.
    // MULTITHREADED was not stored to begin with, so its removal also covers an absent id.
    for (int32_t id : {SCALE, POST_COMMAND_VALUE, UP_VECTOR, MULTITHREADED}) params.Remove(id);
    const BaseContainer* c = NodeParameters(&cv.object);
    EXPECT_EQ(ContainerGetReal(c, SCALE, 0.0), 0.0);
    EXPECT_EQ(ContainerGetReal(c, POST_COMMAND_VALUE, 0.0), 0.0);
    EXPECT_EQ(ContainerGetVector(c, UP_VECTOR, Vector{}), Vector(0, 0, 0));
    EXPECT_FALSE(ContainerGetBool(c, MULTITHREADED, false));
    // Not removed above, because initialisation writes no STRETCH_FACTOR.
    EXPECT_EQ(ContainerGetReal(c, STRETCH_FACTOR, 0.0), 0.0);
}

TEST_F(CurvanaInstance, InitStoresBothCurveEntriesWithoutTheCurveLibrary) {
    // Value initialisation leaves all its function pointers null. The loop thus covers two
    // separate cases: no library table at all, and a table whose entries cannot be called.
    static const CvCurveLibrary kEmptyLibrary{};
    for (const void* library : {static_cast<const void*>(nullptr), static_cast<const void*>(&kEmptyLibrary)}) {
        host::OverrideLibrary(CV_LIBRARY_CURVE, library);
        fixtures::RebindHost();
        host::Object* object = nullptr;
        InitByHand(doc, object);  // expects InitInstance to answer true
        for (int32_t id : {SCALE_CURVE, TWIST_CURVE}) {
            const host::Curve* curve = object->Params().CurveAt(id);
            ASSERT_NE(curve, nullptr) << "library " << library << ", id " << id;
            // The curve objects come from the data value and not from the curve library, so they
            // exist here but have no knots: nothing else supplies the two default ones.
            EXPECT_TRUE(curve->Knots().empty());
        }
        // Twelve plain values and two curves: a missing library costs no entry.
        EXPECT_EQ(object->Params().Values().size(), 14u);
    }
}

TEST_F(CurvanaInstance, InitStoresCurveEntriesWhenTheDataValueHoldsNoCurve) {
    UseRecordingCurves();
    // Two failures, one for the scale curve and one for the twist curve. The recording library is
    // installed so that the absence of curve calls can be observed.
    host::FailNextCustomData(2);
    host::Object* object = nullptr;
    InitByHand(doc, object);
    EXPECT_TRUE(g_curveCalls.empty());
    for (int32_t id : {SCALE_CURVE, TWIST_CURVE}) {
        // The entry and its curve are separate matters: Has is true while CurveAt gives null, so a
        // reader must test the curve even when the id is present.
        EXPECT_TRUE(object->Params().Has(id)) << "id " << id;
        EXPECT_EQ(object->Params().CurveAt(id), nullptr);
    }
}

// ---- allocation ------------------------------------------------------------------------------

TEST_F(CurvanaInstance, AllocationGivesAConstructedZeroedInstance) {
    const int64_t before = host::LiveBlocks();
    NodeData* node = AllocCurvana();
    ASSERT_NE(node, nullptr);
    // Taken before anything else allocates, since it describes the most recent allocation.
    const host::AllocationRecord where = host::LastAllocation();
    EXPECT_EQ(where.size, static_cast<int64_t>(sizeof(Curvana)));
    EXPECT_EQ(where.file, "source/object/Curvana.cpp");
    EXPECT_GT(where.line, 0);
    EXPECT_TRUE(host::IsLiveBlock(node));
    EXPECT_EQ(host::LiveBlocks(), before + 1);

    auto* curvana = dynamic_cast<Curvana*>(node);  // Curvana's table of operations is in place
    ASSERT_NE(curvana, nullptr);
    // Link tracking starts with counts of zero and no linked objects, which is what a comparison
    // with a first real object needs to see a change.
    EXPECT_EQ(curvana->guideDirtyCount, 0);
    EXPECT_EQ(curvana->guideParentsDirtyCount, 0);
    EXPECT_EQ(curvana->railDirtyCount, 0);
    EXPECT_EQ(curvana->guideObject, nullptr);
    EXPECT_EQ(curvana->railObject, nullptr);
    EXPECT_EQ(curvana->guideArcLength, nullptr);
    EXPECT_EQ(curvana->railArcLength, nullptr);
    // Allocation makes no evaluators; they appear in InitInstance, so an instance that was not
    // initialised can be destroyed below without a release.
    EXPECT_TRUE(host::ArcLengthEvents().empty());

    DestroyCurvana(node);
    EXPECT_EQ(host::LiveBlocks(), before);
}

TEST_F(CurvanaInstance, AllocationFailureAnswersNull) {
    const int64_t before = host::LiveBlocks();
    // One failure is enough here, as the instance takes a single block. It is used up by the call
    // below, so the host's attempt further down needs a failure of its own.
    host::FailNextAllocations(1);
    EXPECT_EQ(AllocCurvana(), nullptr);
    EXPECT_TRUE(host::LastAllocation().failed);
    EXPECT_EQ(host::LiveBlocks(), before);

    // The host gets no instance and makes no object.
    host::FailNextAllocations(1);
    EXPECT_EQ(host::CreatePluginObject(doc, fixtures::CurvanaRecord(), ID_CURVANA, "Curvana"), nullptr);
    EXPECT_TRUE(doc.Objects().empty());
    EXPECT_TRUE(host::ArcLengthEvents().empty());
}

// ---- evaluators ------------------------------------------------------------------------------

TEST_F(CurvanaInstance, EvaluatorsAreCreatedAndFreedGuideFirst) {
    fixtures::CurvanaObject cv = fixtures::MakeCurvana(doc);
    // A reference to the host's running log, not a copy: the same name shows 2 events here and 4
    // after the object is removed.
    const auto& events = host::ArcLengthEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, host::ArcLengthEvent::Alloc);
    EXPECT_EQ(events[1].kind, host::ArcLengthEvent::Alloc);
    EXPECT_EQ(cv.instance.guideArcLength, events[0].evaluator);
    EXPECT_EQ(cv.instance.railArcLength, events[1].evaluator);
    ASSERT_NE(events[0].evaluator, nullptr);
    ASSERT_NE(events[1].evaluator, nullptr);

    // Field addresses and evaluator pointers are saved now because doc.Remove destroys the
    // instance that holds them. Afterwards they are compared but not followed.
    const void* guideField = &cv.instance.guideArcLength;
    const void* railField = &cv.instance.railArcLength;
    const CvArcLength* guide = cv.instance.guideArcLength;
    const CvArcLength* rail = cv.instance.railArcLength;
    const int64_t destroysBefore = host::DestructorFrees();
    doc.Remove(cv.object);  // release, then destroy

    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[2].kind, host::ArcLengthEvent::Free);
    // Release passes the address of the field, not just the evaluator, so the holder identifies
    // which field was freed.
    EXPECT_EQ(events[2].holder, guideField);
    EXPECT_EQ(events[2].evaluator, guide);
    EXPECT_EQ(events[3].kind, host::ArcLengthEvent::Free);
    EXPECT_EQ(events[3].holder, railField);
    EXPECT_EQ(events[3].evaluator, rail);
    EXPECT_EQ(host::DestructorFrees(), destroysBefore + 1);
}

TEST_F(CurvanaInstance, InitAnswersTrueWhenNoEvaluatorCanBeMade) {
    // Two failures, so that neither the guide nor the rail evaluator is made.
    host::FailNextArcLengthAllocations(2);
    fixtures::CurvanaObject cv = fixtures::MakeCurvana(doc);  // expects init to answer true
    EXPECT_EQ(cv.instance.guideArcLength, nullptr);
    EXPECT_EQ(cv.instance.railArcLength, nullptr);
    EXPECT_EQ(cv.object.Params().Values().size(), 14u);
    // Release hands the host both (empty) fields all the same.
    doc.Remove(cv.object);
    const auto& events = host::ArcLengthEvents();
    // Failed allocations are logged as well, so the frees still stand at indexes 2 and 3.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[2].kind, host::ArcLengthEvent::Free);
    EXPECT_EQ(events[2].evaluator, nullptr);
    EXPECT_EQ(events[3].kind, host::ArcLengthEvent::Free);
}

// ---- destruction -----------------------------------------------------------------------------

// A Curvana whose destructor reports that it ran.
bool g_destructorRan = false;
// DestroyCurvana receives a NodeData pointer, so this destructor runs only through virtual
// dispatch. The override makes the build fail if the base destructor stops being virtual.
struct ProbeCurvana : Curvana {
    ~ProbeCurvana() override { g_destructorRan = true; }
};

TEST_F(CurvanaInstance, DestroyCallbackIgnoresNull) {
    const int64_t blocks = host::LiveBlocks();
    DestroyCurvana(nullptr);
    EXPECT_EQ(host::DestructorFrees(), 0);
    EXPECT_EQ(host::LiveBlocks(), blocks);
}

TEST_F(CurvanaInstance, DestroyCallbackRunsTheDestructorAndFreesTheBlockOnly) {
    // The block comes from the host's allocator and the probe is built in place, because
    // DestroyCurvana gives the block back to the host. Plain new would pair the wrong allocator
    // with that release.
    void* block = AllocClear(sizeof(ProbeCurvana), CvSourceLocation{__FILE__, __LINE__, 0});
    ASSERT_NE(block, nullptr);
    NodeData* node = new (block) ProbeCurvana();
    // Unlike in InitByHand, the object is not given the instance through SetPlugin. The document
    // therefore does not destroy it a second time after the direct call below.
    host::Object& object = doc.Create(host::ObjectType::Plugin, "Curvana");
    auto& curvana = static_cast<Curvana&>(*node);
    ASSERT_TRUE(curvana.InitInstance(&object));
    // Copied out before destruction, since the fields are gone with the block and the evaluators
    // still have to be freed at the end.
    ArcLengthEvaluator* guide = curvana.guideArcLength;
    ArcLengthEvaluator* rail = curvana.railArcLength;
    const size_t eventsBefore = host::ArcLengthEvents().size();
    const int64_t evaluatorsBefore = host::LiveArcLengths();

    g_destructorRan = false;
    DestroyCurvana(node);
    EXPECT_TRUE(g_destructorRan);
    EXPECT_EQ(host::DestructorFrees(), 1);
    EXPECT_FALSE(host::IsLiveBlock(block));
    // The evaluators are release's business, not destruction's.
    EXPECT_EQ(host::ArcLengthEvents().size(), eventsBefore);
    EXPECT_EQ(host::LiveArcLengths(), evaluatorsBefore);
    // FreeArcLength takes the address of a holder, so the local copies stand in for the destroyed
    // fields. Without these calls both evaluators would leak.
    FreeArcLength(&guide);
    FreeArcLength(&rail);
}

// ---- kept bodies -------------------------------------------------------------------------------

TEST_F(CurvanaInstance, KeptHandleOperationsAnswerWithoutChangingTheInstance) {
    fixtures::CurvanaObject cv = fixtures::MakeCurvana(doc);
    const Curvana& c = cv.instance;
    // Returns the fields by value, so before keeps the old state while the lambda reads the
    // instance afresh through its reference.
    auto snapshot = [&c] {
        return std::tuple{c.guideDirtyCount, c.guideParentsDirtyCount, c.railDirtyCount, c.guideObject,
                          c.railObject,      c.guideArcLength,         c.railArcLength};
    };
    const auto before = snapshot();
    // An ordinary position, a mix of signs and the largest int32_t: the answer −1 does not depend
    // on position or qualifier.
    const struct {
        int32_t x, y, qualifier;
    } picks[] = {{0, 0, 0}, {100, -5, 1}, {-1, 2147483647, 7}};
    for (const auto& p : picks) EXPECT_EQ(cv.instance.DetectHandle(&cv.object, nullptr, p.x, p.y, p.qualifier), -1);
    // Includes −1, the answer DetectHandle gives, so a move with that index is accepted too.
    for (int32_t hit : {0, 1, -1})
        EXPECT_TRUE(cv.instance.MoveHandle(&cv.object, nullptr, Vector{1, 2, 3}, hit, 0, nullptr));
    EXPECT_EQ(snapshot(), before);

    // Through the registration record as the host calls them.
    const CvObjectRegistration& record = cv.object.Plugin()->record;
    // The registration takes the position as a pointer to the host's vector type, where the method
    // takes a Vector, so this route also exercises the conversion between them.
    const CvVector mouse{4, 5, 6};
    EXPECT_EQ(record.detectHandle(static_cast<NodeData*>(&cv.instance), &cv.object, nullptr, 3, 4, 0), -1);
    EXPECT_TRUE(record.moveHandle(static_cast<NodeData*>(&cv.instance), &cv.object, nullptr, &mouse, 0, 0, nullptr));
    EXPECT_EQ(snapshot(), before);
}

}  // namespace
