/*
 * Swaps host function-table entries, and the system Free, for wrappers that write a text line for
 * a call and pass it on. The CallRecorder constructor copies the bound tables, overwrites the
 * chosen entries and binds the copy; the destructor binds the previous table again. The wrappers
 * are plain functions, so they reach the recorder through g_current, take names from its labels
 * and watched documents, and call the real host through the table it saved. The resulting lines
 * are then read back whole, by operation, or split at the Checkpoint lines.
 */
#include "call_recorder.h"

#include <algorithm>
#include <cassert>
#include <charconv>

#include "Curvana.h"
#include "c4d_host.h"
#include "scene.h"

namespace testsupport {
namespace {

// Table entries carry no context argument, so this pointer is how they find their recorder. It
// does not own it: the constructor sets it and the destructor clears it.
CallRecorder* g_current = nullptr;
// Patched copy that FindLibrary hands out. It sits at namespace scope, so the address given to
// callers stays the same from one lookup to the next.
CvCurveLibrary g_curveLibrary{};

std::string Text(int32_t v) { return std::to_string(v); }
std::string Text(int64_t v) { return std::to_string(v); }
std::string Text(bool v) { return v ? "true" : "false"; }
std::string Text(double v) { return Number(v); }
std::string Text(const CvVector& v) { return "(" + Number(v.x) + ", " + Number(v.y) + ", " + Number(v.z) + ")"; }

// The separator starts empty and becomes ", " after the first argument, so {"a", "1"} gives "Op(a,
// 1)" and an empty list gives "Op()".
std::string Call(const char* op, std::initializer_list<std::string> args) {
    std::string line = std::string(op) + "(";
    const char* sep = "";
    for (const std::string& a : args) {
        line += sep + a;
        sep = ", ";
    }
    return line + ")";
}

CallRecorder& Rec() { return CallRecorder::Current(); }
// The saved table, not the bound one: forwarding through the bound table would land in the same
// wrapper again.
const CvHostTable& R() { return Rec().Real(); }
std::string N(const void* h) { return Rec().Name(h); }
void Log(const char* op, std::initializer_list<std::string> args) { Rec().Write(Call(op, args)); }

// ---- containers ----
CvContainer* NodeParameters(CvObject* node) {
    // The host is asked first because the container has to be known before it can be labelled.
    CvContainer* c = R().containers->NodeParameters(node);
    const std::string nodeName = N(node);
    // Labels only a container that has no name yet and whose node has a real one. Labels given
    // earlier therefore win, and an unknown node does not produce "?.params".
    if (c != nullptr && N(c) == "?" && nodeName != "?" && nodeName != "null") Rec().Label(c, nodeName + ".params");
    Log("NodeParameters", {nodeName});
    return c;
}
double GetReal(const CvContainer* c, int32_t id, double def) {
    // Written before the host answers, so the line holds the default passed in and not the value
    // read. The other getters do the same.
    Log("GetReal", {N(c), Text(id), Text(def)});
    return R().containers->GetReal(c, id, def);
}
bool GetBool(const CvContainer* c, int32_t id, bool def) {
    Log("GetBool", {N(c), Text(id), Text(def)});
    return R().containers->GetBool(c, id, def);
}
CvVector GetVector(const CvContainer* c, int32_t id, CvVector def) {
    Log("GetVector", {N(c), Text(id), Text(def)});
    return R().containers->GetVector(c, id, def);
}
void* GetCustomData(const CvContainer* c, int32_t id, int32_t type) {
    Log("GetCustomData", {N(c), Text(id), Text(type)});
    return R().containers->GetCustomData(c, id, type);
}
void SetReal(CvContainer* c, int32_t id, double v) {
    Log("SetReal", {N(c), Text(id), Text(v)});
    R().containers->SetReal(c, id, v);
}
void SetBool(CvContainer* c, int32_t id, bool v) {
    Log("SetBool", {N(c), Text(id), Text(v)});
    R().containers->SetBool(c, id, v);
}
void SetVector(CvContainer* c, int32_t id, CvVector v) {
    Log("SetVector", {N(c), Text(id), Text(v)});
    R().containers->SetVector(c, id, v);
}
void SetData(CvContainer* c, int32_t id, const CvData* v) {
    // Only the type of the data is written, not its contents; null is tested first because the
    // type is read through the pointer.
    Log("SetData", {N(c), Text(id), v == nullptr ? "null" : "type " + Text(v->type)});
    R().containers->SetData(c, id, v);
}
CvObject* ResolveObjectLink(const CvContainer* c, int32_t id, CvDocument* doc, int32_t filter) {
    Log("ResolveObjectLink", {N(c), Text(id), N(doc), Text(filter)});
    return R().containers->ResolveObjectLink(c, id, doc, filter);
}
void ContainerInit(CvContainer* c, int32_t mode, void* reserved) {
    // An existing label is kept. Labels go by address and ContainerFree does not remove them, so a
    // later container at the same address is written under the same name.
    if (!Rec().IsLabelled(c)) Rec().Label(c, "container");
    Log("ContainerInit", {N(c), Text(mode), N(reserved)});
    R().containers->Init(c, mode, reserved);
}
void ContainerFree(CvContainer* c) {
    Log("ContainerFree", {N(c)});
    R().containers->Free(c);
}

// ---- objects ----
CvMatrix WorldMatrix(const CvObject* op) {
    Log("WorldMatrix", {N(op)});
    return R().objects->WorldMatrix(op);
}
CvObject* EvaluatedSpline(CvObject* op) {
    Log("EvaluatedSpline", {N(op)});
    // Goes through the recorder instead of straight to the host, so a form set with SetSplineForm
    // takes effect here.
    return Rec().SplineFormOf(op);
}
CvVector* PointArray(CvObject* op, int32_t kind, int32_t reserved) {
    Log("PointArray", {N(op), Text(kind), Text(reserved)});
    return R().objects->PointArray(op, kind, reserved);
}
int32_t PointCount(const CvObject* op, int32_t kind) {
    Log("PointCount", {N(op), Text(kind)});
    return R().objects->PointCount(op, kind);
}
float* DeformWeights(CvObject* op, CvObject* deformer) {
    Log("DeformWeights", {N(op), N(deformer)});
    float* w = R().objects->DeformWeights(op, deformer);
    // Labelled after the host answers, replacing any older label at that address, so later lines
    // that receive this block, such as a Free, read "weights".
    if (w != nullptr) Rec().LabelAddress(w, "weights");
    return w;
}
bool SendMessage(CvObject* node, int32_t id, void* data) {
    Log("SendMessage", {N(node), Text(id), N(data)});
    return R().objects->SendMessage(node, id, data);
}
CvDocument* Document(CvObject* node) {
    Log("Document", {N(node)});
    return R().objects->Document(node);
}
CvObject* Parent(CvObject* node) {
    Log("Parent", {N(node)});
    return R().objects->Parent(node);
}
int32_t DirtyCount(const CvObject* op, int32_t mask) {
    Log("DirtyCount", {N(op), Text(mask)});
    return R().objects->DirtyCount(op, mask);
}
void MarkDirty(CvObject* op, int32_t flag) {
    Log("MarkDirty", {N(op), Text(flag)});
    R().objects->MarkDirty(op, flag);
}
void SetStateFlag(CvObject* op, int32_t state, bool value) {
    Log("SetStateFlag", {N(op), Text(state), Text(value)});
    R().objects->SetStateFlag(op, state, value);
}
int32_t Checkpoint() {
    // With no arguments the line is exactly "Checkpoint()", the text LinesOutsideLoop and
    // LinesInsideLoop compare against.
    Log("Checkpoint", {});
    return R().objects->Checkpoint();
}

// ---- splines ----
CvVector PointAt(const CvObject* spline, double t, int32_t segment, const void* reserved) {
    Log("PointAt", {N(spline), Text(segment), N(reserved)});
    return R().splines->PointAt(spline, t, segment, reserved);
}
CvVector TangentAt(const CvObject* spline, double t, int32_t segment, const void* reserved) {
    Log("TangentAt", {N(spline), Text(segment), N(reserved)});
    return R().splines->TangentAt(spline, t, segment, reserved);
}
bool ArcLengthInit(CvArcLength* e, CvObject* spline, int32_t segment, const void* reserved) {
    Log("ArcLengthInit", {N(e), N(spline), Text(segment), N(reserved)});
    return R().splines->ArcLengthInit(e, spline, segment, reserved);
}
double ArcLengthParameter(const CvArcLength* e, double f) {
    // The fraction f is written here, unlike the t of PointAt and TangentAt, which is forwarded
    // but left out of the line.
    Log("ArcLengthParameter", {N(e), Text(f)});
    return R().splines->ArcLengthParameter(e, f);
}
double ArcLengthTotal(const CvArcLength* e) {
    Log("ArcLengthTotal", {N(e)});
    return R().splines->ArcLengthTotal(e);
}

// ---- tools ----
bool RunCommand(int32_t id, CvCommandRecord* r) {
    // Labels the address of the slot, not the pointer stored in it. ReleaseCommandRecord receives
    // that address and so can write it as "result".
    if (!Rec().IsLabelled(&r->result)) Rec().LabelAddress(&r->result, "result");
    // The line is written before the command runs, so its last argument is what the slot held on
    // entry.
    Log("RunCommand", {Text(id), N(r->document), N(r->object), N(r->settings), Text(int64_t{r->reserved4}),
                       Text(int64_t{r->reserved5}), N(r->result)});
    // Tests whether an answer was set, not its value: an answer of false also skips the host. The
    // record is then left as the caller filled it.
    if (Rec().CommandAnswer()) return *Rec().CommandAnswer();
    return R().tools->RunCommand(id, r);
}
void ReleaseCommandRecord(void** result) {
    // Writes the slot's name and then what it holds, for example "ReleaseCommandRecord(result,
    // null)" for an emptied slot.
    Log("ReleaseCommandRecord", {N(result), result == nullptr ? "null" : N(*result)});
    R().tools->ReleaseCommandRecord(result);
}
void SetDrawColor(CvView* view, CvVector color, int32_t option) {
    Log("SetDrawColor", {N(view), Text(color), Text(option)});
    R().tools->SetDrawColor(view, color, option);
}
void DrawLine3D(CvView* view, CvVector start, CvVector end, int32_t option) {
    Log("DrawLine3D", {N(view), Text(start), Text(end), Text(option)});
    R().tools->DrawLine3D(view, start, end, option);
}

// ---- curve library, system memory ----
CvVector CurveEvaluate(const CvCurve* curve, double x) {
    Log("CurveEvaluate", {N(curve)});
    // Looks the real library up again, because the entry in g_curveLibrary points back to this
    // function and would recurse.
    const auto* real = static_cast<const CvCurveLibrary*>(R().FindLibrary(CV_LIBRARY_CURVE));
    return real->CurveEvaluate(curve, x);
}
// The lookup itself is not recorded. Other libraries, and a null answer, pass through untouched.
const void* FindLibrary(int32_t id) {
    const void* real = R().FindLibrary(id);
    if (id != CV_LIBRARY_CURVE || real == nullptr) return real;
    g_curveLibrary = *static_cast<const CvCurveLibrary*>(real);
    // A null entry stays null, so a caller that tests for the function sees what the real library
    // offers.
    if (g_curveLibrary.CurveEvaluate != nullptr) g_curveLibrary.CurveEvaluate = CurveEvaluate;
    return &g_curveLibrary;
}
void Free(void* block) {
    // Named before the block is released; its label stays in the map afterwards.
    Log("Free", {N(block)});
    Rec().RealFree()(block);
}

}  // namespace

// With no format given, to_chars picks the shorter of fixed and scientific notation: 1000.0 gives
// "1000" but 100000.0 gives "1e+05", while an int32_t 100000 is written "100000". Negative zero
// gives "-0". The longest double needs 24 characters, so 32 are enough.
std::string Number(double v) {
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, v);
    assert(error == std::errc());
    return std::string(text, end);
}

