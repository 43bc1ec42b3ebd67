#include "optimize.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <utility>

namespace host {
namespace {

// Indices per chunk of the parallel passes: enough work to outweigh a chunk's scheduling.
constexpr size_t kGrain = 4096;

// Scratch arrays that every pass writes before it reads them: no serial zeroing first.
template <class T>
std::unique_ptr<T[]> Scratch(size_t count) {
    return std::make_unique_for_overwrite<T[]>(count);
}

// Fixed blocks of indices, for passes whose blocks must be the same from one pass to the
// next: the body sees each block [begin, end) of `blockSize` indices (the last one shorter)
// with its number.
constexpr size_t kBlockSize = size_t{1} << 14;

size_t BlockCount(size_t count, size_t blockSize) { return (count + blockSize - 1) / blockSize; }

void ForEachBlock(size_t count, size_t blockSize, Execution execution,
                  const std::function<void(size_t block, size_t begin, size_t end)>& body) {
    ForEachChunk(BlockCount(count, blockSize), 1, execution, [&](size_t first, size_t last) {
        for (size_t block = first; block < last; ++block) {
            body(block, block * blockSize, std::min(count, (block + 1) * blockSize));
        }
    });
}

// For each of `count` items, how many kept items precede it: its new index if it stays. One
// more entry at the end holds the number kept.
std::vector<int32_t> NewIndices(const uint8_t* kept, size_t count, Execution execution) {
    std::vector<int32_t> before(count + 1);
    std::vector<int32_t> blockStart(BlockCount(count, kBlockSize) + 1, 0);
    ForEachBlock(count, kBlockSize, execution, [&](size_t block, size_t begin, size_t end) {
        blockStart[block + 1] = static_cast<int32_t>(std::count(kept + begin, kept + end, uint8_t{1}));
    });
    std::partial_sum(blockStart.begin(), blockStart.end(), blockStart.begin());
    ForEachBlock(count, kBlockSize, execution, [&](size_t block, size_t begin, size_t end) {
        int32_t at = blockStart[block];
        for (size_t i = begin; i < end; ++i) {
            before[i] = at;
            at += kept[i];
        }
    });
    before[count] = blockStart.back();
    return before;
}

bool IsFinitePoint(const CvVector& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The rule's distance test, for two finite points. Below an infinite tolerance a pair that
// welds differs, as computed, by at most the tolerance along every axis: the distance is at
// least the largest of the three differences (and a difference that overflows never welds).
bool Welds(const CvVector& a, const CvVector& b, double tolerance) {
    if (tolerance == std::numeric_limits<double>::infinity()) return true;
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double dz = b.z - a.z;
    return std::isfinite(dx) && std::isfinite(dy) && std::isfinite(dz) && std::hypot(dx, dy, dz) <= tolerance;
}

// ---- cells ---------------------------------------------------------------------------------
//
// Along each axis a coordinate c has the unit index floor(c / 2^k), computed exactly from its
// bits, where 2^k is the smallest power of two above the tolerance. Two coordinates whose
// computed difference is within the tolerance differ truly by less than 2^k (rounding is
// monotone, and 2^k is a double), so their unit indices differ by at most one. A cell is
// 2^shift units wide: a point's partner lies in the point's cell or, along an axis where the
// point is in the cell's first or last unit, in the neighbour on that side.
//
// Where |c| ≥ 2^(k + 62) the index would not fit in 64 bits. There neighbouring doubles lie
// at least 2^(k + 9) apart, more than the tolerance: a partner has the very same coordinate,
// so that axis keys the cell by the coordinate's bits, and no partner lies on the other side
// of the bound.
constexpr int kIndexBits = 62;

struct WeldGrid {
    double tolerance;
    int unitExponent;  // k
};

// For a tolerance of at least 0.
WeldGrid WeldGridFor(double tolerance) {
    if (tolerance == 0.0) return {tolerance, -1074};  // coordinates are whole numbers of 2^-1074
    if (std::isinf(tolerance)) return {tolerance, 1100};  // every finite coordinate in unit 0 or −1
    int exponent = 0;
    std::frexp(tolerance, &exponent);  // tolerance < 2^exponent
    return {tolerance, exponent};
}

struct AxisPlace {
    int64_t key;  // the unit index, or the coordinate's bits when `exact`
    bool exact;
};

// For a finite coordinate.
AxisPlace PlaceOnAxis(double c, int unitExponent) {
    const auto bits = std::bit_cast<uint64_t>(c);
    const auto biasedExponent = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
    if (biasedExponent != 0) mantissa |= uint64_t{1} << 52;
    if (mantissa == 0) return {0, false};  // ±0
    const bool negative = (bits >> 63) != 0;
    // |c| = mantissa · 2^shift units.
    const int shift = (biasedExponent == 0 ? -1074 : biasedExponent - 1075) - unitExponent;
    if (shift >= 0) {
        if (std::bit_width(mantissa) + shift > kIndexBits) return {static_cast<int64_t>(bits), true};
        const auto whole = static_cast<int64_t>(mantissa << shift);
        return {negative ? -whole : whole, false};
    }
    const int drop = -shift;
    const auto whole = static_cast<int64_t>(drop >= 64 ? 0 : mantissa >> drop);
    const bool fraction = drop >= 64 || (mantissa & ((uint64_t{1} << drop) - 1)) != 0;
    return {negative ? -whole - (fraction ? 1 : 0) : whole, false};
}

struct AxisCell {
    int64_t cell;
    int side;  // −1 or +1: the neighbour that may hold a partner; 0: none
    bool exact;
};

AxisCell CellOnAxis(double c, int unitExponent, int shift) {
    const AxisPlace place = PlaceOnAxis(c, unitExponent);
    if (place.exact) return {place.key, 0, true};
    const int64_t lastUnit = (int64_t{1} << shift) - 1;
    const int64_t unit = place.key & lastUnit;
    return {place.key >> shift, unit == 0 ? -1 : unit == lastUnit ? 1 : 0, false};
}

struct Cell {
    int64_t x, y, z;
    uint32_t exactAxes;  // bit 0, 1, 2: that axis keys by the coordinate's bits
    bool operator==(const Cell&) const = default;
};

uint64_t CellHash(const Cell& cell) {
    uint64_t h = static_cast<uint64_t>(cell.x) * 0x9E3779B97F4A7C15ull;
    h ^= std::rotl(static_cast<uint64_t>(cell.y) * 0xC2B2AE3D27D4EB4Full, 21);
    h ^= std::rotl(static_cast<uint64_t>(cell.z) * 0x165667B19E3779F9ull, 42);
    h ^= cell.exactAxes;
    h = (h ^ (h >> 31)) * 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 29);
}

// The cells that can hold a partner of a finite point: its own first, then up to 7
// neighbours.
struct NearCells {
    std::array<Cell, 8> cells;
    int count = 0;
};

NearCells CellsNear(const CvVector& p, int unitExponent, int shift) {
    const std::array<AxisCell, 3> axis = {CellOnAxis(p.x, unitExponent, shift), CellOnAxis(p.y, unitExponent, shift),
                                          CellOnAxis(p.z, unitExponent, shift)};
    const uint32_t exactAxes = (axis[0].exact ? 1u : 0u) | (axis[1].exact ? 2u : 0u) | (axis[2].exact ? 4u : 0u);
    NearCells near;
    for (int x = 0; x <= (axis[0].side != 0); ++x) {
        for (int y = 0; y <= (axis[1].side != 0); ++y) {
            for (int z = 0; z <= (axis[2].side != 0); ++z) {
                near.cells[near.count++] = Cell{axis[0].cell + x * axis[0].side, axis[1].cell + y * axis[1].side,
                                                axis[2].cell + z * axis[2].side, exactAxes};
            }
        }
    }
    return near;
}

// ---- the points that may have a neighbour within the tolerance ----------------------------
//
// A census of cells 2^kCensusCellShift units wide: for each cell that holds finite points, a
// fingerprint of its hash and whether it holds one point or more. A point is alone when its
// cell holds only it and none of its near cells holds any point: then no point welds with
// it. Everything else is left to the ordered resolution, which is exact; so cells that share
// a fingerprint, or points that share a cell without welding, cost time, never a wrong
// answer. The census is the same however its passes are scheduled.
//
// The table is split into partitions by the top bits of the cell hash, about
// kPointsPerPartition points each; the hashes are first grouped by partition, so that each
// partition's slots, at least twice as many as its points, are filled by one thread, in its
// cache, without atomic operations.
constexpr int kCensusCellShift = 3;
constexpr size_t kPointsPerPartition = size_t{1} << 12;
constexpr size_t kGroupingBlocks = 64;

// The hash of a cell in the census, never 0.
uint64_t CensusHash(const Cell& cell) { return std::max<uint64_t>(CellHash(cell), 1); }

// The census hash of a point's own cell; 0 for a point with a non-finite coordinate.
uint64_t OwnCensusHash(const CvVector& p, const WeldGrid& grid) {
    return IsFinitePoint(p) ? CensusHash(CellsNear(p, grid.unitExponent, kCensusCellShift).cells[0]) : 0;
}

class CellCensus {
public:
    enum class Count { None, One, Many };

