// Placeholder until the curve interpolation lands.
#include "geometry.h"

namespace host {
void Curve::Prepare(int32_t) {}
int32_t Curve::InsertKnot(double x, double y, int32_t flags) {
    knots_.push_back({x, y, flags});
    return static_cast<int32_t>(knots_.size()) - 1;
}
CvVector Curve::Evaluate(double x) const { return {x, 0, 0}; }
void Curve::ComputeTangents() {}
}  // namespace host
