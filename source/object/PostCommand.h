// The optional host command after a deformation pass.
#pragma once

#include "c4d_host.h"

// Runs the optimise command (227) on the deformed object when option A or B is on, with
// the four post-command settings; sends message 5 again when it succeeds.
void RunPostCommand(BaseDocument* doc, BaseObject* op, double value, bool optionA, bool optionB, bool optionC);
