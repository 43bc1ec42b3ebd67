/*
 * Gives each test a freshly reset host and builds the scenes it works on. HostTest resets the host
 * and notes its live counts before the test, then destroys the document and compares the counts
 * afterwards. The builders add objects to a document and return references, which are good only
 * while that document lives. MakeCurvana goes through CurvanaRecord, whose entries turn the host's
 * untyped instance pointer back into a Curvana and call its methods.
 */
#include "fixtures.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "c4d_host.h"
#include "ocurvana.h"
#include "ops.h"

namespace fixtures {

// Rebinding comes last, so that library lookups cached by the framework are dropped after the
// libraries have been restored.
void ResetHost() {
    host::ResetMemory();
    host::RestoreLibraries();
    host::ResetSceneProbes();
    host::FillFrameworkRecord(g_maxon);
    RebindHost();
}

void RebindHost() { framework::BindHostTable(&host::HostTable()); }

void HostTest::SetUp() {
    ResetHost();
    // The counts are taken after the reset and serve as the baseline for TearDown, which compares
    // against them rather than against zero.
    blocks_ = host::LiveBlocks();
    evaluators_ = host::LiveArcLengths();
    dataValues_ = host::LiveDataValues();
    containers_ = host::LiveModuleContainers();
}

void HostTest::TearDown() {
    // Destroyed before counting, so that what its objects hold is not reported as left over. The
    // doc reference dangles from here on, so a derived TearDown must finish with it before calling
    // this one.
    docHolder.reset();
    if (checkLeaks) {
        EXPECT_EQ(host::LiveBlocks(), blocks_) << "host blocks left over";
        EXPECT_EQ(host::LiveArcLengths(), evaluators_) << "arc-length evaluators left over";
        EXPECT_EQ(host::LiveDataValues(), dataValues_) << "data values left over";
        EXPECT_EQ(host::LiveModuleContainers(), containers_) << "module-held containers left over";
    }
    // Runs even when the checks above fail, because EXPECT_EQ does not leave the function;
    // leftovers of one test thus do not carry over into the next.
    ResetHost();
}

host::Object& StraightGuide(host::Document& doc, double length, host::Object* parent, std::string name,
                            int pieces) {
    std::vector<CvVector> points;
    // One more point than pieces: length 200 in 4 pieces gives z = 0, 50, 100, 150, 200.
    // Multiplying by the double length first avoids an integer division of i by pieces.
    for (int i = 0; i <= pieces; ++i) points.push_back({0, 0, length * i / pieces});
    host::Object& guide = doc.Create(host::ObjectType::Spline, std::move(name), parent);
    guide.SetSpline(host::SplineShape(host::SplineKind::Linear, std::move(points), {}, false));
    return guide;
}

namespace {

// Handles of this length times the radius give the usual cubic approximation of a quarter
// circle.
constexpr double kQuarterCircleHandle = 0.5522847498307936;

}  // namespace

host::Object& BezierGuide(host::Document& doc, double size, host::Object* parent, std::string name) {
    const double h = kQuarterCircleHandle * size;
    std::vector<CvVector> points{{0, 0, 0}, {size, 0, size}};
    // Handles are relative to their point, incoming first. For size 100, h is about 55.23, so the
    // inner control points lie at (0, 0, 55.23) and (44.77, 0, 100).
    std::vector<host::SplineShape::Handles> handles{
        {{0, 0, -h}, {0, 0, h}},
        {{-h, 0, 0}, {h, 0, 0}},
    };
    host::Object& guide = doc.Create(host::ObjectType::Spline, std::move(name), parent);
    guide.SetSpline(host::SplineShape(host::SplineKind::Bezier, std::move(points), std::move(handles), false));
    return guide;
}

host::Object& Tube(host::Document& doc, double radius, double length, int rings, int sides, host::Object* parent,
                   std::string name) {
    std::vector<CvVector> points;
    for (int i = 0; i < rings; ++i) {
        // Dividing by rings - 1 puts a ring at both ends: length 100 with 11 rings spaces them 10
        // apart. A single ring would give zero divided by zero.
        const double z = length * i / (rings - 1);
        for (int k = 0; k < sides; ++k) {
            const double a = 2.0 * std::numbers::pi * k / sides;
            points.push_back({radius * std::cos(a), radius * std::sin(a), z});
        }
    }
    host::Object& tube = doc.Create(host::ObjectType::Polygon, std::move(name), parent);
    tube.SetPoints(std::move(points));
    tube.Polygons() = TubeQuads(rings, sides);
    return tube;
}

host::Object& CircleGuide(host::Document& doc, double radius, host::Object* parent, std::string name) {
    const double h = kQuarterCircleHandle * radius;
    std::vector<CvVector> points{{radius, 0, 0}, {0, 0, radius}, {-radius, 0, 0}, {0, 0, -radius}};
    // At each point the two handles are opposite and equal, which keeps the circle smooth there.
    // The closing flag below joins the last point to the first, so no point is repeated.
    std::vector<host::SplineShape::Handles> handles{
        {{0, 0, -h}, {0, 0, h}},
        {{h, 0, 0}, {-h, 0, 0}},
        {{0, 0, h}, {0, 0, -h}},
        {{-h, 0, 0}, {h, 0, 0}},
    };
    host::Object& circle = doc.Create(host::ObjectType::Spline, std::move(name), parent);
    circle.SetSpline(host::SplineShape(host::SplineKind::Bezier, std::move(points), std::move(handles), true));
    return circle;
}

std::vector<std::vector<int32_t>> TubeQuads(int rings, int sides) {
    std::vector<std::vector<int32_t>> quads;
    for (int i = 0; i + 1 < rings; ++i) {
        for (int k = 0; k < sides; ++k) {
            // The remainder joins the last side to the first: with 8 sides, quad k = 7 of ring 0
            // is {7, 0, 8, 15}. The ends get no caps, and fewer than two rings give no quads.
            const int32_t a = i * sides + k, b = i * sides + (k + 1) % sides;
            quads.push_back({a, b, b + sides, a + sides});
        }
    }
    return quads;
}

std::map<std::pair<int32_t, int32_t>, int> EdgeUse(const std::vector<std::vector<int32_t>>& polygons) {
    std::map<std::pair<int32_t, int32_t>, int> use;
    for (const auto& polygon : polygons) {
        for (size_t k = 0; k < polygon.size(); ++k) {
            const int32_t a = polygon[k];
            const int32_t b = polygon[(k + 1) % polygon.size()];
            // Ordering the two indices makes neighbours that walk an edge in opposite directions
            // count the same key. In a tube of 2 rings and 8 sides, the edges along the tube count
            // 2 and the ring edges 1.
            ++use[{std::min(a, b), std::max(a, b)}];
        }
    }
    return use;
}

// Stores the target's id rather than its address.
void SetLink(host::Object& from, int32_t id, const host::Object& to) { from.Params().Set(id, host::Link{to.Id()}); }

namespace {

// The cast goes through NodeData because the void pointer was made from a NodeData pointer.
// Casting straight to Curvana would skip the adjustment needed if the base does not sit at the
// start of the object.
Curvana* Of(void* instance) { return static_cast<Curvana*>(static_cast<NodeData*>(instance)); }

}  // namespace

CvObjectRegistration CurvanaRecord() {
    CvObjectRegistration r{};
    r.info = CV_OBJECTINFO_MODIFIER;
    r.diskLevel = 0;
    // The lambdas here capture nothing, which is what lets them convert to the plain function
    // pointers of the record.
    r.allocate = []() -> void* { return AllocCurvana(); };
    r.destroy = DestroyCurvana;
    r.init = [](void* i, CvObject* node) { return Of(i)->Init(node); };
    r.release = [](void* i, CvObject* node) { Of(i)->Free(node); };
    r.message = [](void* i, CvObject* node, int32_t id, void* data) { return Of(i)->Message(node, id, data); };
    r.draw = [](void* i, CvObject* op, int32_t pass, CvView* view, void* help) {
        return Of(i)->Draw(op, pass, view, help);
    };
    r.detectHandle = [](void* i, CvObject* op, CvView* view, int32_t x, int32_t y, int32_t q) {
        return Of(i)->DetectHandle(op, view, x, y, q);
    };
    r.moveHandle = [](void* i, CvObject* op, CvObject* undo, const CvVector* mouse, int32_t hit, int32_t q,
                      CvView* view) { return Of(i)->MoveHandle(op, undo, Vector(*mouse), hit, q, view); };
    r.modifyPoints = [](void* i, CvObject* deformer, CvDocument* doc, CvObject* op, const CvMatrix* opGlobal,
                        const CvMatrix* deformerGlobal, double lod, int32_t flags, void* thread) {
        // The matrices arrive as pointers and are converted to Matrix values, so both must be
        // non-null; the mouse position in moveHandle follows the same rule.
        return Of(i)->ModifyPoints(deformer, doc, op, Matrix(*opGlobal), Matrix(*deformerGlobal), lod, flags, thread);
    };
    r.checkDirty = [](void* i, CvObject* op, CvDocument* doc) { Of(i)->CheckDirty(op, doc); };
    return r;
}

CurvanaObject MakeCurvana(host::Document& doc, host::Object* parent, std::string name) {
    host::Object* object = host::CreatePluginObject(doc, CurvanaRecord(), ID_CURVANA, std::move(name), parent);
    // The result holds references, which cannot stand for a missing object, so after marking the
    // test as failed the function has to throw.
    if (object == nullptr) {
        ADD_FAILURE() << "MakeCurvana: the Curvana object could not be created";
        throw std::runtime_error("MakeCurvana failed");
    }
    return {*object, CurvanaOf(*object)};
}

// The object must have plug-in data with a Curvana instance, since neither is checked.
Curvana& CurvanaOf(host::Object& object) { return *Of(object.Plugin()->instance); }

GuidedTube MakeGuidedTube(host::Document& doc, double guideLength, double tubeLength, int rings, int sides,
                          double radius) {
    // The tube must exist before the Curvana object that is created below it. The guide gets no
    // parent, so moving the tube does not move the guide.
    host::Object& tube = Tube(doc, radius, tubeLength, rings, sides);
    host::Object& guide = StraightGuide(doc, guideLength);
    CurvanaObject curvana = MakeCurvana(doc, &tube);
    SetLink(curvana.object, GUIDE_SPLINE, guide);
    return {tube, guide, curvana};
}

}  // namespace fixtures
