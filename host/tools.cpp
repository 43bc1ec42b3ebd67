// Placeholder until this table is served.
#include "ops.h"

namespace host {
const CvToolOps kToolOps = {};
}  // namespace host
