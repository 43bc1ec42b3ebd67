/*
 * Splits an index range among oneTBB workers, or runs it whole on the calling thread when that is
 * asked for or the range is small.
 */
#include "for_each_chunk.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include "tsan_edges.h"

namespace host {

void ForEachChunk(size_t count, size_t grain, Execution execution,
                  const std::function<void(size_t begin, size_t end)>& body) {
    if (count == 0) return;
    // With grain 100, a count of 100 still runs here and 101 goes to the scheduler.
    if (execution == Execution::Serial || count <= grain) {
        body(0, count);
        return;
    }
    char loopStart = 0;
    char loopEnd = 0;
    // Shows ThreadSanitizer that writes made before the loop precede every chunk; the chars serve
    // only as addresses.
    TsanRelease(&loopStart);
    tbb::parallel_for(
        tbb::blocked_range<size_t>(0, count, grain),
        [&body, &loopStart, &loopEnd](const tbb::blocked_range<size_t>& range) {
            TsanAcquire(&loopStart);
            body(range.begin(), range.end());
            TsanRelease(&loopEnd);
        },
        tbb::auto_partitioner());
    TsanAcquire(&loopEnd);
}

}  // namespace host
