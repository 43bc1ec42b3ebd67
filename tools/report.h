// The run report (--report): console lines, each Curvana object's guide length after the
// evaluation, the messages each deformed object received and the draw calls of the object
// pass.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "curvana_abi.h"

namespace tools {

struct DrawCall {
    enum class Kind { Color, Line } kind;
    CvVector a{};  // colour, or the line's start
    CvVector b{};  // the line's end
    int32_t option = 0;
};

struct CurvanaReport {
    std::string name;
    std::string deformed;               // the parent it deformed
    std::optional<double> guideLength;  // GUIDE_LENGTH; none when the container holds none
    std::vector<DrawCall> draw;         // what it drew in the object pass
};

struct DeformedReport {
    std::string name;
    std::vector<int32_t> messages;  // ids, in the order received
};

struct RunReport {
    std::vector<std::string> console;
    std::vector<CurvanaReport> curvana;
    std::vector<DeformedReport> deformed;
};

// The report as JSON text (numbers as the shortest text that reads back the same double).
std::string ReportJson(const RunReport& report);

}  // namespace tools
