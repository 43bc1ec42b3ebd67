// The built module end to end: loaded from its file, started, a Curvana object created
// through the registry in a scene built in code and evaluated, then ended and unloaded.
#include <gtest/gtest.h>

#include <memory>

#include "evaluate.h"
#include "fixtures.h"
#include "loader.h"
#include "memory.h"
#include "module_services.h"
#include "ocurvana.h"
#include "scene.h"

namespace {

const host::Container::Value* Param(const host::Object& object, int32_t id) { return object.Params().Find(id); }

}  // namespace

TEST(ModuleScene, CurvanaFromTheLoadedModuleInAScene) {
    host::ResetModuleServices();
    const int64_t blocks = host::LiveBlocks();
    {
        // The module first, the document after it: the document (and the instances the
        // module allocated in it) goes before the module is unloaded.
        std::unique_ptr<host::LoadedModule> module = host::LoadAndStartModule(CURVANA_MODULE_FILE);
        EXPECT_EQ(host::ConsoleLines(),
                  (std::vector<std::string>{"+ Curvana 3.0", "+ Curvana deformer for Cinema 4D R21"}));
        const host::RegisteredPlugin* plugin = host::FindPlugin(ID_CURVANA);
        ASSERT_NE(plugin, nullptr);

        host::Document doc;
        host::Object& tube = fixtures::Tube(doc, 10.0, 100.0, 5, 8);
        host::Object& guide = fixtures::StraightGuide(doc, 200.0);
        host::Object* curvana = host::CreatePluginObject(doc, plugin->record, ID_CURVANA, "Curvana", &tube);
        ASSERT_NE(curvana, nullptr);
        ASSERT_NE(curvana->Plugin(), nullptr);
        EXPECT_EQ(curvana->Plugin()->record.destroy, plugin->record.destroy);

        // The loaded module's initialisation wrote the defaults into the host's container.
        ASSERT_NE(Param(*curvana, SCALE), nullptr);
        EXPECT_EQ(std::get<double>(*Param(*curvana, SCALE)), 1.0);
        ASSERT_NE(Param(*curvana, UP_VECTOR), nullptr);
        const CvVector up = std::get<CvVector>(*Param(*curvana, UP_VECTOR));
        EXPECT_EQ(up.y, 1.0);
        EXPECT_NE(Param(*curvana, SCALE_CURVE), nullptr);
        EXPECT_NE(Param(*curvana, TWIST_CURVE), nullptr);
        EXPECT_EQ(Param(*curvana, GUIDE_SPLINE), nullptr);

        // Evaluated through the record the host copied: dirty check and deformation run in
        // the loaded module. Without a guide the points stay as they are.
        const std::vector<CvVector> authored = tube.Points();
        host::EvaluateDocument(doc);
        ASSERT_EQ(tube.Points().size(), authored.size());
        for (size_t i = 0; i < authored.size(); ++i) {
            EXPECT_EQ(tube.Points()[i].x, authored[i].x);
            EXPECT_EQ(tube.Points()[i].y, authored[i].y);
            EXPECT_EQ(tube.Points()[i].z, authored[i].z);
        }
        // With the guide linked and SCALE 2, the straight guide along +Z doubles every
        // cross-section: (x, y, z) goes to (2x, 2y, z); the guide's length is written back.
        fixtures::SetLink(*curvana, GUIDE_SPLINE, guide);
        curvana->Params().Set(SCALE, 2.0);
        host::EvaluateDocument(doc);
        for (size_t i = 0; i < authored.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(tube.Points()[i].x, 2 * authored[i].x, 1e-9);  // arc-length lookups, not exact
            EXPECT_NEAR(tube.Points()[i].y, 2 * authored[i].y, 1e-9);
            EXPECT_NEAR(tube.Points()[i].z, authored[i].z, 1e-9);
        }
        ASSERT_NE(Param(*curvana, GUIDE_LENGTH), nullptr);
        EXPECT_NEAR(std::get<double>(*Param(*curvana, GUIDE_LENGTH)), 200.0, 1e-9);
    }
    // The document's instances were destroyed by the module, the module ended (its kept
    // blocks freed, its resource released) and unloaded, its plug-in forgotten.
    EXPECT_EQ(host::LiveBlocks(), blocks);
    EXPECT_EQ(host::ResourceLog().releases, 1);
    EXPECT_EQ(host::FindPlugin(ID_CURVANA), nullptr);
    host::ResetModuleServices();
}
