#include "default_scene.h"

#include <array>
#include <cmath>
#include <numbers>

namespace tools {
namespace {

constexpr int kRingPoints = 100;   // points around the tube
constexpr int kRings = 1000;       // rings along it: 100 000 points
constexpr double kTubeRadius = 3.0;
constexpr double kTubeLength = 100.0;

// Rings of points from z = 0 to z = kTubeLength, joined by quads; the ends stay open.
ObjectDescription Tube() {
    ObjectDescription tube;
    tube.name = "Tube";
    tube.kind = ObjectKind::Polygon;
    tube.points.reserve(kRingPoints * kRings);
    for (int ring = 0; ring < kRings; ++ring) {
        const double z = kTubeLength * ring / (kRings - 1);
        for (int k = 0; k < kRingPoints; ++k) {
            const double a = 2.0 * std::numbers::pi * k / kRingPoints;
            tube.points.push_back({kTubeRadius * std::cos(a), kTubeRadius * std::sin(a), z});
        }
    }
    tube.polygons.indices.reserve(4 * kRingPoints * (kRings - 1));
    tube.polygons.starts.reserve(kRingPoints * (kRings - 1) + 1);
    for (int ring = 0; ring + 1 < kRings; ++ring) {
        for (int k = 0; k < kRingPoints; ++k) {
            const int32_t a = ring * kRingPoints + k;
            const int32_t b = ring * kRingPoints + (k + 1) % kRingPoints;
            tube.polygons.Add(std::array<int32_t, 4>{a, b, b + kRingPoints, a + kRingPoints});
        }
    }
    return tube;
}

// One turn of a helix about Z (radius 30, rising 90) as four Bézier points whose handles
// follow the helix's derivative, a third of the parameter step long.
ObjectDescription Guide() {
    ObjectDescription guide;
    guide.name = "Guide";
    guide.kind = ObjectKind::Spline;
    guide.splineKind = host::SplineKind::Bezier;
    constexpr double radius = 30.0, rise = 90.0;
    constexpr int pieces = 3;
    const double step = 2.0 * std::numbers::pi / pieces;
    for (int i = 0; i <= pieces; ++i) {
        const double t = step * i;
        const CvVector d{-radius * std::sin(t) * step / 3, radius * std::cos(t) * step / 3,
                         rise / (2.0 * std::numbers::pi) * step / 3};
        guide.points.push_back({radius * std::cos(t), radius * std::sin(t), rise * i / pieces});
        guide.handles.push_back({{-d.x, -d.y, -d.z}, d});
    }
    return guide;
}

ObjectDescription Bend() {
    ObjectDescription bend;
    bend.name = "Bend";
    bend.kind = ObjectKind::Curvana;
    bend.parent = "Tube";
    bend.params = {
        {1002, LinkTo{"Guide"}},                              // GUIDE_SPLINE
        {1005, true},                                         // STRETCH: z = 100 reaches the end
        {1006, 1000.0 / kTubeLength},                         // STRETCH_FACTOR
        {1023, CvVector{0, 0, 1}},                            // UP_VECTOR: the helix's axis
        {1007, 2.0 * std::numbers::pi},                       // TWIST: one full turn ...
        {1003, Knots{{0.0, 0.0}, {1.0, 1.0}}},                // TWIST_CURVE: ... growing along the guide
        {1008, 1.0},                                          // SCALE
        {1004, Knots{{0.0, 0.5}, {0.5, 1.5}, {1.0, 0.5}}},    // SCALE_CURVE: thick in the middle
        {1100, true},                                         // MULTITHREADED
    };
    return bend;
}

}  // namespace

SceneDescription DefaultScene() { return {.objects = {Tube(), Guide(), Bend()}}; }

}  // namespace tools
