// The module's hooks: message 1 and the resource folder, the start and its console lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "c4d_entry.h"
#include "c4d_resource.h"
#include "host_strings.h"
#include "memory.h"
#include "module_host.h"
#include "module_services.h"
#include "ocurvana.h"

using namespace moduletest;
namespace fs = std::filesystem;

namespace {

// The two lines a successful start prints, in this order. The tests compare the whole console with
// them, so an extra, missing or reordered line fails as well.
const std::vector<std::string> kStartLines = {"+ Curvana 3.0", "+ Curvana deformer for Cinema 4D R21"};

// A module file in a temporary folder with a copy of the module's resource beside it.
class ModuleBesideResource : public ModuleTest {
protected:
    // The base set-up runs first. The resource is in place before a test binds the module, so a
    // test that wants it missing or elsewhere uses the plain fixture instead.
    void SetUp() override {
        ModuleTest::SetUp();
        CopyModuleResource(temp.Path() / "res");
    }
    // Only the path matters: no file is created here under this name. Its parent folder is what
    // leads to the "res" copied in SetUp.
    std::string ModuleFile() const { return (temp.Path() / "Curvana.xdl64").string(); }
    TempFolder temp;
};

}  // namespace

TEST_F(ModuleTest, MessagesOtherThanOneDoNothing) {
    ASSERT_EQ(BindModule("/nowhere/Curvana/Curvana.xdl64"), 1);
    // Taken after binding, because binding allocates too; the final comparison then covers the
    // messages alone.
    const int64_t blocks = host::LiveBlocks();
    for (const int32_t id : {0, 2, 1000, -1}) {
        EXPECT_EQ(SendModuleMessage(id), 1) << "message " << id;
        // The hook is also called directly, so the check does not rest on the host's sending path
        // alone.
        EXPECT_TRUE(OnModuleMessage(id, nullptr));
    }
    EXPECT_EQ(host::ResourceLog().loads, 0);
    EXPECT_TRUE(host::ConsoleLines().empty());
    // This flag must stay clear: a load is attempted once, so an unrelated message that set it
    // would block the real message 1 later.
    EXPECT_FALSE(ModuleResource.loadAttempted);
    EXPECT_EQ(ModuleResource.folderCopy, nullptr);
    EXPECT_EQ(host::LiveBlocks(), blocks);
}

TEST_F(ModuleBesideResource, MessageOneLoadsTheResourceOnce) {
    ASSERT_EQ(BindModule(ModuleFile()), 1);
    EXPECT_EQ(SendModuleMessage(1), 1);
    EXPECT_EQ(host::ResourceLog().loads, 1);
    ASSERT_NE(ModuleResource.resourceHandle, nullptr);
    EXPECT_EQ(ModuleResource.releaseFlag, 1);
    ASSERT_NE(ModuleResource.folderCopy, nullptr);
    EXPECT_EQ(fs::path(host::LocationPath(*ModuleResource.folderCopy)), temp.Path() / "res");
    EXPECT_EQ(host::StringText(ResourceString(10000)), "Curvana");
    // Kept to compare addresses: after the second message 1 the same pointer must still be there,
    // which shows that the folder was neither computed again nor replaced.
    const CvLocation* folderCopy = ModuleResource.folderCopy;

    EXPECT_EQ(SendModuleMessage(1), 1);
    EXPECT_EQ(host::ResourceLog().loads, 1);
    EXPECT_EQ(ModuleResource.folderCopy, folderCopy);
    EXPECT_TRUE(host::ConsoleLines().empty());
}

TEST_F(ModuleTest, MessageOneWithoutResourcePrintsAndGivesUp) {
    TempFolder empty;  // no res beside the module
    ASSERT_EQ(BindModule((empty.Path() / "Curvana.xdl64").string()), 1);
    EXPECT_EQ(SendModuleMessage(1), -1);
    EXPECT_EQ(host::ConsoleLines(), std::vector<std::string>{"Missing res directory!"});
    // The log counts attempts, not successes: this load failed and still counts as one.
    EXPECT_EQ(host::ResourceLog().loads, 1);
    EXPECT_TRUE(ModuleResource.loadAttempted);

    // The attempt is final: printed again, never loaded again, even once the folder exists.
    CopyModuleResource(empty.Path() / "res");
    EXPECT_EQ(SendModuleMessage(1), -1);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces. The one-line list above has no such comma and needs none.
    EXPECT_EQ(host::ConsoleLines(), (std::vector<std::string>{"Missing res directory!", "Missing res directory!"}));
    EXPECT_EQ(host::ResourceLog().loads, 1);
}

