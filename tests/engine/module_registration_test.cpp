// Registration of the Curvana object type, and the record the framework hands the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <fstream>
#include <functional>

#include "Curvana.h"
#include "CurvanaRegister.h"
#include "c4d_registration.h"
#include "c4d_resource.h"
#include "host_strings.h"
#include "libraries.h"
#include "module_host.h"
#include "module_services.h"
#include "ocurvana.h"

using namespace moduletest;
namespace fs = std::filesystem;

namespace {

// Fixture with the module's resource copied to a temporary folder but not yet loaded, so that a
// test can change or remove files before it calls LoadResource.
class Registration : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        CopyModuleResource(Res());
    }
    void TearDown() override {
        // Undone before the base tears down, so that a library overridden by one test is not seen
        // by the next.
        host::RestoreLibraries();
        ModuleTest::TearDown();
    }
    fs::path Res() const { return temp.Path() / "res"; }
    // Binds the module beside Res() and loads it.
    void LoadResource() {
        // A fatal failure here leaves only this helper, not the calling test, which goes on to its
        // next line.
        ASSERT_EQ(BindModule((temp.Path() / "Curvana.xdl64").string()), 1);
        ASSERT_EQ(SendModuleMessage(1), 1);
    }
    TempFolder temp;
};

// Replaces the file's content. The temporary stream closes at the end of the statement, so the
// text is on disk when the function returns.
void WriteFile(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

// A library that exists but whose entries are zero: it stands for a lookup that succeeds and then
// offers no operation, as opposed to a null library. Static storage keeps the pointer valid while
// it is installed.
const CvDescriptionLibrary kLibraryWithoutEntry = {};

}  // namespace

TEST_F(Registration, RegistersTheTypeWithIconAndDescription) {
    LoadResource();
    ASSERT_TRUE(RegisterCurvanaObject());

    const host::RegisteredPlugin* plugin = host::FindPlugin(ID_CURVANA);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->type, CV_PLUGINTYPE_OBJECT);
    EXPECT_EQ(plugin->name, "Curvana");
    EXPECT_EQ(plugin->description, "OCurvana");
    const CvObjectRegistration& record = plugin->record;
    EXPECT_EQ(record.info, CV_OBJECTINFO_MODIFIER);
    EXPECT_EQ(record.diskLevel, 0);
    EXPECT_EQ(record.destroy, &DestroyCurvana);
    EXPECT_NE(record.allocate, nullptr);
    EXPECT_NE(record.modifyPoints, nullptr);  // handed over for the modifier flag
    // The entries are function pointers of different types, so each is reduced to a bool to fit
    // into one list.
    for (const bool present : {record.init != nullptr, record.release != nullptr, record.message != nullptr,
                               record.draw != nullptr, record.checkDirty != nullptr, record.read != nullptr,
                               record.detectHandle != nullptr, record.moveHandle != nullptr}) {
        EXPECT_TRUE(present);
    }

    ASSERT_TRUE(plugin->icon.has_value());
    EXPECT_EQ(plugin->icon->width, 64);
    EXPECT_EQ(plugin->icon->height, 64);
    // Fatal, because at(100) below would throw if the entry were missing.
    ASSERT_EQ(plugin->icon->data.count(100), 1u);
    EXPECT_EQ(plugin->icon->data.at(100).type, CV_DATATYPE_REAL);
    // The payload holds the bits of a double, not a number to convert, hence the bit_cast.
    EXPECT_EQ(std::bit_cast<double>(plugin->icon->data.at(100).payload), 1.0);
    EXPECT_EQ(fs::path(host::BitmapLog().loadedFiles.at(0)), Res() / "Curvana.tif");
    EXPECT_EQ(host::BitmapLog().frees, 1);  // the module's own bitmap; the host kept a copy
    EXPECT_EQ(host::LiveBitmaps(), 0);

    ASSERT_EQ(host::RegisteredDescriptions().size(), 1u);
    EXPECT_EQ(host::RegisteredDescriptions()[0].pluginId, ID_CURVANA);
    EXPECT_EQ(host::RegisteredDescriptions()[0].description.name, "OCurvana");
}

