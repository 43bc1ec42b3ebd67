/*
 * Reads a scene from JSON into plain descriptions and stops at the first fault with an InputError
 * naming the file and the place in it. The text becomes a json tree, and each object is then read
 * on its own, with place strings built on the way down. References by name are checked only after
 * the whole list is read, so an object may name one that comes later. Text that is not JSON is
 * parsed a second time by a listener that only records where the parser stopped, which gives the
 * line and column.
 */
#include "scene_file.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>

#include "excerpt.h"
#include "files.h"
#include "obj_file.h"

namespace tools {
namespace {

using nlohmann::json;

// Selects the reader in ParameterValueOf, so a new value here needs a case there as well.
enum class ParameterType { Real, Bool, Vector, Link, Curve };

struct ParameterInfo {
    int32_t id;
    ParameterType type;
};

// The Curvana parameters a scene may set, by their description names.
const std::map<std::string, ParameterInfo>& ParameterTable() {
    // The id is the key under which the builder stores the value in the object's container.
    // CheckReferences tells the two Link entries apart by id 1002 alone, so another Link entry
    // needs a change there too, or its errors would carry the name RAIL_SPLINE.
    static const std::map<std::string, ParameterInfo> table = {
        {"OFFSET", {1000, ParameterType::Real}},
        {"ROTATION", {1001, ParameterType::Real}},
        {"GUIDE_SPLINE", {1002, ParameterType::Link}},
        {"TWIST_CURVE", {1003, ParameterType::Curve}},
        {"SCALE_CURVE", {1004, ParameterType::Curve}},
        {"STRETCH", {1005, ParameterType::Bool}},
        {"STRETCH_FACTOR", {1006, ParameterType::Real}},
        {"TWIST", {1007, ParameterType::Real}},
        {"SCALE", {1008, ParameterType::Real}},
        {"POST_COMMAND_VALUE", {1010, ParameterType::Real}},
        {"POST_COMMAND_OPTION_A", {1011, ParameterType::Bool}},
        {"POST_COMMAND_OPTION_B", {1012, ParameterType::Bool}},
        {"POST_COMMAND_OPTION_C", {1013, ParameterType::Bool}},
        {"RAIL_SPLINE", {1015, ParameterType::Link}},
        {"UP_VECTOR", {1023, ParameterType::Vector}},
        {"MULTITHREADED", {1100, ParameterType::Bool}},
    };
    return table;
}

// Parameters of the description that a scene may not set, and why.
const std::map<std::string, std::string>& RefusedParameterTable() {
    // ParseCurvana looks here before ParameterTable, so these names are answered with their own
    // reason instead of "unknown parameter".
    static const std::map<std::string, std::string> table = {
        {"GUIDE_LENGTH", "written by the deformer itself (the guide's length, on every evaluation); a scene cannot set it"},
        {"RESERVED_1009", "reserved: it has no meaning, and a scene cannot set it"},
    };
    return table;
}

const std::map<std::string, ObjectKind>& KindTable() {
    // Matched exactly, case included. KindName holds the same words in the other direction and the
    // message in ParseObject lists them, so a new kind has to be added in all three places.
    static const std::map<std::string, ObjectKind> table = {
        {"null", ObjectKind::Null},
        {"polygon", ObjectKind::Polygon},
        {"spline", ObjectKind::Spline},
        {"curvana", ObjectKind::Curvana},
    };
    return table;
}

const char* KindName(ObjectKind kind) {
    switch (kind) {
        case ObjectKind::Null: return "null";
        case ObjectKind::Polygon: return "polygon";
        case ObjectKind::Spline: return "spline";
        case ObjectKind::Curvana: return "curvana";
    }
    // Reached only by a value outside the enum, since each kind returns above.
    return "?";
}

std::string Quoted(const std::string& text) { return "\"" + host::Excerpt(text) + "\""; }

// A field name from the file, as it is shown in a place ("objects[2].params.NAME").
std::string Field(const std::string& key) { return host::Excerpt(key); }

// Places nest by repeated calls: Index(Index("objects[0].points", 7), 1) gives
// objects[0].points[7][1], the y of the eighth point.
std::string Index(const std::string& place, size_t i) { return place + "[" + std::to_string(i) + "]"; }

// One parser reads one scene: placeOfName_ fills up while objects are read, so a second Parse
// would refuse the names it had already seen. The value readers either return a checked value or
// leave through Fail, so their callers use the results without testing them.
class SceneParser {
public:
    SceneParser(const std::string& label, const std::filesystem::path& folder) : label_(label), folder_(folder) {}

