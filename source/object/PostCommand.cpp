// Placeholder until the post-command lands.
#include "PostCommand.h"

void RunPostCommand(BaseDocument*, BaseObject*, double, bool, bool, bool) {}
