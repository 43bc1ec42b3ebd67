#include "optimize.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace host {
namespace {

// ---- the spatial hash ----------------------------------------------------------------------
//
// Two points that weld differ by at most the tolerance in every coordinate. The cells are
// a little over twice the tolerance wide, and never so narrow that a coordinate lies more
// than 2^28 cells from the origin. Then, even after the rounding of coordinate / cell
// size, a welding partner lies less than half a cell away along each axis: in the point's
// own cell or in the neighbour on the side of the cell's half the point lies in. So each
// point looks into 2 × 2 × 2 cells, and finds every survivor it may weld to. Wider cells
// only cost comparisons, never a missed weld.
constexpr double kCellWidening = 1.0 + 0x1p-20;
constexpr double kMaxCellsFromOrigin = 0x1p28;

struct Cell {
    int32_t x, y, z;
    bool operator==(const Cell&) const = default;
};

bool IsFinitePoint(const CvVector& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

double CellSize(const std::vector<CvVector>& points, double tolerance) {
    double maxAbs = 0.0;
    for (const CvVector& p : points) {
        if (!IsFinitePoint(p)) continue;
        maxAbs = std::max({maxAbs, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    }
    // At least the smallest normal double: |coordinate / size| stays within 2^28 even when
    // every coordinate is tiny.
    return std::max({2.0 * tolerance * kCellWidening, maxAbs / kMaxCellsFromOrigin,
                     std::numeric_limits<double>::min()});
}

// Along one axis: the cell holding c, and the neighbour (−1 or +1) that a partner may lie in.
struct AxisCells {
    int32_t cell;
    int32_t neighbour;
};

AxisCells AxisCellsOf(double c, double cellSize) {
    const double q = c / cellSize;  // |q| ≤ 2^28
    const double cell = std::floor(q);
    return {static_cast<int32_t>(cell), q - cell < 0.5 ? -1 : 1};
}

// Survivors by cell: an open-addressing table from a cell to its first survivor, the
// survivors of one cell linked through `next`.
class SurvivorGrid {
public:
    explicit SurvivorGrid(size_t pointCount) : next_(pointCount, -1) {
        size_t capacity = 16;
        while (capacity < 2 * pointCount) capacity *= 2;
        slots_.resize(capacity);
        shift_ = 64 - static_cast<int>(std::countr_zero(capacity));
    }

    int32_t First(const Cell& cell) const { return slots_[SlotOf(cell)].first; }
    int32_t Next(int32_t survivor) const { return next_[static_cast<size_t>(survivor)]; }

    void Add(const Cell& cell, int32_t survivor) {
        Slot& slot = slots_[SlotOf(cell)];
        slot.cell = cell;
        next_[static_cast<size_t>(survivor)] = slot.first;
        slot.first = survivor;
    }

private:
    struct Slot {
        Cell cell{0, 0, 0};
        int32_t first = -1;  // −1: the slot is free
    };

    // The slot that holds the cell, or the free slot where it goes (the table is never
    // more than half full).
    size_t SlotOf(const Cell& cell) const {
        uint64_t h = static_cast<uint32_t>(cell.x) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<uint32_t>(cell.y) * 0xC2B2AE3D27D4EB4Full;
        h ^= static_cast<uint32_t>(cell.z) * 0x165667B19E3779F9ull;
        h = (h ^ (h >> 29)) * 0xBF58476D1CE4E5B9ull;
        const size_t mask = slots_.size() - 1;
        for (size_t i = static_cast<size_t>(h >> shift_);; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (slot.first < 0 || slot.cell == cell) return i;
        }
    }

    std::vector<Slot> slots_;
    std::vector<int32_t> next_;
    int shift_ = 0;
};

// The weld test: every coordinate difference within the tolerance (the cheap rejection),
// then the Euclidean distance, computed without overflow, at most the tolerance.
bool WithinTolerance(const CvVector& a, const CvVector& b, double tolerance) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double dz = b.z - a.z;
    if (!(std::fabs(dx) <= tolerance && std::fabs(dy) <= tolerance && std::fabs(dz) <= tolerance)) return false;
    return std::hypot(dx, dy, dz) <= tolerance;
}

// ---- mesh edits ------------------------------------------------------------------------------

bool PolygonsNameExistingPoints(const std::vector<std::vector<int32_t>>& polygons, size_t pointCount) {
    for (const auto& polygon : polygons) {
        for (int32_t index : polygon) {
            if (index < 0 || static_cast<size_t>(index) >= pointCount) return false;
        }
    }
    return true;
}

void RemapPolygons(std::vector<std::vector<int32_t>>& polygons, const std::vector<int32_t>& newIndex) {
    for (auto& polygon : polygons) {
        for (int32_t& index : polygon) index = newIndex[static_cast<size_t>(index)];
    }
}

void WeldPoints(std::vector<CvVector>& points, std::vector<std::vector<int32_t>>& polygons, double tolerance) {
    const std::vector<int32_t> weld = WeldMap(points, tolerance);
    std::vector<int32_t> newIndex(points.size());
    size_t kept = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const auto target = static_cast<size_t>(weld[i]);
        if (target == i) {
            points[kept] = points[i];
            newIndex[i] = static_cast<int32_t>(kept++);
        } else {
            newIndex[i] = newIndex[target];  // target < i: already placed
        }
    }
    points.resize(kept);
    RemapPolygons(polygons, newIndex);
}

size_t DistinctIndexCount(std::vector<int32_t> polygon) {
    std::sort(polygon.begin(), polygon.end());
    return static_cast<size_t>(std::unique(polygon.begin(), polygon.end()) - polygon.begin());
}

void RemoveDegeneratePolygons(std::vector<std::vector<int32_t>>& polygons) {
    std::erase_if(polygons, [](const std::vector<int32_t>& polygon) { return DistinctIndexCount(polygon) < 3; });
}

void RemoveUnusedPoints(std::vector<CvVector>& points, std::vector<std::vector<int32_t>>& polygons) {
    std::vector<bool> used(points.size(), false);
    for (const auto& polygon : polygons) {
        for (int32_t index : polygon) used[static_cast<size_t>(index)] = true;
    }
    std::vector<int32_t> newIndex(points.size(), -1);
    size_t kept = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (!used[i]) continue;
        points[kept] = points[i];
        newIndex[i] = static_cast<int32_t>(kept++);
    }
    points.resize(kept);
    RemapPolygons(polygons, newIndex);
}

}  // namespace

