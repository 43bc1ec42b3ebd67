// System memory for modules: zero-filled blocks, tracked so that a Free of something the
// host did not hand out is caught at once, and so that tests can count what is still live.
#include "memory.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_set>

#include "ops.h"

namespace host {
namespace {

// Allocation may come from any thread; the host serialises its book-keeping.
struct MemoryState {
    std::mutex mutex;
    std::unordered_set<const void*> live;
    int failNext = 0;
    bool failAll = false;
    int64_t calls = 0;
    int64_t destructorFrees = 0;
    AllocationRecord last;
};

MemoryState& State() {
    static MemoryState state;
    return state;
}

void* AllocClear(int64_t size, const CvSourceLocation* where) {
    MemoryState& s = State();
    std::lock_guard lock(s.mutex);
    ++s.calls;
    s.last = AllocationRecord{size, where && where->file ? where->file : "", where ? where->line : 0, false};
    const bool fail = s.failAll || s.failNext > 0 || size < 0;
    if (s.failNext > 0) --s.failNext;
    if (fail) {
        s.last.failed = true;
        return nullptr;
    }
    // calloc(0) may answer null; a zero-size request still gets a block of its own.
    void* block = std::calloc(1, size > 0 ? static_cast<size_t>(size) : 1);
    if (block == nullptr) {
        s.last.failed = true;
        return nullptr;
    }
    s.live.insert(block);
    return block;
}

void Free(void* block) {
    if (block == nullptr) return;
    MemoryState& s = State();
    {
        std::lock_guard lock(s.mutex);
        if (s.live.erase(block) == 0) {
            std::fprintf(stderr, "host memory: Free(%p) of a block the host did not hand out (or freed twice)\n",
                         block);
            std::abort();
        }
    }
    std::free(block);
}

void FreeWithDestructorI(void* object, void (*destructor)(void*)) {
    {
        MemoryState& s = State();
        std::lock_guard lock(s.mutex);
        ++s.destructorFrees;
    }
    if (object == nullptr) return;
    if (destructor != nullptr) destructor(object);
    Free(object);
}

}  // namespace

const CvSystemMethods kSystemMethods = {
    .AllocClear = AllocClear,
    .Free = Free,
    .FreeWithDestructorI = FreeWithDestructorI,
};

void FailNextAllocations(int count) {
    std::lock_guard lock(State().mutex);
    State().failNext = count;
}

void FailAllAllocations(bool on) {
    std::lock_guard lock(State().mutex);
    State().failAll = on;
}

int64_t LiveBlocks() {
    std::lock_guard lock(State().mutex);
    return static_cast<int64_t>(State().live.size());
}

bool IsLiveBlock(const void* block) {
    std::lock_guard lock(State().mutex);
    return State().live.count(block) != 0;
}

int64_t AllocationCalls() {
    std::lock_guard lock(State().mutex);
    return State().calls;
}

AllocationRecord LastAllocation() {
    std::lock_guard lock(State().mutex);
    return State().last;
}

int64_t DestructorFrees() {
    std::lock_guard lock(State().mutex);
    return State().destructorFrees;
}

void ResetMemory() {
    MemoryState& s = State();
    std::lock_guard lock(s.mutex);
    s.failNext = 0;
    s.failAll = false;
    s.calls = 0;
    s.destructorFrees = 0;
    s.last = AllocationRecord{};
}

}  // namespace host
