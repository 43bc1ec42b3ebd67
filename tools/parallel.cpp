#include "parallel.h"

#include <vector>

#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

#include "for_each_chunk.h"
#include "tsan_edges.h"

// Under ThreadSanitizer this unit is built uninstrumented (see tsan_edges.h): what one stage
// of the pipeline does with a text happens before the next stage's turn with it.

namespace tools {

void ForEachInParallel(size_t count, const std::function<void(size_t)>& work) {
    host::ForEachChunk(count, 1, host::Execution::Parallel, [&work](size_t begin, size_t end) {
        for (size_t i = begin; i != end; ++i) work(i);
    });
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