    SceneDescription Parse(const json& root) {
        if (!root.is_object()) FailAtTop("expected a JSON object {\"objects\": [...]}");
        for (const auto& [key, value] : root.items())
            if (key != "objects") Fail(Field(key), "unknown field");
        // On a const json, [] with an absent key is undefined, so every named field in this class
        // is tested with contains before it is read.
        if (!root.contains("objects")) Fail("objects", "missing");
        const json& objects = root["objects"];
        if (!objects.is_array()) Fail("objects", "expected a list of objects");

        SceneDescription scene;
        for (size_t i = 0; i < objects.size(); ++i)
            scene.objects.push_back(ParseObject(objects[i], Index("objects", i)));
        CheckReferences(scene);
        scene.inputs = std::move(inputs_);
        return scene;
    }

private:
    [[noreturn]] void Fail(const std::string& place, const std::string& what) const {
        throw InputError(label_ + ": " + place + ": " + what);
    }
    [[noreturn]] void FailAtTop(const std::string& what) const { throw InputError(label_ + ": " + what); }

    // ---- values ----

    double Number(const json& j, const std::string& place) const {
        // Integers pass as well and become doubles, so 5 and 5.0 read alike.
        if (!j.is_number()) Fail(place, "expected a number");
        return j.get<double>();
    }

    bool Boolean(const json& j, const std::string& place) const {
        // Numbers do not stand in for booleans: 0 and 1 are refused.
        if (!j.is_boolean()) Fail(place, "expected true or false");
        return j.get<bool>();
    }

    const json& List(const json& j, const std::string& place, const char* what) const {
        // Hands the same json back once it is known to be an array, so one call can both check and
        // bind. Callers that need only the check drop the result.
        if (!j.is_array()) Fail(place, std::string("expected ") + what);
        return j;
    }

    void ExpectLength(const json& list, size_t n, const std::string& place, const std::string& what) const {
        // Number and noun join into one phrase: a point with two coordinates gives "expected 3
        // numbers [x, y, z], got 2".
        if (list.size() != n)
            Fail(place, "expected " + std::to_string(n) + " " + what + ", got " + std::to_string(list.size()));
    }

    CvVector Vector3(const json& j, const std::string& place) const {
        List(j, place, "[x, y, z]");
        ExpectLength(j, 3, place, "numbers [x, y, z]");
        // A braced list is evaluated from left to right, so the first bad coordinate is the one
        // reported.
        return {Number(j[0], Index(place, 0)), Number(j[1], Index(place, 1)), Number(j[2], Index(place, 2))};
    }

    std::vector<CvVector> Points(const json& j, const std::string& place) const {
        List(j, place, "a list of [x, y, z] points");
        // Polygon indices are held as int32_t. With at most 2147483647 points, each index below
        // the count fits that type, and the cast in Polygons relies on this.
        if (j.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) Fail(place, "too many points");
        std::vector<CvVector> points;
        points.reserve(j.size());
        for (size_t i = 0; i < j.size(); ++i) points.push_back(Vector3(j[i], Index(place, i)));
        return points;
    }

    CvMatrix Matrix(const json& j, const std::string& place) const {
        List(j, place, "[[offset], [axis1], [axis2], [axis3]]");
        ExpectLength(j, 4, place, "rows [[offset], [axis1], [axis2], [axis3]]");
        return {Vector3(j[0], Index(place, 0)), Vector3(j[1], Index(place, 1)), Vector3(j[2], Index(place, 2)),
                Vector3(j[3], Index(place, 3))};
    }

