// The platform's task scheduler (oneTBB), which the module's parallel loop borrows.
//
// The host process holds the scheduler itself, as a host application runs its thread pool
// from its start: the worker threads outlive the parallel loop of any module, so unloading
// the module must not unload the scheduler from under them.
#pragma once

namespace tools {

// Brings the scheduler's worker threads up, so that an evaluation's time is the
// evaluation's and not the threads' start.
void StartScheduler();

// How many threads a parallel loop in the default arena can use.
int SchedulerThreads();

}  // namespace tools
