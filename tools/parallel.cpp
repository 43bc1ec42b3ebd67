#include "parallel.h"

#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

// ThreadSanitizer does not see the scheduling inside the prebuilt oneTBB library, so in the
// ThreadSanitizer build this unit is not instrumented and declares the edges itself: what
// precedes a loop happens before its items, what one stage does with a text before the
// next stage's turn with it, and every item before what follows the loop. The items' own
// code stays instrumented, so races between items are still found.
#if defined(CURVANA_TSAN_EDGES)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace tools {
namespace {

void TsanRelease([[maybe_unused]] const void* token) {
#if defined(CURVANA_TSAN_EDGES)
    __tsan_release(const_cast<void*>(token));
#endif
}

void TsanAcquire([[maybe_unused]] const void* token) {
#if defined(CURVANA_TSAN_EDGES)
    __tsan_acquire(const_cast<void*>(token));
#endif
}

}  // namespace

void ForEachInParallel(size_t count, const std::function<void(size_t)>& work) {
    char loopStart = 0;
    char loopEnd = 0;
    TsanRelease(&loopStart);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, count, 1), [&](const tbb::blocked_range<size_t>& items) {
        TsanAcquire(&loopStart);
        for (size_t i = items.begin(); i != items.end(); ++i) work(i);
        TsanRelease(&loopEnd);
    });
    TsanAcquire(&loopEnd);
}

void MakeInParallelTakeInOrder(size_t count, const std::function<void(size_t, std::string&)>& make,
                               const std::function<void(const std::string&)>& take) {
    // Item i lives in slot i % slots: the items leave in order, so when item i enters, fewer
    // than `slots` are in the pipeline and item i - slots has left.
    const size_t slots = 2 * static_cast<size_t>(tbb::this_task_arena::max_concurrency());
    struct Slot {
        size_t item = 0;
        std::string text;
    };
    std::vector<Slot> ring(slots);
    size_t next = 0;
    // Edges: the loop's start and end, each slot's hand-over from stage to stage, and the
    // turns of each serial stage (which may run on a different thread every time).
    char loopStart = 0, loopEnd = 0, entering = 0, taking = 0;
    TsanRelease(&loopStart);
    auto enter = [&](tbb::flow_control& control) -> Slot* {
        TsanAcquire(&loopStart);
        TsanAcquire(&entering);
        Slot* slot = nullptr;
        if (next == count) {
            control.stop();
        } else {
            slot = &ring[next % slots];
            TsanAcquire(slot);
            slot->item = next++;
            slot->text.clear();
            TsanRelease(slot);
        }
        TsanRelease(&entering);
        TsanRelease(&loopEnd);
        return slot;
    };
    auto makeText = [&](Slot* slot) {
        TsanAcquire(&loopStart);
        TsanAcquire(slot);
        make(slot->item, slot->text);
        TsanRelease(slot);
        return slot;
    };
    auto takeText = [&](Slot* slot) {
        TsanAcquire(&loopStart);
        TsanAcquire(&taking);
        TsanAcquire(slot);
        take(slot->text);
        TsanRelease(slot);
        TsanRelease(&taking);
        TsanRelease(&loopEnd);
    };
    tbb::parallel_pipeline(slots, tbb::make_filter<void, Slot*>(tbb::filter_mode::serial_in_order, enter) &
                                      tbb::make_filter<Slot*, Slot*>(tbb::filter_mode::parallel, makeText) &
                                      tbb::make_filter<Slot*, void>(tbb::filter_mode::serial_in_order, takeText));
    TsanAcquire(&loopEnd);
}

}  // namespace tools
