// Placeholder: allocation, initialisation and release land with the foundation.
#include "Curvana.h"
#include "c4d_identity.h"

Curvana::~Curvana() = default;
bool Curvana::InitInstance(BaseObject*) { return true; }
void Curvana::ReleaseInstance(BaseObject*) {}
NodeData* AllocCurvana() { return nullptr; }
void DestroyCurvana(void*) {}

static const framework::TranslationUnit translationUnit{__FILE__};
