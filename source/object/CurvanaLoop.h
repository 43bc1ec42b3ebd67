// The point loop of one deformation pass.
#pragma once

#include <cstdint>

#include "MappingState.h"

// Maps points 0 … count − 1: in index order on the calling thread, or, when parallel, as a
// parallel loop that hands every index to MapPoint exactly once and joins before it returns.
void MapAllPoints(const MappingState& state, int32_t count, bool parallel);
