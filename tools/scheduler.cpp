#include "scheduler.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

namespace tools {

void StartScheduler() {
    // One tiny chunk per thread is enough for every worker to be created and join in.
    const int threads = SchedulerThreads();
    tbb::parallel_for(tbb::blocked_range<int>(0, threads, 1), [](const tbb::blocked_range<int>&) {});
}

int SchedulerThreads() { return tbb::this_task_arena::max_concurrency(); }

}  // namespace tools
