// Building a profile curve of n knots, given in random order: all at once, as a scene's curve
// is built, beside inserting them one by one, as the module inserts its knots.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "geometry.h"

namespace {

std::vector<host::Curve::Knot> RandomKnots(int64_t n) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> x(0.0, 1.0), y(-1.0, 1.0);
    std::vector<host::Curve::Knot> knots;
    for (int64_t i = 0; i < n; ++i) knots.push_back({x(random), y(random), 1});
    return knots;
}

void ReportPerKnot(benchmark::State& state, int64_t n) {
    state.counters["time_per_knot"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

void BuildAtOnce(benchmark::State& state) {
    const std::vector<host::Curve::Knot> knots = RandomKnots(state.range(0));
    for (auto _ : state) {
        host::Curve curve;
        curve.InsertKnots(knots);
        benchmark::DoNotOptimize(curve.Knots().data());
    }
    ReportPerKnot(state, state.range(0));
}

void BuildOneByOne(benchmark::State& state) {
    const std::vector<host::Curve::Knot> knots = RandomKnots(state.range(0));
    for (auto _ : state) {
        host::Curve curve;
        for (const host::Curve::Knot& k : knots) curve.InsertKnot(k.x, k.y, k.flags);
        benchmark::DoNotOptimize(curve.Knots().data());
    }
    ReportPerKnot(state, state.range(0));
}

}  // namespace

BENCHMARK(BuildAtOnce)->Arg(1000)->Arg(10000)->Arg(40000)->Arg(1000000)->Unit(benchmark::kMillisecond);
// Quadratic: every insertion recomputes every tangent.
BENCHMARK(BuildOneByOne)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