    // hashes[i]: OwnCensusHash of point i.
    CellCensus(const uint64_t* hashes, size_t count, Execution execution)
        : partitionBits_(std::countr_zero(std::max<size_t>(std::bit_ceil(count) / kPointsPerPartition, 1))),
          partitions_(size_t{1} << partitionBits_) {
        const Grouped grouped = GroupedByPartition(hashes, count, execution);
        size_t slotCount = 0;
        for (size_t p = 0; p < partitions_.size(); ++p) {
            const size_t points = grouped.starts[p + 1] - grouped.starts[p];
            partitions_[p] = {slotCount, std::bit_ceil(std::max<size_t>(2 * points, 16)) - 1};
            slotCount += partitions_[p].mask + 1;
        }
        slots_ = Scratch<uint32_t>(slotCount);
        const uint64_t* groupedHashes = grouped.hashes.get();
        ForEachChunk(partitions_.size(), 1, execution, [&](size_t begin, size_t end) {
            for (size_t p = begin; p < end; ++p) {
                Fill(partitions_[p], groupedHashes + grouped.starts[p], groupedHashes + grouped.starts[p + 1]);
            }
        });
    }

    Count CountOf(uint64_t hash) const {
        const Partition& partition = PartitionOf(hash);
        const uint32_t* slots = &slots_[partition.base];
        const uint32_t fingerprint = FingerprintOf(hash);
        for (size_t i = StartOf(hash) & partition.mask;; i = (i + 1) & partition.mask) {
            if (slots[i] == 0) return Count::None;
            if ((slots[i] >> 1) == fingerprint) return (slots[i] & 1) ? Count::Many : Count::One;
        }
    }

