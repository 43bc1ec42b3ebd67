#include "PostCommand.h"
#include "c4d_identity.h"

// Option C alone does not start the command. The settings container and the command
// record live only for this call; whatever the command leaves in the record's result
// field is handed back to the host.
void RunPostCommand(BaseDocument* doc, BaseObject* op, double value, bool optionA, bool optionB, bool optionC) {
    if (!optionA && !optionB) return;

    CvCommandRecord record{};
    BaseContainer settings{};
    ContainerInit(&settings);
    ContainerSetReal(&settings, POST_COMMAND_SETTING_VALUE, value);
    ContainerSetBool(&settings, POST_COMMAND_SETTING_OPTION_A, optionA);
    ContainerSetBool(&settings, POST_COMMAND_SETTING_OPTION_B, optionB);
    ContainerSetBool(&settings, POST_COMMAND_SETTING_OPTION_C, optionC);

    record.document = doc;
    record.object = op;
    record.settings = &settings;

    if (RunHostCommand(CV_COMMAND_OPTIMIZE, record)) SendNodeMessage(op, CV_MSG_POINTS_CHANGED, nullptr);

    ContainerFree(&settings);
    ReleaseCommandRecord(record);
}

static const framework::TranslationUnit translationUnit{__FILE__};
