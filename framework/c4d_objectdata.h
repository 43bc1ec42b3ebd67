// Base classes of plug-in node types. The virtual operations stand in the slot order the
// host fixes: BaseData's destructor, then NodeData's, then ObjectData's. A class overrides
// what it needs; the bodies here answer what the host expects of a type that does not.
#pragma once

#include <cstdint>

#include "c4d_host.h"

// Gives a plug-in node type its default behaviour, so that a derived class writes only the
// operations it changes. Lifecycle steps such as Init, Read and CopyTo do nothing and report
// success, while queries such as IsInstanceOf or GetVirtualObjects report that there is nothing.
// MoveHandle instead builds on GetHandle and SetHandle, so a type that overrides those two can be
// dragged without its own MoveHandle. The three classes hold no data members; per-instance state
// belongs to the derived class.
class BaseData {
public:
    // Has to be spelled out, because declaring the copy constructor below suppresses the implicit
    // default one that derived classes need.
    BaseData() = default;
    // Derived classes become non-copyable too. Node data is duplicated through CopyTo, whose
    // default copies nothing, so a type with fields of its own must override it.
    BaseData(const BaseData&) = delete;
    BaseData& operator=(const BaseData&) = delete;
    // Virtual, so that deleting an instance through a base pointer also runs the derived
    // destructor.
    virtual ~BaseData() = default;
};

class NodeData : public BaseData {
public:
    virtual bool Init(BaseObject* node) { (void)node; return true; }
    virtual void Free(BaseObject* node) { (void)node; }
    // Read and Write touch no file data yet answer true, so a type with fields to save must
    // override both and read them back in the order written.
    virtual bool Read(BaseObject*, void* file, int32_t level) { (void)file; (void)level; return true; }
    virtual bool Write(BaseObject*, void* file) { (void)file; return true; }
    virtual bool CopyTo(void* dest, BaseObject*, BaseObject* destNode, int32_t flags) {
        (void)dest; (void)destNode; (void)flags; return true;
    }
    virtual bool Message(BaseObject* node, int32_t id, void* data) { (void)node; (void)id; (void)data; return true; }
    virtual void GetBubbleHelp(BaseObject*, CvString* text) { (void)text; }
    virtual BaseDocument* GetDocument(BaseObject*) { return nullptr; }
    virtual int32_t GetBranchInfo(BaseObject*, void* info, int32_t max, int32_t flags) {
        (void)info; (void)max; (void)flags; return 0;
    }
    virtual bool IsInstanceOf(const BaseObject*, int32_t type) { (void)type; return false; }
    // A false answer leaves *related unwritten, so its value means nothing then.
    virtual bool IsDocumentRelated(const BaseObject*, bool* related) { (void)related; return false; }
    virtual bool GetDDescription(BaseObject*, void* description, int32_t* flags) {
        (void)description; (void)flags; return true;
    }
    // Answers true although value and flags stay exactly as the caller passed them.
    virtual bool GetDParameter(BaseObject*, const void* id, CvData* value, int32_t* flags) {
        (void)id; (void)value; (void)flags; return true;
    }
    virtual bool SetDParameter(BaseObject*, const void* id, const CvData* value, int32_t* flags) {
        (void)id; (void)value; (void)flags; return true;
    }
    virtual bool GetDEnabling(BaseObject*, const void* id, const CvData* value, int32_t flags) {
        (void)id; (void)value; (void)flags; return false;
    }
    virtual bool TranslateDescId(BaseObject*, const void* id, void* result, BaseObject** resultNode) {
        (void)id; (void)result; (void)resultNode; return false;
    }
};

// What the handle operations pass between each other.
struct HandleInfo {
    Vector position;
    Vector direction;
    // Reads as 0 when a GetHandle override, or the empty default, leaves it unset.
    int32_t type = 0;
};

// The record's operations cast every instance to this class, so a type registered as an object
// must derive from it and not merely from NodeData.
class ObjectData : public NodeData {
public:
    virtual void GetDimension(BaseObject*, Vector* center, Vector* radius) { (void)center; (void)radius; }
    virtual int32_t Draw(BaseObject*, int32_t pass, BaseDraw* view, void* viewHelp) {
        (void)pass; (void)view; (void)viewHelp; return CV_DRAWRESULT_OK;
    }
    virtual int32_t DrawShadow(BaseObject*, BaseDraw* view, void* viewHelp) {
        (void)view; (void)viewHelp; return CV_DRAWRESULT_SKIP;
    }
    // Picks the handle under (x, y): none, as long as the type offers no handles.
    virtual int32_t DetectHandle(BaseObject* op, BaseDraw* view, int32_t x, int32_t y, int32_t qualifier) {
        (void)view; (void)x; (void)y; (void)qualifier;
        for (int32_t i = 0; i < GetHandleCount(op); ++i) {
            HandleInfo info;
            GetHandle(op, i, &info);
        }
        return -1;
    }
    // Needs a `hit` that GetHandle and SetHandle accept, and answers true whatever SetHandle does
    // with the position. An override is needed to use undo, the qualifier or the view.
    virtual bool MoveHandle(BaseObject* op, BaseObject* undo, const Vector& mouse, int32_t hit, int32_t qualifier,
                            BaseDraw* view) {
        (void)undo; (void)qualifier; (void)view;
        HandleInfo info;
        // Read first, so that SetHandle receives the handle's current direction and type along
        // with the new position.
        GetHandle(op, hit, &info);
        // info.position still holds the old place: with an old x of 10 and a mouse x of 14,
        // SetHandle can work out a move of 4.
        SetHandle(op, hit, mouse, info);
        return true;
    }
    virtual bool AddToExecution(BaseObject*, void* list) { (void)list; return false; }
    virtual int32_t Execute(BaseObject*, BaseDocument* doc, void* thread, int32_t priority, int32_t flags) {
        (void)doc; (void)thread; (void)priority; (void)flags; return 0;
    }
    virtual void GetModelingAxis(BaseObject*, BaseDocument* doc, Matrix* axis) { (void)doc; (void)axis; }
    virtual BaseObject* GetVirtualObjects(BaseObject*, void* hierarchyHelp) { (void)hierarchyHelp; return nullptr; }
    // Reached through the registration record only when the type's info carries
    // CV_OBJECTINFO_MODIFIER.
    virtual bool ModifyPoints(BaseObject* deformer, BaseDocument* doc, BaseObject* op, const Matrix& opGlobal,
                              const Matrix& deformerGlobal, double lod, int32_t flags, void* thread) {
        (void)deformer; (void)doc; (void)op; (void)opGlobal; (void)deformerGlobal; (void)lod; (void)flags;
        (void)thread;
        return true;
    }
    virtual void CheckDirty(BaseObject* op, BaseDocument* doc) { (void)op; (void)doc; }
    virtual BaseObject* GetContour(BaseObject*, BaseDocument* doc, double lod, void* thread) {
        (void)doc; (void)lod; (void)thread; return nullptr;
    }
    virtual void ModifyParticles(BaseObject*, void* particles, int32_t count, double t) {
        (void)particles; (void)count; (void)t;
    }
    // Indices run from 0 to the count less one, so override this together with GetHandle and
    // SetHandle.
    virtual int32_t GetHandleCount(BaseObject*) { return 0; }
    virtual void GetHandle(BaseObject*, int32_t index, HandleInfo* info) { (void)index; (void)info; }
    virtual void SetHandle(BaseObject*, int32_t index, const Vector& position, const HandleInfo& info) {
        (void)index; (void)position; (void)info;
    }
};

// A type's allocator: a new, constructed instance in a host block, or null.
using DataAllocator = NodeData* (*)();
