// Placeholder until the post-command lands.
#include "PostCommand.h"
#include "c4d_identity.h"

void RunPostCommand(BaseDocument*, BaseObject*, double, bool, bool, bool) {}

static const framework::TranslationUnit translationUnit{__FILE__};
