// The host's system memory (the allocator behind g_maxon.system), with the switches and
// counts that let tests reach a module's allocation failures and check that nothing leaks.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// The next `count` AllocClear calls answer null.
void FailNextAllocations(int count);
// While on, every AllocClear call answers null.
void FailAllAllocations(bool on);

// Blocks AllocClear handed out that are not yet freed.
int64_t LiveBlocks();
// Whether `block` is a live block of AllocClear.
bool IsLiveBlock(const void* block);

struct AllocationRecord {
    int64_t size = 0;
    std::string file;  // the source location the caller gave
    int64_t line = 0;
    bool failed = false;
};
// Every AllocClear call since the last reset, failed ones included.
int64_t AllocationCalls();
AllocationRecord LastAllocation();
// FreeWithDestructorI calls since the last reset.
int64_t DestructorFrees();

// Clears the switches and the call records; live blocks stay tracked.
void ResetMemory();

}  // namespace host
