// The host's optimise modelling command: welds close points, drops degenerate polygons
// and unused points of a polygon object's current mesh.
#pragma once

#include <cstdint>
#include <vector>

#include "curvana_abi.h"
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
// surviving point within `tolerance` of it (Euclidean distance, at most the tolerance);
// a point with no such survivor survives, keeping its position. So the lowest index of a
// cluster survives, and every member lies within the tolerance of it. A tolerance of 0
// welds exactly coincident points; a negative or NaN tolerance welds nothing; points with
// a non-finite coordinate never weld.
//
// Survivors are kept in a spatial hash of cells a little over twice the tolerance wide;
// each point is compared only with the survivors of the 2 × 2 × 2 cells that can hold a
// point within the tolerance of it (its own cell and, along each axis, the neighbour on
// the side of the cell's half it lies in), never with all earlier points.
std::vector<int32_t> WeldMap(const std::vector<CvVector>& points, double tolerance);

// Optimises the object's current points and polygons in place, in this order: welding
// (welded points are removed, polygon indices follow), degenerate polygons, unused points
// (indices follow). Surviving points and polygons keep their order. Answers false, and
// changes nothing, when there is nothing to work on: an object that is not a polygon
// object, no points, or a polygon that names a point the object does not have. The
// object's next RestorePoints brings back its authored points and polygons.
bool OptimizeObject(Object& object, const OptimizeOptions& options);

}  // namespace host
