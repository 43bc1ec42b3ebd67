// A host table that forwards every call the deformation pass makes to the real host table
// and writes it down, for tests of what a pass does and in which order. Serial use only:
// the log is a plain vector.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "curvana_abi.h"

namespace host {
class Document;
}

namespace deformtest {

class HostCallRecorder {
public:
    // Binds the recording table in place of `real` (and wraps the system Free of g_maxon);
    // the destructor binds `real` again.
    explicit HostCallRecorder(const CvHostTable& real);
    ~HostCallRecorder();
    HostCallRecorder(const HostCallRecorder&) = delete;
    HostCallRecorder& operator=(const HostCallRecorder&) = delete;

    // Names that calls on these handles carry in the log (objects default to their
    // host name; containers to "<object name>.params").
    void Name(const void* handle, std::string name) { names_[handle] = std::move(name); }
    // Names every object of the document by its host name.
    void NameObjects(const host::Document& doc);

    const std::vector<std::string>& Calls() const { return calls_; }
    void Clear() { calls_.clear(); }
    // The calls made between the two checkpoints around the point loop are per-point
    // calls; these drop them.
    std::vector<std::string> CallsOutsideLoop() const;

    // Used by the recording table.
    void Record(std::string call) { calls_.push_back(std::move(call)); }
    std::string NameOf(const void* handle) const;
    const CvHostTable& Real() const { return real_; }

private:
    const CvHostTable& real_;
    CvHostTable table_{};
    CvContainerOps containers_{};
    CvObjectOps objects_{};
    CvSplineOps splines_{};
    void (*realFree_)(void*) = nullptr;
    std::map<const void*, std::string> names_;
    std::vector<std::string> calls_;
};

}  // namespace deformtest