TEST_F(ModuleBesideResource, MessageOneWithFailingLoadPrints) {
    // The folder exists here, so the failure comes from the load itself. It ends in the same line
    // and the same answer as a missing folder.
    host::FailResourceLoad(true);
    ASSERT_EQ(BindModule(ModuleFile()), 1);
    EXPECT_EQ(SendModuleMessage(1), -1);
    EXPECT_EQ(host::ConsoleLines(), std::vector<std::string>{"Missing res directory!"});
    EXPECT_EQ(host::ResourceLog().loads, 1);
    EXPECT_EQ(ModuleResource.resourceHandle, nullptr);
}

TEST_F(ModuleBesideResource, MessageOneWithoutMemoryTriesAgainLater) {
    ASSERT_EQ(BindModule(ModuleFile()), 1);
    const int64_t locations = host::LiveLocations();
    // Armed after binding, so that the failing allocation is the first one message 1 makes. It
    // stops before the load, which is why loads stays 0 and loadAttempted stays false, unlike a
    // load that was tried and failed.
    host::FailNextAllocations(1);
    EXPECT_EQ(SendModuleMessage(1), -1);
    EXPECT_EQ(host::ConsoleLines(), std::vector<std::string>{"Missing res directory!"});
    EXPECT_EQ(host::ResourceLog().loads, 0);
    EXPECT_FALSE(ModuleResource.loadAttempted);
    EXPECT_EQ(host::LiveLocations(), locations);  // the computed folder was destroyed

    // The armed failure covered one allocation, and no attempt was recorded, so the same message
    // now runs through to the load.
    EXPECT_EQ(SendModuleMessage(1), 1);
    EXPECT_EQ(host::ResourceLog().loads, 1);
    EXPECT_NE(ModuleResource.resourceHandle, nullptr);
}

