// Placeholder until this table is served.
#include "ops.h"

namespace host {
const CvSplineOps kSplineOps = {};
}  // namespace host
