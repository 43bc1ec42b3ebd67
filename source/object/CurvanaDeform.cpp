// Placeholder: the deformation pass.
#include "Curvana.h"
#include "c4d_identity.h"

bool Curvana::ModifyPoints(BaseObject*, BaseDocument*, BaseObject*, const Matrix&, const Matrix&, double, int32_t,
                           void*) {
    return true;
}

static const framework::TranslationUnit translationUnit{__FILE__};
