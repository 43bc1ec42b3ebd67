/*
 * Describes the deformer type to the host in one record: its id, display name, allocate and
 * destroy functions, description and icon. The name is checked before the icon is loaded, so the
 * early return has nothing to free.
 */
#include "CurvanaRegister.h"

#include "Curvana.h"
#include "c4d_identity.h"
#include "c4d_registration.h"
#include "c4d_resource.h"
#include "ocurvana.h"

namespace {

constexpr int32_t kDisplayNameString = 10000;

}  // namespace

bool RegisterCurvanaObject() {
    const String* name = ResourceString(kDisplayNameString);
    if (StringLength(name) == 0) return true;

    CvBitmap* icon = LoadIconBitmap(GetAndCacheConstString("Curvana.tif", -1, -1), 1.0);
    const bool registered = RegisterObjectPlugin({
        .id = ID_CURVANA,
        .name = name,
        .info = CV_OBJECTINFO_MODIFIER,
        .allocate = framework::InstanceAllocator<AllocCurvana>,
        .destroy = DestroyCurvana,
        .description = GetAndCacheConstString("OCurvana", -1, -1),
        .icon = icon,
        .diskLevel = 0,
    });
    // Freed whether or not the host accepted the type, and only after the call that reads it.
    FreeBitmap(icon);
    return registered;
}

static const framework::TranslationUnit translationUnit{__FILE__};
