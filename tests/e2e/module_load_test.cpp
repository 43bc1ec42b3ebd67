// The built module, loaded from its file as the host loads it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "loader.h"
#include "memory.h"
#include "module_host.h"
#include "module_services.h"

namespace fs = std::filesystem;

namespace {

// Repeats ID_CURVANA as a literal, so a changed id in the module makes the lookups below fail.
constexpr int32_t kCurvanaId = 1016720;

const std::vector<std::string> kStartLines = {"+ Curvana 3.0", "+ Curvana deformer for Cinema 4D R21"};

// RTLD_NOLOAD never loads anything: it yields a handle only when the library is already in the
// process. That handle adds a reference, which must be closed again or the check itself would keep
// the module loaded.
bool IsLoaded(const char* file) {
    void* handle = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

// Every .cpp file of the module's sources, by name.
std::set<std::string> ModuleSourceFiles() {
    // The folder above the resource folder is taken as the root of the sources. The scan does not
    // descend into subfolders, so a new source folder has to be added to this list.
    const fs::path root = fs::path(CURVANA_SOURCE_RES).parent_path();
    std::set<std::string> files;
    for (const char* folder : {"framework", "source", "source/object"}) {
        for (const auto& entry : fs::directory_iterator(root / folder)) {
            if (entry.path().extension() == ".cpp") files.insert(entry.path().filename().string());
        }
    }
    return files;
}

const CvEntity* CurvanaRecord(const CvFrameworkRecord& record) {
    for (const CvEntity* m = record.modules; m != nullptr; m = m->nextModule) {
        // A null text is replaced first, because building a std::string from a null pointer is
        // undefined.
        const std::string id = m->id.text != nullptr ? m->id.text : "";
        // The suffix is 11 characters long, so the size test demands at least one character before
        // it; "net.curvana.CurvanaR21" passes and a bare ".CurvanaR21" does not.
        if (id.size() > 11 && id.ends_with(".CurvanaR21")) return m;
    }
    return nullptr;
}

class ModuleFile : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetModuleServices();
        // A module still in memory would not run its initialisers again on the next dlopen. The
        // fatal assertion keeps the test body from running in that state.
        ASSERT_FALSE(IsLoaded(CURVANA_MODULE_FILE)) << "a previous test left the module loaded";
    }
    void TearDown() override { host::ResetModuleServices(); }
};

// A host folder laid out as a user installs the module: HOST/plugins/Curvana.xdl64 (a copy
// of the built module) and its resource in HOST/resource/modules/Curvana; beside it, LINK,
// a link to HOST.
class HostLayout {
public:
    HostLayout() {
        // Creates the host folder along with plugins, so the copies below have somewhere to go.
        fs::create_directories(host_ / "plugins");
        fs::copy_file(CURVANA_MODULE_FILE, host_ / "plugins" / "Curvana.xdl64");
        moduletest::CopyModuleResource(Resource());
        fs::create_directory_symlink(host_, link_);
    }
    const fs::path& Host() const { return host_; }
    const fs::path& Link() const { return link_; }
    fs::path Resource() const { return host_ / "resource" / "modules" / "Curvana"; }

private:
    // Must stay declared before the two paths: members are initialised in declaration order, and
    // both paths are built from it.
    moduletest::TempFolder temp_;
    fs::path host_ = temp_.Path() / "host";
    fs::path link_ = temp_.Path() / "link";
};

// Makes `folder` the current folder until the end of the scope.
class InFolder {
public:
    // The old folder is saved in the initialiser, before the body changes it. The current folder
    // belongs to the whole process, so relative paths everywhere are affected until the destructor
    // runs.
    explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(previous_); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    fs::path previous_;
};


}  // namespace

