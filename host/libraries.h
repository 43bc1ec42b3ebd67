// The host libraries a module finds by id, and the switches that make them absent or
// incomplete so that a module's fallbacks can be reached.
#pragma once

#include <cstdint>

namespace host {

// The library registered under id, or null.
const void* FindLibrary(int32_t id);

// Replaces what FindLibrary answers for id (null: the host offers no such library) until
// RestoreLibraries.
void OverrideLibrary(int32_t id, const void* library);
void RestoreLibraries();

}  // namespace host
