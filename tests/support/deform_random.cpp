/*
 * Builds a repeatable scene for the deformation pass from one seeded generator. The guide is made
 * and placed first because MakeDeformScene links it; points, optional weights, parameters and the
 * optional rail follow. The generator feeds only the points and weights, while the matrices and
 * parameters are fixed numbers.
 */
#include "deform_random.h"

#include <cmath>
#include <random>

#include "ocurvana.h"

namespace deformtest {
namespace {

std::shared_ptr<const host::Curve> RampCurve(double y0, double y1) {
    auto curve = std::make_shared<host::Curve>();
    curve->Prepare(-1);
    curve->InsertKnot(0.0, y0, 1);
    // The middle knot sits 0.2 above the straight line between the ends, so the profile is bent: a
    // ramp from 0 to 1 has 0.7 at x = 0.5, and one from 1 to 0.5 has 0.95.
    curve->InsertKnot(0.5, 0.5 * (y0 + y1) + 0.2, 1);
    curve->InsertKnot(1.0, y1, 1);
    return curve;
}

// A turn about Y by `a`, moved by `offset`.
CvMatrix TurnedAboutY(double a, const CvVector& offset) {
    const double c = std::cos(a), s = std::sin(a);
    return {offset, {c, 0, -s}, {0, 1, 0}, {s, 0, c}};
}

}  // namespace

DeformScene MakeRandomScene(host::Document& doc, const RandomSceneOptions& options) {
    constexpr double kSize = 100.0;  // the guide's arc is about 157 long
    host::Object& guide = fixtures::BezierGuide(doc, kSize);
    guide.SetLocal(TurnedAboutY(0.3, {4, -2, 7}));

    std::mt19937_64 random(options.seed);
    std::uniform_real_distribution<double> across(-12.0, 12.0);
    std::uniform_real_distribution<double> along(-0.2 * 160.0, 1.2 * 160.0);
    std::uniform_real_distribution<float> weight(-0.5f, 1.5f);
    std::vector<CvVector> points(static_cast<size_t>(options.points));
    // Braces evaluate left to right, so x, y and z take their random numbers in a fixed order.
    for (CvVector& p : points) p = {across(random), across(random), along(random)};

    DeformScene scene = MakeDeformScene(doc, guide, std::move(points));
    scene.target.SetLocal(TurnedAboutY(-0.1, {1, 0.5, -3}));
    scene.curvana.object.SetLocal(TurnedAboutY(0.05, {0, 0, 2}));
    if (options.weights) {
        std::vector<float> weights(static_cast<size_t>(options.points));
        // Drawn after the points, so switching weights off leaves the points for a seed unchanged.
        for (float& w : weights) w = weight(random);
        scene.target.SetWeights(std::move(weights));
    }

    host::Container& params = Params(scene);
    params.Set(ROTATION, 0.4);
    params.Set(TWIST, 1.3);
    params.Set(TWIST_CURVE, RampCurve(0.0, 1.0));
    params.Set(SCALE, 1.25);
    params.Set(SCALE_CURVE, RampCurve(1.0, 0.5));
    params.Set(UP_VECTOR, CvVector{0.2, 1.0, 0.1});
    params.Set(OFFSET, 0.05);

    if (options.rail) {
        host::Object& rail = fixtures::BezierGuide(doc, 0.8 * kSize, nullptr, "Rail");
        rail.SetLocal(TurnedAboutY(0.35, {4, 9, 7}));
        fixtures::SetLink(scene.curvana.object, RAIL_SPLINE, rail);
    }
    return scene;
}

}  // namespace deformtest
