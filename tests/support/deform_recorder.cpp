/*
 * Stands between the framework and the real host: the wrappers write a line of text to the current
 * recorder and forward the call to the real table with the same arguments. The constructor copies
 * the real tables, swaps the wrappers into the copies and binds them; the destructor undoes this.
 * The wrappers are plain functions and find the recorder through file-level globals, which allows
 * one recorder at a time. Handles appear in the log by name, so names must be given before the
 * calls that should show them.
 */
#include "deform_recorder.h"

#include <cstdio>

#include "c4d_host.h"
#include "scene.h"

namespace deformtest {
namespace {

// Set by the constructor and null outside a recorder's lifetime. The wrappers use it unchecked, so
// none may run then.
HostCallRecorder* g_recorder = nullptr;
// Kept at file level because FindLibrary hands out its address.
CvCurveLibrary g_curveLibrary{};

std::string Number(double v) {
    char text[32];
    // The %g format keeps six significant digits: 0.05 logs as 0.05, but 1.23456789 as 1.23457.
    // Expected strings in tests must be written the same way.
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

std::string Text(const CvVector& v) { return "(" + Number(v.x) + "," + Number(v.y) + "," + Number(v.z) + ")"; }

void Log(std::string call) { g_recorder->Record(std::move(call)); }
std::string N(const void* handle) { return g_recorder->NameOf(handle); }
const CvHostTable& R() { return g_recorder->Real(); }

// ---- containers ----
CvContainer* NodeParameters(CvObject* node) {
    // Forwarded before logging, because the container's address is known only afterwards. The
    // container takes the node's name, so a later GetReal on it logs under that name.
    CvContainer* c = R().containers->NodeParameters(node);
    g_recorder->Name(c, N(node));
    Log("NodeParameters " + N(node));
    return c;
}
double GetReal(const CvContainer* c, int32_t id, double def) {
    Log("GetReal " + N(c) + " " + std::to_string(id) + " " + Number(def));
    return R().containers->GetReal(c, id, def);
}
bool GetBool(const CvContainer* c, int32_t id, bool def) {
    Log("GetBool " + N(c) + " " + std::to_string(id) + " " + (def ? "true" : "false"));
    return R().containers->GetBool(c, id, def);
}
CvVector GetVector(const CvContainer* c, int32_t id, CvVector def) {
    Log("GetVector " + N(c) + " " + std::to_string(id) + " " + Text(def));
    return R().containers->GetVector(c, id, def);
}
void* GetCustomData(const CvContainer* c, int32_t id, int32_t type) {
    Log("GetCustomData " + N(c) + " " + std::to_string(id) + " " + std::to_string(type));
    return R().containers->GetCustomData(c, id, type);
}
void SetReal(CvContainer* c, int32_t id, double v) {
    Log("SetReal " + N(c) + " " + std::to_string(id) + " " + Number(v));
    R().containers->SetReal(c, id, v);
}
void SetBool(CvContainer* c, int32_t id, bool v) {
    // The value is left out here and in SetVector and SetData; SetReal does log it.
    Log("SetBool " + N(c) + " " + std::to_string(id));
    R().containers->SetBool(c, id, v);
}
void SetVector(CvContainer* c, int32_t id, CvVector v) {
    Log("SetVector " + N(c) + " " + std::to_string(id));
    R().containers->SetVector(c, id, v);
}
void SetData(CvContainer* c, int32_t id, const CvData* v) {
    Log("SetData " + N(c) + " " + std::to_string(id));
    R().containers->SetData(c, id, v);
}
CvObject* ResolveObjectLink(const CvContainer* c, int32_t id, CvDocument* doc, int32_t filter) {
    Log("ResolveObjectLink " + N(c) + " " + std::to_string(id) + " " + std::to_string(filter));
    return R().containers->ResolveObjectLink(c, id, doc, filter);
}
void ContainerInit(CvContainer* c, int32_t mode, void* reserved) {
    Log("ContainerInit");
    R().containers->Init(c, mode, reserved);
}
void ContainerFree(CvContainer* c) {
    Log("ContainerFree");
    R().containers->Free(c);
}

// ---- objects ----
CvMatrix WorldMatrix(const CvObject* op) {
    Log("WorldMatrix " + N(op));
    return R().objects->WorldMatrix(op);
}
CvObject* EvaluatedSpline(CvObject* op) {
    Log("EvaluatedSpline " + N(op));
    return R().objects->EvaluatedSpline(op);
}
CvVector* PointArray(CvObject* op, int32_t kind, int32_t reserved) {
    Log("PointArray " + N(op) + " " + std::to_string(kind) + " " + std::to_string(reserved));
    return R().objects->PointArray(op, kind, reserved);
}
int32_t PointCount(const CvObject* op, int32_t kind) {
    Log("PointCount " + N(op) + " " + std::to_string(kind));
    return R().objects->PointCount(op, kind);
}
float* DeformWeights(CvObject* op, CvObject* deformer) {
    Log("DeformWeights " + N(op) + " " + N(deformer));
    float* w = R().objects->DeformWeights(op, deformer);
    // Naming the array here makes a later Free of the same block log as "Free weights". A null
    // answer is left unnamed.
    if (w != nullptr) g_recorder->Name(w, "weights");
    return w;
}
bool SendMessage(CvObject* node, int32_t id, void* data) {
    // Only whether data was passed is logged, since a raw address could differ from run to run.
    Log("SendMessage " + N(node) + " " + std::to_string(id) + (data == nullptr ? " null" : " data"));
    return R().objects->SendMessage(node, id, data);
}
int32_t Checkpoint() {
    // CallsOutsideLoop looks for exactly this text, so nothing may be appended to it.
    Log("Checkpoint");
    return R().objects->Checkpoint();
}

// ---- splines ----
CvVector PointAt(const CvObject* spline, double t, int32_t segment, const void* reserved) {
    // The parameter t is not logged, so two samples on the same segment give equal entries.
    Log("PointAt " + N(spline) + " " + std::to_string(segment) + (reserved == nullptr ? " null" : " data"));
    return R().splines->PointAt(spline, t, segment, reserved);
}
CvVector TangentAt(const CvObject* spline, double t, int32_t segment, const void* reserved) {
    Log("TangentAt " + N(spline) + " " + std::to_string(segment) + (reserved == nullptr ? " null" : " data"));
    return R().splines->TangentAt(spline, t, segment, reserved);
}
bool ArcLengthInit(CvArcLength* e, CvObject* spline, int32_t segment, const void* reserved) {
    Log("ArcLengthInit " + N(e) + " " + N(spline) + " " + std::to_string(segment) +
        (reserved == nullptr ? " null" : " data"));
    return R().splines->ArcLengthInit(e, spline, segment, reserved);
}
double ArcLengthParameter(const CvArcLength* e, double f) {
    Log("ArcLengthParameter " + N(e) + " " + Number(f));
    return R().splines->ArcLengthParameter(e, f);
}
double ArcLengthTotal(const CvArcLength* e) {
    Log("ArcLengthTotal " + N(e));
    return R().splines->ArcLengthTotal(e);
}

// ---- curve library, memory ----
CvVector CurveEvaluate(const CvCurve* curve, double x) {
    Log("CurveEvaluate " + N(curve));
    // Asks the real table for the library; calling through g_curveLibrary would enter this
    // function again without end.
    const auto* real = static_cast<const CvCurveLibrary*>(R().FindLibrary(CV_LIBRARY_CURVE));
    return real->CurveEvaluate(curve, x);
}
const void* FindLibrary(int32_t id) {
    const void* real = R().FindLibrary(id);
    // Other libraries, and a missing curve library, are answered just as the host gave them. The
    // lookup itself leaves no entry in the log.
    if (id != CV_LIBRARY_CURVE || real == nullptr) return real;
    // Copied afresh at each curve lookup, so the entries follow the library the host answers at
    // that time. A null CurveEvaluate stays null, so the caller can still see that it is absent.
    g_curveLibrary = *static_cast<const CvCurveLibrary*>(real);
    if (g_curveLibrary.CurveEvaluate != nullptr) g_curveLibrary.CurveEvaluate = CurveEvaluate;
    return &g_curveLibrary;
}
// The system Free lives in g_maxon rather than in the host table, so the wrapper needs its own
// pointer to the real function.
void (*g_realFree)(void*) = nullptr;
void Free(void* block) {
    Log(std::string("Free ") + (block == nullptr ? "null" : N(block)));
    g_realFree(block);
}

}  // namespace

HostCallRecorder::HostCallRecorder(const CvHostTable& real) : real_(real) {
    g_recorder = this;
    // Whole tables are copied first, so an operation without a wrapper still reaches the host
    // directly.
    containers_ = *real.containers;
    containers_.NodeParameters = NodeParameters;
    containers_.GetReal = GetReal;
    containers_.GetBool = GetBool;
    containers_.GetVector = GetVector;
    containers_.GetCustomData = GetCustomData;
    containers_.SetReal = SetReal;
    containers_.SetBool = SetBool;
    containers_.SetVector = SetVector;
    containers_.SetData = SetData;
    containers_.ResolveObjectLink = ResolveObjectLink;
    containers_.Init = ContainerInit;
    containers_.Free = ContainerFree;
    objects_ = *real.objects;
    objects_.WorldMatrix = WorldMatrix;
    objects_.EvaluatedSpline = EvaluatedSpline;
    objects_.PointArray = PointArray;
    objects_.PointCount = PointCount;
    objects_.DeformWeights = DeformWeights;
    objects_.SendMessage = SendMessage;
    objects_.Checkpoint = Checkpoint;
    splines_ = *real.splines;
    splines_.PointAt = PointAt;
    splines_.TangentAt = TangentAt;
    splines_.ArcLengthInit = ArcLengthInit;
    splines_.ArcLengthParameter = ArcLengthParameter;
    splines_.ArcLengthTotal = ArcLengthTotal;
    // The table points into this object's own members, so the recorder must stay at one address;
    // the deleted copy operations keep it there.
    table_ = real;
    table_.containers = &containers_;
    table_.objects = &objects_;
    table_.splines = &splines_;
    table_.FindLibrary = FindLibrary;
    // Saved before the replacement below; the other way round, Free would forward to itself.
    realFree_ = g_maxon.system.Free;
    g_realFree = realFree_;
    g_maxon.system.Free = Free;
    // Bound last, when the tables and g_recorder are ready for the first call.
    framework::BindHostTable(&table_);
}

HostCallRecorder::~HostCallRecorder() {
    // The wrappers are taken out before g_recorder is cleared, since a call through them
    // afterwards would use a null pointer. The real table is held by reference and must still
    // exist here.
    framework::BindHostTable(&real_);
    g_maxon.system.Free = realFree_;
    g_recorder = nullptr;
}

void HostCallRecorder::NameObjects(const host::Document& doc) {
    // The keys are CvObject addresses, the form in which the wrappers receive objects. Objects
    // created later need another call.
    for (const host::Object* object : doc.Objects()) Name(static_cast<const CvObject*>(object), object->Name());
}

std::string HostCallRecorder::NameOf(const void* handle) const {
    if (handle == nullptr) return "null";
    if (auto it = names_.find(handle); it != names_.end()) return it->second;
    return "?";
}

std::vector<std::string> HostCallRecorder::CallsOutsideLoop() const {
    std::vector<std::string> outside;
    // Each checkpoint flips this state and is itself kept: A, Checkpoint, B, Checkpoint, C gives
    // A, Checkpoint, Checkpoint, C. After an odd number of checkpoints, the calls that follow the
    // last one are dropped.
    bool inLoop = false;
    for (const std::string& call : calls_) {
        if (call == "Checkpoint") {
            outside.push_back(call);
            inLoop = !inLoop;
        } else if (!inLoop) {
            outside.push_back(call);
        }
    }
    return outside;
}

}  // namespace deformtest
