#include "c4d_host.h"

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

// The curve library, kept once found. It is written only on the host thread (cleared by
// the binding, kept by the curve edits of initialisation) and only read by evaluations,
// which may run on worker threads during a pass: no lock, no atomic, no write from a worker.
const CvCurveLibrary* g_curveLibrary = nullptr;

const CvCurveLibrary* LookUpCurveLibrary() {
    return static_cast<const CvCurveLibrary*>(g_hostTable->FindLibrary(CV_LIBRARY_CURVE));
}

}  // namespace

const CvHostTable* HostTable() { return g_hostTable; }

void BindHostTable(const CvHostTable* table) {
    g_hostTable = table;
    g_curveLibrary = nullptr;
}

const CvCurveLibrary* CurveLibrary() { return g_curveLibrary != nullptr ? g_curveLibrary : LookUpCurveLibrary(); }

const CvCurveLibrary* FindAndKeepCurveLibrary() {
    if (g_curveLibrary == nullptr) g_curveLibrary = LookUpCurveLibrary();
    return g_curveLibrary;
}

}  // namespace framework

bool CurvePrepare(CurveData* curve, int32_t mode) {
    const CvCurveLibrary* lib = framework::FindAndKeepCurveLibrary();
    if (lib == nullptr || lib->CurvePrepare == nullptr) return false;
    return lib->CurvePrepare(curve, mode);
}

int32_t CurveInsertKnot(CurveData* curve, double x, double y, int32_t flags) {
    const CvCurveLibrary* lib = framework::FindAndKeepCurveLibrary();
    if (lib == nullptr || lib->CurveInsertKnot == nullptr) return -1;
    return lib->CurveInsertKnot(curve, x, y, flags);
}

Vector CurveEvaluate(const CurveData* curve, double x) {
    const CvCurveLibrary* lib = framework::CurveLibrary();
    if (lib == nullptr || lib->CurveEvaluate == nullptr) return Vector{};
    return lib->CurveEvaluate(curve, x);
}

static const framework::TranslationUnit translationUnit{__FILE__};
