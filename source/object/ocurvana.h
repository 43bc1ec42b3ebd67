// Description ids of the Curvana object's parameters (the OCurvana description).
#pragma once

#include <cstdint>

enum CurvanaParameter : int32_t {
    OFFSET = 1000,
    ROTATION = 1001,
    GUIDE_SPLINE = 1002,
    TWIST_CURVE = 1003,
    SCALE_CURVE = 1004,
    STRETCH = 1005,
    STRETCH_FACTOR = 1006,
    TWIST = 1007,
    SCALE = 1008,
    RESERVED_1009 = 1009,
    POST_COMMAND_VALUE = 1010,
    POST_COMMAND_OPTION_A = 1011,
    POST_COMMAND_OPTION_B = 1012,
    POST_COMMAND_OPTION_C = 1013,
    GUIDE_LENGTH = 1014,
    RAIL_SPLINE = 1015,
    UP_VECTOR = 1023,
    MULTITHREADED = 1100,
};

// Plug-in id of the Curvana object type.
constexpr int32_t ID_CURVANA = 1016720;
