/*
 * Connects the host's table of plain functions to the virtual operations of ObjectData.
 * RegisterObjectPlugin registers a type's description, has ObjectRecord fill a record with the
 * wrappers below, and passes it on through RegisterHostPlugin. From then on a wrapper receives the
 * instance address that the record's allocator gave out, casts it back and calls the matching
 * method. The wrappers keep no state of their own. Registration goes through
 * framework::HostTable(), so that table must be in place beforehand.
 */
#include "c4d_registration.h"

#include "c4d_host.h"
#include "c4d_identity.h"
#include "c4d_resource.h"

namespace {

// The record's operations: the instance is what the allocator answered, an ObjectData.
ObjectData* Data(void* instance) { return static_cast<ObjectData*>(static_cast<NodeData*>(instance)); }

// Data retraces the conversion made in InstanceAllocator: the address left as a NodeData*, so it
// must return to NodeData* before the step down to ObjectData*. Neither cast checks anything at
// run time, so an allocator that produces another kind of NodeData would give undefined behaviour.
bool Init(void* instance, CvObject* node) { return Data(instance)->Init(node); }
// Ends the node's use of the data through Free; the instance itself is destroyed separately, by
// the record's destroy operation.
void Release(void* instance, CvObject* node) { Data(instance)->Free(node); }
bool Read(void* instance, CvObject* node, void* file, int32_t level) { return Data(instance)->Read(node, file, level); }
bool Write(void* instance, CvObject* node, void* file) { return Data(instance)->Write(node, file); }
// Only `instance` is cast here. `dest` reaches the override as a bare address, which it must
// convert itself.
bool CopyTo(void* instance, void* dest, CvObject* node, CvObject* destNode, int32_t flags) {
    return Data(instance)->CopyTo(dest, node, destNode, flags);
}
bool Message(void* instance, CvObject* node, int32_t id, void* data) { return Data(instance)->Message(node, id, data); }
void GetBubbleHelp(void* instance, CvObject* node, CvString* text) { Data(instance)->GetBubbleHelp(node, text); }
CvDocument* GetDocument(void* instance, CvObject* node) { return Data(instance)->GetDocument(node); }
int32_t GetBranchInfo(void* instance, CvObject* node, void* info, int32_t max, int32_t flags) {
    return Data(instance)->GetBranchInfo(node, info, max, flags);
}
bool IsInstanceOf(void* instance, const CvObject* node, int32_t type) { return Data(instance)->IsInstanceOf(node, type); }
bool IsDocumentRelated(void* instance, const CvObject* node, bool* related) {
    return Data(instance)->IsDocumentRelated(node, related);
}
bool GetDDescription(void* instance, CvObject* node, void* description, int32_t* flags) {
    return Data(instance)->GetDDescription(node, description, flags);
}
bool GetDParameter(void* instance, CvObject* node, const void* id, CvData* value, int32_t* flags) {
    return Data(instance)->GetDParameter(node, id, value, flags);
}
bool SetDParameter(void* instance, CvObject* node, const void* id, const CvData* value, int32_t* flags) {
    return Data(instance)->SetDParameter(node, id, value, flags);
}
bool GetDEnabling(void* instance, CvObject* node, const void* id, const CvData* value, int32_t flags) {
    return Data(instance)->GetDEnabling(node, id, value, flags);
}
bool TranslateDescId(void* instance, CvObject* node, const void* id, void* result, CvObject** resultNode) {
    return Data(instance)->TranslateDescId(node, id, result, resultNode);
}

void GetDimension(void* instance, CvObject* op, CvVector* center, CvVector* radius) {
    // The override writes straight into the host's vectors, with no copying back. This needs
    // Vector to keep exactly the layout of CvVector; a member added to Vector would make these
    // writes land in the wrong place.
    Data(instance)->GetDimension(op, reinterpret_cast<Vector*>(center), reinterpret_cast<Vector*>(radius));
}
int32_t Draw(void* instance, CvObject* op, int32_t pass, CvView* view, void* viewHelp) {
    return Data(instance)->Draw(op, pass, view, viewHelp);
}
int32_t DrawShadow(void* instance, CvObject* op, CvView* view, void* viewHelp) {
    return Data(instance)->DrawShadow(op, view, viewHelp);
}
int32_t DetectHandle(void* instance, CvObject* op, CvView* view, int32_t x, int32_t y, int32_t qualifier) {
    return Data(instance)->DetectHandle(op, view, x, y, qualifier);
}
bool MoveHandle(void* instance, CvObject* op, CvObject* undo, const CvVector* mouse, int32_t hit, int32_t qualifier,
                CvView* view) {
    // The mouse position is dereferenced, so it must not be null. The converted Vector is a
    // temporary that ends with this call, so an override must not keep its address.
    return Data(instance)->MoveHandle(op, undo, Vector(*mouse), hit, qualifier, view);
}
bool AddToExecution(void* instance, CvObject* op, void* list) { return Data(instance)->AddToExecution(op, list); }
int32_t Execute(void* instance, CvObject* op, CvDocument* doc, void* thread, int32_t priority, int32_t flags) {
    return Data(instance)->Execute(op, doc, thread, priority, flags);
}
void GetModelingAxis(void* instance, CvObject* op, CvDocument* doc, CvMatrix* axis) {
    // Works in place as GetDimension does, so Matrix must match CvMatrix in layout, and an
    // override that writes nothing leaves the host's axis as it was.
    Data(instance)->GetModelingAxis(op, doc, reinterpret_cast<Matrix*>(axis));
}
bool ModifyPoints(void* instance, CvObject* deformer, CvDocument* doc, CvObject* op, const CvMatrix* opGlobal,
                  const CvMatrix* deformerGlobal, double lod, int32_t flags, void* thread) {
    // Both matrices are inputs and are converted into temporaries, unlike the axis above. They
    // must not be null and last only until ModifyPoints returns.
    return Data(instance)->ModifyPoints(deformer, doc, op, Matrix(*opGlobal), Matrix(*deformerGlobal), lod, flags,
                                        thread);
}
void CheckDirty(void* instance, CvObject* op, CvDocument* doc) { Data(instance)->CheckDirty(op, doc); }

CvObjectRegistration ObjectRecord(const ObjectPluginInfo& plugin) {
    // Tests the single bit, so other bits in info do not matter. Without it modifyPoints stays
    // null, and an overridden ModifyPoints is not reached through this record.
    const bool modifier = (plugin.info & CV_OBJECTINFO_MODIFIER) != 0;
    // Designated initialisers must follow the order in which CvObjectRegistration declares its
    // fields, or this does not compile. Description and icon are stored as bare pointers, with no
    // reference taken here.
    return CvObjectRegistration{
        .info = plugin.info,
        .diskLevel = plugin.diskLevel,
        .description = plugin.description,
        .icon = plugin.icon,
        .allocate = plugin.allocate,
        .destroy = plugin.destroy,
        .init = Init,
        .release = Release,
        .read = Read,
        .write = Write,
        .copyTo = CopyTo,
        .message = Message,
        .getBubbleHelp = GetBubbleHelp,
        .getDocument = GetDocument,
        .getBranchInfo = GetBranchInfo,
        .isInstanceOf = IsInstanceOf,
        .isDocumentRelated = IsDocumentRelated,
        .getDDescription = GetDDescription,
        .getDParameter = GetDParameter,
        .setDParameter = SetDParameter,
        .getDEnabling = GetDEnabling,
        .translateDescId = TranslateDescId,
        .getDimension = GetDimension,
        .draw = Draw,
        .drawShadow = DrawShadow,
        .detectHandle = DetectHandle,
        .moveHandle = MoveHandle,
        .addToExecution = AddToExecution,
        .execute = Execute,
        .getModelingAxis = GetModelingAxis,
        .modifyPoints = modifier ? ModifyPoints : nullptr,
        .checkDirty = CheckDirty,
    };
}

}  // namespace

