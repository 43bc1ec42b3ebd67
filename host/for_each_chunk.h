// Loops of the host's own commands over an index range: in order on the calling thread, or
// in chunks on the process's task scheduler (oneTBB). The body is called with half-open
// ranges [begin, end) that together cover [0, count) once.
#pragma once

#include <cstddef>
#include <functional>

namespace host {

enum class Execution { Serial, Parallel };

// Ranges shorter than `grain` are not split further; a parallel loop over fewer than
// `grain` indices runs on the calling thread. Returns when every chunk has run.
void ForEachChunk(size_t count, size_t grain, Execution execution,
                  const std::function<void(size_t begin, size_t end)>& body);

}  // namespace host
