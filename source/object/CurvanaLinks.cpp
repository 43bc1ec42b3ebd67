// Placeholder: link tracking and the dirty check.
#include "Curvana.h"

bool Curvana::OnNodeMessage(BaseObject*, int32_t, void*) { return true; }
void Curvana::CheckGuidesDirty(BaseObject*, BaseDocument*) {}
