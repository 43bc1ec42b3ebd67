// The whole deformation pass through the in-process host, serially and in parallel, with
// and without a rail, beside a bare loop that applies one affine matrix to the same points.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "deform_random.h"
#include "ocurvana.h"

namespace {

// The host and a scene of n points, built once per size and mode outside the timing.
struct BenchScene {
    explicit BenchScene(int32_t n, bool rail, bool parallel)
        : scene(deformtest::MakeRandomScene(doc, {.points = n, .rail = rail, .weights = false, .seed = 3})) {
        deformtest::Params(scene).Set(MULTITHREADED, parallel);
    }
    host::Document doc;
    deformtest::DeformScene scene;
};

void ReportPerPoint(benchmark::State& state, int64_t n) {
    state.counters["time_per_point"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
    state.counters["points_per_second"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
}

void DeformPass(benchmark::State& state, bool parallel, bool rail) {
    fixtures::ResetHost();
    const auto n = static_cast<int32_t>(state.range(0));
    BenchScene bench(n, rail, parallel);
    for (auto _ : state) {
        // The host restores the authored points before every evaluation.
        state.PauseTiming();
        bench.scene.target.RestorePoints();
        state.ResumeTiming();
        benchmark::DoNotOptimize(deformtest::RunPass(bench.scene));
        benchmark::ClobberMemory();
    }
    ReportPerPoint(state, n);
}

// The floor: one affine matrix applied to every point, serially.
void AffineFloor(benchmark::State& state) {
    fixtures::ResetHost();
    const auto n = static_cast<int32_t>(state.range(0));
    BenchScene bench(n, false, false);
    const std::vector<CvVector>& in = bench.scene.target.OriginalPoints();
    std::vector<Vector> out(in.size());
    const Matrix m = bench.scene.guide.Global();
    for (auto _ : state) {
        for (size_t i = 0; i < in.size(); ++i) out[i] = TransformPoint(m, in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    ReportPerPoint(state, n);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(10000)->Arg(100000)->Arg(1000000)->UseRealTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK_CAPTURE(DeformPass, serial, false, false)->Apply(Sizes);
BENCHMARK_CAPTURE(DeformPass, parallel, true, false)->Apply(Sizes);
BENCHMARK_CAPTURE(DeformPass, rail_serial, false, true)->Apply(Sizes);
BENCHMARK_CAPTURE(DeformPass, rail_parallel, true, true)->Apply(Sizes);
BENCHMARK(AffineFloor)->Apply(Sizes);

BENCHMARK_MAIN();