bool RegisterDescriptionResource(int32_t id, const String* name, const CvResource* resource) {
    // FindLibrary's answer is untyped, so the library constant and the struct named in the cast
    // have to belong together.
    const auto* library =
        static_cast<const CvDescriptionLibrary*>(framework::HostTable()->FindLibrary(CV_LIBRARY_DESCRIPTION));
    // The library is tested first because the second test reads through it.
    if (library == nullptr || library->RegisterDescriptionResource == nullptr) return false;
    return library->RegisterDescriptionResource(id, name, resource);
}

bool RegisterHostPlugin(int32_t version, int32_t type, int32_t id, const String* name,
                        const CvObjectRegistration& record) {
    // `record` is a reference, so sizeof gives the size of the whole record and not that of a
    // pointer.
    return framework::HostTable()->module->RegisterPlugin(version, type, id, name, &record, sizeof record);
}

bool RegisterObjectPlugin(const ObjectPluginInfo& plugin) {
    // A null or empty description has length 0 and skips this step, so the type is registered
    // alone. Otherwise InitModuleResource must already have run, because the resource handle is
    // read as it stands. A refused description returns before the type reaches the host.
    if (StringLength(plugin.description) > 0 &&
        !RegisterDescriptionResource(plugin.id, plugin.description, ModuleResource.resourceHandle)) {
        return false;
    }
    // The record is a temporary that lives until RegisterHostPlugin returns, which is enough
    // because the host copies it.
    return RegisterHostPlugin(CV_API_VERSION, CV_PLUGINTYPE_OBJECT, plugin.id, plugin.name, ObjectRecord(plugin));
}

static const framework::TranslationUnit translationUnit{__FILE__};
