// The host's scene and the tables that serve it: matrices, dirty counts, links, containers,
// data values, weights, memory, evaluators, plug-in objects and the evaluation step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "c4d_math.h"
#include "fixtures.h"
#include "ops.h"

namespace {

using fixtures::HostTest;

// These three add nothing to HostTest. They exist so that the tests are grouped, and can be
// filtered, by suite name.
class Scene : public HostTest {};
class HostTables : public HostTest {};
class Evaluation : public HostTest {};

// Short names for the host's operation tables. Going through them exercises the same entry points
// a module calls, while direct calls on host objects set up the scene or check the result from the
// other side.
const CvContainerOps& C() { return host::kContainerOps; }
const CvObjectOps& O() { return host::kObjectOps; }
const CvSplineOps& S() { return host::kSplineOps; }

// Exact comparison, used where the arithmetic is exact or a value should come back untouched.
// Minus zero equals zero, which matters for rotated axes, and a NaN equals nothing.
bool Equal(const CvVector& a, const CvVector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
bool Equal(const CvMatrix& a, const CvMatrix& b) {
    return Equal(a.off, b.off) && Equal(a.v1, b.v1) && Equal(a.v2, b.v2) && Equal(a.v3, b.v3);
}

// ---- matrices and the hierarchy -------------------------------------------------------------

TEST_F(Scene, WorldMatrixIsTheProductDownTheHierarchy) {
    // A matrix is written as its offset followed by its three axes. The chain is A, then B, then
    // C, with C as the leaf being measured.
    host::Object& a = doc.Create(host::ObjectType::Null, "A");
    host::Object& b = doc.Create(host::ObjectType::Null, "B", &a);
    host::Object& c = doc.Create(host::ObjectType::Polygon, "C", &b);
    a.SetLocal({{10, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});   // moved along X
    b.SetLocal({{0, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}});   // a quarter turn about Z
    c.SetLocal({{1, 2, 3}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}});    // moved and scaled by 2

    // B turns C's offset (1, 2, 3) into (−2, 1, 3) and its axes into (0, 2, 0), (−2, 0, 0);
    // A adds (10, 0, 0). Integer arithmetic: exact.
    const CvMatrix expected{{8, 1, 3}, {0, 2, 0}, {-2, 0, 0}, {0, 0, 2}};
    EXPECT_TRUE(Equal(O().WorldMatrix(&c), expected));
    // The module's table and the host's own accessor have to give the same answer.
    EXPECT_TRUE(Equal(c.Global(), expected));

    // Nothing is cached: moving the top moves the leaf at once.
    a.SetLocal({{0, 0, 5}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    // Only the last step changes: B still turns C's offset into (−2, 1, 3), and A now adds (0, 0,
    // 5), which gives (−2, 1, 8).
    EXPECT_TRUE(Equal(O().WorldMatrix(&c), CvMatrix{{-2, 1, 8}, {0, 2, 0}, {-2, 0, 0}, {0, 0, 2}}));

    // Reparenting to the top leaves the local matrix as the global one.
    doc.SetParent(c, nullptr);
    EXPECT_TRUE(Equal(O().WorldMatrix(&c), c.Local()));
    EXPECT_EQ(O().Parent(&c), nullptr);
    EXPECT_EQ(O().Parent(&b), &a);
    EXPECT_EQ(O().Document(&c), &doc);
}

// Seeded random chains against the framework's own matrix product, folded from the top.
TEST_F(Scene, WorldMatrixMatchesAPlainProductOfRandomChains) {
    // The fixed seed gives the same engine output on each run, so a failing trial can be repeated.
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> u(-3.0, 3.0);
    // Offsets and axes are all arbitrary, so the matrices are generally neither orthogonal nor of
    // unit length. A shortcut valid only for pure rotations would fail here.
    auto random = [&] { return Matrix{{u(rng), u(rng), u(rng)}, {u(rng), u(rng), u(rng)}, {u(rng), u(rng), u(rng)},
                                      {u(rng), u(rng), u(rng)}}; };
    for (int trial = 0; trial < 50; ++trial) {
        // Depths cycle from 1 to 6: trial 0 has one level, trial 5 has six and trial 6 has one
        // again.
        const int depth = 1 + trial % 6;
        host::Object* parent = nullptr;
        // This relies on a default Matrix being the identity, since the first product must leave
        // the top object's local matrix unchanged.
        Matrix reference;
        for (int level = 0; level < depth; ++level) {
            const Matrix local = random();
            host::Object& o = doc.Create(host::ObjectType::Null, "L", parent);
            o.SetLocal(local);
            // The parents' product stands on the left. Matrix products do not commute, so swapping
            // the arguments would describe another chain.
            reference = MatrixProduct(reference, local);
            parent = &o;
        }
        const Matrix global(O().WorldMatrix(parent));
        // The host multiplies from the leaf up, the reference from the top down: the two
        // associations differ by rounding only (entries stay below 3^6·4^5 in size).
        for (const auto& [a, b] : {std::pair{global.off, reference.off}, {global.v1, reference.v1},
                                   {global.v2, reference.v2}, {global.v3, reference.v3}}) {
            // The tolerance grows with the value but never falls below 1e-9: near 0 it is 1e-9,
            // and at 1000 it is about 1e-6. A purely relative bound would be impossible to meet at
            // 0.
            EXPECT_NEAR(a.x, b.x, 1e-9 * (1 + std::abs(b.x))) << "trial " << trial;
            EXPECT_NEAR(a.y, b.y, 1e-9 * (1 + std::abs(b.y))) << "trial " << trial;
            EXPECT_NEAR(a.z, b.z, 1e-9 * (1 + std::abs(b.z))) << "trial " << trial;
        }
    }
}

TEST_F(Scene, SetParentRefusesCyclesAndOtherDocuments) {
    host::Object& a = doc.Create(host::ObjectType::Null, "A");
    host::Object& b = doc.Create(host::ObjectType::Null, "B", &a);
    host::Document other;
    host::Object& stranger = other.Create(host::ObjectType::Null, "X");
    // Putting A below its own child would close a loop, and walking up the parents to form a world
    // matrix would never end. The next two calls try the object itself as parent and a parent from
    // another document.
    EXPECT_THROW(doc.SetParent(a, &b), std::invalid_argument);
    EXPECT_THROW(doc.SetParent(a, &a), std::invalid_argument);
    EXPECT_THROW(doc.SetParent(a, &stranger), std::invalid_argument);
    // A refused call must leave the hierarchy as it was.
    EXPECT_EQ(a.Parent(), nullptr);
    EXPECT_EQ(b.Parent(), &a);
}

// ---- dirty counts -------------------------------------------------------------------------

TEST_F(Scene, DirtyCountsFollowEachAspect) {
    // Each case applies one change and states which of the two aspects must count it. The change
    // receives its document and object as arguments because both are made anew for each case.
    struct Case {
        std::string what;
        std::function<void(host::Document&, host::Object&)> change;
        bool matrix, data;
    };
    // Differs from the identity only by an offset of 1 along X, which is enough to be a matrix
    // change.
    const CvMatrix moved{{1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const std::vector<Case> cases{
        {"SetLocal", [&](host::Document&, host::Object& o) { o.SetLocal(moved); }, true, false},
        {"reparent", [](host::Document& d, host::Object& o) { d.SetParent(o, d.FindByName("P")); }, true, false},
        {"SetPoints", [](host::Document&, host::Object& o) { o.SetPoints({{1, 2, 3}}); }, false, true},
        {"SetSpline",
         [](host::Document&, host::Object& o) {
             o.SetSpline(host::SplineShape(host::SplineKind::Linear, {{0, 0, 0}, {0, 0, 1}}, {}, false));
         },
         false, true},
        {"host parameter", [](host::Document&, host::Object& o) { o.Params().Set(5, 1.0); }, false, true},
        {"module SetReal", [](host::Document&, host::Object& o) { C().SetReal(C().NodeParameters(&o), 5, 2.0); },
         false, true},
        {"module SetBool", [](host::Document&, host::Object& o) { C().SetBool(C().NodeParameters(&o), 6, true); },
         false, true},
        {"module SetVector",
         [](host::Document&, host::Object& o) { C().SetVector(C().NodeParameters(&o), 7, {1, 1, 1}); }, false, true},
        {"module SetData",
         [](host::Document&, host::Object& o) {
             // The value starts empty, is given a curve and is freed again after the store. The
             // container keeps its own copy, so freeing this one does not undo the change.
             CvData v{0, 0, 0};
             C().DataInitCustom(&v, CV_CUSTOMTYPE_CURVE);
             C().SetData(C().NodeParameters(&o), 8, &v);
             C().DataFree(&v);
         },
         false, true},
        {"MarkDirty matrix", [](host::Document&, host::Object& o) { O().MarkDirty(&o, CV_DIRTY_MATRIX); }, true,
         false},
        {"MarkDirty data", [](host::Document&, host::Object& o) { O().MarkDirty(&o, CV_DIRTY_DATA); }, false, true},
        {"parent moved", [](host::Document& d, host::Object&) { d.FindByName("Q")->SetLocal(CvMatrix{{0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}); },
         false, false},
        {"read only",
         [](host::Document&, host::Object& o) {
             (void)o.Global();
             (void)C().GetReal(C().NodeParameters(&o), 5, 0.0);
         },
         false, false},
    };
    for (const Case& c : cases) {
        // A fresh document for each case keeps one change from affecting the counts of the next. P
        // and Q are found by name from inside the cases: P is the new parent for the reparent
        // case, Q the current one.
        host::Document d;
        d.Create(host::ObjectType::Null, "P");
        host::Object& q = d.Create(host::ObjectType::Null, "Q");
        host::Object& o = d.Create(host::ObjectType::Spline, "O", &q);
        // All three counts are taken before the change, because only their movement is tested and
        // not their absolute values.
        const int32_t m = O().DirtyCount(&o, CV_DIRTY_MATRIX), dt = O().DirtyCount(&o, CV_DIRTY_DATA),
                      both = O().DirtyCount(&o, CV_DIRTY_MATRIX | CV_DIRTY_DATA);
        c.change(d, o);
        // Only a difference is asked for, so an operation may raise its count by more than one. In
        // the "parent moved" case the count stays put although the object's world matrix changes:
        // it covers the object's own local matrix, and whoever depends on the world matrix has to
        // watch the parents too.
        EXPECT_EQ(O().DirtyCount(&o, CV_DIRTY_MATRIX) != m, c.matrix) << c.what;
        EXPECT_EQ(O().DirtyCount(&o, CV_DIRTY_DATA) != dt, c.data) << c.what;
        // The combined count must move when either aspect does, so a caller can watch both with
        // one number.
        EXPECT_EQ(O().DirtyCount(&o, CV_DIRTY_MATRIX | CV_DIRTY_DATA) != both, c.matrix || c.data) << c.what;
    }
}

TEST_F(Scene, MarksStatesAndMessagesAreLogged) {
    host::Object& o = doc.Create(host::ObjectType::Polygon, "O");
    O().MarkDirty(&o, CV_DIRTY_MATRIX);
    O().MarkDirty(&o, CV_DIRTY_DATA);
    // The log keeps the masks as passed and in call order.
    EXPECT_EQ(o.DirtyMarks(), (std::vector<int32_t>{2, 4}));
    O().SetStateFlag(&o, CV_STATE_DEFORM, true);
    EXPECT_TRUE(o.States()[CV_STATE_DEFORM]);
    EXPECT_FALSE(o.States()[CV_STATE_EDITOR]);
    ASSERT_EQ(o.StateCalls().size(), 1u);
    EXPECT_EQ(o.StateCalls()[0].state, CV_STATE_DEFORM);
    int payload = 0;
    // An object without a plug-in instance answers true. With an instance the answer is the
    // instance's own, as the plug-in tests below show.
    EXPECT_TRUE(O().SendMessage(&o, CV_MSG_POINTS_CHANGED, &payload));
    ASSERT_EQ(o.Messages().size(), 1u);
    EXPECT_EQ(o.Messages()[0].id, CV_MSG_POINTS_CHANGED);
    // The log holds the pointer itself, so it is only meaningful while the payload lives.
    EXPECT_EQ(o.Messages()[0].data, &payload);
    O().Checkpoint();
    O().Checkpoint();
    EXPECT_EQ(host::CheckpointCount(), 2);
}

// ---- links ----------------------------------------------------------------------------------

TEST_F(Scene, LinksResolveOnlyInTheirDocument) {
    // The ids stand for six situations: 1 a living target, 2 a removed one, 3 one in another
    // document, 4 the child of a removed one, 5 a value that is no link and 6 nothing stored.
    host::Object& holder = doc.Create(host::ObjectType::Plugin, "Holder");
    host::Object& target = doc.Create(host::ObjectType::Spline, "Target");
    host::Object& gone = doc.Create(host::ObjectType::Spline, "Gone");
    host::Object& child = doc.Create(host::ObjectType::Null, "Child", &gone);
    host::Document other;
    host::Object& stranger = other.Create(host::ObjectType::Spline, "Stranger");
    fixtures::SetLink(holder, 1, target);
    fixtures::SetLink(holder, 2, gone);
    fixtures::SetLink(holder, 3, stranger);
    fixtures::SetLink(holder, 4, child);
    holder.Params().Set(5, 1.0);  // not a link
    // From here on the references gone and child must not be used; the cases reach those objects
    // only through the links 2 and 4.
    doc.Remove(gone);             // takes its child along

    const CvContainer* c = C().NodeParameters(&holder);
    // Resolving needs the right document and an accepted filter. The good link 1 therefore answers
    // null without a document, with the wrong one or with filter 1234, while link 3 resolves as
    // soon as the other document is given.
    const struct {
        int32_t id;
        CvDocument* doc;
        int32_t filter;
        CvObject* expected;
    } cases[] = {
        {1, &doc, CV_LINKFILTER_ANY, &target}, {1, nullptr, CV_LINKFILTER_ANY, nullptr},
        {1, &other, CV_LINKFILTER_ANY, nullptr}, {1, &doc, 1234, nullptr},
        {2, &doc, CV_LINKFILTER_ANY, nullptr},   {3, &doc, CV_LINKFILTER_ANY, nullptr},
        {3, &other, CV_LINKFILTER_ANY, &stranger}, {4, &doc, CV_LINKFILTER_ANY, nullptr},
        {5, &doc, CV_LINKFILTER_ANY, nullptr},   {6, &doc, CV_LINKFILTER_ANY, nullptr},
    };
    for (const auto& k : cases)
        EXPECT_EQ(C().ResolveObjectLink(c, k.id, k.doc, k.filter), k.expected) << "id " << k.id;
    EXPECT_EQ(doc.FindByName("Child"), nullptr);
    // Holder and Target remain.
    EXPECT_EQ(doc.Objects().size(), 2u);
}

// ---- containers and data values -------------------------------------------------------------

TEST_F(HostTables, GettersAnswerTheStoredValueOfTheirTypeElseTheDefault) {
    // One value of each basic type is stored under the ids 1 to 3, and 9 is left unset.
    host::Object& o = doc.Create(host::ObjectType::Null, "O");
    o.Params().Set(1, 2.5);
    o.Params().Set(2, true);
    o.Params().Set(3, CvVector{1, 2, 3});
    const CvContainer* c = C().NodeParameters(&o);
    EXPECT_EQ(C().GetReal(c, 1, -1.0), 2.5);
    EXPECT_EQ(C().GetBool(c, 2, false), true);
    EXPECT_TRUE(Equal(C().GetVector(c, 3, {0, 0, 0}), {1, 2, 3}));
    // Ids 2 and 3 hold other types and 9 holds nothing. The default of -1 could not come from
    // converting the stored true, which would give 1, so the getter is seen not to convert.
    for (int32_t id : {2, 3, 9}) EXPECT_EQ(C().GetReal(c, id, -1.0), -1.0) << "id " << id;
    for (int32_t id : {1, 3, 9}) EXPECT_EQ(C().GetBool(c, id, true), true) << "id " << id;
    for (int32_t id : {1, 2, 9}) EXPECT_TRUE(Equal(C().GetVector(c, id, {7, 8, 9}), {7, 8, 9})) << "id " << id;
    EXPECT_EQ(C().GetCustomData(c, 1, CV_CUSTOMTYPE_CURVE), nullptr);
    // A null node gives a null container instead of stopping the host.
    EXPECT_EQ(C().NodeParameters(nullptr), nullptr);
}

TEST_F(HostTables, SetDataKeepsItsOwnCopyOfACurve) {
    host::Object& o = doc.Create(host::ObjectType::Null, "O");
    CvContainer* c = C().NodeParameters(&o);
    // Type 0 marks an empty value. DataInitCustom turns it into one that owns a curve, and
    // DataFree must later end it.
    CvData value{0, 0, 0};
    C().DataInitCustom(&value, CV_CUSTOMTYPE_CURVE);
    auto* mine = static_cast<CvCurve*>(C().DataGetCustom(&value, CV_CUSTOMTYPE_CURVE));
    ASSERT_NE(mine, nullptr);
    // Asking with the wrong type id gives null, so a payload is never handed out as something it
    // is not.
    EXPECT_EQ(C().DataGetCustom(&value, 1234), nullptr);
    host::ToCurve(mine)->InsertKnot(0.5, 2.0, 1);
    // The count covers values held by the module. The container's copy is not included: the count
    // falls to 0 below while the stored curve can still be read.
    EXPECT_EQ(host::LiveDataValues(), 1);

    C().SetData(c, 10, &value);
    host::ToCurve(mine)->InsertKnot(0.75, 3.0, 1);  // after the store: not in the copy
    C().DataFree(&value);
    // Freeing also clears the fields, which leaves the value as empty as it began.
    EXPECT_EQ(value.type, 0);
    EXPECT_EQ(value.payload, 0);
    EXPECT_EQ(host::LiveDataValues(), 0);

    auto* stored = static_cast<const CvCurve*>(C().GetCustomData(c, 10, CV_CUSTOMTYPE_CURVE));
    ASSERT_NE(stored, nullptr);
    // One knot and not two shows that the copy was taken at the store, before the knot at 0.75 was
    // added. The check is fatal because the next line reads the first knot.
    ASSERT_EQ(host::ToCurve(stored)->Knots().size(), 1u);
    EXPECT_EQ(host::ToCurve(stored)->Knots()[0].y, 2.0);
    EXPECT_EQ(C().GetCustomData(c, 10, 1234), nullptr);

    // A real data value (type 19) is stored as a real; an empty one as an empty entry.
    const double real = 0.125;
    CvData realValue{CV_DATATYPE_REAL, 0, 0};
    // The payload carries the bytes of the double. An assignment could convert the number instead
    // of keeping its bits.
    std::memcpy(&realValue.payload, &real, sizeof real);
    C().SetData(c, 11, &realValue);
    EXPECT_EQ(C().GetReal(c, 11, 0.0), 0.125);
    const CvData empty{0, 0, 0};
    C().SetData(c, 12, &empty);
    // An empty entry is still an entry: Has answers true although no curve can be read from it.
    EXPECT_TRUE(o.Params().Has(12));
    EXPECT_EQ(C().GetCustomData(c, 12, CV_CUSTOMTYPE_CURVE), nullptr);
}

TEST_F(HostTables, ModuleHeldContainerIsEmptyAfterFree) {
    // Unlike the container of an object, this one belongs to the module, which must pair Init with
    // Free. The live count is how a forgotten Free shows up.
    CvContainer settings{};
    C().Init(&settings, -1, nullptr);
    EXPECT_EQ(host::LiveModuleContainers(), 1);
    C().SetReal(&settings, 2076, 1.5);
    C().SetBool(&settings, 2077, true);
    EXPECT_EQ(C().GetReal(&settings, 2076, 0.0), 1.5);
    EXPECT_TRUE(C().GetBool(&settings, 2077, false));
    C().Free(&settings);
    // Free clears the handle, and this is what makes the later read and the second Free harmless:
    // the getter falls back to its default and the count does not drop below 0.
    EXPECT_EQ(settings.impl, nullptr);
    EXPECT_EQ(host::LiveModuleContainers(), 0);
    EXPECT_EQ(C().GetReal(&settings, 2076, -1.0), -1.0);
    C().Free(&settings);  // a second release finds nothing to release
    EXPECT_EQ(host::LiveModuleContainers(), 0);
}

// ---- points and weights ---------------------------------------------------------------------

TEST_F(HostTables, PointArrayIsTheCurrentPoints) {
    host::Object& tube = fixtures::Tube(doc, 1.0, 10.0, 3, 4);
    CvVector* points = O().PointArray(&tube, CV_DATAKIND_POINTS, 0);
    // The tube has 3 times 4 points. The check is fatal because the next line writes to index 5.
    ASSERT_EQ(O().PointCount(&tube, CV_DATAKIND_POINTS), 12);
    // The pointer leads straight to the object's working points, so the write shows at once
    // without a call to store it.
    points[5] = {9, 9, 9};
    EXPECT_TRUE(Equal(tube.Points()[5], {9, 9, 9}));
    // The authored points are kept apart from the working ones, and RestorePoints copies from
    // them; a deformer may therefore overwrite the working points freely.
    EXPECT_FALSE(Equal(tube.OriginalPoints()[5], {9, 9, 9}));
    tube.RestorePoints();
    EXPECT_TRUE(Equal(tube.Points()[5], tube.OriginalPoints()[5]));

    host::Object& empty = doc.Create(host::ObjectType::Polygon, "Empty");
    // Without points the array is null and the count 0, so a caller has to check before it
    // indexes.
    EXPECT_EQ(O().PointArray(&empty, CV_DATAKIND_POINTS, 0), nullptr);
    EXPECT_EQ(O().PointCount(&empty, CV_DATAKIND_POINTS), 0);
    EXPECT_EQ(O().PointArray(&tube, 1234, 0), nullptr);
}

TEST_F(HostTables, WeightsComeInABlockThatFreeReleases) {
    host::Object& o = doc.Create(host::ObjectType::Polygon, "O");
    host::Object& deformer = doc.Create(host::ObjectType::Plugin, "D", &o);
    o.SetPoints({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    EXPECT_EQ(O().DeformWeights(&o, &deformer), nullptr);  // no weights

    o.SetWeights(std::vector<float>{0.5f, 0.25f});  // one short: the last point gets 1
    // Taken as a base, so that the release below can be shown to bring the count back exactly.
    const int64_t before = host::LiveBlocks();
    float* w = O().DeformWeights(&o, &deformer);
    ASSERT_NE(w, nullptr);
    // The weights are a block from the system allocator and belong to the caller, who gives them
    // back through the system's Free.
    EXPECT_TRUE(host::IsLiveBlock(w));
    EXPECT_EQ(w[0], 0.5f);
    EXPECT_EQ(w[1], 0.25f);
    EXPECT_EQ(w[2], 1.0f);
    g_maxon.system.Free(w);
    EXPECT_EQ(host::LiveBlocks(), before);

    // When the block cannot be allocated the answer is null, the same as for an object without
    // weights.
    host::FailNextAllocations(1);
    EXPECT_EQ(O().DeformWeights(&o, &deformer), nullptr);
}

// ---- memory -------------------------------------------------------------------------------

TEST_F(HostTables, SystemMemoryIsZeroedTrackedAndCanFail) {
    const CvSystemMethods& m = g_maxon.system;
    // The file and line are passed along with each allocation; the host records them, as the
    // checks on LastAllocation show.
    const CvSourceLocation where{"here.cpp", 7, 0};
    auto* block = static_cast<unsigned char*>(m.AllocClear(64, &where));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(block[i], 0) << "byte " << i;
    EXPECT_EQ(host::LastAllocation().file, "here.cpp");
    EXPECT_EQ(host::LastAllocation().line, 7);
    // An absolute count, which relies on no block being alive when the test starts.
    EXPECT_EQ(host::LiveBlocks(), 1);

    // Static because the callback below is a plain function pointer and its lambda cannot capture.
    // It is set to 0 separately since a static keeps its value when the test is repeated in the
    // same process.
    static int destructed = 0;
    destructed = 0;
    m.FreeWithDestructorI(block, [](void* p) {
        EXPECT_EQ(host::LiveBlocks(), 1);  // runs before the block goes
        EXPECT_NE(p, nullptr);
        ++destructed;
    });
    EXPECT_EQ(destructed, 1);
    EXPECT_EQ(host::LiveBlocks(), 0);
    m.Free(nullptr);

    // The failures are counted down per call: the next two allocations answer null and the third
    // works again.
    host::FailNextAllocations(2);
    EXPECT_EQ(m.AllocClear(8, &where), nullptr);
    EXPECT_EQ(m.AllocClear(8, &where), nullptr);
    void* third = m.AllocClear(8, &where);
    EXPECT_NE(third, nullptr);
    m.Free(third);
    host::FailAllAllocations(true);
    EXPECT_EQ(m.AllocClear(8, &where), nullptr);
    host::FailAllAllocations(false);
    // One successful call, two failed, one successful and one failed make 5. Failed calls are
    // counted, releases are not.
    EXPECT_EQ(host::AllocationCalls(), 5);
}

TEST_F(HostTables, FreeOfAForeignBlockStopsTheHost) {
    int local = 0;
    // The statement runs in a child process, so the stop does not end the test program. The text
    // is matched against what the child writes to stderr.
    EXPECT_DEATH(g_maxon.system.Free(&local), "did not hand out");
}

// ---- splines and evaluators -------------------------------------------------------------

TEST_F(HostTables, OnlySplineObjectsHaveASplineForm) {
    host::Object& guide = fixtures::StraightGuide(doc, 10.0);
    host::Object& tube = fixtures::Tube(doc, 1.0, 1.0, 2, 3);
    host::Object& bare = doc.Create(host::ObjectType::Spline, "No shape yet");
    // The answer is the spline object itself and not a copy, so the caller has nothing to release.
    EXPECT_EQ(O().EvaluatedSpline(&guide), &guide);
    EXPECT_EQ(O().EvaluatedSpline(&tube), nullptr);
    // Being of spline type is not enough; without a shape there is nothing to evaluate.
    EXPECT_EQ(O().EvaluatedSpline(&bare), nullptr);
    EXPECT_EQ(O().EvaluatedSpline(nullptr), nullptr);
    // Queries on such objects answer a zero vector instead of failing. A zero tangent has no
    // direction, so a caller must not normalise it unchecked.
    for (host::Object* o : {&tube, &bare}) {
        EXPECT_TRUE(Equal(S().PointAt(o, 0.5, 0, nullptr), {0, 0, 0}));
        EXPECT_TRUE(Equal(S().TangentAt(o, 0.5, 0, nullptr), {0, 0, 0}));
    }
    // The closed switch is the spline object's own boolean 1002, written by SetSpline alone.
    EXPECT_FALSE(C().GetBool(C().NodeParameters(&guide), CV_SPLINE_CLOSED, true));
    guide.SetSpline(host::SplineShape(host::SplineKind::Linear, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, true));
    // The default is the opposite of the expected answer in these checks, so a missing entry
    // cannot pass for a stored one.
    EXPECT_TRUE(C().GetBool(C().NodeParameters(&guide), CV_SPLINE_CLOSED, false));
    guide.SetSpline(host::SplineShape(host::SplineKind::Linear, {{0, 0, 0}, {1, 0, 0}}, {}, false));
    EXPECT_FALSE(C().GetBool(C().NodeParameters(&guide), CV_SPLINE_CLOSED, true));
}

TEST_F(HostTables, EvaluatorMeasuresOnlySplineObjects) {
    host::Object& guide = fixtures::StraightGuide(doc, 10.0);
    host::Object& tube = fixtures::Tube(doc, 1.0, 1.0, 2, 3);
    CvArcLength* e = S().ArcLengthAlloc();
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(S().ArcLengthInit(e, &guide, 0, nullptr));
    // A refused initialisation does not keep the earlier measurement: the guide's length is gone,
    // and the total reads 0.
    EXPECT_FALSE(S().ArcLengthInit(e, &tube, 0, nullptr));
    EXPECT_EQ(S().ArcLengthTotal(e), 0.0);  // cleared by the failed initialisation
    EXPECT_FALSE(S().ArcLengthInit(e, nullptr, 0, nullptr));
    EXPECT_FALSE(S().ArcLengthInit(nullptr, &guide, 0, nullptr));
    EXPECT_EQ(S().ArcLengthTotal(nullptr), 0.0);

    const auto& events = host::ArcLengthEvents();
    ASSERT_EQ(events.size(), 5u);
    // Index 0 belongs to the allocation, so index 1 is the initialisation with the guide and index
    // 2 the refused one with the tube.
    EXPECT_EQ(events[1].kind, host::ArcLengthEvent::Init);
    EXPECT_EQ(events[1].object, &guide);
    EXPECT_TRUE(events[1].answer);
    EXPECT_FALSE(events[2].answer);

    // Free takes the address of the pointer and sets it to null. That is why the second call finds
    // nothing to do, and passing no address at all is accepted as well.
    S().ArcLengthFree(&e);
    EXPECT_EQ(e, nullptr);
    S().ArcLengthFree(&e);  // already empty
    S().ArcLengthFree(nullptr);
    EXPECT_EQ(host::LiveArcLengths(), 0);

    host::FailNextArcLengthAllocations(1);
    EXPECT_EQ(S().ArcLengthAlloc(), nullptr);
}

// ---- plug-in objects ----------------------------------------------------------------------

// A plug-in type whose every call is logged.
std::vector<std::string> g_calls;
// Only the address matters: it serves as the instance pointer, and the callbacks compare against
// it without reading the number.
int g_instanceTag = 0;
// This and the next switch select the failure paths. The callbacks read them when called, so a
// test can change them between two creations.
bool g_initAnswer = true;
bool g_allocFails = false;

// The record consists of plain function pointers. The lambdas cannot capture anything, so the log
// and the switches have to be globals.
CvObjectRegistration LoggingRecord(int32_t info) {
    CvObjectRegistration r{};
    r.info = info;
    r.allocate = []() -> void* {
        g_calls.push_back("allocate");
        return g_allocFails ? nullptr : &g_instanceTag;
    };
    // The callback gets no node and hence no name. The question mark makes a wrong instance
    // pointer visible in the compared log.
    r.destroy = [](void* i) { g_calls.push_back(i == &g_instanceTag ? "destroy" : "destroy ?"); };
    r.init = [](void*, CvObject* node) {
        g_calls.push_back("init " + host::ToObject(node)->Name());
        return g_initAnswer;
    };
    r.release = [](void*, CvObject* node) { g_calls.push_back("release " + host::ToObject(node)->Name()); };
    // Answers false, the opposite of what an object without an instance answers, so a test can
    // tell that the message really got here.
    r.message = [](void*, CvObject*, int32_t id, void*) {
        g_calls.push_back("message " + std::to_string(id));
        return false;
    };
    r.checkDirty = [](void*, CvObject* op, CvDocument*) { g_calls.push_back("checkDirty " + host::ToObject(op)->Name()); };
    r.modifyPoints = [](void*, CvObject* deformer, CvDocument* doc, CvObject* op, const CvMatrix* opGlobal,
                        const CvMatrix* deformerGlobal, double lod, int32_t flags, void* thread) {
        host::Object& target = *host::ToObject(op);
        // Compares the working points with the authored ones. The first modifier of a pass should
        // find them equal; a later one finds them already moved.
        const bool restored = std::equal(target.Points().begin(), target.Points().end(),
                                         target.OriginalPoints().begin(), target.OriginalPoints().end(),
                                         [](const CvVector& a, const CvVector& b) { return Equal(a, b); });
        // Gathers all argument checks in one flag, so a single wrong document, matrix, level of
        // detail, flag or thread adds " bad-args" to the log line and fails the comparison there.
        const bool args = host::ToObject(deformer)->Doc() == host::ToDocument(doc) &&
                          Equal(*opGlobal, target.Global()) && Equal(*deformerGlobal, host::ToObject(deformer)->Global()) &&
                          lod == 1.0 && flags == 0 && thread == nullptr;
        g_calls.push_back("modify " + host::ToObject(deformer)->Name() + (restored ? " restored" : " stacked") +
                          (args ? "" : " bad-args"));
        // The shift is additive on purpose: the number of modifiers that ran can be read from the
        // final x, and a pass that failed to restore the points would show as a larger shift.
        for (CvVector& p : target.Points()) p.x += 1.0;
        return true;
    };
    return r;
}

class PluginObjects : public HostTest {
protected:
    void SetUp() override {
        // The base set-up runs first. The globals are then put back by hand, since they outlive
        // each test and a changed switch would leak into the next.
        HostTest::SetUp();
        g_calls.clear();
        g_initAnswer = true;
        g_allocFails = false;
    }
};

TEST_F(PluginObjects, CreationAllocatesThenInitialises) {
    host::Object* o = host::CreatePluginObject(doc, LoggingRecord(0), 42, "P");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->Type(), host::ObjectType::Plugin);
    EXPECT_EQ(o->Plugin()->pluginId, 42);
    EXPECT_EQ(o->Plugin()->instance, &g_instanceTag);
    // The order is part of the contract: init runs on an instance that allocate has already
    // supplied.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"allocate", "init P"}));

    // A message reaches the instance; the answer is the instance's.
    EXPECT_FALSE(O().SendMessage(o, 22, nullptr));
    EXPECT_EQ(g_calls.back(), "message 22");
    // The host logs the message on the object even though the instance answered false.
    EXPECT_EQ(o->Messages().size(), 1u);

    g_calls.clear();
    g_allocFails = true;
    EXPECT_EQ(host::CreatePluginObject(doc, LoggingRecord(0), 42, "Q"), nullptr);
    g_allocFails = false;
    g_initAnswer = false;
    EXPECT_EQ(host::CreatePluginObject(doc, LoggingRecord(0), 42, "R"), nullptr);
    // The two failures unwind differently. For Q, allocate gave nothing, so no further callback
    // runs. For R, the instance exists and init refused, so it still gets release and destroy, in
    // that order.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"allocate", "allocate", "init R", "release R", "destroy"}));
    // Only P is left; a failed creation takes its object out of the document again.
    EXPECT_EQ(doc.Objects().size(), 1u);
}

TEST_F(PluginObjects, RemovalReleasesThenDestroysEveryInstanceBelow) {
    host::Object& top = doc.Create(host::ObjectType::Null, "Top");
    host::CreatePluginObject(doc, LoggingRecord(0), 1, "A", &top);
    // B is kept because it becomes the parent of C, which puts an instance two levels below Top.
    host::Object* b = host::CreatePluginObject(doc, LoggingRecord(0), 1, "B", &top);
    host::CreatePluginObject(doc, LoggingRecord(0), 1, "C", b);
    g_calls.clear();
    doc.Remove(top);
    // Each instance is released and destroyed before the next one starts, parents ahead of their
    // children. B's callbacks therefore run before C has been released.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"release A", "destroy", "release B", "destroy", "release C", "destroy"}));
    EXPECT_TRUE(doc.Objects().empty());

    // Destroying the document ends what it still holds.
    g_calls.clear();
    {
        // The inner scope ends the document without any call to Remove, and the instance must
        // still get both closing callbacks.
        host::Document d;
        host::CreatePluginObject(d, LoggingRecord(0), 1, "D");
    }
    EXPECT_EQ(g_calls, (std::vector<std::string>{"allocate", "init D", "release D", "destroy"}));
}

// ---- the evaluation step ------------------------------------------------------------------

TEST_F(Evaluation, ModifiersRunOnRestoredPointsAndStack) {
    host::Object& tube = fixtures::Tube(doc, 1.0, 2.0, 2, 4);
    // The offset gives the tube a global matrix other than the identity, so the matrix check in
    // modifyPoints has something to tell apart.
    tube.SetLocal({{0, 0, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    host::Object& null = doc.Create(host::ObjectType::Null, "Null");
    host::Object* first = host::CreatePluginObject(doc, LoggingRecord(CV_OBJECTINFO_MODIFIER), 7, "M1", &tube);
    host::CreatePluginObject(doc, LoggingRecord(CV_OBJECTINFO_MODIFIER), 7, "M2", &tube);
    // This record lacks the modifier flag, and the next object has it but sits below a null that
    // has no points to deform. Neither may appear in the log.
    host::CreatePluginObject(doc, LoggingRecord(0), 7, "NotAModifier", &tube);
    host::CreatePluginObject(doc, LoggingRecord(CV_OBJECTINFO_MODIFIER), 7, "BelowANull", &null);
    // With its own offset M1 has the global offset (5, 0, 3) against the tube's (0, 0, 3). Handing
    // over the two matrices in the wrong order would be logged as bad arguments.
    first->SetLocal({{5, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});

    // The second pass proves the restoring: without it, x would have moved by 4 after two passes
    // instead of 2.
    for (int pass = 0; pass < 2; ++pass) {
        g_calls.clear();
        host::EvaluateDocument(doc);
        // All dirty checks come before the first modification, so a check never sees points
        // already changed in the same pass. The modifiers then run in the order they were created
        // below the tube.
        EXPECT_EQ(g_calls, (std::vector<std::string>{"checkDirty M1", "checkDirty M2", "modify M1 restored",
                                                     "modify M2 stacked"}))
            << "pass " << pass;
        // Both modifiers moved every point by 1 from the authored points, every pass.
        for (size_t i = 0; i < tube.Points().size(); ++i)
            EXPECT_EQ(tube.Points()[i].x, tube.OriginalPoints()[i].x + 2.0) << "point " << i;
    }
}

// Runs the module's real object instead of the logging one through the same steps. Its removal
// comes at the end, when the fixture's document goes and releases the instance.
TEST_F(Evaluation, CurvanaObjectRunsThroughMessageEvaluationAndRemoval) {
    host::Object& tube = fixtures::Tube(doc, 1.0, 10.0, 3, 4);
    fixtures::CurvanaObject cv = fixtures::MakeCurvana(doc, &tube);
    fixtures::SetLink(cv.object, 1002, fixtures::StraightGuide(doc, 10.0));
    EXPECT_TRUE(O().SendMessage(&cv.object, CV_MSG_MENUPREPARE, nullptr));
    host::EvaluateDocument(doc);
    // Still the one message sent above: the evaluation step sends none to the deformer itself.
    EXPECT_EQ(cv.object.Messages().size(), 1u);
    EXPECT_EQ(cv.object.Plugin()->pluginId, 1016720);
}

}  // namespace
