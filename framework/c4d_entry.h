// The module entry: c4d_main dispatches the host's module actions to the module's hooks.
#pragma once

#include <cstdint>

#include "curvana_abi.h"

// The entry the host calls, one action at a time, on its own thread.
//  1 binds: p1 the host's root table, p3 the module file's location; −3 when refused.
//  2 starts (OnModuleStart): 1, or 0 when the hook answers false.
//  3 ends: the one that brings the use count back to 0 runs OnModuleEnd and releases
//    the resource and the kept location; every action 3 answers 1.
//  4 answers 5.  6 hands a message (low 32 bits of p1, data p2) to OnModuleMessage: 1 or −1.
//  Any other action answers −1.
extern "C" int32_t c4d_main(int32_t action, void* p1, void* p2, void* p3);

// The module's hooks, defined by the module itself.
bool OnModuleStart();
bool OnModuleMessage(int32_t id, void* data);
void OnModuleEnd();

namespace framework {

// Bindings in force: raised by each accepted action 1, lowered by each action 3.
int32_t UseCount();
// The kept copy of the module file's location, or null (before binding, when it could not
// be allocated, after the end).
const CvLocation* ModuleLocation();

}  // namespace framework
