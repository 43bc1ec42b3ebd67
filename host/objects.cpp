// Placeholder until this table is served.
#include "ops.h"

namespace host {
const CvObjectOps kObjectOps = {};
}  // namespace host
