// curvana-host: loads the Curvana module as the host does, builds a scene (a scene file or
// the embedded default), evaluates it once and writes the deformed objects as Wavefront OBJ.
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "default_scene.h"
#include "draw.h"
#include "evaluate.h"
#include "excerpt.h"
#include "files.h"
#include "module_session.h"
#include "obj_file.h"
#include "paths.h"
#include "report.h"
#include "resources.h"
#include "scene.h"
#include "scene_build.h"
#include "scene_file.h"
#include "scheduler.h"
#include "summary.h"
#include "vec.h"

namespace {

using namespace tools;
namespace fs = std::filesystem;

constexpr int32_t kDisplayNameString = 10000;

constexpr const char* kUsage =
    "usage: curvana-host [SCENE.json] [--module FILE] [--out FILE.obj] [--report FILE.json]\n"
    "\n"
    "Loads the Curvana module, builds the scene (without SCENE.json an embedded default: a tube\n"
    "of 100 000 points bent along a cubic Bezier guide), evaluates it once and writes every\n"
    "polygon object in global coordinates as Wavefront OBJ.\n"
    "\n"
    "  --module FILE       the module to load (default: the built Curvana.xdl64)\n"
    "  --out FILE.obj      where to write the objects (default: curvana-out.obj)\n"
    "  --report FILE.json  also write the console lines, each Curvana object's GUIDE_LENGTH and\n"
    "                      the draw calls of its object pass (its up-vector line), and the\n"
    "                      messages each deformed object received\n"
    "  --help              show this text\n"
    "\n"
    "No output may replace an input (the scene file, an OBJ file it names, the module) or the\n"
    "other output. Scene files are described in tools/SCENES.md.\n";

struct Options {
    std::optional<fs::path> scene;
    fs::path module = CURVANA_DEFAULT_MODULE;
    fs::path out = "curvana-out.obj";
    std::optional<fs::path> report;
    bool help = false;
};

struct UsageError {
    std::string message;
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    std::map<std::string, std::string> given;  // option → the file it named
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        fs::path* target = arg == "--module" ? &options.module : arg == "--out" ? &options.out : nullptr;
        if (arg == "--report") target = &options.report.emplace();
        if (target) {
            if (i + 1 >= argc || std::string(argv[i + 1]).empty()) throw UsageError{arg + " needs a file name"};
            const std::string file = argv[++i];
            if (auto [it, fresh] = given.emplace(arg, file); !fresh)
                throw UsageError{arg + " given twice (" + it->second + ", " + file + ")"};
            *target = file;
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError{"unknown option " + arg};
        } else if (options.scene) {
            throw UsageError{"more than one scene file (" + options.scene->string() + ", " + arg + ")"};
        } else if (arg.empty()) {
            throw UsageError{"empty scene file name"};
        } else {
            options.scene = arg;
        }
    }
    return options;
}

bool IsCurvana(const host::Object& object) {
    const host::PluginInstance* plugin = object.Plugin();
    return plugin != nullptr && plugin->pluginId == kCurvanaPluginId;
}

// The Curvana objects that deform a polygon object, in the scene's order.
std::vector<host::Object*> Deformers(const std::vector<host::Object*>& objects) {
    std::vector<host::Object*> deformers;
    for (host::Object* object : objects)
        if (IsCurvana(*object) && object->Parent() && object->Parent()->Type() == host::ObjectType::Polygon)
            deformers.push_back(object);
    return deformers;
}

// The polygon objects as OBJ groups, in global coordinates.
std::vector<ObjGroup> PolygonGroups(const std::vector<host::Object*>& objects) {
    std::vector<ObjGroup> groups;
    for (const host::Object* object : objects)
        if (object->Type() == host::ObjectType::Polygon)
            groups.push_back({object->Name(), object->Global(), &object->Points(), &object->Polygons()});
    return groups;
}

std::string Coordinates(const CvVector& p) {
    std::string text;
    for (double c : {p.x, p.y, p.z}) {
        char number[32];
        text += text.empty() ? "(" : ", ";
        if (std::isnan(c)) text += "nan";  // whatever its sign bit
        else text.append(number, std::to_chars(number, number + sizeof number, c).ptr);
    }
    return text + ")";
}

// A coordinate that overflowed (under a parent matrix near the largest double, say) has no
// place in an OBJ file (the runner's own reader, like most, refuses "inf" and "nan"): the
// run stops before anything is written.
void CheckFiniteCoordinates(const std::vector<ObjGroup>& groups, const std::string& label) {
    for (const ObjGroup& group : groups) {
        if (std::optional<NonFinitePoint> bad = FirstNonFinitePoint(group))
            throw InputError(label + ": object \"" + host::Excerpt(group.name) + "\", point " +
                             std::to_string(bad->index) + " (counted from 0): its global position " +
                             Coordinates(bad->global) + " is not finite; nothing was written");
    }
}

// What `object` drew in a pass, in order.
std::vector<DrawCall> DrawnBy(const host::DrawPass& pass, const host::Object& object) {
    std::vector<DrawCall> calls;
    for (const host::DrawCall& call : pass.view.Calls()) {
        if (call.object != &object) continue;
        const bool color = call.kind == host::DrawCall::Kind::Color;
        calls.push_back({color ? DrawCall::Kind::Color : DrawCall::Kind::Line, call.first, call.second, call.option});
    }
    return calls;
}

