/*
 * Drives the mapping of one pass, calling MapPoint for each index either in a plain loop or
 * through TBB, as the caller's flag chooses. The parallel path takes no lock: the state is only
 * read, and each call writes just its own entry of the point array. A count of 0 runs no body on
 * either path.
 */
#include "CurvanaLoop.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include "CurvanaMapping.h"
#include "c4d_identity.h"
#include "c4d_tsan.h"

namespace {

void MapPointsInOrder(const MappingState& state, int32_t count) {
    for (int32_t i = 0; i < count; ++i) MapPoint(state, i);
}

void MapPointsInParallel(const MappingState& state, int32_t count) {
    // Under ThreadSanitizer: what precedes the loop happens before every body, every body
    // before what follows the loop. Elsewhere these do nothing.
    char loopStart = 0;
    // Only the addresses of the two markers matter; they stay valid in every body because
    // parallel_for joins before this frame ends.
    char loopEnd = 0;
    TsanRelease(&loopStart);
    tbb::parallel_for(
        tbb::blocked_range<int32_t>(0, count),
        [&state, &loopStart, &loopEnd](const tbb::blocked_range<int32_t>& range) {
            TsanAcquire(&loopStart);
            for (int32_t i = range.begin(); i != range.end(); ++i) MapPoint(state, i);
            TsanRelease(&loopEnd);
        },
        tbb::auto_partitioner());
    TsanAcquire(&loopEnd);
}

}  // namespace

void MapAllPoints(const MappingState& state, int32_t count, bool parallel) {
    if (parallel) {
        MapPointsInParallel(state, count);
    } else {
        MapPointsInOrder(state, count);
    }
}

static const framework::TranslationUnit translationUnit{__FILE__};