    std::string Name(const json& j, const std::string& place) const {
        if (!j.is_string()) Fail(place, "expected an object name");
        std::string name = j.get<std::string>();
        if (name.empty()) Fail(place, "expected an object name, got \"\"");
        // The bytes are taken as unsigned because a plain char may be signed: the bytes of a
        // non-ASCII UTF-8 letter would then be negative, fall below 0x20 and be refused as control
        // characters.
        for (unsigned char c : name)
            if (c < 0x20 || c == 0x7f) Fail(place, "an object name must not hold control characters");
        return name;
    }

    // ---- objects ----

    void CheckFields(const json& object, const std::string& place, std::initializer_list<const char*> allowed) const {
        // The kind's reader calls this before it looks for its required fields, so a misspelt
        // "point" is reported as an unknown field and not as "points" missing.
        for (const auto& [key, value] : object.items()) {
            bool known = false;
            for (const char* a : allowed) known = known || key == a;
            if (!known) Fail(place + "." + Field(key), "unknown field");
        }
    }

    ObjectDescription ParseObject(const json& j, const std::string& place) {
        if (!j.is_object()) Fail(place, "expected an object {\"name\": ..., \"type\": ...}");
        ObjectDescription object;
        if (!j.contains("name")) Fail(place + ".name", "missing");
        object.name = Name(j["name"], place + ".name");
        // emplace leaves an existing entry alone, so on a duplicate `it` still holds the place of
        // the first object with that name, which the message quotes. CheckReferences later uses
        // these places to say where an object stands.
        if (auto [it, fresh] = placeOfName_.emplace(object.name, place); !fresh)
            Fail(place + ".name", "duplicate name " + Quoted(object.name) + " (also " + it->second + ")");

        if (!j.contains("type")) Fail(place + ".type", "missing");
        const json& type = j["type"];
        // A type that is not a string is sent to end() as well, so it gets the same message as an
        // unknown word, and get is never called on a value of another kind.
        auto kind = type.is_string() ? KindTable().find(type.get<std::string>()) : KindTable().end();
        if (kind == KindTable().end()) Fail(place + ".type", "expected \"null\", \"polygon\", \"spline\" or \"curvana\"");
        object.kind = kind->second;

        if (j.contains("parent")) object.parent = Name(j["parent"], place + ".parent");
        if (j.contains("matrix")) object.matrix = Matrix(j["matrix"], place + ".matrix");

        switch (object.kind) {
            case ObjectKind::Null: CheckFields(j, place, {"name", "type", "parent", "matrix"}); break;
            case ObjectKind::Polygon: ParsePolygon(j, place, object); break;
            case ObjectKind::Spline: ParseSpline(j, place, object); break;
            case ObjectKind::Curvana: ParseCurvana(j, place, object); break;
        }
        // ParsePolygon has already refused an "obj" that is not a non-empty string, so get cannot
        // throw here. The entry is added at this point because the kind readers are const and
        // leave the parser's own lists untouched.
        if (object.kind == ObjectKind::Polygon && j.contains("obj"))
            inputs_.push_back({folder_ / j["obj"].get<std::string>(), place + ".obj"});
        return object;
    }

