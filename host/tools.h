// The host's viewport recorder and its modelling commands.
//
// A View is what the host hands a module's draw operation: it records every colour and
// line call, so that tests and the runner's report can read what was drawn. The modelling
// commands run on the host thread; the host keeps a log of every command run and every
// record released, for tests.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "curvana_abi.h"
#include "scene.h"

struct CvView {};

namespace host {

// ---- viewport ------------------------------------------------------------------------------

// One call a module made on a view.
struct DrawCall {
    enum class Kind { Color, Line };
    Kind kind;
    CvVector first;   // the colour, or the line's start
    CvVector second;  // the line's end; (0, 0, 0) for a colour
    int32_t option;
    const Object* object;  // the object being drawn when the call came, or null
};

// A line as it appears on screen: its ends and the colour in effect when it was drawn.
struct DrawnLine {
    CvVector start;
    CvVector end;
    CvVector color;  // the view's colour before any SetDrawColor: white
    int32_t option;
    const Object* object;
};

class View : public CvView {
public:
    // The object whose draw operation runs next; the calls that follow are stamped with it.
    void BeginObject(const Object* object) { drawing_ = object; }

    void SetColor(const CvVector& color, int32_t option);
    void Line(const CvVector& start, const CvVector& end, int32_t option);

    // Every call, in order.
    const std::vector<DrawCall>& Calls() const { return calls_; }
    // The lines, in order, each with the colour that was set before it.
    std::vector<DrawnLine> Lines() const;
    void Clear() { calls_.clear(); }

    static View* FromHandle(CvView* view) { return static_cast<View*>(view); }

private:
    std::vector<DrawCall> calls_;
    const Object* drawing_ = nullptr;
};

// ---- modelling commands --------------------------------------------------------------------

// The optimise command (CV_COMMAND_OPTIMIZE) and the settings it reads.
enum OptimizeSetting : int32_t {
    kOptimizeTolerance = 2076,           // real: points at most this far apart weld
    kOptimizeWeldPoints = 2077,          // bool: weld points
    kOptimizeDegeneratePolygons = 2078,  // bool: remove polygons of fewer than 3 distinct points
    kOptimizeUnusedPoints = 2079,        // bool: remove points that no polygon uses
};

// One command the host ran, as it came in.
struct CommandCall {
    int32_t id;
    CvCommandRecord record;              // the fields as the command received them
    std::optional<Container> settings;   // a copy of record.settings, when it named one
    bool answer;
};

// One ReleaseCommandRecord: the field's address and what it held.
struct ReleasedRecord {
    void** field;
    void* held;
};

// The host's log, oldest first; cleared by ClearToolLog.
const std::vector<CommandCall>& CommandLog();
const std::vector<ReleasedRecord>& ReleaseLog();
void ClearToolLog();

// Runs a modelling command, as RunCommand of the tool table does, without logging it.
bool RunModelingCommand(int32_t id, const CvCommandRecord& record);

}  // namespace host