TEST_F(ModuleTest, ResourceFolderRules) {
    TempFolder hostFolder;
    // Fixes the host folder to a known root, since the rule compares the module's place with it.
    host::OverrideHostFolder(hostFolder.Path().string());
    const fs::path root = hostFolder.Path();
    struct Case {
        const char* what;
        std::string moduleFile;  // empty: no location kept
        fs::path folder;
    };
    // With the module one folder below the root, as in root/plugins, the resource is looked for
    // under root/resource/modules/Curvana. One level deeper, or in the root itself, it is the
    // "res" beside the module file.
    const Case cases[] = {
        {"module folder directly in the host folder", (root / "plugins" / "Curvana.xdl64").string(),
         root / "resource" / "modules" / "Curvana"},
        {"module elsewhere", (root / "plugins" / "Curvana" / "Curvana.xdl64").string(),
         root / "plugins" / "Curvana" / "res"},
        {"module beside the host", (root / "Curvana.xdl64").string(), root / "res"},
        {"no module location", "", "res"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The failed allocation hits the binding, which still answers 1 but keeps no location. The
        // folder then comes out as the bare relative path "res".
        if (c.moduleFile.empty()) host::FailNextAllocations(1);
        ASSERT_EQ(BindModule(c.moduleFile.empty() ? "/anywhere/Curvana.xdl64" : c.moduleFile), 1);
        const int64_t locations = host::LiveLocations();
        {
            // Lives in its own block so that it is destroyed before the count below, which
            // therefore covers the returned location as well as the temporaries.
            const Location folder = ModuleResourceFolder();
            EXPECT_EQ(fs::path(host::LocationPath(folder.Value())), c.folder);
        }
        EXPECT_EQ(host::LiveLocations(), locations);  // every temporary destroyed
        // Ends the module inside the loop, so that the next case binds afresh with its own path.
        ASSERT_EQ(EndModule(), 1);
    }
}

TEST_F(ModuleTest, ResourceUnderTheHostFolderLoads) {
    TempFolder hostFolder;
    host::OverrideHostFolder(hostFolder.Path().string());
    // The resource is copied only under the host folder and nothing lies beside the module file,
    // so a successful load proves which folder was used.
    CopyModuleResource(hostFolder.Path() / "resource" / "modules" / "Curvana");
    ASSERT_EQ(BindModule((hostFolder.Path() / "plugins" / "Curvana.xdl64").string()), 1);
    EXPECT_EQ(SendModuleMessage(1), 1);
    EXPECT_EQ(host::StringText(ResourceString(10000)), "Curvana");
}

TEST_F(ModuleBesideResource, StartRegistersThenPrintsBothLines) {
    ASSERT_EQ(BindModule(ModuleFile()), 1);
    ASSERT_EQ(SendModuleMessage(1), 1);
    // Taken after message 1, so that strings kept by the loaded resource do not count as leaks of
    // the start.
    const int64_t strings = host::LiveStrings();
    EXPECT_EQ(StartModule(), 1);
    EXPECT_EQ(host::ConsoleLines(), kStartLines);
    EXPECT_NE(host::FindPlugin(ID_CURVANA), nullptr);
    EXPECT_EQ(host::LiveStrings(), strings);  // every line and piece released
}

TEST_F(ModuleTest, StartBeforeMessageOneRegistersNothing) {
    TempFolder temp;
    // The resource is present on disk, so what keeps the type from being registered is the missing
    // message 1, not missing files.
    CopyModuleResource(temp.Path() / "res");
    ASSERT_EQ(BindModule((temp.Path() / "Curvana.xdl64").string()), 1);
    // The start succeeds and prints its lines although no type was registered: without a loaded
    // display name, registration is skipped rather than failed.
    EXPECT_EQ(StartModule(), 1);
    EXPECT_EQ(host::ConsoleLines(), kStartLines);
    EXPECT_TRUE(host::RegisteredPluginIds().empty());
    EXPECT_EQ(host::BitmapLog().allocs, 0);
    // A later message 1 still loads the resource; the type stays unregistered.
    EXPECT_EQ(SendModuleMessage(1), 1);
    EXPECT_EQ(host::ResourceLog().loads, 1);
    EXPECT_TRUE(host::RegisteredPluginIds().empty());
}

TEST_F(ModuleBesideResource, StartLineWithoutAPieceIsPrintedWithoutIt) {
    // Each line makes its prefix (Create 1) and then its text (Create 2) of the first line.
    struct Case {
        const char* what;
        int32_t failingCreate;
        std::string firstLine;
    };
    for (const Case& c : {Case{"prefix", 1, "Curvana 3.0"}, Case{"text", 2, "+ "}}) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(BindModule(ModuleFile()), 1);
        const int64_t strings = host::LiveStrings();
        // Message 1 is not sent, so registration is skipped and the counted creates are those of
        // the lines. Failing the first leaves "Curvana 3.0", failing the second leaves "+ "; the
        // second line is complete either way.
        host::FailStringCreate(c.failingCreate);
        EXPECT_EQ(StartModule(), 1);
        EXPECT_EQ(host::ConsoleLines(), (std::vector<std::string>{c.firstLine, kStartLines[1]}));
        EXPECT_EQ(host::LiveStrings(), strings);
        // Clears the console between the cases; otherwise the second pass would find the first
        // pass's lines before its own.
        ResetModule();
    }
}

TEST_F(ModuleBesideResource, RefusedRegistrationStartsNothing) {
    ASSERT_EQ(BindModule(ModuleFile()), 1);
    ASSERT_EQ(SendModuleMessage(1), 1);
    host::RefuseRegistrations(true);
    // The lines are printed only once registration has succeeded, so a refusal leaves the console
    // empty and the answer 0.
    EXPECT_EQ(StartModule(), 0);
    EXPECT_TRUE(host::ConsoleLines().empty());
}