    void ParsePolygon(const json& j, const std::string& place, ObjectDescription& object) const {
        CheckFields(j, place, {"name", "type", "parent", "matrix", "points", "polygons", "obj", "weights"});
        if (j.contains("obj")) {
            if (j.contains("points") || j.contains("polygons"))
                Fail(place + ".obj", "give either \"obj\" or \"points\" and \"polygons\", not both");
            const json& path = j["obj"];
            if (!path.is_string() || path.get<std::string>().empty()) Fail(place + ".obj", "expected an OBJ file path");
            Mesh mesh;
            try {
                // A relative path is taken from the scene's folder; an absolute one replaces the
                // folder, as the / operator of std::filesystem defines.
                mesh = ReadObjFile(folder_ / path.get<std::string>());
            } catch (const InputError& e) {
                // Puts the scene's place in front of the reader's own, giving "SCENE:
                // objects[3].obj: FILE:LINE: what", so both files can be found from one message.
                Fail(place + ".obj", e.what());
            }
            object.points = std::move(mesh.points);
            object.polygons = std::move(mesh.polygons);
        } else {
            if (!j.contains("points")) Fail(place + ".points", "missing (or give \"obj\")");
            object.points = Points(j["points"], place + ".points");
            // Polygons need the point count, so the points are read first. Without "polygons" the
            // object keeps its default list, whose single start of 0 means no polygons.
            if (j.contains("polygons")) object.polygons = Polygons(j["polygons"], place + ".polygons", object.points.size());
        }
        // Done last because the number of weights must match the final point count, whether the
        // points came from the scene or from an OBJ file. Left out, the optional stays empty,
        // which differs from an empty list.
        if (j.contains("weights")) object.weights = Weights(j["weights"], place + ".weights", object.points.size());
    }

    PolygonList Polygons(const json& j, const std::string& place, size_t pointCount) const {
        List(j, place, "a list of polygons (lists of point indices)");
        PolygonList polygons;
        // One start more than there are polygons, as the list begins with a 0.
        polygons.starts.reserve(j.size() + 1);
        std::vector<int32_t> indices;
        for (size_t i = 0; i < j.size(); ++i) {
            const std::string at = Index(place, i);
            const json& polygon = List(j[i], at, "a list of point indices");
            if (polygon.size() < 3) Fail(at, "a polygon needs at least 3 points, got " + std::to_string(polygon.size()));
            // The buffer is reused for each polygon; Add copies its contents into the flat list.
            indices.clear();
            for (size_t k = 0; k < polygon.size(); ++k) {
                const json& index = polygon[k];
                if (!index.is_number_integer()) Fail(Index(at, k), "expected a point index (an integer)");
                // The parser stores a non-negative integer as unsigned and a negative one as
                // signed. Reading them all as int64_t would turn values from 2^63 up negative, so
                // each form is tested in its own type. A signed value is compared with 0 before
                // its cast, where -1 would become a huge number. With 4 points, 0 to 3 pass and 4
                // and -1 fail.
                bool inRange = index.is_number_unsigned() ? index.get<uint64_t>() < pointCount
                                                          : index.get<int64_t>() >= 0 &&
                                                                static_cast<uint64_t>(index.get<int64_t>()) < pointCount;
                if (!inRange)
                    Fail(Index(at, k), "point index " + index.dump() + " out of range (" + std::to_string(pointCount) + " points)");
                indices.push_back(static_cast<int32_t>(index.get<int64_t>()));
            }
            polygons.Add(indices);
        }
        return polygons;
    }

    std::vector<float> Weights(const json& j, const std::string& place, size_t pointCount) const {
        List(j, place, "a list of numbers, one per point");
        ExpectLength(j, pointCount, place, "weights (one per point)");
        std::vector<float> weights;
        weights.reserve(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            double w = Number(j[i], Index(place, i));
            // Converting a double beyond float's range is undefined in C++, so the size is tested
            // before the cast. 1e39 is refused, the largest float being about 3.4e38; rounding
            // within the range is accepted.
            if (std::fabs(w) > std::numeric_limits<float>::max()) Fail(Index(place, i), "weight out of single-precision range");
            weights.push_back(static_cast<float>(w));
        }
        return weights;
    }