// The result points into the caller's text, which must outlive it. A line without "(" comes back
// whole, since find then gives npos.
std::string_view OpOf(std::string_view line) { return line.substr(0, line.find('(')); }

std::vector<std::string> OnlyOps(const std::vector<std::string>& lines, std::initializer_list<std::string_view> ops) {
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        // Whole operation names are compared, so "Free" does not also keep "ContainerFree".
        if (std::find(ops.begin(), ops.end(), OpOf(line)) != ops.end()) kept.push_back(line);
    }
    return kept;
}

// Each operation table is copied whole before entries are replaced, so an entry not listed here
// stays the host's own. The previous table must outlive the recorder, which forwards to it and
// binds it again at the end.
CallRecorder::CallRecorder() : real_(framework::HostTable()) {
    assert(g_current == nullptr && real_ != nullptr);
    containers_ = *real_->containers;
    containers_.NodeParameters = testsupport::NodeParameters;
    containers_.GetReal = testsupport::GetReal;
    containers_.GetBool = testsupport::GetBool;
    containers_.GetVector = testsupport::GetVector;
    containers_.GetCustomData = testsupport::GetCustomData;
    containers_.SetReal = testsupport::SetReal;
    containers_.SetBool = testsupport::SetBool;
    containers_.SetVector = testsupport::SetVector;
    containers_.SetData = testsupport::SetData;
    containers_.ResolveObjectLink = testsupport::ResolveObjectLink;
    containers_.Init = testsupport::ContainerInit;
    containers_.Free = testsupport::ContainerFree;
    objects_ = *real_->objects;
    objects_.WorldMatrix = testsupport::WorldMatrix;
    objects_.EvaluatedSpline = testsupport::EvaluatedSpline;
    objects_.PointArray = testsupport::PointArray;
    objects_.PointCount = testsupport::PointCount;
    objects_.DeformWeights = testsupport::DeformWeights;
    objects_.SendMessage = testsupport::SendMessage;
    objects_.Document = testsupport::Document;
    objects_.Parent = testsupport::Parent;
    objects_.DirtyCount = testsupport::DirtyCount;
    objects_.MarkDirty = testsupport::MarkDirty;
    objects_.SetStateFlag = testsupport::SetStateFlag;
    objects_.Checkpoint = testsupport::Checkpoint;
    splines_ = *real_->splines;
    splines_.PointAt = testsupport::PointAt;
    splines_.TangentAt = testsupport::TangentAt;
    splines_.ArcLengthInit = testsupport::ArcLengthInit;
    splines_.ArcLengthParameter = testsupport::ArcLengthParameter;
    splines_.ArcLengthTotal = testsupport::ArcLengthTotal;
    tools_ = *real_->tools;
    tools_.RunCommand = testsupport::RunCommand;
    tools_.ReleaseCommandRecord = testsupport::ReleaseCommandRecord;
    tools_.SetDrawColor = testsupport::SetDrawColor;
    tools_.DrawLine3D = testsupport::DrawLine3D;
    table_ = *real_;
    // The bound table points at this object's own members, so the recorder must stay at one
    // address while it is bound.
    table_.containers = &containers_;
    table_.objects = &objects_;
    table_.splines = &splines_;
    table_.tools = &tools_;
    table_.FindLibrary = testsupport::FindLibrary;
    // Saved before the next line overwrites it; the wrapper and the destructor both need the
    // original.
    realFree_ = g_maxon.system.Free;
    g_maxon.system.Free = testsupport::Free;
    // Set before the table is bound, so the first call through it already finds a recorder.
    g_current = this;
    framework::BindHostTable(&table_);
}

