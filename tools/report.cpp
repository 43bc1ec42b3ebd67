#include "report.h"

#include <nlohmann/json.hpp>

namespace tools {
namespace {

using nlohmann::ordered_json;

ordered_json VectorJson(const CvVector& v) { return ordered_json::array({v.x, v.y, v.z}); }

ordered_json DrawCallJson(const DrawCall& call) {
    if (call.kind == DrawCall::Kind::Color)
        return {{"call", "SetDrawColor"}, {"color", VectorJson(call.a)}, {"option", call.option}};
    return {{"call", "DrawLine3D"}, {"start", VectorJson(call.a)}, {"end", VectorJson(call.b)}, {"option", call.option}};
}

}  // namespace

std::string ReportJson(const RunReport& report) {
    ordered_json curvana = ordered_json::array();
    for (const CurvanaReport& c : report.curvana) {
        ordered_json entry = {{"name", c.name}, {"deformed", c.deformed}};
        entry["GUIDE_LENGTH"] = c.guideLength ? ordered_json(*c.guideLength) : ordered_json(nullptr);
        ordered_json calls = ordered_json::array();
        for (const DrawCall& call : c.draw) calls.push_back(DrawCallJson(call));
        entry["draw"] = std::move(calls);
        curvana.push_back(std::move(entry));
    }
    ordered_json deformed = ordered_json::array();
    for (const DeformedReport& d : report.deformed) deformed.push_back({{"name", d.name}, {"messages", d.messages}});
    ordered_json root = {{"console", report.console}, {"curvana", std::move(curvana)}, {"deformed", std::move(deformed)}};
    // Not-a-number lengths or positions have no JSON form and are written as null; bytes of
    // a console line that are not UTF-8 are replaced rather than failing the report.
    return root.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace tools