    // Where CountOf(hash) starts reading, for a prefetch.
    const uint32_t* FirstSlot(uint64_t hash) const {
        const Partition& partition = PartitionOf(hash);
        return &slots_[partition.base + (StartOf(hash) & partition.mask)];
    }

private:
    struct Partition {
        size_t base;  // its first slot
        size_t mask;  // its slot count − 1 (a power of two − 1)
    };

    size_t PartitionIndex(uint64_t hash) const {
        return partitionBits_ == 0 ? 0 : static_cast<size_t>(hash >> (64 - partitionBits_));
    }
    const Partition& PartitionOf(uint64_t hash) const { return partitions_[PartitionIndex(hash)]; }
    // The slot a cell's search starts from, and the fingerprint that tells cells apart
    // there: two disjoint parts of the hash. A fingerprint is never 0.
    static size_t StartOf(uint64_t hash) { return static_cast<size_t>(hash >> 32); }
    static uint32_t FingerprintOf(uint64_t hash) { return std::max<uint32_t>(static_cast<uint32_t>(hash) >> 1, 1); }

    // The finite points' hashes, partition after partition, with where each partition starts
    // (one more entry at the end).
    struct Grouped {
        std::unique_ptr<uint64_t[]> hashes;
        std::vector<size_t> starts;
    };

