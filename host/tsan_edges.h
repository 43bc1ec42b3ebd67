// ThreadSanitizer does not see the scheduling inside the prebuilt oneTBB library, so in the
// ThreadSanitizer build each unit that runs a parallel loop (the host's and the runner's) is
// built without instrumentation (CURVANA_TSAN_EDGES) and declares the happens-before edges
// itself with these. The loop bodies live in instrumented units, so races between them stay
// visible. Elsewhere these are empty.
#pragma once

#if defined(CURVANA_TSAN_EDGES)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
inline void TsanRelease(const void* token) { __tsan_release(const_cast<void*>(token)); }
inline void TsanAcquire(const void* token) { __tsan_acquire(const_cast<void*>(token)); }
#else
inline void TsanRelease(const void*) {}
inline void TsanAcquire(const void*) {}
#endif
