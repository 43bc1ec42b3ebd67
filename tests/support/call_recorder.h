// Records, in order, the host calls the module makes while a CallRecorder is alive.
//
// The recorder binds a copy of the current host table whose container, object, spline,
// tool and curve-library entries (and g_maxon's system Free) write one line each and then
// hand the call on to the real host; every other entry is the real host's own. One
// recorder at a time, serial use only; the previous table is bound again when it goes.
//
// Lines read like calls of the table entry: "Op(arg, arg, ...)", e.g.
//   "ResolveObjectLink(Curvana.params, 1002, doc, 5155)", "ArcLengthTotal(guideArcLength)".
// Containers' Init and Free are "ContainerInit" and "ContainerFree"; the system Free is
// "Free". Numbers are written in their shortest exact form ("0.375", "8"), booleans as
// true/false, vectors as "(x, y, z)". Per-point arguments (spline parameters, curve x) are
// left out.
//
// Handles are written by name: "null" for null; a label the test gave; an object of a
// watched document by its host name, the document itself as "doc"; and what the recorder
// saw made: the container NodeParameters answers for a named node is "<node>.params", an
// unlabelled container ContainerInit receives is "container", the weights DeformWeights
// answers are "weights", the result slot of a command record is "result". Anything else
// is "?".
#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "curvana_abi.h"

class Curvana;

namespace host {
class Document;
}

namespace testsupport {

// How the recorder writes a number: the shortest text that reads back as the same double.
std::string Number(double v);

// The operation of a recorded line: "ArcLengthInit" of "ArcLengthInit(guideArcLength, ...)".
std::string_view OpOf(std::string_view line);

// The lines whose operation is one of `ops`, in their order.
std::vector<std::string> OnlyOps(const std::vector<std::string>& lines, std::initializer_list<std::string_view> ops);

class CallRecorder {
public:
    // Records through a copy of the table bound now; names nothing yet.
    CallRecorder();
    // The same, and names `doc` and its objects (see above).
    explicit CallRecorder(const host::Document& doc);
    ~CallRecorder();
    CallRecorder(const CallRecorder&) = delete;
    CallRecorder& operator=(const CallRecorder&) = delete;

    // Names a handle in the lines that follow. The typed overloads take a host object or
    // document as its handle (a base-class pointer), so both spellings name the same.
    void Label(const CvObject* object, std::string name) { LabelAddress(object, std::move(name)); }
    void Label(const CvDocument* doc, std::string name) { LabelAddress(doc, std::move(name)); }
    void Label(const CvContainer* c, std::string name) { LabelAddress(c, std::move(name)); }
    void Label(const CvArcLength* e, std::string name) { LabelAddress(e, std::move(name)); }
    void Label(const CvCurve* curve, std::string name) { LabelAddress(curve, std::move(name)); }
    void LabelAddress(const void* handle, std::string name) { labels_[handle] = std::move(name); }
    // Names the instance's evaluators "guideArcLength" and "railArcLength".
    void LabelEvaluators(const Curvana& instance);
    // Names objects of `doc` by their host names (looked up when a call is written, so
    // objects made later are named too) and the document "doc".
    void Watch(const host::Document& doc);

    // From now on the spline form of `object` is `form`, as for a generator whose spline
    // form is another object; the stand-in's own spline objects are their own form.
    void SetSplineForm(const CvObject* object, CvObject* form) { splineForms_[object] = form; }
    // Set: RunCommand answers this without running the host's command.
    void SetCommandAnswer(std::optional<bool> answer) { commandAnswer_ = answer; }

    const std::vector<std::string>& Lines() const { return lines_; }
    // Lines recorded so far, and forgets them.
    std::vector<std::string> Take();
    void Clear() { lines_.clear(); }
    // The lines between the two Checkpoint calls around the point loop are per-point
    // calls; this drops them (and keeps both Checkpoint lines).
    std::vector<std::string> LinesOutsideLoop() const;
    // The lines between the first two Checkpoint calls.
    std::vector<std::string> LinesInsideLoop() const;

    // For the recording entries.
    static CallRecorder& Current();
    const CvHostTable& Real() const { return *real_; }
    using FreeFunction = void (*)(void*);
    FreeFunction RealFree() const { return realFree_; }
    std::string Name(const void* handle) const;
    bool IsLabelled(const void* handle) const { return labels_.count(handle) != 0; }
    CvObject* SplineFormOf(CvObject* object) const;
    const std::optional<bool>& CommandAnswer() const { return commandAnswer_; }
    void Write(std::string line) { lines_.push_back(std::move(line)); }

private:
    const CvHostTable* real_;
    CvContainerOps containers_{};
    CvObjectOps objects_{};
    CvSplineOps splines_{};
    CvToolOps tools_{};
    CvHostTable table_{};
    FreeFunction realFree_ = nullptr;
    std::map<const void*, std::string> labels_;
    std::vector<const host::Document*> watched_;
    std::map<const CvObject*, CvObject*> splineForms_;
    std::optional<bool> commandAnswer_;
    std::vector<std::string> lines_;
};

}  // namespace testsupport
