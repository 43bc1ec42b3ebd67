#include "c4d_entry.h"

#include "c4d_host.h"
#include "c4d_identity.h"
#include "c4d_location.h"
#include "c4d_resource.h"
#include "c4d_visibility.h"

namespace {

int32_t useCount = 0;
CvLocation* moduleLocation = nullptr;

constexpr int32_t kRefused = -3;
constexpr int32_t kUnknownAction = -1;
constexpr int32_t kQueryAnswer = 5;

// Only the first binding reads the table. A refused binding leaves the count as it was and
// keeps no table, so the next action 1 is tested afresh.
int32_t BindModule(const CvHostTable* table, const CvLocation* location) {
    if (useCount > 0) {
        ++useCount;
        return 1;
    }
    if (table->version < CV_API_VERSION || location == nullptr) return kRefused;
    framework::BindHostTable(table);
    moduleLocation = NewKeptLocation(*location);
    useCount = 1;
    return 1;
}

// Only the action 3 that brings the count back to 0 ends the module; one without a binding
// in force does nothing.
void EndModule() {
    if (useCount == 0) return;
    if (--useCount > 0) return;
    OnModuleEnd();
    FreeModuleResource();
    FreeKeptLocation(&moduleLocation);
}

int32_t MessageId(void* p1) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(p1)); }

}  // namespace

namespace framework {

int32_t UseCount() { return useCount; }
const CvLocation* ModuleLocation() { return moduleLocation; }

}  // namespace framework

extern "C" CV_EXPORT int32_t c4d_main(int32_t action, void* p1, void* p2, void* p3) {
    switch (action) {
        case CV_ACTION_INIT:
            return BindModule(static_cast<const CvHostTable*>(p1), static_cast<const CvLocation*>(p3));
        case CV_ACTION_START:
            return OnModuleStart() ? 1 : 0;
        case CV_ACTION_END:
            EndModule();
            return 1;
        case CV_ACTION_QUERY:
            return kQueryAnswer;
        case CV_ACTION_MESSAGE:
            return OnModuleMessage(MessageId(p1), p2) ? 1 : -1;
        default:
            return kUnknownAction;
    }
}

static const framework::TranslationUnit translationUnit{__FILE__};