std::vector<int32_t> WeldMap(const std::vector<CvVector>& points, double tolerance) {
    const size_t n = points.size();
    std::vector<int32_t> weld(n);
    for (size_t i = 0; i < n; ++i) weld[i] = static_cast<int32_t>(i);
    if (!(tolerance >= 0.0)) return weld;  // negative or NaN: nothing is that close

    const double cellSize = CellSize(points, tolerance);
    SurvivorGrid grid(n);
    for (size_t i = 0; i < n; ++i) {
        const CvVector& p = points[i];
        if (!IsFinitePoint(p)) continue;
        const AxisCells ax = AxisCellsOf(p.x, cellSize);
        const AxisCells ay = AxisCellsOf(p.y, cellSize);
        const AxisCells az = AxisCellsOf(p.z, cellSize);
        int32_t target = -1;
        for (const int32_t x : {ax.cell, ax.cell + ax.neighbour}) {
            for (const int32_t y : {ay.cell, ay.cell + ay.neighbour}) {
                for (const int32_t z : {az.cell, az.cell + az.neighbour}) {
                    for (int32_t s = grid.First(Cell{x, y, z}); s >= 0; s = grid.Next(s)) {
                        if ((target < 0 || s < target) && WithinTolerance(points[static_cast<size_t>(s)], p, tolerance)) {
                            target = s;
                        }
                    }
                }
            }
        }
        if (target >= 0) {
            weld[i] = target;
        } else {
            grid.Add(Cell{ax.cell, ay.cell, az.cell}, static_cast<int32_t>(i));
        }
    }
    return weld;
}

bool OptimizeObject(Object& object, const OptimizeOptions& options) {
    if (object.Type() != ObjectType::Polygon) return false;
    std::vector<CvVector>& points = object.Points();
    std::vector<std::vector<int32_t>>& polygons = object.Polygons();
    if (points.empty() || points.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
    if (!PolygonsNameExistingPoints(polygons, points.size())) return false;

    object.KeepAuthoredPolygons();
    if (options.weldPoints) WeldPoints(points, polygons, options.tolerance);
    if (options.removeDegeneratePolygons) RemoveDegeneratePolygons(polygons);
    if (options.removeUnusedPoints) RemoveUnusedPoints(points, polygons);
    return true;
}

}  // namespace host
