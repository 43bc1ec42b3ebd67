// curvana-host's stages, each timed alone, on a scene file whose tube comes from an OBJ file
// and is bent along a cubic Bézier guide in parallel: reading the scene (and its OBJ),
// building the host document, evaluating it, and writing the deformed tube as OBJ.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numbers>
#include <string>

#include <nlohmann/json.hpp>

#include "evaluate.h"
#include "files.h"
#include "module_session.h"
#include "obj_file.h"
#include "scene.h"
#include "scene_build.h"
#include "scene_file.h"
#include "scheduler.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kRingPoints = 1000;

void AppendNumber(std::string& text, double v) {
    char number[32];
    // Six significant digits, as many exporters write OBJ files.
    text.append(number, std::to_chars(number, number + sizeof number, v, std::chars_format::general, 6).ptr);
}

// A tube of radius 3 and length 100 along Z: rings of kRingPoints points joined by quads.
std::string TubeObj(int64_t points) {
    const int64_t rings = points / kRingPoints;
    std::string text;
    for (int64_t ring = 0; ring < rings; ++ring) {
        for (int64_t k = 0; k < kRingPoints; ++k) {
            const double a = 2.0 * std::numbers::pi * static_cast<double>(k) / kRingPoints;
            text += "v ";
            AppendNumber(text, 3.0 * std::cos(a));
            text += ' ';
            AppendNumber(text, 3.0 * std::sin(a));
            text += ' ';
            AppendNumber(text, 100.0 * static_cast<double>(ring) / static_cast<double>(rings - 1));
            text += '\n';
        }
    }
    for (int64_t ring = 0; ring + 1 < rings; ++ring) {
        for (int64_t k = 0; k < kRingPoints; ++k) {
            const int64_t a = ring * kRingPoints + k + 1, b = ring * kRingPoints + (k + 1) % kRingPoints + 1;
            text += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(b + kRingPoints) + " " +
                    std::to_string(a + kRingPoints) + "\n";
        }
    }
    return text;
}

// One turn of a helix (radius 30, rising 90) as four Bézier points, and a deformer that
// stretches the tube along it with a twist and a scale profile, in parallel.
nlohmann::json SceneJson() {
    nlohmann::json points = nlohmann::json::array(), handles = nlohmann::json::array();
    const double step = 2.0 * std::numbers::pi / 3;
    for (int i = 0; i <= 3; ++i) {
        const double t = step * i;
        const double dx = -30 * std::sin(t) * step / 3, dy = 30 * std::cos(t) * step / 3, dz = 90 / (2 * std::numbers::pi) * step / 3;
        points.push_back({30 * std::cos(t), 30 * std::sin(t), 30.0 * i});
        handles.push_back({{-dx, -dy, -dz}, {dx, dy, dz}});
    }
    return {{"objects",
             {{{"name", "Tube"}, {"type", "polygon"}, {"obj", "tube.obj"}},
              {{"name", "Guide"}, {"type", "spline"}, {"kind", "bezier"}, {"points", points}, {"handles", handles}},
              {{"name", "Bend"},
               {"type", "curvana"},
               {"parent", "Tube"},
               {"params",
                {{"GUIDE_SPLINE", "Guide"},
                 {"STRETCH", true},
                 {"STRETCH_FACTOR", 10.0},
                 {"UP_VECTOR", {0, 0, 1}},
                 {"TWIST", 2 * std::numbers::pi},
                 {"TWIST_CURVE", {{0, 0}, {1, 1}}},
                 {"SCALE_CURVE", {{0, 0.5}, {0.5, 1.5}, {1, 0.5}}},
                 {"MULTITHREADED", true}}}}}}};
}

// A folder holding scene.json and tube.obj of a given size, removed with the object.
struct SceneFiles {
    explicit SceneFiles(int64_t points) {
        std::string pattern = (fs::temp_directory_path() / "curvana-runner-bench-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        std::ofstream(folder / "tube.obj", std::ios::binary) << TubeObj(points);
        std::ofstream(folder / "scene.json", std::ios::binary) << SceneJson().dump();
    }
    ~SceneFiles() { fs::remove_all(folder); }
    fs::path Scene() const { return folder / "scene.json"; }
    fs::path Out() const { return folder / "out.obj"; }

    fs::path folder;
};

const SceneFiles& FilesFor(int64_t points) {
    static std::map<int64_t, std::unique_ptr<SceneFiles>> made;
    std::unique_ptr<SceneFiles>& files = made[points];
    if (!files) files = std::make_unique<SceneFiles>(points);
    return *files;
}

// The module, loaded once as curvana-host loads it.
const CvObjectRegistration& Curvana() {
    static const tools::ModuleSession module = [] {
        tools::StartScheduler();
        return tools::ModuleSession(CURVANA_MODULE_FILE);
    }();
    return *module.ObjectRegistration(tools::kCurvanaPluginId);
}

// A document built from the scene of `points` points.
struct BuiltScene {
    explicit BuiltScene(int64_t points)
        : objects(tools::BuildScene(tools::ReadSceneFile(FilesFor(points).Scene()), doc, Curvana(), "bench")) {}
    host::Document doc;
    std::vector<host::Object*> objects;
};

void ReportPerPoint(benchmark::State& state) {
    state.counters["time_per_point"] = benchmark::Counter(
        static_cast<double>(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void ReadScene(benchmark::State& state) {
    const fs::path scene = FilesFor(state.range(0)).Scene();
    for (auto _ : state) benchmark::DoNotOptimize(tools::ReadSceneFile(scene));
    ReportPerPoint(state);
}

void BuildScene(benchmark::State& state) {
    const tools::SceneDescription scene = tools::ReadSceneFile(FilesFor(state.range(0)).Scene());
    const CvObjectRegistration& curvana = Curvana();
    for (auto _ : state) {
        state.PauseTiming();
        tools::SceneDescription copy = scene;
        auto doc = std::make_unique<host::Document>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(tools::BuildScene(std::move(copy), *doc, curvana, "bench"));
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    ReportPerPoint(state);
}

void EvaluateScene(benchmark::State& state) {
    BuiltScene built(state.range(0));
    for (auto _ : state) {
        host::EvaluateDocument(built.doc);
        benchmark::ClobberMemory();
    }
    ReportPerPoint(state);
}

void WriteObj(benchmark::State& state) {
    BuiltScene built(state.range(0));
    host::EvaluateDocument(built.doc);
    const host::Object& tube = *built.objects[0];
    const std::vector<tools::ObjGroup> groups{{tube.Name(), tube.Global(), &tube.Points(), &tube.Polygons()}};
    const fs::path out = FilesFor(state.range(0)).Out();
    for (auto _ : state)
        tools::WriteFilesInPlace({{out, [&groups](tools::OutputStream& stream) { tools::WriteObj(stream, groups); }}});
    ReportPerPoint(state);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(100000)->Arg(1000000)->UseRealTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(ReadScene)->Apply(Sizes);
BENCHMARK(BuildScene)->Apply(Sizes);
BENCHMARK(EvaluateScene)->Apply(Sizes);
BENCHMARK(WriteObj)->Apply(Sizes);

BENCHMARK_MAIN();
