// The up-vector line in the viewport.
#include "Curvana.h"
#include "c4d_identity.h"
#include "ocurvana.h"

namespace {

constexpr Vector kUpVectorColor{0.9, 0.7, 0.0};
constexpr double kUpVectorLineLength = 100.0;

}  // namespace

// In the object pass only: a line of 100 global units from the object's global position
// along UP_VECTOR, taken in global axes as stored (neither rotated nor scaled by the
// object's matrix). A zero vector, or one whose length overflows or underflows, draws a
// line of zero length. Every pass answers OK; no other pass draws anything.
int32_t Curvana::DrawUpVectorLine(BaseObject* op, int32_t pass, BaseDraw* view, void*) {
    if (pass != CV_DRAWPASS_OBJECT) return CV_DRAWRESULT_OK;

    const Vector d = ContainerGetVector(NodeParameters(op), UP_VECTOR, Vector{0, 0, 0});
    const Vector s = ObjectWorldMatrix(op).off;
    SetDrawColor(view, kUpVectorColor, 0);

    const double len = Length(d);
    const double k = len == 0.0 ? 0.0 : 1.0 / len;
    const Vector e{s.x + (d.x * k) * kUpVectorLineLength, s.y + (d.y * k) * kUpVectorLineLength,
                   s.z + (d.z * k) * kUpVectorLineLength};
    DrawLine3D(view, s, e, 1);
    return CV_DRAWRESULT_OK;
}

static const framework::TranslationUnit translationUnit{__FILE__};