TEST_F(ModuleFile, ExportsOnlyTheEntryAndTheFrameworkRecord) {
    void* library = dlopen(CURVANA_MODULE_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_NE(dlsym(library, "c4d_main"), nullptr);
    EXPECT_NE(dlsym(library, "g_maxon"), nullptr);
    // These names exist in the module's code but must not be visible from outside. The last one is
    // the mangled C++ name of RegisterCurvanaObject().
    for (const char* hidden : {"g_moduleRecord", "ModuleResource", "OnModuleStart", "_Z21RegisterCurvanaObjectv"}) {
        EXPECT_EQ(dlsym(library, hidden), nullptr) << hidden;
    }
    dlclose(library);
    EXPECT_FALSE(IsLoaded(CURVANA_MODULE_FILE));
}

TEST_F(ModuleFile, IdentityStandsBeforeTheFirstCall) {
    void* library = dlopen(CURVANA_MODULE_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto* record = static_cast<const CvFrameworkRecord*>(dlsym(library, "g_maxon"));
    ASSERT_NE(record, nullptr);
    // Loading ran every initialiser without the host: the method tables are still empty.
    EXPECT_EQ(record->version, 21014);
    EXPECT_EQ(record->system.AllocClear, nullptr);
    EXPECT_EQ(record->strings.Create, nullptr);

    const CvEntity* module = CurvanaRecord(*record);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->kind, CV_ENTITY_MODULE);
    EXPECT_EQ(module->dependencyCount, 8);
    ASSERT_NE(module->owner, nullptr);
    // The owner is the unit record defined in register.cpp. Unit ids are compared as bare file
    // names, which is also the form ModuleSourceFiles returns.
    EXPECT_STREQ(module->owner->id.text, "register.cpp");
    std::set<std::string> units;
    for (const CvEntity* u = module->firstUnit; u != nullptr; u = u->nextUnit) units.insert(u->id.text);
    // Every source file registers its unit with the one line
    //     static const framework::TranslationUnit translationUnit{__FILE__};
    std::string missing;
    for (const std::string& file : ModuleSourceFiles()) {
        // Erasing each match checks both directions: a file without a record is collected in the
        // message, and whatever remains in the set is a record without a file.
        if (units.erase(file) == 0) missing += " " + file;
    }
    EXPECT_EQ(missing, "") << "these files register no unit record";
    // The streamed text is evaluated only when the check fails, so begin() is never dereferenced
    // on an empty set.
    EXPECT_TRUE(units.empty()) << "units of files that are not sources: " << *units.begin();
    dlclose(library);
}

TEST_F(ModuleFile, UnloadResetsTheDependencyIdentifiers) {
    // In a child process: the check is registered on the exit list before the module is
    // loaded, so it runs after the module's own exit routines, with the library still mapped.
    static const CvEntity* module = nullptr;
    // Static, like the pointer above, because the exit handler is a plain function pointer and can
    // capture nothing.
    static CvId before{};
    const auto loadAndExit = [] {
        std::atexit([] {
            // The id text is compared by address, not by content: unloading must leave the
            // module's own id untouched while it clears the dependency ids.
            bool ok = module->dependencyCount == 8 && module->dependencies != nullptr && module->id.text == before.text &&
                      module->id.key == before.key && module->owner != nullptr;
            for (int i = 0; ok && i < 8; ++i) ok = module->dependencies[i].text == nullptr && module->dependencies[i].key == 0;
            // Ends the process at once with the verdict. The codes tell failures apart: 1 for a
            // failed load, 2 for a missing module record or dependency text, 3 for a wrong state
            // after unloading.
            std::_Exit(ok ? 0 : 3);
        });
        void* library = dlopen(CURVANA_MODULE_FILE, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) std::_Exit(1);
        module = CurvanaRecord(*static_cast<const CvFrameworkRecord*>(dlsym(library, "g_maxon")));
        // Makes sure that the last dependency text is set now, so that finding it null later
        // proves a reset.
        if (module == nullptr || module->dependencies[7].text == nullptr) std::_Exit(2);
        before = module->id;
        // Has to be exit and not _Exit, which would skip the exit handlers under test.
        std::exit(0);
    };
    EXPECT_EXIT(loadAndExit(), ::testing::ExitedWithCode(0), "");
}

TEST_F(ModuleFile, LoaderNamesWhatIsMissing) {
    const std::string missing = (fs::path(CURVANA_TEST_DATA) / "no_such_module.xdl64").string();
    try {
        host::LoadedModule module(missing);
        ADD_FAILURE() << "loaded";
    } catch (const host::ModuleLoadError& e) {
        // rfind with position 0 tests for a prefix; the reason after it comes from the system and
        // is not compared.
        EXPECT_EQ(std::string(e.what()).rfind(missing + ": cannot be loaded: ", 0), 0u) << e.what();
    }
    try {
        host::LoadedModule module("libm.so.6");  // a library, not a module
        ADD_FAILURE() << "loaded";
    } catch (const host::ModuleLoadError& e) {
        EXPECT_EQ(std::string(e.what()), "libm.so.6: not a module: it exports no c4d_main");
    }
}

TEST_F(ModuleFile, LoadStartEndUnload) {
    // The baseline for the leak check: the count must be back at this value once the module is
    // gone.
    const int64_t blocks = host::LiveBlocks();
    {
        // The inner block bounds the module's life; its destructor ends and unloads it before the
        // checks that follow. The steps are fatal assertions because each builds on the one
        // before.
        auto module = std::make_unique<host::LoadedModule>(CURVANA_MODULE_FILE);
        ASSERT_EQ(module->Bind(), 1);
        ASSERT_EQ(module->Message(CV_MODULE_MSG_RESOURCE), 1);
        ASSERT_EQ(module->Start(), 1);
        EXPECT_EQ(host::ConsoleLines(), kStartLines);
        EXPECT_EQ(host::ResourceLog().loads, 1);

        const host::RegisteredPlugin* plugin = host::FindPlugin(kCurvanaId);
        ASSERT_NE(plugin, nullptr);
        EXPECT_EQ(plugin->name, "Curvana");
        EXPECT_EQ(plugin->description, "OCurvana");
        EXPECT_EQ(plugin->record.info, CV_OBJECTINFO_MODIFIER);
        ASSERT_TRUE(plugin->icon.has_value());
        EXPECT_EQ(plugin->icon->width, 64);
        EXPECT_EQ(fs::path(host::BitmapLog().loadedFiles.at(0)),
                  fs::path(CURVANA_MODULE_FILE).parent_path() / "res" / "Curvana.tif");
        ASSERT_EQ(host::RegisteredDescriptions().size(), 1u);
        // Equals the number of ids in CurvanaParameter, RESERVED_1009 included.
        EXPECT_EQ(host::RegisteredDescriptions()[0].description.parameters.size(), 18u);
        EXPECT_EQ(host::LiveBlocks(), blocks + 2);  // the module location and the folder copy
    }
    // Ended (the resource released once, with flag 1), forgotten and unloaded.
    EXPECT_EQ(host::ResourceLog().releases, 1);
    EXPECT_EQ(host::ResourceLog().lastReleaseFlag, 1);
    EXPECT_EQ(host::LiveBlocks(), blocks);
    EXPECT_EQ(host::FindPlugin(kCurvanaId), nullptr);
    EXPECT_FALSE(IsLoaded(CURVANA_MODULE_FILE));
}

TEST_F(ModuleFile, ModuleInTheHostFolderFindsItsResourceHoweverItIsNamed) {
    const HostLayout layout;
    struct Case {
        const char* what;
        fs::path current;     // the current folder while the module is loaded
        std::string module;   // as the user names it
        fs::path hostFolder;  // as the host reports its own folder
    };
    // The cases vary where the link appears: in the current folder, the module's path or the
    // host's own folder. In the last one the module and the host folder are spelled differently
    // though they are the same place, so comparing path texts would not match them.
    const Case cases[] = {
        {"relative, from the host folder", layout.Host(), "plugins/Curvana.xdl64", layout.Host()},
        {"relative, with a dot", layout.Host(), "./plugins/Curvana.xdl64", layout.Host()},
        {"relative, from the host folder entered through the link", layout.Link(), "plugins/Curvana.xdl64",
         layout.Link()},
        {"relative, from elsewhere", layout.Host() / "resource", "../plugins/Curvana.xdl64", layout.Host()},
        {"the module through the link", layout.Host(), (layout.Link() / "plugins" / "Curvana.xdl64").string(),
         layout.Host()},
        {"the host folder through the link", layout.Host(), (layout.Host() / "plugins" / "Curvana.xdl64").string(),
         layout.Link()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the logs of the previous case; otherwise the check for exactly one loaded folder
        // would count earlier loads.
        host::ResetModuleServices();
        host::OverrideHostFolder(c.hostFolder.string());
        {
            // Declared before the module and therefore destroyed after it, so the module is also
            // unloaded while this folder is current.
            const InFolder current(c.current);
            std::unique_ptr<host::LoadedModule> module;
            ASSERT_NO_THROW(module = host::LoadAndStartModule(c.module));
            EXPECT_EQ(host::ConsoleLines(), kStartLines);
            ASSERT_EQ(host::ResourceLog().loadedFolders.size(), 1u);
            const fs::path loaded = host::ResourceLog().loadedFolders[0];
            EXPECT_TRUE(loaded.is_absolute()) << loaded;
            // Compares the folders on disk, not their spelling, so a path through the link is
            // accepted too.
            EXPECT_TRUE(fs::equivalent(loaded, layout.Resource())) << loaded;
        }
        EXPECT_FALSE(IsLoaded((layout.Host() / "plugins" / "Curvana.xdl64").c_str()));
    }
    host::OverrideHostFolder(std::nullopt);
}

TEST_F(ModuleFile, HostToolInItsFolderLoadsTheModuleByARelativePath) {
    // The tool, copied into the host folder, reports that folder as its own.
    const HostLayout layout;
    fs::copy_file(CURVANA_HOST_TOOL, layout.Host() / "curvana-host");
    const fs::path scene = fs::path(CURVANA_TEST_DATA) / "scenes" / "runner_straight.json";
    // The cd takes effect only in the child shell, so the test's own current folder stays put. The
    // quotes keep paths with spaces whole, and the redirected output lands in the host folder,
    // where the checks below read it.
    const std::string command = "cd '" + layout.Host().string() + "' && ./curvana-host '" + scene.string() +
                                "' --module plugins/Curvana.xdl64 --out out.obj >stdout 2>stderr";
    ASSERT_EQ(std::system(command.c_str()), 0) << moduletest::ReadFileText(layout.Host() / "stderr");
    EXPECT_EQ(moduletest::ReadFileText(layout.Host() / "stdout").rfind("+ Curvana 3.0\n", 0), 0u) << moduletest::ReadFileText(layout.Host() / "stdout");
    EXPECT_TRUE(fs::exists(layout.Host() / "out.obj"));
}
