// The optional host command after a deformation pass.
#pragma once

#include <cstdint>

#include "c4d_host.h"

// Ids of the settings handed to the post-command, filled from the four post-command
// parameters.
enum PostCommandSetting : int32_t {
    POST_COMMAND_SETTING_VALUE = 2076,     // real: POST_COMMAND_VALUE
    POST_COMMAND_SETTING_OPTION_A = 2077,  // bool: POST_COMMAND_OPTION_A
    POST_COMMAND_SETTING_OPTION_B = 2078,  // bool: POST_COMMAND_OPTION_B
    POST_COMMAND_SETTING_OPTION_C = 2079,  // bool: POST_COMMAND_OPTION_C
};

// Runs the optimise command (227) on the deformed object when option A or B is on, with
// the four post-command settings; sends message 5 again when it succeeds.
void RunPostCommand(BaseDocument* doc, BaseObject* op, double value, bool optionA, bool optionB, bool optionC);
