// Placeholder until this table is served.
#include "ops.h"

namespace host {
const CvContainerOps kContainerOps = {};
}  // namespace host
