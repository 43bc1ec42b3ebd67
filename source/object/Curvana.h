// The Curvana deformer object: bends its parent's points onto a guide spline.
#pragma once

#include <cstdint>

#include "c4d_objectdata.h"

class Curvana : public ObjectData {
public:
    Curvana() = default;
    ~Curvana() override;  // frees nothing: the evaluators go in ReleaseInstance

    // The host's operations, handed on to the named operations below.
    bool Init(BaseObject* node) override { return InitInstance(node); }
    void Free(BaseObject* node) override { ReleaseInstance(node); }
    bool Message(BaseObject* node, int32_t id, void* data) override { return OnNodeMessage(node, id, data); }
    int32_t Draw(BaseObject* op, int32_t pass, BaseDraw* view, void* viewHelp) override {
        return DrawUpVectorLine(op, pass, view, viewHelp);
    }
    bool ModifyPoints(BaseObject* deformer, BaseDocument* doc, BaseObject* op, const Matrix& opGlobal,
                      const Matrix& deformerGlobal, double lod, int32_t flags, void* thread) override;
    void CheckDirty(BaseObject* op, BaseDocument* doc) override { CheckGuidesDirty(op, doc); }

    // Creates both evaluators (the guide's first) and writes the parameter defaults.
    bool InitInstance(BaseObject* node);
    // Frees both evaluators, the guide's first.
    void ReleaseInstance(BaseObject* node);
    // Re-resolves both links and initialises the evaluators on them; message 22 also
    // switches the object's DEFORM state on. Answers true.
    bool OnNodeMessage(BaseObject* node, int32_t id, void* data);
    // Marks the object changed when the guide, the rail or a node above the guide changed.
    void CheckGuidesDirty(BaseObject* op, BaseDocument* doc);
    // The up-vector line, in the object pass only. Answers OK.
    int32_t DrawUpVectorLine(BaseObject* op, int32_t pass, BaseDraw* view, void* viewHelp);

    // The instance record.
    int32_t guideDirtyCount = 0;
    int32_t guideParentsDirtyCount = 0;
    int32_t railDirtyCount = 0;
    BaseObject* guideObject = nullptr;
    BaseObject* railObject = nullptr;
    ArcLengthEvaluator* guideArcLength = nullptr;
    ArcLengthEvaluator* railArcLength = nullptr;
};

// The type's allocator: a zero-filled host block holding a constructed instance, or null.
NodeData* AllocCurvana();

// The destroy callback the registration hands the host, given the NodeData pointer that
// AllocCurvana answered (as void*): null does nothing; an instance is destructed (its
// virtual destructor) and its block freed by the host framework, never with delete.
void DestroyCurvana(void* instance);
