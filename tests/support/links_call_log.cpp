/*
 * Puts recording functions between the module and the host. The constructor copies the host's
 * tables into members, overwrites chosen entries with the functions here and binds the result, so
 * calls through the bound table land in them. They carry no object of their own, so they reach the
 * log through g_current, write a line built by Call, and forward through the saved real table. The
 * destructor binds that table again.
 */
#include "links_call_log.h"

#include <cassert>
#include <string>

#include "c4d_host.h"

namespace testsupport {
namespace {

// Set for the lifetime of one log. Current() dereferences it unchecked, so the recording functions
// may run only while a log is alive.
HostCallLog* g_current = nullptr;

std::string Text(int32_t v) { return std::to_string(v); }
std::string Text(bool v) { return v ? "true" : "false"; }

std::string Call(const char* op, std::initializer_list<std::string> args) {
    std::string line = std::string(op) + "(";
    // Empty before the first argument and ", " after it: op "F" with "a" and "b" gives "F(a, b)",
    // and no arguments give "F()".
    const char* sep = "";
    for (const std::string& a : args) {
        line += sep + a;
        sep = ", ";
    }
    return line + ")";
}

HostCallLog& Log() { return HostCallLog::Current(); }
std::string N(const void* h) { return Log().Name(h); }

CvContainer* NodeParameters(CvObject* node) {
    CvContainer* c = Log().Real().containers->NodeParameters(node);
    Log().Write(Call("NodeParameters", {N(node)}));
    return c;
}

CvObject* ResolveObjectLink(const CvContainer* c, int32_t id, CvDocument* doc, int32_t filter) {
    // The host is called before the line is written, so a line recorded during that call would
    // come first. MarkDirty, SetStateFlag and ArcLengthInit write theirs before forwarding.
    CvObject* linked = Log().Real().containers->ResolveObjectLink(c, id, doc, filter);
    Log().Write(Call("ResolveObjectLink", {N(c), Text(id), N(doc), Text(filter)}));
    return linked;
}

CvObject* EvaluatedSpline(CvObject* op) {
    // A form set by the test answers here without the host being asked.
    CvObject* spline = Log().SplineFormOf(op);
    Log().Write(Call("EvaluatedSplineOf", {N(op)}));
    return spline;
}

CvDocument* Document(CvObject* node) {
    CvDocument* doc = Log().Real().objects->Document(node);
    Log().Write(Call("NodeDocument", {N(node)}));
    return doc;
}

CvObject* Parent(CvObject* node) {
    CvObject* parent = Log().Real().objects->Parent(node);
    Log().Write(Call("ParentNode", {N(node)}));
    return parent;
}

int32_t DirtyCount(const CvObject* op, int32_t mask) {
    const int32_t count = Log().Real().objects->DirtyCount(op, mask);
    Log().Write(Call("DirtyCount", {N(op), Text(mask)}));
    return count;
}

void MarkDirty(CvObject* op, int32_t flag) {
    Log().Write(Call("MarkObjectDirty", {N(op), Text(flag)}));
    Log().Real().objects->MarkDirty(op, flag);
}

void SetStateFlag(CvObject* op, int32_t state, bool value) {
    Log().Write(Call("SetObjectStateFlag", {N(op), Text(state), Text(value)}));
    Log().Real().objects->SetStateFlag(op, state, value);
}

bool ArcLengthInit(CvArcLength* e, CvObject* spline, int32_t segment, const void* reserved) {
    Log().Write(Call("ArcLengthInit", {N(e), N(spline), Text(segment), N(reserved)}));
    return Log().Real().splines->ArcLengthInit(e, spline, segment, reserved);
}

}  // namespace

HostCallLog::HostCallLog() : real_(framework::HostTable()) {
    assert(g_current == nullptr && real_ != nullptr);
    // Each table is copied whole before its entries are replaced; copying afterwards would put the
    // host's functions back.
    containers_ = *real_->containers;
    containers_.NodeParameters = testsupport::NodeParameters;
    containers_.ResolveObjectLink = testsupport::ResolveObjectLink;
    objects_ = *real_->objects;
    objects_.EvaluatedSpline = testsupport::EvaluatedSpline;
    objects_.Document = testsupport::Document;
    objects_.Parent = testsupport::Parent;
    objects_.DirtyCount = testsupport::DirtyCount;
    objects_.MarkDirty = testsupport::MarkDirty;
    objects_.SetStateFlag = testsupport::SetStateFlag;
    splines_ = *real_->splines;
    splines_.ArcLengthInit = testsupport::ArcLengthInit;
    table_ = *real_;
    table_.containers = &containers_;
    table_.objects = &objects_;
    table_.splines = &splines_;
    // Set before the table is bound, so the first call through it already finds a log.
    g_current = this;
    framework::BindHostTable(&table_);
}

HostCallLog::~HostCallLog() {
    framework::BindHostTable(real_);
    g_current = nullptr;
}

void HostCallLog::Label(const void* handle, std::string name) { labels_[handle] = std::move(name); }

std::vector<std::string> HostCallLog::Take() {
    std::vector<std::string> taken;
    // The swap leaves lines_ empty, so the next batch holds only later calls.
    taken.swap(lines_);
    return taken;
}

CvObject* HostCallLog::SplineFormOf(CvObject* object) const {
    const auto found = splineForms_.find(object);
    // Asks the real table: the bound one would lead back through EvaluatedSpline to here without
    // end.
    return found != splineForms_.end() ? found->second : real_->objects->EvaluatedSpline(object);
}

HostCallLog& HostCallLog::Current() { return *g_current; }

std::string HostCallLog::Name(const void* handle) const {
    if (handle == nullptr) return "null";
    const auto found = labels_.find(handle);
    return found == labels_.end() ? "?" : found->second;
}

}  // namespace testsupport