    // At most kGroupingBlocks blocks, so that the counts stay linear in the points.
    Grouped GroupedByPartition(const uint64_t* hashes, size_t count, Execution execution) const {
        const size_t partitions = partitions_.size();
        const size_t blockSize = std::max(kBlockSize, BlockCount(count, kGroupingBlocks));
        const size_t blocks = BlockCount(count, blockSize);
        // counts[block · partitions + partition]; then where that block writes that partition.
        std::vector<size_t> counts(blocks * partitions, 0);
        ForEachBlock(count, blockSize, execution, [&](size_t block, size_t begin, size_t end) {
            size_t* blockCounts = &counts[block * partitions];
            for (size_t i = begin; i < end; ++i) {
                if (hashes[i] != 0) ++blockCounts[PartitionIndex(hashes[i])];
            }
        });
        Grouped grouped{nullptr, std::vector<size_t>(partitions + 1)};
        size_t at = 0;
        for (size_t partition = 0; partition < partitions; ++partition) {
            grouped.starts[partition] = at;
            for (size_t block = 0; block < blocks; ++block) {
                at += std::exchange(counts[block * partitions + partition], at);
            }
        }
        grouped.starts[partitions] = at;
        grouped.hashes = Scratch<uint64_t>(at);
        ForEachBlock(count, blockSize, execution, [&](size_t block, size_t begin, size_t end) {
            size_t* next = &counts[block * partitions];
            for (size_t i = begin; i < end; ++i) {
                if (hashes[i] != 0) grouped.hashes[next[PartitionIndex(hashes[i])]++] = hashes[i];
            }
        });
        return grouped;
    }

    // A partition holds fewer cells than half its slots: every search ends on a free slot.
    void Fill(const Partition& partition, const uint64_t* begin, const uint64_t* end) {
        uint32_t* slots = &slots_[partition.base];
        std::fill_n(slots, partition.mask + 1, 0u);
        for (const uint64_t* hash = begin; hash != end; ++hash) {
            const uint32_t fingerprint = FingerprintOf(*hash);
            size_t i = StartOf(*hash) & partition.mask;
            while (slots[i] != 0 && (slots[i] >> 1) != fingerprint) i = (i + 1) & partition.mask;
            slots[i] = slots[i] != 0 ? slots[i] | 1 : fingerprint << 1;
        }
    }

