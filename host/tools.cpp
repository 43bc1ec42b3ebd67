/*
 * Records what a module draws on a View and runs its modelling commands. RunCommand copies the
 * incoming record and settings, hands the original record to RunModelingCommand, and logs the copy
 * with the answer. RunModelingCommand checks the record, turns its settings into OptimizeOptions
 * and calls OptimizeObject. Both logs are static vectors without locking, which relies on the
 * commands staying on one thread.
 */
#include "tools.h"

#include "ops.h"
#include "optimize.h"

namespace host {

// ---- viewport ------------------------------------------------------------------------------

void View::SetColor(const CvVector& color, int32_t option) {
    calls_.push_back({DrawCall::Kind::Color, color, CvVector{0, 0, 0}, option, drawing_});
}

void View::Line(const CvVector& start, const CvVector& end, int32_t option) {
    calls_.push_back({DrawCall::Kind::Line, start, end, option, drawing_});
}

std::vector<DrawnLine> View::Lines() const {
    std::vector<DrawnLine> lines;
    // Replays the calls from the start, carrying the current colour along: line A, colour red,
    // line B gives A in white and B in red. The colour carries over from one object to the next.
    CvVector color{1, 1, 1};
    for (const DrawCall& call : calls_) {
        if (call.kind == DrawCall::Kind::Color) {
            color = call.first;
        } else {
            lines.push_back({call.first, call.second, color, call.option, call.object});
        }
    }
    return lines;
}

// ---- modelling commands --------------------------------------------------------------------

namespace {

// The log is written by the commands, which run on the host thread only.
std::vector<CommandCall>& MutableCommandLog() {
    static std::vector<CommandCall> log;
    return log;
}

std::vector<ReleasedRecord>& MutableReleaseLog() {
    static std::vector<ReleasedRecord> log;
    return log;
}

double SettingReal(const Container& settings, int32_t id, double def) {
    const Container::Value* value = settings.Find(id);
    // The stored type must match exactly: a setting held as an integer is not converted, and the
    // default is used as if it were missing.
    const double* real = value ? std::get_if<double>(value) : nullptr;
    return real ? *real : def;
}

bool SettingBool(const Container& settings, int32_t id, bool def) {
    const Container::Value* value = settings.Find(id);
    const bool* flag = value ? std::get_if<bool>(value) : nullptr;
    return flag ? *flag : def;
}

OptimizeOptions OptimizeOptionsFrom(const Container& settings) {
    // A setting that is absent leaves its step switched off, and the tolerance at 0.
    return {
        .tolerance = SettingReal(settings, kOptimizeTolerance, 0.0),
        .weldPoints = SettingBool(settings, kOptimizeWeldPoints, false),
        .removeDegeneratePolygons = SettingBool(settings, kOptimizeDegeneratePolygons, false),
        .removeUnusedPoints = SettingBool(settings, kOptimizeUnusedPoints, false),
    };
}

bool RunCommand(int32_t id, CvCommandRecord* record) {
    if (record == nullptr) return false;
    // Copied before the command runs, so the log shows the input rather than what the command made
    // of it. A null record returns earlier and leaves no entry.
    CommandCall call{id, *record, std::nullopt, false};
    // A settings container without an impl counts as none: the logged settings stay empty, and
    // RunModelingCommand answers false for the same reason.
    if (record->settings != nullptr && record->settings->impl != nullptr) {
        call.settings = *Container::FromHandle(record->settings);
    }
    call.answer = RunModelingCommand(id, *record);
    MutableCommandLog().push_back(std::move(call));
    // The local call has been moved from, so the answer is read from the entry just stored.
    return MutableCommandLog().back().answer;
}

// No command of this host leaves a result behind, so there is nothing to free; the field
// is cleared all the same.
void ReleaseCommandRecord(void** result) {
    if (result == nullptr) return;
    // The held pointer has to be logged before the field is cleared, or its value would be lost.
    MutableReleaseLog().push_back({result, *result});
    *result = nullptr;
}

void SetDrawColor(CvView* view, CvVector color, int32_t option) {
    if (view != nullptr) View::FromHandle(view)->SetColor(color, option);
}

void DrawLine3D(CvView* view, CvVector start, CvVector end, int32_t option) {
    if (view != nullptr) View::FromHandle(view)->Line(start, end, option);
}

}  // namespace

const std::vector<CommandCall>& CommandLog() { return MutableCommandLog(); }
const std::vector<ReleasedRecord>& ReleaseLog() { return MutableReleaseLog(); }

// Empties the vectors in place: references from CommandLog and ReleaseLog stay usable, but
// references to single entries do not.
void ClearToolLog() {
    MutableCommandLog().clear();
    MutableReleaseLog().clear();
}

bool RunModelingCommand(int32_t id, const CvCommandRecord& record) {
    if (id != CV_COMMAND_OPTIMIZE) return false;
    // The object and settings are dereferenced in the next statement, so an incomplete record has
    // to be turned away here.
    if (record.object == nullptr || record.settings == nullptr || record.settings->impl == nullptr) return false;
    return OptimizeObject(*ToObject(record.object), OptimizeOptionsFrom(*Container::FromHandle(record.settings)));
}

const CvToolOps kToolOps = {
    .RunCommand = RunCommand,
    .ReleaseCommandRecord = ReleaseCommandRecord,
    .SetDrawColor = SetDrawColor,
    .DrawLine3D = DrawLine3D,
};

}  // namespace host
