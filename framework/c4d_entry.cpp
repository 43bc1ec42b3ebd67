// Placeholder entry until the module's hooks land.
#include <cstdint>

#include "c4d_visibility.h"

extern "C" CV_EXPORT int32_t c4d_main(int32_t action, void* p1, void* p2, void* p3) {
    (void)action; (void)p1; (void)p2; (void)p3;
    return -1;
}
