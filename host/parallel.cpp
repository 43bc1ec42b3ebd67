#include "parallel.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

// ThreadSanitizer does not see the scheduling inside the prebuilt oneTBB library, so in the
// ThreadSanitizer build this unit alone is not instrumented (CURVANA_TSAN_EDGES) and
// declares the loop's edges: what precedes the loop happens before every chunk, every chunk
// before what follows the loop. The bodies live in instrumented units, so races between
// chunks stay visible.
#if defined(CURVANA_TSAN_EDGES)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace host {
namespace {

#if defined(CURVANA_TSAN_EDGES)
void TsanRelease(void* token) { __tsan_release(token); }
void TsanAcquire(void* token) { __tsan_acquire(token); }
#else
void TsanRelease(void*) {}
void TsanAcquire(void*) {}
#endif

}  // namespace

void ForEachChunk(size_t count, size_t grain, Execution execution,
                  const std::function<void(size_t begin, size_t end)>& body) {
    if (count == 0) return;
    if (execution == Execution::Serial || count <= grain) {
        body(0, count);
        return;
    }
    char loopStart = 0;
    char loopEnd = 0;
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
