// Who the module is and which host frameworks it needs. These records stand before the
// host's first call: the static initialisers below fill them, in this order, while the
// library loads, without calling the host.
#include <cstdint>

#include "c4d_identity.h"

// Zero-filled until the initialisers below and those of the other files fill it.
CvEntity g_moduleRecord;

namespace {

constexpr const char* kModuleIdentifier = "net.curvana.CurvanaR21";

// This file's own unit record: the module record's owner and one of its units.
CvEntity registrationUnit;
[[maybe_unused]] CvEntity* const registrationUnitInit = TranslationUnitRecordInit(
    &registrationUnit, &g_moduleRecord, __FILE__, CV_ENTITY_FLAGS_REGISTRATION_UNIT);

// The host frameworks the module depends on, in ascending byte order of their texts.
// The texts stand from the start; the keys are derived at load and reset at unload.
CvId FrameworkDependencyIds[8] = {
    {"net.maxon.c4d.cinema.framework", 0}, {"net.maxon.command.framework", 0},
    {"net.maxon.core.framework", 0},       {"net.maxon.crypt.framework", 0},
    {"net.maxon.image.framework", 0},      {"net.maxon.math.framework", 0},
    {"net.maxon.mesh_misc.framework", 0},  {"net.maxon.python.framework", 0},
};
const framework::IdentifierList frameworkDependencyKeys{FrameworkDependencyIds, 8};

[[maybe_unused]] const bool ModuleDependencyList = framework::AttachDependencyList(&g_moduleRecord, FrameworkDependencyIds, 8);

[[maybe_unused]] CvEntity* const ModuleIdRegistration =
    ModuleRecordInit(&g_moduleRecord, kModuleIdentifier, &registrationUnit, CV_ENTITY_FLAGS_NONE);

}  // namespace
