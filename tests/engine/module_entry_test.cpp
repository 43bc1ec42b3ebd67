// The module entry c4d_main: its answers, the binding and the end.
#include <gtest/gtest.h>

#include "c4d_entry.h"
#include "c4d_host.h"
#include "c4d_resource.h"
#include "memory.h"
#include "module_host.h"
#include "module_services.h"
#include "ops.h"

using namespace moduletest;

namespace {

constexpr const char* kModuleFile = "/opt/host/plugins/Curvana/Curvana.xdl64";

// A root table like the host's, with another interface version.
CvHostTable TableOfVersion(int32_t version) {
    // A copy in which the version alone differs, so a refusal can be put down to it. The caller
    // must keep the result alive while it is bound, because the framework keeps the table's
    // address.
    CvHostTable table = host::HostTable();
    table.version = version;
    return table;
}

}  // namespace

TEST_F(ModuleTest, EntryAnswersQueryAndUnknownActionsWithoutHooks) {
    ASSERT_EQ(BindModule(kModuleFile), 1);
    struct Case {
        int32_t action;
        int32_t answer;
    };
    // Action 4 is the query and answers 5; the others are unknown and answer −1. Null arguments
    // suffice because none of these actions reads them.
    for (const Case& c : {Case{4, 5}, Case{0, -1}, Case{5, -1}, Case{7, -1}, Case{-1, -1}, Case{1000, -1}}) {
        EXPECT_EQ(c4d_main(c.action, nullptr, nullptr, nullptr), c.answer) << "action " << c.action;
    }
    // No hook ran: nothing printed, no resource asked for, nothing registered, still bound.
    EXPECT_TRUE(host::ConsoleLines().empty());
    EXPECT_EQ(host::ResourceLog().loads, 0);
    EXPECT_TRUE(host::RegisteredPluginIds().empty());
    EXPECT_EQ(framework::UseCount(), 1);
}

TEST_F(ModuleTest, BindingTestsVersionAndLocation) {
    struct Case {
        int32_t version;
        const char* file;
        int32_t answer;
    };
    // 21000 is the lowest version accepted here: 20999 is refused although its location is good,
    // and 21000 is refused when the location is missing. Both conditions must hold.
    for (const Case& c : {Case{20999, kModuleFile, -3}, Case{0, kModuleFile, -3}, Case{21000, nullptr, -3},
                         Case{21000, kModuleFile, 1}, Case{21014, kModuleFile, 1}}) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << (c.file ? " with" : " without") << " location");
        const CvHostTable table = TableOfVersion(c.version);
        const int64_t blocksBefore = host::LiveBlocks();
        ASSERT_EQ(BindModule(&table, c.file), c.answer);
        if (c.answer == 1) {
            EXPECT_EQ(framework::UseCount(), 1);
            EXPECT_EQ(framework::HostTable(), &table);
            ASSERT_NE(framework::ModuleLocation(), nullptr);
            EXPECT_EQ(host::LocationPath(*framework::ModuleLocation()), kModuleFile);
            // The one additional block is the stored module location, which the end gives back.
            EXPECT_EQ(host::LiveBlocks(), blocksBefore + 1);
            EXPECT_EQ(EndModule(), 1);
            EXPECT_EQ(framework::ModuleLocation(), nullptr);
            EXPECT_EQ(host::LiveBlocks(), blocksBefore);
        } else {
            EXPECT_EQ(framework::UseCount(), 0);
            EXPECT_NE(framework::HostTable(), &table);
            EXPECT_EQ(framework::ModuleLocation(), nullptr);
            EXPECT_EQ(host::LiveBlocks(), blocksBefore);
        }
        // The table is local to this loop pass, so the framework must let go of its address before
        // it goes out of scope.
        framework::BindHostTable(nullptr);
    }
}

TEST_F(ModuleTest, RefusedBindingLeavesNothingBound) {
    const CvHostTable old = TableOfVersion(20999);
    ASSERT_EQ(BindModule(&old, kModuleFile), -3);
    EXPECT_EQ(framework::UseCount(), 0);
    // Tested afresh: another refusal, then the binding the host can honour.
    EXPECT_EQ(BindModule(&old, kModuleFile), -3);
    EXPECT_EQ(BindModule(&host::HostTable(), nullptr), -3);
    EXPECT_EQ(framework::UseCount(), 0);
    ASSERT_EQ(BindModule(kModuleFile), 1);
    EXPECT_EQ(framework::UseCount(), 1);
    EXPECT_EQ(framework::HostTable(), &host::HostTable());
    ASSERT_NE(framework::ModuleLocation(), nullptr);
    EXPECT_EQ(host::LocationPath(*framework::ModuleLocation()), kModuleFile);
}

