// Placeholder: the deformation pass.
#include "Curvana.h"

bool Curvana::ModifyPoints(BaseObject*, BaseDocument*, BaseObject*, const Matrix&, const Matrix&, double, int32_t,
                           void*) {
    return true;
}
