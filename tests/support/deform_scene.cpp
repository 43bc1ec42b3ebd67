/*
 * Builds small deformation scenes and calls the pass on them directly, without evaluating the
 * document. MakeDeformScene creates the target first, because the deformer is created below it,
 * and then links the guide. After RunPass, a test can take the target's points with PointsOf and
 * compare them through ExpectNear.
 */
#include "deform_scene.h"

#include "ocurvana.h"

namespace deformtest {

DeformScene MakeDeformScene(host::Document& doc, host::Object& guide, std::vector<CvVector> points) {
    host::Object& target = doc.Create(host::ObjectType::Polygon, "Target");
    target.SetPoints(std::move(points));
    fixtures::CurvanaObject curvana = fixtures::MakeCurvana(doc, &target);
    fixtures::SetLink(curvana.object, GUIDE_SPLINE, guide);
    return {guide, target, curvana};
}

bool RunPass(DeformScene& scene) {
    // Both matrices are read at the time of the pass, so transforms set after the scene was built
    // still count.
    const Matrix targetGlobal = scene.target.Global();
    const Matrix deformerGlobal = scene.curvana.object.Global();
    return scene.curvana.instance.ModifyPoints(&scene.curvana.object, scene.target.Doc(), &scene.target,
                                               targetGlobal, deformerGlobal, 1.0, 0, nullptr);
}

host::Object& LinearSpline(host::Document& doc, const CvVector& from, const CvVector& to, const char* name) {
    host::Object& spline = doc.Create(host::ObjectType::Spline, name);
    spline.SetSpline(host::SplineShape(host::SplineKind::Linear, {from, to}, {}, false));
    return spline;
}

void SetTangentLength(host::Object& spline, double length) {
    // Changes a copy and sets it back. The object must already hold a shape, since the pointer is
    // used unchecked.
    host::SplineShape shape = *spline.Spline();
    shape.SetTangentLength(length);
    spline.SetSpline(shape);
}

std::shared_ptr<const host::Curve> ConstantCurve(double y) {
    auto curve = std::make_shared<host::Curve>();
    curve->Prepare(-1);
    curve->InsertKnot(0.0, y, 1);
    curve->InsertKnot(1.0, y, 1);
    return curve;
}

// The offset comes first, then the images of the three axes: s = 2 with offset (1, 0, 0) takes (1,
// 1, 1) to (3, 2, 2).
CvMatrix ScaledMatrix(double s, const CvVector& offset) { return {offset, {s, 0, 0}, {0, s, 0}, {0, 0, s}}; }

CvMatrix MovedMatrix(const CvVector& offset) { return ScaledMatrix(1.0, offset); }

host::Container& Params(DeformScene& scene) { return scene.curvana.object.Params(); }

void ExpectNear(const Vector& actual, const Vector& expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, kTolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, kTolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, kTolerance) << what;
}

std::vector<Vector> PointsOf(const host::Object& object) {
    // A copy, so a result taken before a pass keeps the old positions.
    return {object.Points().begin(), object.Points().end()};
}

}  // namespace deformtest
