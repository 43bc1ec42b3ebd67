// Typed wrappers over the host's function tables, as the module calls them.
// The root table is bound by c4d_main action 1; memory and strings come from g_maxon's
// method tables, which the host fills before its first call. No wrapper tests for a
// missing table or entry: the host provides every one.
#pragma once

#include <cstdint>

#include "c4d_math.h"
#include "curvana_abi.h"

using BaseObject = CvObject;
using BaseDocument = CvDocument;
using BaseContainer = CvContainer;
using ArcLengthEvaluator = CvArcLength;
using CurveData = CvCurve;
using BaseDraw = CvView;

extern "C" CvFrameworkRecord g_maxon;

namespace framework {

// The host's root table, kept by the binding; null before it.
const CvHostTable* HostTable();
void BindHostTable(const CvHostTable* table);

}  // namespace framework

// ---- memory (the host framework's system interface) ----------------------------------

inline void* AllocClear(int64_t size, const CvSourceLocation& where) {
    return g_maxon.system.AllocClear(size, &where);
}
// Releases a host block; null is accepted.
inline void HostFree(void* block) { g_maxon.system.Free(block); }
inline void FreeWithDestructorI(void* object, void (*destructor)(void*)) {
    g_maxon.system.FreeWithDestructorI(object, destructor);
}

// ---- parameter containers and data values --------------------------------------------

inline BaseContainer* NodeParameters(BaseObject* node) {
    return framework::HostTable()->containers->NodeParameters(node);
}
inline double ContainerGetReal(const BaseContainer* c, int32_t id, double def) {
    return framework::HostTable()->containers->GetReal(c, id, def);
}
inline bool ContainerGetBool(const BaseContainer* c, int32_t id, bool def) {
    return framework::HostTable()->containers->GetBool(c, id, def);
}
inline Vector ContainerGetVector(const BaseContainer* c, int32_t id, const Vector& def) {
    return framework::HostTable()->containers->GetVector(c, id, def);
}
inline const CurveData* ContainerGetCurve(const BaseContainer* c, int32_t id, int32_t type) {
    return static_cast<const CurveData*>(framework::HostTable()->containers->GetCustomData(c, id, type));
}
inline void ContainerSetReal(BaseContainer* c, int32_t id, double v) {
    framework::HostTable()->containers->SetReal(c, id, v);
}
inline void ContainerSetBool(BaseContainer* c, int32_t id, bool v) {
    framework::HostTable()->containers->SetBool(c, id, v);
}
inline void ContainerSetVector(BaseContainer* c, int32_t id, const Vector& v) {
    framework::HostTable()->containers->SetVector(c, id, v);
}
inline void ContainerSetData(BaseContainer* c, int32_t id, const CvData& v) {
    framework::HostTable()->containers->SetData(c, id, &v);
}
inline BaseObject* ResolveObjectLink(const BaseContainer* c, int32_t id, BaseDocument* doc,
                                     int32_t filter = CV_LINKFILTER_ANY) {
    return framework::HostTable()->containers->ResolveObjectLink(c, id, doc, filter);
}
inline void ContainerInit(BaseContainer* c) { framework::HostTable()->containers->Init(c, -1, nullptr); }
inline void ContainerFree(BaseContainer* c) { framework::HostTable()->containers->Free(c); }

inline void DataValueInitCustom(CvData& v, int32_t type) {
    framework::HostTable()->containers->DataInitCustom(&v, type);
}
inline void* DataValueGetCustom(const CvData& v, int32_t type) {
    return framework::HostTable()->containers->DataGetCustom(&v, type);
}
inline void DataValueFree(CvData& v) { framework::HostTable()->containers->DataFree(&v); }

// ---- objects ---------------------------------------------------------------------------

