// The Curvana class: allocation, initialisation with the parameter defaults, release and
// destruction of an instance.
#include "Curvana.h"

#include <new>

#include "c4d_identity.h"
#include "ocurvana.h"

namespace {

// A fresh curve data value with knots (0, y) and (1, y), or an empty curve value when the
// host gives no curve; the caller releases it with DataValueFree.
CvData MakeDefaultCurve(double y) {
    CvData value{0, 0, 0};
    DataValueInitCustom(value, CV_CUSTOMTYPE_CURVE);
    auto* curve = static_cast<CurveData*>(DataValueGetCustom(value, CV_CUSTOMTYPE_CURVE));
    if (curve != nullptr) {
        CurvePrepare(curve, -1);
        CurveInsertKnot(curve, 0.0, y, 1);
        CurveInsertKnot(curve, 1.0, y, 1);
    }
    return value;
}

// The initial values of the parameters. STRETCH_FACTOR, MULTITHREADED and the two links
// are left unwritten.
void WriteDefaults(BaseContainer* c) {
    ContainerSetReal(c, ROTATION, 0.0);
    ContainerSetReal(c, OFFSET, 0.0);
    ContainerSetBool(c, STRETCH, false);
    ContainerSetReal(c, SCALE, 1.0);
    ContainerSetReal(c, TWIST, 0.0);
    ContainerSetReal(c, RESERVED_1009, 0.0);
    ContainerSetVector(c, UP_VECTOR, Vector{0.0, 1.0, 0.0});
    ContainerSetReal(c, POST_COMMAND_VALUE, 1.0);
    ContainerSetBool(c, POST_COMMAND_OPTION_A, false);
    ContainerSetBool(c, POST_COMMAND_OPTION_B, false);
    ContainerSetBool(c, POST_COMMAND_OPTION_C, false);
    ContainerSetReal(c, GUIDE_LENGTH, 0.0);

    CvData scaleCurve = MakeDefaultCurve(1.0);
    ContainerSetData(c, SCALE_CURVE, scaleCurve);
    CvData twistCurve = MakeDefaultCurve(0.0);
    ContainerSetData(c, TWIST_CURVE, twistCurve);
    // The container keeps its own copies.
    DataValueFree(twistCurve);
    DataValueFree(scaleCurve);
}

// The destructor callback of FreeWithDestructorI.
void DestructCurvana(void* instance) { static_cast<NodeData*>(instance)->~NodeData(); }

}  // namespace

Curvana::~Curvana() = default;

bool Curvana::InitInstance(BaseObject* node) {
    guideArcLength = AllocArcLength();
    railArcLength = AllocArcLength();
    WriteDefaults(NodeParameters(node));
    return true;
}

void Curvana::ReleaseInstance(BaseObject*) {
    FreeArcLength(&guideArcLength);
    FreeArcLength(&railArcLength);
}

NodeData* AllocCurvana() {
    void* block = AllocClear(sizeof(Curvana), CvSourceLocation{"source/object/Curvana.cpp", __LINE__, 0});
    if (block == nullptr) return nullptr;
    // The block is zero-filled; construction runs the bases' constructors, gives every
    // field its start value and installs Curvana's table of operations.
    return new (block) Curvana();
}

void DestroyCurvana(void* instance) {
    if (instance == nullptr) return;
    FreeWithDestructorI(instance, DestructCurvana);
}

static const framework::TranslationUnit translationUnit{__FILE__};