// Once the delegated constructor has finished, the destructor runs even if Watch throws, so the
// host table is still restored.
CallRecorder::CallRecorder(const host::Document& doc) : CallRecorder() { Watch(doc); }

CallRecorder::~CallRecorder() {
    // The real entries go back before g_current is cleared, since the wrappers dereference it.
    framework::BindHostTable(real_);
    g_maxon.system.Free = realFree_;
    g_current = nullptr;
}

// Takes the evaluator addresses as they are at this moment; evaluators the instance gets later
// need another call.
void CallRecorder::LabelEvaluators(const Curvana& instance) {
    Label(instance.guideArcLength, "guideArcLength");
    Label(instance.railArcLength, "railArcLength");
}

void CallRecorder::Watch(const host::Document& doc) {
    // Only the pointer is kept, so the document must live for as long as names are looked up.
    watched_.push_back(&doc);
    Label(&doc, "doc");
}

std::vector<std::string> CallRecorder::Take() {
    std::vector<std::string> taken;
    taken.swap(lines_);
    return taken;
}

// Each Checkpoint line flips the state: A, Checkpoint(), B, Checkpoint(), C gives A, Checkpoint(),
// Checkpoint(), C. After an unpaired Checkpoint everything that follows is dropped.
std::vector<std::string> CallRecorder::LinesOutsideLoop() const {
    std::vector<std::string> outside;
    bool inLoop = false;
    for (const std::string& line : lines_) {
        if (line == "Checkpoint()") {
            outside.push_back(line);
            inLoop = !inLoop;
        } else if (!inLoop) {
            outside.push_back(line);
        }
    }
    return outside;
}

