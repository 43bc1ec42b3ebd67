// Placeholder until this table is served.
#include "ops.h"

namespace host {
const CvCurveLibrary kCurveLibrary = {};
}  // namespace host
