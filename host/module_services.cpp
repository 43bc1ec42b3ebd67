// Placeholder until this table is served.
#include "ops.h"

namespace host {
const CvModuleOps kModuleOps = {};
const CvDescriptionLibrary kDescriptionLibrary = {};
}  // namespace host