    int partitionBits_;
    std::vector<Partition> partitions_;
    std::unique_ptr<uint32_t[]> slots_;  // 0: free; else fingerprint · 2, + 1 for more than one point
};

// The census hashes of the cells that can hold a partner of a finite point: its own first.
struct CensusProbe {
    std::array<uint64_t, 8> hashes;
    int count = 0;  // 0 for a point with a non-finite coordinate
};

CensusProbe ProbeFor(const CvVector& p, const WeldGrid& grid) {
    CensusProbe probe;
    if (!IsFinitePoint(p)) return probe;
    const NearCells near = CellsNear(p, grid.unitExponent, kCensusCellShift);
    for (int c = 0; c < near.count; ++c) probe.hashes[c] = CensusHash(near.cells[c]);
    probe.count = near.count;
    return probe;
}

bool IsAlone(const CensusProbe& probe, const CellCensus& census) {
    if (census.CountOf(probe.hashes[0]) != CellCensus::Count::One) return false;
    for (int c = 1; c < probe.count; ++c) {
        if (census.CountOf(probe.hashes[c]) != CellCensus::Count::None) return false;
    }
    return true;
}

// Marks the finite points of [begin, end) that are not alone. The census is read at random,
// so each point's probe is made, and its slots fetched, kProbesAhead points before it is
// tested: the reads of several points are under way at once.
constexpr size_t kProbesAhead = 8;

void MarkNotAlone(const std::vector<CvVector>& points, size_t begin, size_t end, const CellCensus& census,
                  const WeldGrid& grid, uint8_t* notAlone) {
    std::array<CensusProbe, kProbesAhead> ahead;
    for (size_t i = begin; i < end + kProbesAhead; ++i) {
        if (i >= begin + kProbesAhead) {
            const CensusProbe& probe = ahead[(i - kProbesAhead) % kProbesAhead];
            notAlone[i - kProbesAhead] = probe.count > 0 && !IsAlone(probe, census);
        }
        if (i < end) {
            CensusProbe& probe = ahead[i % kProbesAhead];
            probe = ProbeFor(points[i], grid);
            for (int c = 0; c < probe.count; ++c) __builtin_prefetch(census.FirstSlot(probe.hashes[c]));
        }
    }
}

// The finite points that are not alone, in index order.
std::vector<int32_t> PointsNotAlone(const std::vector<CvVector>& points, const WeldGrid& grid, Execution execution) {
    const size_t n = points.size();
    const std::unique_ptr<uint64_t[]> hashes = Scratch<uint64_t>(n);
    ForEachChunk(n, kGrain, execution, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) hashes[i] = OwnCensusHash(points[i], grid);
    });
    const CellCensus census(hashes.get(), n, execution);
    const std::unique_ptr<uint8_t[]> notAlone = Scratch<uint8_t>(n);
    ForEachChunk(n, kGrain, execution, [&](size_t begin, size_t end) {
        MarkNotAlone(points, begin, end, census, grid, notAlone.get());
    });
    std::vector<int32_t> result;
    for (size_t i = 0; i < n; ++i) {
        if (notAlone[i]) result.push_back(static_cast<int32_t>(i));
    }
    return result;
}

// ---- the ordered resolution ----------------------------------------------------------------
//
// Survivors by cell, 2 units wide, so that each point looks into 8 cells and each cell holds
// few survivors (they lie more than the tolerance apart): an open-addressing table from a
// cell to its latest survivor, the survivors of one cell linked through `next`. Survivors are
// named by their place in the list being resolved.
constexpr int kSurvivorCellShift = 1;

class SurvivorGrid {
public:
    explicit SurvivorGrid(size_t count)
        : slots_(std::bit_ceil(std::max<size_t>(2 * count, 16))),
          next_(count, -1),
          shift_(64 - std::countr_zero(slots_.size())) {}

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
        Cell cell{0, 0, 0, 0};
        int32_t first = -1;  // −1: the slot is free
    };

    // The slot that holds the cell, or the free slot where it goes (the table is never more
    // than half full).
    size_t SlotOf(const Cell& cell) const {
        const size_t mask = slots_.size() - 1;
        for (auto i = static_cast<size_t>(CellHash(cell) >> shift_);; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (slot.first < 0 || slot.cell == cell) return i;
        }
    }

    std::vector<Slot> slots_;
    std::vector<int32_t> next_;
    int shift_;
};

