// The runner's own large loops (reading and writing OBJ files) on the platform's task
// scheduler, the one the module's point loop borrows.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tools {

// Runs work(i) for every i in [0, count) in parallel and returns when all are done. An
// exception from an item cancels the items not yet started and goes on from here.
void ForEachInParallel(size_t count, const std::function<void(size_t)>& work);

// Makes the texts of items 0 to count - 1 in parallel, each by make(i, text) into a text
// emptied for it, and hands them to take(text) one at a time in the order of i; only a few
// texts per thread are held at once. An exception from either stops the rest and goes on
// from here.
void MakeInParallelTakeInOrder(size_t count, const std::function<void(size_t, std::string&)>& make,
                               const std::function<void(const std::string&)>& take);

}  // namespace tools
