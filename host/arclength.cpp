// Placeholder until the arc-length tables land.
#include "geometry.h"

namespace host {
void ArcLengthTable::Measure(const SplineShape&) {}
void ArcLengthTable::Clear() {}
double ArcLengthTable::Total() const { return total_; }
double ArcLengthTable::ParameterAt(double f) const { return f; }
}  // namespace host
