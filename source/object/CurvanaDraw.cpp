// Placeholder: the up-vector line.
#include "Curvana.h"
#include "c4d_identity.h"

int32_t Curvana::DrawUpVectorLine(BaseObject*, int32_t, BaseDraw*, void*) { return CV_DRAWRESULT_OK; }

static const framework::TranslationUnit translationUnit{__FILE__};
