// ThreadSanitizer does not see the scheduling inside the prebuilt oneTBB library, so the
// translation unit that runs a parallel loop is built without instrumentation in the
// ThreadSanitizer build (CURVANA_TSAN_EDGES) and declares the loop's happens-before edges
// itself: everything before the loop precedes every body, every body precedes what follows
// the loop. Races between bodies stay visible. Elsewhere these are empty.
#pragma once

#if defined(CURVANA_TSAN_EDGES)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
inline void TsanRelease(void* token) { __tsan_release(token); }
inline void TsanAcquire(void* token) { __tsan_acquire(token); }
#else
inline void TsanRelease(void*) {}
inline void TsanAcquire(void*) {}
#endif