// For A, Checkpoint(), B, Checkpoint(), C this gives B. Without a Checkpoint it is empty; with
// just one it runs to the end. Later pairs are ignored, although LinesOutsideLoop drops their
// contents too.
std::vector<std::string> CallRecorder::LinesInsideLoop() const {
    const auto first = std::find(lines_.begin(), lines_.end(), "Checkpoint()");
    if (first == lines_.end()) return {};
    return {first + 1, std::find(first + 1, lines_.end(), "Checkpoint()")};
}

CvObject* CallRecorder::SplineFormOf(CvObject* object) const {
    const auto found = splineForms_.find(object);
    // A form set to null is returned as null; only an object without an entry goes to the host.
    return found != splineForms_.end() ? found->second : real_->objects->EvaluatedSpline(object);
}

// Valid only while a recorder is alive, as the pointer is null otherwise.
CallRecorder& CallRecorder::Current() { return *g_current; }

// Tries null, then labels, then watched documents, so a label overrides an object's host name.
std::string CallRecorder::Name(const void* handle) const {
    if (handle == nullptr) return "null";
    if (const auto found = labels_.find(handle); found != labels_.end()) return found->second;
    // Compared by address only: a handle the module still holds after its object went is
    // never read.
    for (const host::Document* doc : watched_) {
        for (host::Object* object : doc->Objects()) {
            // Cast to the base class first, because handles are base-class pointers and the base
            // part may lie at another address than the whole object.
            if (static_cast<const void*>(static_cast<const CvObject*>(object)) == handle) return object->Name();
            if (static_cast<const void*>(object->Params().Handle()) == handle) return object->Name() + ".params";
        }
    }
    return "?";
}

}  // namespace testsupport
