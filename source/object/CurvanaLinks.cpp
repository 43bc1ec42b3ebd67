// Placeholder: link tracking and the dirty check.
#include "Curvana.h"
#include "c4d_identity.h"

bool Curvana::OnNodeMessage(BaseObject*, int32_t, void*) { return true; }
void Curvana::CheckGuidesDirty(BaseObject*, BaseDocument*) {}

static const framework::TranslationUnit translationUnit{__FILE__};