TEST_F(ModuleTest, SecondBindingReadsNoTable) {
    ASSERT_EQ(BindModule(kModuleFile), 1);
    const CvLocation* kept = framework::ModuleLocation();
    // Version 1 with a null location would be refused as a first binding. The answer 1 shows that
    // a module already in use skips both tests and just raises its count.
    const CvHostTable old = TableOfVersion(1);
    EXPECT_EQ(BindModule(&old, nullptr), 1);
    EXPECT_EQ(framework::UseCount(), 2);
    EXPECT_EQ(framework::HostTable(), &host::HostTable());
    EXPECT_EQ(framework::ModuleLocation(), kept);
}

TEST_F(ModuleTest, OnlyTheLastEndReleases) {
    TempFolder temp;
    // Message 1 loads the module's resource, so a real folder has to lie beside the module path.
    CopyModuleResource(temp.Path() / "res");
    ASSERT_EQ(BindModule((temp.Path() / "Curvana.xdl64").string()), 1);
    ASSERT_EQ(BindModule((temp.Path() / "Curvana.xdl64").string()), 1);
    ASSERT_EQ(SendModuleMessage(1), 1);
    // Measured after the load, so the count includes the folder copy as well as the location; the
    // last end brings it down by two.
    const int64_t blocks = host::LiveBlocks();

    EXPECT_EQ(EndModule(), 1);  // 2 → 1: nothing else
    EXPECT_EQ(framework::UseCount(), 1);
    EXPECT_EQ(host::ResourceLog().releases, 0);
    EXPECT_NE(ModuleResource.resourceHandle, nullptr);
    EXPECT_NE(framework::ModuleLocation(), nullptr);
    EXPECT_EQ(host::LiveBlocks(), blocks);

    EXPECT_EQ(EndModule(), 1);  // 1 → 0: the end and the releases
    EXPECT_EQ(framework::UseCount(), 0);
    EXPECT_EQ(host::ResourceLog().releases, 1);
    EXPECT_EQ(host::ResourceLog().lastReleaseFlag, 1);
    EXPECT_EQ(ModuleResource.resourceHandle, nullptr);
    EXPECT_EQ(ModuleResource.folderCopy, nullptr);
    // The flag outlives the release, so it says that a load was tried, not that a resource is
    // present.
    EXPECT_TRUE(ModuleResource.loadAttempted);
    EXPECT_EQ(framework::ModuleLocation(), nullptr);
    EXPECT_EQ(host::LiveBlocks(), blocks - 2);  // the folder copy and the module location

    // What the unload runs once more finds nothing left.
    FreeModuleResource();
    // Still one release: the handle and folder copy were set to null the first time, so repeating
    // the call is harmless.
    EXPECT_EQ(host::ResourceLog().releases, 1);
    EXPECT_EQ(host::LiveBlocks(), blocks - 2);
}

TEST_F(ModuleTest, EndWithoutBindingDoesNothing) {
    EXPECT_EQ(EndModule(), 1);
    EXPECT_EQ(framework::UseCount(), 0);
    // The count did not go below zero: one binding and one end balance again.
    ASSERT_EQ(BindModule(kModuleFile), 1);
    EXPECT_EQ(framework::UseCount(), 1);
    EXPECT_EQ(EndModule(), 1);
    EXPECT_EQ(framework::UseCount(), 0);
    EXPECT_EQ(framework::ModuleLocation(), nullptr);
    EXPECT_EQ(EndModule(), 1);
    EXPECT_EQ(framework::UseCount(), 0);
}

TEST_F(ModuleTest, BindingWithoutMemoryKeepsNoLocation) {
    // The failure hits the block for the module location. Unlike a null location passed by the
    // host, which is refused with −3, this still counts as a binding.
    host::FailNextAllocations(1);
    ASSERT_EQ(BindModule(kModuleFile), 1);
    EXPECT_EQ(framework::UseCount(), 1);
    EXPECT_EQ(framework::ModuleLocation(), nullptr);
    // With no location to build on, the resource folder falls back to the bare relative name.
    EXPECT_EQ(host::LocationPath(ModuleResourceFolder().Value()), "res");
}
