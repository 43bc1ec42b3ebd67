// Parameter containers and data values, as a module reaches them.
#include <cstdio>
#include <cstring>
#include <memory>

#include "ops.h"
#include "scene.h"

namespace host {
namespace {

std::vector<DataValueEvent> g_dataEvents;
// Rises when DataInitCustom makes a curve and falls when DataFree deletes one;
// ResetDataValueProbes leaves it alone, since the curves it counts still exist.
int64_t g_liveData = 0;
int64_t g_liveContainers = 0;
// How many coming curve requests DataInitCustom leaves empty; each refusal takes one off.
int g_failCustomData = 0;

// A container handle as the module holds it: an object's, or one the module made with Init
// (impl null before Init and after Free: it reads as empty).
const Container* Read(const CvContainer* c) { return c ? Container::FromHandle(c) : nullptr; }
Container* Write(CvContainer* c) { return c ? Container::FromHandle(c) : nullptr; }

// std::get_if converts nothing, so the stored type must be exactly T: a double under the id, read
// through GetBool, gives def, just as a null handle or a missing id does.
template <class T>
T GetOr(const CvContainer* c, int32_t id, T def) {
    const Container* container = Read(c);
    if (container == nullptr) return def;
    const Container::Value* v = container->Find(id);
    if (v == nullptr) return def;
    const T* value = std::get_if<T>(v);
    return value ? *value : def;
}

// Tests the type before treating the payload as a pointer, because for CV_DATATYPE_REAL the same
// field holds the bits of a double.
Curve* CurveOf(const CvData* value) {
    if (value == nullptr || value->type != CV_CUSTOMTYPE_CURVE || value->payload == 0) return nullptr;
    return ToCurve(reinterpret_cast<CvCurve*>(static_cast<intptr_t>(value->payload)));
}

CvContainer* NodeParameters(CvObject* node) { return node ? ToObject(node)->Params().Handle() : nullptr; }

double GetReal(const CvContainer* c, int32_t id, double def) { return GetOr<double>(c, id, def); }
bool GetBool(const CvContainer* c, int32_t id, bool def) { return GetOr<bool>(c, id, def); }
CvVector GetVector(const CvContainer* c, int32_t id, CvVector def) { return GetOr<CvVector>(c, id, def); }

void* GetCustomData(const CvContainer* c, int32_t id, int32_t type) {
    const Container* container = Read(c);
    if (container == nullptr || type != CV_CUSTOMTYPE_CURVE) return nullptr;
    const Curve* curve = container->CurveAt(id);
    // Handed out as the module's read-only borrowed datum.
    return curve ? static_cast<CvCurve*>(const_cast<Curve*>(curve)) : nullptr;
}

void SetReal(CvContainer* c, int32_t id, double value) {
    if (Container* container = Write(c)) container->Set(id, value);
}
void SetBool(CvContainer* c, int32_t id, bool value) {
    if (Container* container = Write(c)) container->Set(id, value);
}
void SetVector(CvContainer* c, int32_t id, CvVector value) {
    if (Container* container = Write(c)) container->Set(id, value);
}

void SetData(CvContainer* c, int32_t id, const CvData* value) {
    Container* container = Write(c);
    if (container == nullptr || value == nullptr) return;
    switch (value->type) {
        // Clearing stores an EmptyData entry; GetReal on that id then finds no double and answers
        // its default.
        case 0:
            container->Set(id, EmptyData{});
            return;
        case CV_DATATYPE_REAL: {
            double real;
            // The payload carries the double's bit pattern, so it is copied, not converted: 1.0
            // arrives as the integer 4607182418800017408, and a cast would yield that huge number.
            std::memcpy(&real, &value->payload, sizeof real);
            container->Set(id, real);
            return;
        }
        case CV_CUSTOMTYPE_CURVE: {
            const Curve* curve = CurveOf(value);
            // The container gets its own copy, so the caller still owns its datum and may free it
            // afterwards. A curve datum with payload 0 stores a null pointer.
            container->Set(id, curve ? std::make_shared<const Curve>(*curve) : std::shared_ptr<const Curve>());
            return;
        }
        default:
            std::fprintf(stderr, "host containers: SetData under id %d with unknown data type %d ignored\n", id,
                         value->type);
    }
}

CvObject* ResolveObjectLink(const CvContainer* c, int32_t id, CvDocument* doc, int32_t filter) {
    const Container* container = Read(c);
    if (container == nullptr || doc == nullptr || filter != CV_LINKFILTER_ANY) return nullptr;
    const Container::Value* v = container->Find(id);
    const Link* link = v ? std::get_if<Link>(v) : nullptr;
    return link ? ResolveLink(*link, ToDocument(doc)) : nullptr;
}

// Assigns impl without looking at its old value, so a filled handle must go through Free before it
// comes here again.
void Init(CvContainer* c, int32_t, void*) {
    if (c == nullptr) return;
    c->impl = new Container();
    ++g_liveContainers;
}

void Free(CvContainer* c) {
    if (c == nullptr || c->impl == nullptr) return;
    delete Container::FromHandle(c);
    // With impl null, a second Free returns early and the live count drops once per container.
    c->impl = nullptr;
    --g_liveContainers;
}

void DataFree(CvData* value);

void DataInitCustom(CvData* value, int32_t type) {
    if (value == nullptr) return;
    // Releases a curve the value already holds, and leaves it empty for the early returns below.
    // The fields must be set beforehand, as CurveOf reads them.
    DataFree(value);
    if (type != CV_CUSTOMTYPE_CURVE) return;
    if (g_failCustomData > 0) {
        --g_failCustomData;
        return;
    }
    CvCurve* curve = new Curve();
    value->type = CV_CUSTOMTYPE_CURVE;
    value->payload = static_cast<int64_t>(reinterpret_cast<intptr_t>(curve));
    ++g_liveData;
    g_dataEvents.push_back({DataValueEvent::Init, curve});
}

void* DataGetCustom(const CvData* value, int32_t type) {
    if (type != CV_CUSTOMTYPE_CURVE) return nullptr;
    Curve* curve = CurveOf(value);
    return curve ? static_cast<CvCurve*>(curve) : nullptr;
}

void DataFree(CvData* value) {
    if (value == nullptr) return;
    if (Curve* curve = CurveOf(value)) {
        // Logged before the delete; the pointer in the event only identifies the curve and must
        // not be dereferenced later.
        g_dataEvents.push_back({DataValueEvent::Free, static_cast<CvCurve*>(curve)});
        delete curve;
        --g_liveData;
    }
    *value = CvData{0, 0, 0};
}

}  // namespace

const CvContainerOps kContainerOps = {
    .NodeParameters = NodeParameters,
    .GetReal = GetReal,
    .GetBool = GetBool,
    .GetVector = GetVector,
    .GetCustomData = GetCustomData,
    .SetReal = SetReal,
    .SetBool = SetBool,
    .SetVector = SetVector,
    .SetData = SetData,
    .ResolveObjectLink = ResolveObjectLink,
    .Init = Init,
    .Free = Free,
    .DataInitCustom = DataInitCustom,
    .DataGetCustom = DataGetCustom,
    .DataFree = DataFree,
};

// Refers to the live log: later events and a reset show through it, so copy it to keep a snapshot.
const std::vector<DataValueEvent>& DataValueEvents() { return g_dataEvents; }
int64_t LiveDataValues() { return g_liveData; }
int64_t LiveModuleContainers() { return g_liveContainers; }
void FailNextCustomData(int count) { g_failCustomData = count; }

void ResetDataValueProbes() {
    g_dataEvents.clear();
    g_failCustomData = 0;
}

}  // namespace host
