#include "optimize.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace host {
namespace {

// ---- the spatial hash ----------------------------------------------------------------------
//
// Two points that weld differ by at most the tolerance in every coordinate. The cells are
// made a little wider than the tolerance, and never so narrow that a coordinate lies more
// than 2^28 cells from the origin; then the rounding of coordinate / cell size cannot push
// two welding points more than one cell apart, and the 27 cells around a point hold every
// survivor it may weld to. Wider cells only cost comparisons, never a missed weld.
constexpr double kCellWidening = 1.0 + 0x1p-20;
constexpr double kMaxCellsFromOrigin = 0x1p28;
constexpr double kCellClamp = 0x1p29;  // keeps cell coordinates inside int32 in every case

struct Cell {
    int32_t x, y, z;
    bool operator==(const Cell&) const = default;
};

struct CellHash {
    size_t operator()(const Cell& c) const {
        uint64_t h = static_cast<uint32_t>(c.x) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<uint32_t>(c.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= static_cast<uint32_t>(c.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return static_cast<size_t>(h ^ (h >> 32));
    }
};

bool IsFinitePoint(const CvVector& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

double CellSize(const std::vector<CvVector>& points, double tolerance) {
    double maxAbs = 0.0;
    for (const CvVector& p : points) {
        if (!IsFinitePoint(p)) continue;
        maxAbs = std::max({maxAbs, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    }
    const double size = std::max(tolerance * kCellWidening, maxAbs / kMaxCellsFromOrigin);
    // Every point at the origin with tolerance 0: any size puts them in one cell.
    return size > 0.0 ? size : 1.0;
}

int32_t CellCoordinate(double c, double cellSize) {
    return static_cast<int32_t>(std::clamp(std::floor(c / cellSize), -kCellClamp, kCellClamp));
}

Cell CellOf(const CvVector& p, double cellSize) {
    return {CellCoordinate(p.x, cellSize), CellCoordinate(p.y, cellSize), CellCoordinate(p.z, cellSize)};
}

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
    // Survivors per cell as a singly linked list through `next`.
    std::unordered_map<Cell, int32_t, CellHash> firstInCell;
    firstInCell.reserve(n);
    std::vector<int32_t> next(n, -1);

    for (size_t i = 0; i < n; ++i) {
        const CvVector& p = points[i];
        if (!IsFinitePoint(p)) continue;
        const Cell home = CellOf(p, cellSize);
        int32_t target = -1;
        for (int32_t dx = -1; dx <= 1; ++dx) {
            for (int32_t dy = -1; dy <= 1; ++dy) {
                for (int32_t dz = -1; dz <= 1; ++dz) {
                    const auto it = firstInCell.find(Cell{home.x + dx, home.y + dy, home.z + dz});
                    if (it == firstInCell.end()) continue;
                    for (int32_t s = it->second; s >= 0; s = next[static_cast<size_t>(s)]) {
                        if ((target < 0 || s < target) && WithinTolerance(points[static_cast<size_t>(s)], p, tolerance)) {
                            target = s;
                        }
                    }
                }
            }
        }
        if (target >= 0) {
            weld[i] = target;
            continue;
        }
        auto [it, inserted] = firstInCell.try_emplace(home, static_cast<int32_t>(i));
        if (!inserted) {
            next[i] = it->second;
            it->second = static_cast<int32_t>(i);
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

    if (options.weldPoints) WeldPoints(points, polygons, options.tolerance);
    if (options.removeDegeneratePolygons) RemoveDegeneratePolygons(polygons);
    if (options.removeUnusedPoints) RemoveUnusedPoints(points, polygons);
    return true;
}

}  // namespace host
