// The host's function tables, each defined beside what it serves.
#pragma once

#include "curvana_abi.h"

namespace host {

extern const CvContainerOps kContainerOps;      // containers.cpp
extern const CvObjectOps kObjectOps;            // objects.cpp
extern const CvSplineOps kSplineOps;            // splines.cpp
extern const CvToolOps kToolOps;                // tools.cpp: modelling commands, viewport
extern const CvModuleOps kModuleOps;            // module_services.cpp
extern const CvSystemMethods kSystemMethods;    // memory.cpp
extern const CvStringMethods kStringMethods;    // strings.cpp
extern const CvCurveLibrary kCurveLibrary;      // curves.cpp
extern const CvDescriptionLibrary kDescriptionLibrary;  // module_services.cpp

// The root table handed to a module at binding (version 21000).
const CvHostTable& HostTable();

// Fills the method tables of a module's framework record (memory and strings).
void FillFrameworkRecord(CvFrameworkRecord& record);

}  // namespace host