TEST_F(Registration, OutcomesAndTheIconFreedOnce) {
    struct Case {
        const char* what;
        // Takes the resource folder because it runs on a fresh copy of it, which it may damage
        // freely.
        std::function<void(const fs::path& res)> arrange;  // before the resource is loaded
        bool answer;
        // Tells a failure before the host was asked from a refusal by the host itself; both give
        // the answer false.
        bool hostAsked;  // RegisterHostPlugin reached
        // Looked at only when the type was registered, so its value in the failing cases has no
        // effect.
        bool icon;       // the registered type has an icon
    };
    // The cases fall into three groups. Trouble with the icon does not stop the registration, and
    // the type just has none. Trouble with the description ends it before the host is asked for
    // the type. A refusal by the host comes last, after the description was accepted.
    const Case cases[] = {
        {"no icon file", [](const fs::path& res) { fs::remove(res / "Curvana.tif"); }, true, true, false},
        {"unreadable icon", [](const fs::path& res) { WriteFile(res / "Curvana.tif", "not a tiff"); }, true, true,
         false},
        {"no bitmap", [](const fs::path&) { host::FailBitmapAlloc(true); }, true, true, false},
        {"description refused", [](const fs::path&) { host::RefuseDescriptions(true); }, false, false, true},
        {"description not in the resource", [](const fs::path& res) { fs::remove_all(res / "description"); }, false,
         false, true},
        {"no description library", [](const fs::path&) { host::OverrideLibrary(CV_LIBRARY_DESCRIPTION, nullptr); },
         false, false, true},
        {"library without the operation",
         [](const fs::path&) { host::OverrideLibrary(CV_LIBRARY_DESCRIPTION, &kLibraryWithoutEntry); }, false, false,
         true},
        {"registration refused", [](const fs::path&) { host::RefuseRegistrations(true); }, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The order matters: the earlier case is reset first, then the folder is rebuilt whole,
        // then this case's damage is done, and only then is the resource loaded from it.
        ResetModule();
        fs::remove_all(Res());
        CopyModuleResource(Res());
        c.arrange(Res());
        LoadResource();

        EXPECT_EQ(RegisterCurvanaObject(), c.answer);
        const host::RegisteredPlugin* plugin = host::FindPlugin(ID_CURVANA);
        EXPECT_EQ(plugin != nullptr, c.answer);
        // The registry's refusals of a plug-in start "plug-in "; those of a description do not.
        const auto& errors = host::RegistryErrors();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        const bool pluginRefused = std::any_of(errors.begin(), errors.end(),
                                               [](const std::string& e) { return e.rfind("plug-in ", 0) == 0; });
        // The host was asked if it either holds the type or recorded a refusal of it. With the
        // description refused, neither is the case.
        EXPECT_EQ(plugin != nullptr || pluginRefused, c.hostAsked);
        if (plugin != nullptr) {
            EXPECT_EQ(plugin->icon.has_value(), c.icon);
        }
        // Whatever was allocated was freed exactly once, and nothing else.
        EXPECT_EQ(host::BitmapLog().frees, host::BitmapLog().allocs);
        EXPECT_EQ(host::BitmapLog().badFrees, 0);
        EXPECT_EQ(host::LiveBitmaps(), 0);
        EXPECT_TRUE(host::ConsoleLines().empty());
        // Two cases override the description library. This is undone in the loop because TearDown
        // runs only after the last case.
        host::RestoreLibraries();
    }
}

TEST_F(Registration, SkippedWithoutADisplayName) {
    struct Case {
        const char* what;
        bool loadResource;
        const char* strings;  // the string table, or null to leave the module's own
    };
    // Three ways to end up without a name: no table loaded, an entry 10000 with empty text, and a
    // table that lacks the entry. Each table replaces the one before it, so nothing of the second
    // case remains in the third.
    for (const Case& c : {Case{"no resource loaded", false, nullptr}, Case{"empty name", true, "10000 \"\"\n"},
                         Case{"no string 10000", true, "10001 \"Other\"\n"}}) {
        SCOPED_TRACE(c.what);
        ResetModule();
        if (c.strings != nullptr) WriteFile(Res() / "strings.txt", c.strings);
        if (c.loadResource) {
            LoadResource();
        } else {
            ASSERT_EQ(BindModule((temp.Path() / "Curvana.xdl64").string()), 1);
        }
        // Skipping counts as success, which lets the module's start go on and print its lines.
        EXPECT_TRUE(RegisterCurvanaObject());
        EXPECT_TRUE(host::RegisteredPluginIds().empty());
        EXPECT_TRUE(host::RegisteredDescriptions().empty());
        EXPECT_EQ(host::BitmapLog().allocs, 0);
        // No icon was made, so none may be handed back either, not even as a null pointer.
        EXPECT_EQ(host::BitmapLog().nullFrees, 0);
    }
}

namespace {

// An ObjectData type that notes which of its operations the host reached, and with what.
class Probe : public ObjectData {
public:
    // The comma operator runs Note first and then returns its right-hand operand.
    bool Init(BaseObject* node) override { return Note("Init", node), true; }
    void Free(BaseObject* node) override { Note("Free", node); }
    bool Message(BaseObject* node, int32_t id, void*) override { return Note("Message", node, id), true; }
    int32_t Draw(BaseObject* op, int32_t pass, BaseDraw*, void*) override {
        return Note("Draw", op, pass), CV_DRAWRESULT_OK;
    }
    // Six different values, so that a swapped centre and radius or mixed-up components would show
    // in the test.
    void GetDimension(BaseObject* op, Vector* center, Vector* radius) override {
        Note("GetDimension", op);
        *center = Vector{1, 2, 3};
        *radius = Vector{4, 5, 6};
    }
    // Notes the x offset of the deformer's matrix, which shows that the host's matrix arrived
    // converted and with its offset in the right place.
    bool ModifyPoints(BaseObject* deformer, BaseDocument*, BaseObject*, const Matrix& opGlobal, const Matrix&, double,
                      int32_t, void*) override {
        Note("ModifyPoints", deformer, int32_t(opGlobal.off.x));
        return true;
    }
    void CheckDirty(BaseObject* op, BaseDocument*) override { Note("CheckDirty", op); }

    // Writes one line per call, such as "Message node 22". A node other than the expected one
    // shows as "?", so a single list comparison checks order, node and value.
    void Note(const char* what, const BaseObject* node, int32_t value = 0) {
        calls.push_back(std::string(what) + " " + (node == probeNode ? "node" : "?") + " " + std::to_string(value));
    }
    static inline const BaseObject* probeNode = nullptr;
    std::vector<std::string> calls;
};

NodeData* AllocProbe() { return new Probe; }
// The cast goes back to NodeData*, the type the allocator returned; the void pointer says nothing
// about the class behind it.
void DestroyProbe(void* instance) { delete static_cast<NodeData*>(instance); }

// Registers a Probe without icon or description and returns the record as the host holds it, so
// the tests call the same entries the host would. Each call needs an id of its own.
const CvObjectRegistration& RegisterProbe(int32_t id, int32_t info) {
    const bool registered = RegisterObjectPlugin({
        .id = id,
        .name = GetAndCacheConstString("Probe", -1, -1),
        .info = info,
        .allocate = framework::InstanceAllocator<AllocProbe>,
        .destroy = DestroyProbe,
        .description = nullptr,
        .icon = nullptr,
        .diskLevel = 0,
    });
    EXPECT_TRUE(registered);
    return host::FindPlugin(id)->record;
}

}  // namespace

TEST_F(Registration, RecordHandsTheHostsCallsToTheClass) {
    ASSERT_EQ(BindModule((temp.Path() / "Curvana.xdl64").string()), 1);
    const CvObjectRegistration& record = RegisterProbe(5001, CV_OBJECTINFO_MODIFIER);
    EXPECT_TRUE(host::RegisteredDescriptions().empty());  // no description name: none registered

    static int hostNode = 0;  // any address stands for the host's node
    // Probe only compares this address and never reads through it, so a pointer to a plain int
    // will do.
    CvObject* node = reinterpret_cast<CvObject*>(&hostNode);
    Probe::probeNode = node;
    void* instance = record.allocate();
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(record.init(instance, node));
    EXPECT_TRUE(record.message(instance, node, 22, nullptr));
    EXPECT_EQ(record.draw(instance, node, CV_DRAWPASS_HANDLES, nullptr, nullptr), CV_DRAWRESULT_OK);
    CvVector center{}, radius{};
    record.getDimension(instance, node, &center, &radius);
    EXPECT_EQ(Vector(center), (Vector{1, 2, 3}));
    EXPECT_EQ(Vector(radius), (Vector{4, 5, 6}));
    // The offset comes first, then the three axes. Its x of 7 is the number expected in the line
    // "ModifyPoints node 7".
    const CvMatrix global{{7, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    EXPECT_TRUE(record.modifyPoints(instance, node, nullptr, nullptr, &global, &global, 0.0, 0, nullptr));
    record.checkDirty(instance, node, nullptr);
    record.release(instance, node);
    // Read before destroy, since the list lives inside the instance. Release runs the class's Free
    // but leaves the object alive, so that call can still be seen here.
    EXPECT_EQ(static_cast<Probe*>(static_cast<NodeData*>(instance))->calls,
              (std::vector<std::string>{"Init node 0", "Message node 22", "Draw node 2", "GetDimension node 0",
                                        "ModifyPoints node 7", "CheckDirty node 0", "Free node 0"}));

    // The kept operations answer what the bases answer.
    const CvVector mouse{0, 0, 0};
    EXPECT_EQ(record.detectHandle(instance, node, nullptr, 10, 10, 0), -1);
    EXPECT_TRUE(record.moveHandle(instance, node, nullptr, &mouse, 0, 0, nullptr));
    EXPECT_EQ(record.drawShadow(instance, node, nullptr, nullptr), CV_DRAWRESULT_SKIP);
    EXPECT_TRUE(record.read(instance, node, nullptr, 0));
    EXPECT_FALSE(record.getDEnabling(instance, node, nullptr, nullptr, 0));
    record.destroy(instance);
}

TEST_F(Registration, DeformationOnlyForModifiers) {
    ASSERT_EQ(BindModule((temp.Path() / "Curvana.xdl64").string()), 1);
    // Probe implements ModifyPoints in both registrations, so the null entry follows from the info
    // flags and not from the class.
    EXPECT_EQ(RegisterProbe(5002, 0).modifyPoints, nullptr);
    EXPECT_NE(RegisterProbe(5003, CV_OBJECTINFO_MODIFIER).modifyPoints, nullptr);
}
