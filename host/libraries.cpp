#include "libraries.h"

#include <map>

#include "ops.h"

namespace host {
namespace {

// Overrides are set by tests on the host thread before a module runs, never during a pass,
// so the lookup from worker threads is a plain read.
std::map<int32_t, const void*>& Overrides() {
    static std::map<int32_t, const void*> overrides;
    return overrides;
}

}  // namespace

const void* FindLibrary(int32_t id) {
    const auto& overrides = Overrides();
    if (auto it = overrides.find(id); it != overrides.end()) return it->second;
    switch (id) {
        case CV_LIBRARY_CURVE: return &kCurveLibrary;
        case CV_LIBRARY_DESCRIPTION: return &kDescriptionLibrary;
        default: return nullptr;
    }
}

void OverrideLibrary(int32_t id, const void* library) { Overrides()[id] = library; }

void RestoreLibraries() { Overrides().clear(); }

}  // namespace host
