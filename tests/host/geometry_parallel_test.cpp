// One shared spline, arc-length table and curve queried from many threads at once: the
// answers are those of a serial pass, bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "geometry.h"

namespace {

using host::ArcLengthTable;
using host::Curve;
using host::SplineKind;
using host::SplineShape;

// Everything one pass answers, as bits, so that NaNs compare too.
std::vector<uint64_t> Answers(const SplineShape& shape, const ArcLengthTable& table, const Curve& curve,
                              const std::vector<double>& inputs) {
    std::vector<uint64_t> bits;
    // Eight values go in per input: the parameter, three point coordinates, three tangent
    // coordinates and the curve's y.
    bits.reserve(inputs.size() * 8);
    auto keep = [&](double value) { bits.push_back(std::bit_cast<uint64_t>(value)); };
    for (double f : inputs) {
        // The spline is read at the table's answer, the curve at the raw input, so a NaN or
        // out-of-range fraction reaches all three objects.
        const double t = table.ParameterAt(f);
        const CvVector p = shape.PointAt(t), d = shape.TangentAt(t);
        keep(t);
        keep(p.x), keep(p.y), keep(p.z);
        keep(d.x), keep(d.y), keep(d.z);
        keep(curve.Evaluate(f).y);
    }
    return bits;
}

TEST(GeometryParallel, SharedQueriesMatchSerialAnswers) {
    std::mt19937 random(77);
    std::uniform_real_distribution<double> coordinate(-10, 10);
    auto vector = [&] { return CvVector{coordinate(random), coordinate(random), coordinate(random)}; };
    std::vector<CvVector> points;
    std::vector<SplineShape::Handles> handles;
    for (int i = 0; i < 6; ++i) {
        points.push_back(vector());
        handles.push_back({vector(), vector()});
    }
    const SplineShape shape(SplineKind::Bezier, points, handles, true);
    ArcLengthTable table;
    table.Measure(shape);
    Curve curve;
    // The knots lie on y = x², with 0.5 and 0.55 close together so that the intervals differ in
    // width.
    for (double x : {0.0, 0.2, 0.5, 0.55, 1.0}) curve.InsertKnot(x, x * x, 1);

    std::vector<double> inputs{0.0, 1.0, -0.25, 1.25, std::nan("")};
    // About a sixth of these draws fall outside [0, 1] and take the clamped path.
    std::uniform_real_distribution<double> fraction(-0.1, 1.1);
    while (inputs.size() < 20000) inputs.push_back(fraction(random));

    const std::vector<uint64_t> serial = Answers(shape, table, curve, inputs);
    constexpr int kThreads = 8;
    // Sized before any thread starts, so each thread assigns its own element and the outer vector
    // never reallocates under them. The lambda copies i because the loop changes it while the
    // threads run.
    std::vector<std::vector<uint64_t>> parallel(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] { parallel[i] = Answers(shape, table, curve, inputs); });
    // All threads must be joined before parallel is read below.
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(parallel[i], serial) << "thread " << i;
}

}  // namespace