    void ParseSpline(const json& j, const std::string& place, ObjectDescription& object) const {
        CheckFields(j, place, {"name", "type", "parent", "matrix", "kind", "closed", "points", "handles"});
        if (!j.contains("kind")) Fail(place + ".kind", "missing");
        const json& kind = j["kind"];
        // Comparing a json value with a string is false for any other type, so a number or a list
        // here ends in the Fail below without a type test of its own.
        if (kind == "linear") object.splineKind = host::SplineKind::Linear;
        else if (kind == "bezier") object.splineKind = host::SplineKind::Bezier;
        else Fail(place + ".kind", "expected \"linear\" or \"bezier\"");
        if (j.contains("closed")) object.closed = Boolean(j["closed"], place + ".closed");
        if (!j.contains("points")) Fail(place + ".points", "missing");
        object.points = Points(j["points"], place + ".points");
        if (object.points.size() < 2)
            Fail(place + ".points", "a spline needs at least 2 points, got " + std::to_string(object.points.size()));

        // Handles on a linear spline are an error rather than ignored. The early return leaves the
        // handle list empty.
        if (object.splineKind == host::SplineKind::Linear) {
            if (j.contains("handles")) Fail(place + ".handles", "only a \"bezier\" spline has handles");
            return;
        }
        if (!j.contains("handles")) Fail(place + ".handles", "missing (a \"bezier\" spline needs one handle pair per point)");
        const json& handles = List(j["handles"], place + ".handles", "a list of [[left offset], [right offset]] pairs");
        // Every point needs its pair, the two ends included: three points take exactly three
        // pairs.
        ExpectLength(handles, object.points.size(), place + ".handles", "handle pairs (one per point)");
        for (size_t i = 0; i < handles.size(); ++i) {
            const std::string at = Index(place + ".handles", i);
            List(handles[i], at, "[[left offset], [right offset]]");
            ExpectLength(handles[i], 2, at, "offsets [[left offset], [right offset]]");
            object.handles.push_back({Vector3(handles[i][0], Index(at, 0)), Vector3(handles[i][1], Index(at, 1))});
        }
    }

    void ParseCurvana(const json& j, const std::string& place, ObjectDescription& object) const {
        CheckFields(j, place, {"name", "type", "parent", "matrix", "params"});
        // A Curvana object without params is valid: its list stays empty and the builder then sets
        // nothing on it.
        if (!j.contains("params")) return;
        const json& params = j["params"];
        if (!params.is_object()) Fail(place + ".params", "expected an object of parameters {\"NAME\": value}");
        // json keeps the keys of an object sorted, so the settings are appended by name rather
        // than by their position in the text.
        for (const auto& [name, value] : params.items()) {
            const std::string at = place + ".params." + Field(name);
            if (auto refused = RefusedParameterTable().find(name); refused != RefusedParameterTable().end())
                Fail(at, refused->second);
            auto info = ParameterTable().find(name);
            if (info == ParameterTable().end()) Fail(at, "unknown parameter");
            object.params.push_back({info->second.id, ParameterValueOf(value, info->second.type, at)});
        }
    }

    ParameterValue ParameterValueOf(const json& j, ParameterType type, const std::string& place) const {
        // Tested before the type, so null is accepted for every parameter, links and curves
        // included.
        if (j.is_null()) return RemoveParameter{};
        switch (type) {
            case ParameterType::Real: return Number(j, place);
            case ParameterType::Bool: return Boolean(j, place);
            case ParameterType::Vector: return Vector3(j, place);
            case ParameterType::Link: return LinkTo{Name(j, place)};
            case ParameterType::Curve: return CurveKnots(j, place);
        }
        // Every type returns above, so only a value outside the enum arrives here; as Fail does
        // not return, the function needs no result after it.
        Fail(place, "unsupported parameter");
    }

    Knots CurveKnots(const json& j, const std::string& place) const {
        List(j, place, "a list of [x, y] knots");
        Knots knots;
        // An empty list passes and gives no knots. Neither the order of the x values nor their
        // range is checked here.
        for (size_t i = 0; i < j.size(); ++i) {
            const std::string at = Index(place, i);
            List(j[i], at, "an [x, y] knot");
            ExpectLength(j[i], 2, at, "numbers [x, y]");
            knots.emplace_back(Number(j[i][0], Index(at, 0)), Number(j[i][1], Index(at, 1)));
        }
        return knots;
    }

    // ---- names between objects ----

