// Placeholder: allocation, initialisation and release land with the foundation.
#include "Curvana.h"

Curvana::~Curvana() = default;
bool Curvana::InitInstance(BaseObject*) { return true; }
void Curvana::ReleaseInstance(BaseObject*) {}
NodeData* AllocCurvana() { return nullptr; }
void DestroyCurvana(void*) {}
