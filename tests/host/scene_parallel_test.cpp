// The host queries a deformer makes from several threads at once: global matrices, spline
// point and tangent, arc-length lookups, dirty counts, the checkpoint and system memory.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "fixtures.h"
#include "ops.h"

namespace {

class SceneParallel : public fixtures::HostTest {};

// One result of each query made by Query. A field added here must also be compared in Same, or a
// disagreement in it goes unseen.
struct Answers {
    CvMatrix global;
    CvVector point, tangent;
    double parameter, total;
    int32_t dirty;
};

// The mask 6 joins the matrix and data aspects, 2 and 4, in one count.
Answers Query(const host::Object& leaf, const host::Object& guide, const CvArcLength* e, double f) {
    const CvSplineOps& s = host::kSplineOps;
    return {host::kObjectOps.WorldMatrix(&leaf), s.PointAt(&guide, f, 0, nullptr), s.TangentAt(&guide, f, 0, nullptr),
            s.ArcLengthParameter(e, f), s.ArcLengthTotal(e), host::kObjectOps.DirtyCount(&leaf, 6)};
}

// Equality is exact: the same inputs must give the same bits on any thread, so a tolerance would
// only hide interference. A NaN counts as a mismatch.
bool Same(const Answers& a, const Answers& b) {
    auto eq = [](const CvVector& p, const CvVector& q) { return p.x == q.x && p.y == q.y && p.z == q.z; };
    return eq(a.global.off, b.global.off) && eq(a.global.v1, b.global.v1) && eq(a.global.v2, b.global.v2) &&
           eq(a.global.v3, b.global.v3) && eq(a.point, b.point) && eq(a.tangent, b.tangent) &&
           a.parameter == b.parameter && a.total == b.total && a.dirty == b.dirty;
}

TEST_F(SceneParallel, ConstQueriesAgreeAcrossThreads) {
    host::Object* parent = nullptr;
    for (int level = 0; level < 8; ++level) {
        host::Object& o = doc.Create(host::ObjectType::Null, "N", parent);
        o.SetLocal({{1.0 * level, 0.5, -0.25}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1.5}});
        parent = &o;
    }
    host::Object& guide = fixtures::StraightGuide(doc, 50.0, parent, "Guide", 4);
    CvArcLength* e = host::kSplineOps.ArcLengthAlloc();
    // The evaluator is set up once, before the threads start; afterwards they only read it.
    host::kSplineOps.ArcLengthInit(e, &guide, 0, nullptr);

    constexpr int kSamples = 257;
    std::vector<Answers> serial;
    // The parameter runs from 0 to 1 inclusive in steps of 1/256.
    for (int i = 0; i < kSamples; ++i) serial.push_back(Query(guide, guide, e, i / double(kSamples - 1)));

    constexpr int kThreads = 8;
    // Each thread counts in its own element, so the counters need no lock.
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it; the rest is shared by reference
    // and outlives the joins.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            const CvSourceLocation where{__FILE__, __LINE__, 0};
            for (int round = 0; round < 20; ++round)
                for (int i = 0; i < kSamples; ++i) {
                    if (!Same(Query(guide, guide, e, i / double(kSamples - 1)), serial[i])) ++mismatches[t];
                    host::kObjectOps.Checkpoint();
                    g_maxon.system.Free(g_maxon.system.AllocClear(16, &where));
                }
        });
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    // 8 threads, 20 rounds and 257 samples make 41120; an increment lost between threads would
    // leave the count short.
    EXPECT_EQ(host::CheckpointCount(), int64_t{kThreads} * 20 * kSamples);
    host::kSplineOps.ArcLengthFree(&e);
}

}  // namespace