    void CheckReferences(const SceneDescription& scene) const {
        // ParseObject refused duplicate names, so each name stands for exactly one position.
        std::map<std::string, size_t> indexOf;
        for (size_t i = 0; i < scene.objects.size(); ++i) indexOf[scene.objects[i].name] = i;

        // Shared by all the walks of CheckNoCycle: once an object is known to lead to an end,
        // later walks stop at it.
        std::vector<char> rooted(scene.objects.size(), false);
        for (size_t i = 0; i < scene.objects.size(); ++i) {
            const ObjectDescription& object = scene.objects[i];
            const std::string& place = placeOfName_.at(object.name);
            if (object.parent) {
                // Must come before the cycle check and the lookup of the parent below: at() would
                // throw std::out_of_range, not an InputError, for a name that is not in the map.
                if (!indexOf.count(*object.parent)) Fail(place + ".parent", "no object named " + Quoted(*object.parent));
                CheckNoCycle(scene, indexOf, i, rooted);
            }
            if (object.kind != ObjectKind::Curvana) continue;
            if (!object.parent) Fail(place + ".parent", "missing (a curvana object deforms its parent, a polygon object)");
            const ObjectDescription& parent = scene.objects[indexOf.at(*object.parent)];
            if (parent.kind != ObjectKind::Polygon)
                Fail(place + ".parent", "a curvana object's parent must be a polygon object (" + Quoted(parent.name) + " is " +
                                            KindName(parent.kind) + ")");
            for (const ParameterSetting& setting : object.params) {
                // get_if answers null for a setting of another type, a removed link among them, so
                // those are passed over. For a link only the existence of the target is checked,
                // not its kind.
                const LinkTo* link = std::get_if<LinkTo>(&setting.value);
                if (link && !indexOf.count(link->name))
                    Fail(place + ".params." + (setting.id == 1002 ? "GUIDE_SPLINE" : "RAIL_SPLINE"),
                         "no object named " + Quoted(link->name));
            }
        }
    }

    // Walks up the parents from object `start` until it reaches an object without a parent,
    // a parent that does not exist (reported at the object that names it) or an object whose
    // ancestors are already known to end (`rooted`); meeting an object of this walk again is
    // a cycle. Every object walked over is rooted afterwards, so that the whole scene is
    // checked in time linear in its objects.
    void CheckNoCycle(const SceneDescription& scene, const std::map<std::string, size_t>& indexOf, size_t start,
                      std::vector<char>& rooted) const {
        std::vector<size_t> walk;
        std::set<size_t> walked;
        for (size_t at = start; !rooted[at];) {
            // insert reports false for an object already in this walk. With A under B and B under
            // A, the walk from A holds A, B and meets A again; adding it once more makes the
            // message read "A -> B -> A". The start may also lie outside the cycle, as in "C -> A
            // -> B -> A".
            if (!walked.insert(at).second) {
                walk.push_back(at);
                Fail(placeOfName_.at(scene.objects[start].name) + ".parent", "parent cycle: " + Chain(scene, walk));
            }
            walk.push_back(at);
            const auto& parent = scene.objects[at].parent;
            if (!parent) break;
            auto next = indexOf.find(*parent);
            if (next == indexOf.end()) break;
            at = next->second;
        }
        for (size_t at : walk) rooted[at] = true;
    }

    // "A -> B -> C -> A"; a long chain keeps its first and last links around "-> ... (n more) ->".
    static std::string Chain(const SceneDescription& scene, const std::vector<size_t>& walk) {
        constexpr size_t kShownAtEachEnd = 4;
        std::string chain;
        for (size_t k = 0; k < walk.size(); ++k) {
            // Up to nine names are shown in full. With 12, k reaches 4 after the first four names,
            // the text says 4 more, and k is set to 7; the loop's increment moves it to 8, so the
            // last four names follow.
            if (walk.size() > 2 * kShownAtEachEnd + 1 && k == kShownAtEachEnd) {
                chain += " -> ... (" + std::to_string(walk.size() - 2 * kShownAtEachEnd) + " more)";
                k = walk.size() - kShownAtEachEnd - 1;
                continue;
            }
            chain += (k ? " -> " : "") + host::Excerpt(scene.objects[walk[k]].name);
        }
        return chain;
    }

