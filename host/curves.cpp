// The curve library (id 1009059): a CvCurve handle is a host::Curve.
#include "geometry.h"
#include "ops.h"

namespace host {
namespace {

bool CurvePrepare(CvCurve* curve, int32_t mode) {
    return curve != nullptr && static_cast<Curve*>(curve)->Prepare(mode);
}

int32_t CurveInsertKnot(CvCurve* curve, double x, double y, int32_t flags) {
    // A null handle answers -1, the same value Curve::InsertKnot gives for a non-finite x.
    return curve ? static_cast<Curve*>(curve)->InsertKnot(x, y, flags) : -1;
}

CvVector CurveEvaluate(const CvCurve* curve, double x) {
    // A null handle reads like a curve without knots: x comes back with y 0, so x = 2 gives (2, 0,
    // 0).
    return curve ? static_cast<const Curve*>(curve)->Evaluate(x) : CvVector{x, 0, 0};
}

}  // namespace

const CvCurveLibrary kCurveLibrary = {
    .CurvePrepare = CurvePrepare,
    .CurveInsertKnot = CurveInsertKnot,
    .CurveEvaluate = CurveEvaluate,
};

}  // namespace host
