// Placeholder: the up-vector line.
#include "Curvana.h"

int32_t Curvana::DrawUpVectorLine(BaseObject*, int32_t, BaseDraw*, void*) { return CV_DRAWRESULT_OK; }
