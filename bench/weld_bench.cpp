// The host's optimise command on a torus (a tube bent round until its ends meet) whose
// seams are doubled: every ring repeats its first point at its end and the last ring
// repeats the first, so a weld at a small tolerance closes both seams. This is the floor
// under the cost of the deformer's post-command, which runs the same command on its result.
// Beside it, the weld map of a flat sheet with and without one point far away, whose cost
// must not depend on where the points lie.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "fixtures.h"
#include "optimize.h"

namespace {

constexpr double kMajorRadius = 100.0;
constexpr double kMinorRadius = 10.0;
// Far below the spacing of neighbouring points (some 0.6 at 10^6 points), far above the
// rounding that separates a seam's two copies.
constexpr double kTolerance = 1e-3;

// (rings + 1) × (sides + 1) points, point i·(sides + 1) + k at ring angle 2πi/rings and
// tube angle 2πk/sides, joined by quads; the last ring and the last point of each ring
// lie (up to rounding) on the first ones.
host::Object& SeamedTorus(host::Document& doc, int rings, int sides) {
    std::vector<CvVector> points;
    points.reserve(static_cast<size_t>(rings + 1) * static_cast<size_t>(sides + 1));
    for (int i = 0; i <= rings; ++i) {
        const double a = 2.0 * std::numbers::pi * i / rings;
        for (int k = 0; k <= sides; ++k) {
            const double b = 2.0 * std::numbers::pi * k / sides;
            const double r = kMajorRadius + kMinorRadius * std::cos(b);
            points.push_back({r * std::cos(a), r * std::sin(a), kMinorRadius * std::sin(b)});
        }
    }
    host::Object& torus = doc.Create(host::ObjectType::Polygon, "Torus", nullptr);
    torus.SetPoints(std::move(points));
    const int32_t row = sides + 1;
    for (int i = 0; i < rings; ++i)
        for (int k = 0; k < sides; ++k) {
            const int32_t a = i * row + k;
            torus.Polygons().push_back({a, a + 1, a + 1 + row, a + row});
        }
    return torus;
}

// A square-ish torus of about n points.
host::Object& TorusOfAbout(host::Document& doc, int64_t n) {
    const int side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(n)))) - 1;
    return SeamedTorus(doc, side, side);
}

void ReportPerPoint(benchmark::State& state, int64_t n) {
    state.counters["points"] = static_cast<double>(n);
    state.counters["time_per_point"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
    state.counters["points_per_second"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
}

void RunWeldMap(benchmark::State& state, const std::vector<CvVector>& points, host::Execution execution) {
    for (auto _ : state) {
        std::vector<int32_t> map = host::WeldMap(points, kTolerance, execution);
        benchmark::DoNotOptimize(map.data());
        benchmark::ClobberMemory();
    }
    const std::vector<int32_t> map = host::WeldMap(points, kTolerance, execution);
    int64_t welded = 0;
    for (size_t i = 0; i < map.size(); ++i) welded += map[i] != static_cast<int32_t>(i);
    state.counters["welded"] = static_cast<double>(welded);
    ReportPerPoint(state, static_cast<int64_t>(points.size()));
}

// The weld map alone, in parallel and serially. Both seams weld: one point of every ring
// and the whole last ring.
void WeldMap(benchmark::State& state) {
    fixtures::ResetHost();
    host::Document doc;
    RunWeldMap(state, TorusOfAbout(doc, state.range(0)).Points(), host::Execution::Parallel);
}

void WeldMapSerial(benchmark::State& state) {
    fixtures::ResetHost();
    host::Document doc;
    RunWeldMap(state, TorusOfAbout(doc, state.range(0)).Points(), host::Execution::Serial);
}

// A flat sheet of n points 1 apart, 500 to a row, and with `far` one more point at
// (1e10, 0, 0). Nothing welds.
std::vector<CvVector> Sheet(int64_t n, bool far) {
    constexpr int64_t kRow = 500;
    std::vector<CvVector> points;
    points.reserve(static_cast<size_t>(n) + 1);
    for (int64_t i = 0; i < n; ++i) points.push_back({static_cast<double>(i % kRow), static_cast<double>(i / kRow), 0});
    if (far) points.push_back({1e10, 0, 0});
    return points;
}

void WeldMapSheet(benchmark::State& state) {
    RunWeldMap(state, Sheet(state.range(0), state.range(1) != 0), host::Execution::Parallel);
}

// The whole command as the post-command asks for it: weld, then drop degenerate polygons
// and unused points, rewriting the object's points and polygons.
void OptimizeObject(benchmark::State& state) {
    fixtures::ResetHost();
    host::Document doc;
    host::Object& torus = TorusOfAbout(doc, state.range(0));
    const auto n = static_cast<int64_t>(torus.Points().size());
    const host::OptimizeOptions options{
        .tolerance = kTolerance, .weldPoints = true, .removeDegeneratePolygons = true, .removeUnusedPoints = true};
    for (auto _ : state) {
        state.PauseTiming();
        torus.RestorePoints();
        state.ResumeTiming();
        benchmark::DoNotOptimize(host::OptimizeObject(torus, options));
        benchmark::ClobberMemory();
    }
    ReportPerPoint(state, n);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(10000)->Arg(100000)->Arg(1000000)->UseRealTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(WeldMap)->Apply(Sizes);
BENCHMARK(WeldMapSerial)->Apply(Sizes);
BENCHMARK(OptimizeObject)->Apply(Sizes);
BENCHMARK(WeldMapSheet)
    ->ArgNames({"points", "far"})
    ->Args({200000, 0})
    ->Args({200000, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
