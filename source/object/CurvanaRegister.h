// Registration of the Curvana object type with the host.
#pragma once

// Registers the type from the module resource: true when registered, and also when string
// 10000 (the display name) is empty and nothing is registered; false when the host refused
// the description or the type.
bool RegisterCurvanaObject();