RunReport MakeReport(const ModuleSession& module, const std::vector<host::Object*>& deformers,
                     const host::DrawPass& objectPass) {
    RunReport report;
    report.console = module.ConsoleLines();
    for (host::Object* deformer : deformers) {
        report.curvana.push_back(
            {deformer->Name(), deformer->Parent()->Name(), GuideLength(*deformer), DrawnBy(objectPass, *deformer)});
        bool listed = false;
        for (const DeformedReport& d : report.deformed) listed = listed || d.name == deformer->Parent()->Name();
        if (listed) continue;
        DeformedReport deformed{deformer->Parent()->Name(), {}};
        for (const host::ReceivedMessage& m : deformer->Parent()->Messages()) deformed.messages.push_back(m.id);
        report.deformed.push_back(std::move(deformed));
    }
    return report;
}

// A file the run reads or writes, and what names it in messages.
struct NamedFile {
    std::string what;  // "--out", "the scene file", ...
    fs::path file;
};

std::vector<NamedFile> Outputs(const Options& options) {
    std::vector<NamedFile> outputs{{"--out", options.out}};
    if (options.report) outputs.push_back({"--report", *options.report});
    return outputs;
}

// Refuses, as a usage error, an output that is one of `inputs` or another output, compared
// by what the names refer to, not by how they are spelt.
void CheckNothingReplaced(const std::vector<NamedFile>& outputs, const std::vector<NamedFile>& inputs) {
    for (size_t i = 0; i < outputs.size(); ++i) {
        const NamedFile& output = outputs[i];
        for (size_t k = i + 1; k < outputs.size(); ++k)
            if (SameFile(output.file, outputs[k].file))
                throw UsageError{output.what + " " + output.file.string() + " and " + outputs[k].what + " " +
                                 outputs[k].file.string() + " name the same file"};
        for (const NamedFile& input : inputs)
            if (SameFile(output.file, input.file))
                throw UsageError{output.what + " " + output.file.string() + " would replace " + input.file.string() +
                                 " (" + input.what + ")"};
    }
}

// The scene file's own inputs: the OBJ files its polygon objects name.
std::vector<NamedFile> SceneInputs(const SceneDescription& scene) {
    std::vector<NamedFile> inputs;
    for (const SceneInput& input : scene.inputs) inputs.push_back({"the OBJ file that " + input.place + " names", input.file});
    return inputs;
}

// The module registers the type only under its display name, string 10000 of its resource:
// ": FILE has no string 10000 (the type's display name)" when that is why, else "".
std::string MissingDisplayName(const ModuleSession& module) {
    const std::optional<fs::path> strings = module.ResourceStringsFile();
    if (!strings) return "";
    std::error_code error;
    if (fs::is_regular_file(*strings, error)) {
        // The host read this file when the module loaded its resource.
        const auto table = host::ParseStringTable(strings->string());
        if (auto it = table.find(kDisplayNameString); it != table.end() && !it->second.empty()) return "";
    }
    return ": " + strings->string() + " has no string " + std::to_string(kDisplayNameString) +
           " (the type's display name)";
}

int Run(const Options& options) {
    std::vector<NamedFile> inputs{{"the module", options.module}};
    if (options.scene) inputs.push_back({"the scene file", *options.scene});
    CheckNothingReplaced(Outputs(options), inputs);
    SceneDescription scene = options.scene ? ReadSceneFile(*options.scene) : DefaultScene();
    const std::string label = options.scene ? options.scene->string() : "default scene";
    CheckNothingReplaced(Outputs(options), SceneInputs(scene));

    StartScheduler();
    ModuleSession module(options.module);
    const CvObjectRegistration* curvana = module.ObjectRegistration(kCurvanaPluginId);
    if (curvana == nullptr)
        throw InputError(options.module.string() + ": the module registered no Curvana object type (plug-in " +
                         std::to_string(kCurvanaPluginId) + ")" + MissingDisplayName(module));

    host::Document doc;  // destroyed before the module ends
    const std::vector<host::Object*> objects = BuildScene(std::move(scene), doc, *curvana, label);
    const std::vector<host::Object*> deformers = Deformers(objects);
    const auto authored = AuthoredCounts(objects);

    const auto start = std::chrono::steady_clock::now();
    host::EvaluateDocument(doc);
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    // The viewport's turn after the deformations; the report keeps the object pass.
    const auto passes = host::DrawDocument(doc);

    const std::vector<ObjGroup> groups = PolygonGroups(objects);
    CheckFiniteCoordinates(groups, label);
    std::vector<OutputFile> files{{options.out, [&groups](OutputStream& out) { WriteObj(out, groups); }}};
    if (options.report) {
        const std::string report = ReportJson(MakeReport(module, deformers, passes[CV_DRAWPASS_OBJECT]));
        files.push_back({*options.report, [report](OutputStream& out) { out.Write(report); }});
    }
    WriteFilesInPlace(files);
    std::cout << Summary(deformers, doc, authored, elapsed.count(), options.out) << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options options = ParseOptions(argc, argv);
        if (options.help) {
            std::cout << kUsage;
            return 0;
        }
        return Run(options);
    } catch (const UsageError& e) {
        std::cerr << "curvana-host: " << e.message << "\n" << kUsage;
        return 2;
    } catch (const InputError& e) {
        std::cout.flush();
        std::cerr << e.what() << std::endl;
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "curvana-host: " << e.what() << std::endl;
    }
    return 1;
}
