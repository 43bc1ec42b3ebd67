// The weld rule of the host's optimise command by brute force, and random point sets to
// hold it against.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "curvana_abi.h"

namespace weldtest {

// Each point, in index order, welds to the lowest-indexed survivor within the tolerance:
// both points finite, and their distance as std::hypot gives it at most the tolerance (an
// infinite tolerance holds any two finite points, even where a difference overflows).
// Every point is compared with every earlier survivor.
std::vector<int32_t> ReferenceWeldMap(const std::vector<CvVector>& points, double tolerance);

// Clusters around `sites` random centres within 4 · scale of `origin` (half of them on
// quarter steps, where cells meet), each of 1 to 4 points spread over 1.5 tolerances (or
// over the scale, where that is not finite), some repeated exactly; about 2% of the points
// get a NaN or infinite coordinate. Shuffled.
std::vector<CvVector> RandomClusters(std::mt19937_64& rng, int sites, double tolerance, double origin, double scale);

}  // namespace weldtest
