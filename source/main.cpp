// The module's hooks: message 1 loads the resource, the start registers the object type and
// prints the two start lines, the end does nothing.
#include <cstdint>

#include "CurvanaRegister.h"
#include "c4d_entry.h"
#include "c4d_identity.h"
#include "c4d_resource.h"
#include "c4d_string.h"

namespace {

constexpr const char* kStartPrefix = "+ ";
constexpr const char* kVersionLine = "Curvana 3.0";
constexpr const char* kNoticeLine = "Curvana deformer for Cinema 4D R21";

// Prints "+ " followed by `text` as one console line. A piece whose string cannot be made
// is left out; the line is printed all the same.
void PrintStartLine(const char* text) {
    String* prefix = NewString(kStartPrefix);
    String* line = AddStringReference(prefix);
    String* textString = NewString(text);
    line = InsertString(line, StringLength(line), textString);
    ReleaseString(textString);
    PrintConsoleLine(line);
    ReleaseString(line);
    ReleaseString(prefix);
}

}  // namespace

bool OnModuleStart() {
    if (!RegisterCurvanaObject()) return false;
    PrintStartLine(kVersionLine);
    PrintStartLine(kNoticeLine);
    return true;
}

bool OnModuleMessage(int32_t id, void* data) {
    (void)data;
    if (id != CV_MODULE_MSG_RESOURCE) return true;
    if (InitModuleResource()) return true;
    PrintConsoleLine(GetAndCacheConstString("Missing res directory!", 22, -1));
    return false;
}

void OnModuleEnd() {}

static const framework::TranslationUnit translationUnit{__FILE__};
