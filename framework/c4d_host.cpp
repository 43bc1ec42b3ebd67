#include "c4d_host.h"

#include <atomic>

#include "c4d_identity.h"
#include "c4d_visibility.h"

// The framework's record for the whole library: 21014, then the module list, then the
// method tables that the host fills after loading.
extern "C" {
CV_EXPORT CvFrameworkRecord g_maxon = {CV_FRAMEWORK_VERSION, nullptr, {}, {}};
}

namespace framework {
namespace {

const CvHostTable* g_hostTable = nullptr;

// Kept once found. Curve evaluation runs on worker threads, so the cache is an atomic
// pointer: a plain load once it is set, and no torn or racing write before.
std::atomic<const CvCurveLibrary*> g_curveLibrary{nullptr};

}  // namespace

const CvHostTable* HostTable() { return g_hostTable; }

void BindHostTable(const CvHostTable* table) {
    g_hostTable = table;
    g_curveLibrary.store(nullptr, std::memory_order_release);
}

const CvCurveLibrary* CurveLibrary() {
    const CvCurveLibrary* lib = g_curveLibrary.load(std::memory_order_acquire);
    if (lib != nullptr) return lib;
    lib = static_cast<const CvCurveLibrary*>(g_hostTable->FindLibrary(CV_LIBRARY_CURVE));
    if (lib != nullptr) g_curveLibrary.store(lib, std::memory_order_release);
    return lib;
}

}  // namespace framework

bool CurvePrepare(CurveData* curve, int32_t mode) {
    const CvCurveLibrary* lib = framework::CurveLibrary();
    if (lib == nullptr || lib->CurvePrepare == nullptr) return false;
    return lib->CurvePrepare(curve, mode);
}

int32_t CurveInsertKnot(CurveData* curve, double x, double y, int32_t flags) {
    const CvCurveLibrary* lib = framework::CurveLibrary();
    if (lib == nullptr || lib->CurveInsertKnot == nullptr) return -1;
    return lib->CurveInsertKnot(curve, x, y, flags);
}

Vector CurveEvaluate(const CurveData* curve, double x) {
    const CvCurveLibrary* lib = framework::CurveLibrary();
    if (lib == nullptr || lib->CurveEvaluate == nullptr) return Vector{};
    return lib->CurveEvaluate(curve, x);
}

static const framework::TranslationUnit translationUnit{__FILE__};