// The rule itself, over the points in `order` (ascending indices) that hold every partner
// of each of them.
void ResolveInIndexOrder(const std::vector<CvVector>& points, const std::vector<int32_t>& order, const WeldGrid& grid,
                         std::vector<int32_t>& weld) {
    SurvivorGrid survivors(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
        const CvVector& p = points[static_cast<size_t>(order[k])];
        const NearCells near = CellsNear(p, grid.unitExponent, kSurvivorCellShift);
        int32_t target = -1;
        for (int c = 0; c < near.count; ++c) {
            for (int32_t s = survivors.First(near.cells[c]); s >= 0; s = survivors.Next(s)) {
                const CvVector& survivor = points[static_cast<size_t>(order[static_cast<size_t>(s)])];
                if ((target < 0 || s < target) && Welds(survivor, p, grid.tolerance)) target = s;
            }
        }
        if (target >= 0) {
            weld[static_cast<size_t>(order[k])] = order[static_cast<size_t>(target)];
        } else {
            survivors.Add(near.cells[0], static_cast<int32_t>(k));
        }
    }
}

// ---- the mesh ------------------------------------------------------------------------------

bool PolygonsNameExistingPoints(const std::vector<std::vector<int32_t>>& polygons, size_t pointCount) {
    std::atomic<bool> allExist{true};
    ForEachChunk(polygons.size(), kGrain, Execution::Parallel, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            for (int32_t index : polygons[i]) {
                if (index < 0 || static_cast<size_t>(index) >= pointCount) {
                    allExist.store(false, std::memory_order_relaxed);
                }
            }
        }
    });
    return allExist.load(std::memory_order_relaxed);
}

// Each point's representative: the survivor it welds to, or itself.
std::vector<int32_t> Representatives(const std::vector<CvVector>& points, const OptimizeOptions& options) {
    if (options.weldPoints) return WeldMap(points, options.tolerance);
    std::vector<int32_t> self(points.size());
    std::iota(self.begin(), self.end(), 0);
    return self;
}

// Whether the polygon's corners, taken to their representatives, name 3 distinct points.
bool SpansThreePoints(const std::vector<int32_t>& polygon, const std::vector<int32_t>& representative) {
    int32_t first = -1;
    int32_t second = -1;
    for (int32_t index : polygon) {
        const int32_t point = representative[static_cast<size_t>(index)];
        if (first < 0) {
            first = point;
        } else if (point != first) {
            if (second < 0) {
                second = point;
            } else if (point != second) {
                return true;
            }
        }
    }
    return false;
}

// 1 for each polygon that stays.
std::unique_ptr<uint8_t[]> KeptPolygons(const std::vector<std::vector<int32_t>>& polygons,
                                        const std::vector<int32_t>& representative, const OptimizeOptions& options) {
    std::unique_ptr<uint8_t[]> kept = Scratch<uint8_t>(polygons.size());
    ForEachChunk(polygons.size(), kGrain, Execution::Parallel, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            kept[i] = !options.removeDegeneratePolygons || SpansThreePoints(polygons[i], representative);
        }
    });
    return kept;
}

// 1 for each point that stays: a survivor of the weld, used by a kept polygon if unused
// points go.
std::unique_ptr<uint8_t[]> KeptPoints(const std::vector<int32_t>& representative,
                                      const std::vector<std::vector<int32_t>>& polygons, const uint8_t* keptPolygon,
                                      const OptimizeOptions& options) {
    const size_t n = representative.size();
    std::unique_ptr<uint8_t[]> kept = Scratch<uint8_t>(n);
    ForEachChunk(n, kGrain, Execution::Parallel, [&](size_t begin, size_t end) {
        std::fill(kept.get() + begin, kept.get() + end, uint8_t{!options.removeUnusedPoints});
    });
    if (options.removeUnusedPoints) {
        ForEachChunk(polygons.size(), kGrain, Execution::Parallel, [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                if (!keptPolygon[i]) continue;
                for (int32_t index : polygons[i]) {
                    std::atomic_ref<uint8_t>(kept[static_cast<size_t>(representative[static_cast<size_t>(index)])])
                        .store(1, std::memory_order_relaxed);
                }
            }
        });
    }
    ForEachChunk(n, kGrain, Execution::Parallel, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) kept[i] = kept[i] && representative[i] == static_cast<int32_t>(i);
    });
    return kept;
}