    std::string label_;
    std::filesystem::path folder_;
    std::map<std::string, std::string> placeOfName_;  // object name → "objects[i]"
    std::vector<SceneInput> inputs_;                  // the OBJ files named, in order
};

// Runs the parser once more, without building anything, to learn where it stops and why:
// the parser's exceptions give no place for some errors (a number out of range) and quote
// the whole offending token.
class JsonErrorFinder : public nlohmann::json_sax<json> {
public:
    // Answering true tells the parser to go on. The values themselves are dropped, so the run ends
    // early only through parse_error.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t position, const std::string& lastToken, const nlohmann::detail::exception& e) override {
        // A number out of range is found once it is read whole: point at its first digit.
        const bool wholeNumber = e.id == kNumberOverflow && lastToken.size() < position;
        // In "[1e999]" the number ends with 6 characters read and is 5 long, so 6 - 5 + 1 = 2, the
        // position of its first digit counted from 1.
        position_ = wholeNumber ? position - lastToken.size() + 1 : position;
        lastToken_ = lastToken;
        // The exception belongs to the parser and may be gone after this call, so its text is
        // copied for Describe.
        what_ = e.what();
        return false;
    }

    // "at line L, column C: what", quoting at most an excerpt of the token.
    std::string Describe(const std::string& text) const {
        // The parser counts the characters it has read, the one it stopped at included; at
        // the end of the text that is one past the last.
        const size_t stop = std::min(position_ == 0 ? 0 : position_ - 1, text.size());
        const size_t lineStart = stop == 0 ? 0 : text.rfind('\n', stop - 1) + 1;  // npos + 1 is 0
        const size_t line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + lineStart, '\n'));
        return "at line " + std::to_string(line) + ", column " + std::to_string(stop - lineStart + 1) + ": " + Reason();
    }

private:
    // The parser's message without its tag, its own place and the whole token.
    std::string Reason() const {
        // Cuts through the first "] ", which closes the library's tag. A message that then starts
        // with "parse error" also loses everything up to its first ": ", since Describe gives the
        // place itself.
        std::string reason = what_.substr(what_.find("] ") == std::string::npos ? 0 : what_.find("] ") + 2);
        if (reason.rfind("parse error", 0) == 0) reason = reason.substr(reason.find(": ") + 2);
        // An empty token is left out because find would match it at the very start. Otherwise the
        // first occurrence of the token is replaced by its excerpt, which keeps a very long token
        // from filling the message.
        if (size_t at = lastToken_.empty() ? std::string::npos : reason.find(lastToken_); at != std::string::npos)
            reason.replace(at, lastToken_.size(), host::Excerpt(lastToken_));
        return reason;
    }

    static constexpr int kNumberOverflow = 406;  // nlohmann's out_of_range.406

    size_t position_ = 0;
    std::string lastToken_;
    std::string what_;
};

// Where and why `text` is not JSON; `what` is the parser's exception, should a second run
// find no error.
std::string JsonErrorAt(const std::string& text, const std::string& what) {
    JsonErrorFinder finder;
    // sax_parse answers false once parse_error has been called, so true means this run met no
    // error and the finder has nothing to describe.
    if (json::sax_parse(text, &finder)) return "(" + host::Excerpt(what) + ")";
    return finder.Describe(text);
}

}  // namespace

SceneDescription ParseScene(const json& scene, const std::string& label, const std::filesystem::path& folder) {
    return SceneParser(label, folder).Parse(scene);
}

SceneDescription ReadSceneFile(const std::filesystem::path& file) {
    const std::string label = file.string();
    const std::string text = ReadTextFile(file);
    json scene;
    // Only json's own exceptions are caught, so the second parse costs time only for text that has
    // already failed.
    try {
        scene = json::parse(text);
    } catch (const json::exception& e) {
        throw InputError(label + ": invalid JSON " + JsonErrorAt(text, e.what()));
    }
    // For a bare file name parent_path is empty, and OBJ paths in the scene are then relative to
    // the current directory.
    return ParseScene(scene, label, file.parent_path());
}

}  // namespace tools
