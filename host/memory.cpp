// Placeholder until this table is served.
#include "ops.h"

namespace host {
const CvSystemMethods kSystemMethods = {};
}  // namespace host
