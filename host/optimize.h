// The host's optimise modelling command: welds close points, drops degenerate polygons
// and unused points of a polygon object's current mesh, and renumbers its weights with
// its points.
#pragma once

#include <cstdint>
#include <vector>

#include "curvana_abi.h"
#include "for_each_chunk.h"
#include "scene.h"

namespace host {

struct OptimizeOptions {
    double tolerance = 0.0;                 // points at most this far apart weld
    bool weldPoints = false;
    bool removeDegeneratePolygons = false;  // fewer than 3 distinct point indices
    bool removeUnusedPoints = false;        // points that no polygon uses
};

// For every point, the index of the point it welds to; a point that survives maps to
// itself. Rule: points are taken in index order, and each welds to the lowest-indexed
// surviving point within `tolerance` of it (Euclidean distance as std::hypot gives it, at
// most the tolerance); a point with no such survivor survives, keeping its position. So
// the lowest index of a cluster survives, and every member lies within the tolerance of
// it. A tolerance of 0 welds exactly coincident points; a negative or NaN tolerance welds
// nothing; an infinite one welds every finite point to the first; points with a non-finite
// coordinate never weld.
//
// The cost is linear in the number of points wherever they lie. A first pass, serial or
// in parallel, sets aside the points that have no other point within the tolerance (most
// of them, in a mesh): it hashes every point by its cell, some 8 to 16 tolerances wide,
// and compares each only with the points of its cell and of the neighbours it lies next
// to. The rest are resolved in index order, each against the survivors of the 8 cells,
// 2 to 4 tolerances wide, that can hold one within the tolerance. Cells are found in
// exact integer arithmetic on the coordinates' bits, at any magnitude. Both executions
// give the same map.
std::vector<int32_t> WeldMap(const std::vector<CvVector>& points, double tolerance,
                             Execution execution = Execution::Parallel);

// Optimises the object's current mesh, in this order: welding (welded points are removed,
// polygon indices follow), degenerate polygons, unused points (indices follow). Surviving
// points and polygons keep their order, and each surviving point keeps its own weight: the
// current weights are renumbered with the points (a point removed drops its weight).
// Answers false, and changes nothing, when there is nothing to work on: an object that is
// not a polygon object, no points, or a polygon that names a point the object does not
// have. The object's next RestorePoints brings back its authored points, polygons and
// weights.
bool OptimizeObject(Object& object, const OptimizeOptions& options);

}  // namespace host