inline Matrix ObjectWorldMatrix(const BaseObject* op) { return framework::HostTable()->objects->WorldMatrix(op); }
inline BaseObject* EvaluatedSplineOf(BaseObject* op) { return framework::HostTable()->objects->EvaluatedSpline(op); }
// Matrix and Vector share CvMatrix/CvVector's layout (c4d_math.h), so the point array is
// handed out as it lies in the host.
inline Vector* ObjectPointArray(BaseObject* op, int32_t kind, int32_t reserved) {
    return reinterpret_cast<Vector*>(framework::HostTable()->objects->PointArray(op, kind, reserved));
}
inline int32_t ObjectPointCount(const BaseObject* op, int32_t kind) {
    return framework::HostTable()->objects->PointCount(op, kind);
}
inline float* ObjectDeformWeights(BaseObject* op, BaseObject* deformer) {
    return framework::HostTable()->objects->DeformWeights(op, deformer);
}
inline bool SendNodeMessage(BaseObject* node, int32_t id, void* data) {
    return framework::HostTable()->objects->SendMessage(node, id, data);
}
inline BaseDocument* NodeDocument(BaseObject* node) { return framework::HostTable()->objects->Document(node); }
inline BaseObject* ParentNode(BaseObject* node) { return framework::HostTable()->objects->Parent(node); }
inline int32_t DirtyCount(const BaseObject* op, int32_t mask) {
    return framework::HostTable()->objects->DirtyCount(op, mask);
}
inline void MarkObjectDirty(BaseObject* op, int32_t flag) { framework::HostTable()->objects->MarkDirty(op, flag); }
inline void SetObjectStateFlag(BaseObject* op, int32_t state, bool value) {
    framework::HostTable()->objects->SetStateFlag(op, state, value);
}
// The argument-less host call a deformer makes around its point loop.
inline void HostCheckpoint() { framework::HostTable()->objects->Checkpoint(); }

// The spline object's own closed switch (boolean 1002 of its container).
inline bool SplineIsClosed(BaseObject* spline) {
    return ContainerGetBool(NodeParameters(spline), CV_SPLINE_CLOSED, false);
}

// ---- splines and arc-length evaluators ----------------------------------------------------

inline Vector SplinePointAt(const BaseObject* spline, double t, int32_t segment, const void* reserved) {
    return framework::HostTable()->splines->PointAt(spline, t, segment, reserved);
}
inline Vector SplineTangentAt(const BaseObject* spline, double t, int32_t segment, const void* reserved) {
    return framework::HostTable()->splines->TangentAt(spline, t, segment, reserved);
}
inline ArcLengthEvaluator* AllocArcLength() { return framework::HostTable()->splines->ArcLengthAlloc(); }
inline void FreeArcLength(ArcLengthEvaluator** holder) { framework::HostTable()->splines->ArcLengthFree(holder); }
inline bool InitArcLength(ArcLengthEvaluator* e, BaseObject* spline, int32_t segment, const void* reserved) {
    return framework::HostTable()->splines->ArcLengthInit(e, spline, segment, reserved);
}
inline double ArcLengthParameter(const ArcLengthEvaluator* e, double f) {
    return framework::HostTable()->splines->ArcLengthParameter(e, f);
}
inline double ArcLengthTotal(const ArcLengthEvaluator* e) { return framework::HostTable()->splines->ArcLengthTotal(e); }

// ---- the curve library (found by id and kept once found) -----------------------------------

namespace framework {
// The host's curve library, or null when the host offers none. Any thread: the library
// kept once found, else a fresh lookup that is not kept.
const CvCurveLibrary* CurveLibrary();
// Host thread only: the same, keeping a library found now.
const CvCurveLibrary* FindAndKeepCurveLibrary();
}  // namespace framework

// Does nothing and answers false without the library or the operation.
bool CurvePrepare(CurveData* curve, int32_t mode);
// Does nothing and answers −1 without the library or the operation.
int32_t CurveInsertKnot(CurveData* curve, double x, double y, int32_t flags);
// The curve at x; (0, 0, 0) without the library or the operation. Any thread.
Vector CurveEvaluate(const CurveData* curve, double x);

// ---- modelling commands and drawing ------------------------------------------------------

inline bool RunHostCommand(int32_t id, CvCommandRecord& record) {
    return framework::HostTable()->tools->RunCommand(id, &record);
}
inline void ReleaseCommandRecord(CvCommandRecord& record) {
    framework::HostTable()->tools->ReleaseCommandRecord(&record.result);
}
inline void SetDrawColor(BaseDraw* view, const Vector& color, int32_t option) {
    framework::HostTable()->tools->SetDrawColor(view, color, option);
}
inline void DrawLine3D(BaseDraw* view, const Vector& a, const Vector& b, int32_t option) {
    framework::HostTable()->tools->DrawLine3D(view, a, b, option);
}
