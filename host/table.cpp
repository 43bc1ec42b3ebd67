/*
 * Gathers the host's operation tables into one shared static CvHostTable, and copies the system
 * and string method tables into a framework record the caller supplies.
 */
#include "libraries.h"
#include "ops.h"

namespace host {

const CvHostTable& HostTable() {
    static const CvHostTable table = {
        .version = CV_API_VERSION,
        .containers = &kContainerOps,
        .objects = &kObjectOps,
        .splines = &kSplineOps,
        .tools = &kToolOps,
        .module = &kModuleOps,
        .FindLibrary = FindLibrary,
    };
    return table;
}

void FillFrameworkRecord(CvFrameworkRecord& record) {
    record.system = kSystemMethods;
    record.strings = kStringMethods;
}

}  // namespace host
