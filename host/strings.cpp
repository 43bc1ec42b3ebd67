// Placeholder until this table is served.
#include "ops.h"

namespace host {
const CvStringMethods kStringMethods = {};
}  // namespace host
