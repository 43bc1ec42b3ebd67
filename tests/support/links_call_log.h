// Records, in order, the scene calls a module makes while a HostCallLog is alive.
//
// The log binds a copy of the current host table whose link, object-state, dirty and
// evaluator entries write one line each and then hand the call on to the real host;
// every other entry is the real host's own. Lines name handles by the labels a test gave
// them ("null" for null, "?" for an unlabelled handle), e.g.
//   "ResolveObjectLink(params, 1002, doc, 5155)", "ArcLengthInit(guideEval, S, 0, null)".
// One log at a time; the previous table is bound again when it goes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "curvana_abi.h"

namespace testsupport {

class HostCallLog {
public:
    HostCallLog();
    ~HostCallLog();
    HostCallLog(const HostCallLog&) = delete;
    HostCallLog& operator=(const HostCallLog&) = delete;

    // Names a handle in the lines that follow.
    void Label(const CvObject* object, std::string name) { Label(static_cast<const void*>(object), std::move(name)); }
    void Label(const CvDocument* doc, std::string name) { Label(static_cast<const void*>(doc), std::move(name)); }
    void Label(const CvContainer* c, std::string name) { Label(static_cast<const void*>(c), std::move(name)); }
    void Label(const CvArcLength* e, std::string name) { Label(static_cast<const void*>(e), std::move(name)); }
    // From now on the spline form of `object` is `form`, as for a generator whose spline
    // form is another object; the stand-in's own spline objects are their own form.
    void SetSplineForm(const CvObject* object, CvObject* form) { splineForms_[object] = form; }
    CvObject* SplineFormOf(CvObject* object) const;

    const std::vector<std::string>& Lines() const { return lines_; }
    // Lines recorded so far, and forgets them.
    std::vector<std::string> Take();

    // For the recording entries.
    static HostCallLog& Current();
    const CvHostTable& Real() const { return *real_; }
    std::string Name(const void* handle) const;
    void Write(std::string line) { lines_.push_back(std::move(line)); }

private:
    void Label(const void* handle, std::string name);

    const CvHostTable* real_;
    CvContainerOps containers_;
    CvObjectOps objects_;
    CvSplineOps splines_;
    CvHostTable table_;
    std::map<const void*, std::string> labels_;
    std::map<const CvObject*, CvObject*> splineForms_;
    std::vector<std::string> lines_;
};

}  // namespace testsupport