// The weights of the kept points, in a new array (the current weights may be the authored
// ones). Weights beyond the points name no point; points beyond the weights keep weighing 1.
std::vector<float> KeptWeights(const std::vector<float>& weights, size_t pointCount, const uint8_t* keptPoint,
                               const std::vector<int32_t>& newPointIndex) {
    const size_t count = std::min(weights.size(), pointCount);
    std::vector<float> result(static_cast<size_t>(newPointIndex[count]));
    ForEachChunk(count, kGrain, Execution::Parallel, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            if (keptPoint[i]) result[static_cast<size_t>(newPointIndex[i])] = weights[i];
        }
    });
    return result;
}

// The kept points, in order, in place.
void KeepPoints(std::vector<CvVector>& points, const uint8_t* keptPoint) {
    size_t at = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (keptPoint[i]) points[at++] = points[i];
    }
    points.resize(at);
}

std::vector<std::vector<int32_t>> RenumberedPolygons(const std::vector<std::vector<int32_t>>& polygons,
                                                     const uint8_t* keptPolygon,
                                                     const std::vector<int32_t>& representative,
                                                     const std::vector<int32_t>& newPointIndex) {
    const std::vector<int32_t> newIndex = NewIndices(keptPolygon, polygons.size(), Execution::Parallel);
    std::vector<std::vector<int32_t>> result(static_cast<size_t>(newIndex.back()));
    ForEachChunk(polygons.size(), kGrain, Execution::Parallel, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            if (!keptPolygon[i]) continue;
            std::vector<int32_t>& polygon = result[static_cast<size_t>(newIndex[i])];
            polygon.reserve(polygons[i].size());
            for (int32_t index : polygons[i]) {
                polygon.push_back(newPointIndex[static_cast<size_t>(representative[static_cast<size_t>(index)])]);
            }
        }
    });
    return result;
}

}  // namespace

std::vector<int32_t> WeldMap(const std::vector<CvVector>& points, double tolerance, Execution execution) {
    std::vector<int32_t> weld(points.size());
    std::iota(weld.begin(), weld.end(), 0);
    if (!(tolerance >= 0.0)) return weld;  // negative or NaN: nothing is that close
    const WeldGrid grid = WeldGridFor(tolerance);
    ResolveInIndexOrder(points, PointsNotAlone(points, grid, execution), grid, weld);
    return weld;
}

bool OptimizeObject(Object& object, const OptimizeOptions& options) {
    if (object.Type() != ObjectType::Polygon) return false;
    const std::vector<CvVector>& points = object.Points();
    const std::vector<std::vector<int32_t>>& polygons = object.Polygons();
    if (points.empty() || points.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
    if (!PolygonsNameExistingPoints(polygons, points.size())) return false;
    if (!options.weldPoints && !options.removeDegeneratePolygons && !options.removeUnusedPoints) return true;

    const std::vector<int32_t> representative = Representatives(points, options);
    const std::unique_ptr<uint8_t[]> keptPolygon = KeptPolygons(polygons, representative, options);
    const std::unique_ptr<uint8_t[]> keptPoint = KeptPoints(representative, polygons, keptPolygon.get(), options);
    const std::vector<int32_t> newPointIndex = NewIndices(keptPoint.get(), points.size(), Execution::Parallel);

    std::vector<std::vector<int32_t>> newPolygons =
        RenumberedPolygons(polygons, keptPolygon.get(), representative, newPointIndex);
    std::optional<std::vector<float>> newWeights;
    if (const auto& weights = object.Weights()) {
        newWeights = KeptWeights(*weights, points.size(), keptPoint.get(), newPointIndex);
    }
    // The current points are the command's own to rewrite.
    std::vector<CvVector> newPoints = std::move(object.Points());
    KeepPoints(newPoints, keptPoint.get());
    object.SetEditedMesh(std::move(newPoints), std::move(newPolygons), std::move(newWeights));
    return true;
}

}  // namespace host
