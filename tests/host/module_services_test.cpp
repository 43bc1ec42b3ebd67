// The host's strings, locations and bitmaps as a module reaches them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "host_strings.h"
#include "module_host.h"
#include "module_services.h"
#include "ops.h"

namespace fs = std::filesystem;

namespace {

// Each test calls the tables a module is given, then checks the outcome through host-side
// functions such as StringText, LocationPath and BitmapLog. The short accessors S and M reach the
// string table and the module table. Strings, locations and bitmaps obtained here are handed back
// through the same tables, and several tests compare live counts before and after to prove it.
// Logs and overrides are shared by the whole process, so tests that use them reset them at the
// start, at the end or both.
const CvStringMethods& S() { return host::kStringMethods; }
const CvModuleOps& M() { return host::kModuleOps; }

// The caller owns the returned string and must release it. The check is an EXPECT because an
// ASSERT cannot be used in a function that returns a value, so a failed decode is recorded and the
// string is still returned.
CvString* Made(const char* text) {
    CvString* s = S().Create();
    EXPECT_EQ(S().SetCString(s, text, -1, "net.maxon.stringdecoding.utf8"), 0);
    return s;
}

}  // namespace

TEST(HostStrings, CharactersNotBytes) {
    CvString* s = Made("gr\xC3\xBC\xC3\x9F");  // "grüß": 4 characters, 6 bytes
    EXPECT_EQ(S().GetLength(s), 4);
    CvString* piece = Made("\xE2\x86\x92");  // "→"
    struct Case {
        int64_t position;
        int32_t answer;
        std::string text;
    };
    // Positions count characters and may run from 0 to the length. Position 4 appends, and
    // position 3 falls between ü and ß, which is byte offset 4. Positions 5 and -2 lie outside the
    // text, so they answer 3 and leave it as it was.
    for (const Case& c : {Case{4, 0, "gr\xC3\xBC\xC3\x9F\xE2\x86\x92"}, Case{3, 0, "gr\xC3\xBC\xE2\x86\x92\xC3\x9F"},
                          Case{0, 0, "\xE2\x86\x92gr\xC3\xBC\xC3\x9F"}, Case{5, 3, "gr\xC3\xBC\xC3\x9F"},
                          Case{-2, 3, "gr\xC3\xBC\xC3\x9F"}}) {
        SCOPED_TRACE(c.position);
        // Insert edits its target in place, so each case needs a fresh one; the inserted piece is
        // only read and serves all five.
        CvString* t = Made("gr\xC3\xBC\xC3\x9F");
        EXPECT_EQ(S().Insert(t, c.position, piece, -1, -1), c.answer);
        EXPECT_EQ(host::StringText(t), c.text);
        S().Release(t);
    }
    EXPECT_EQ(S().GetLength(nullptr), 0);
    S().Release(piece);
    S().Release(s);
}

TEST(HostStrings, SetCStringRefusesWhatItCannotDecode) {
    CvString* s = S().Create();
    // The literal is split because a, b and c are hex digits: written together, the escape would
    // swallow them.
    EXPECT_NE(S().SetCString(s, "\xFF" "abc", -1, "net.maxon.stringdecoding.utf8"), 0);
    EXPECT_NE(S().SetCString(s, "\xC3", -1, "net.maxon.stringdecoding.utf8"), 0);  // cut sequence
    EXPECT_NE(S().SetCString(s, "abc", -1, "net.maxon.stringdecoding.latin1"), 0);
    // None of the three refused calls has left partial text behind.
    EXPECT_EQ(host::StringText(s), "");
    // An explicit length stops the read early: 3 of the 6 bytes are taken.
    EXPECT_EQ(S().SetCString(s, "abcdef", 3, "net.maxon.stringdecoding.utf8"), 0);
    EXPECT_EQ(host::StringText(s), "abc");
    S().Release(s);
}

TEST(HostStrings, ReferencesCacheAndFailingCreate) {
    // Counts are compared with this starting value rather than with 0, so strings that are already
    // live do not disturb the test.
    const int64_t live = host::LiveStrings();
    CvString* s = Made("x");
    // AddRef hands back the same pointer with a second reference, so the first Release leaves the
    // string live and the second ends it.
    EXPECT_EQ(S().AddRef(s), s);
    S().Release(s);
    EXPECT_EQ(host::LiveStrings(), live + 1);
    S().Release(s);
    EXPECT_EQ(host::LiveStrings(), live);

    const CvString* a = S().GetAndCacheConstString("OCurvana", -1, -1);
    // Length 8 cuts off the exclamation mark, so the lookup is for the same text and must give the
    // same pointer. The cached string is not released here, yet the final count must still match
    // the start.
    EXPECT_EQ(S().GetAndCacheConstString("OCurvana!", 8, -1), a);
    EXPECT_EQ(host::StringText(a), "OCurvana");

    // The failure strikes the second Create from here and only that one; the third succeeds again.
    host::FailStringCreate(2);
    CvString* first = S().Create();
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(S().Create(), nullptr);
    CvString* third = S().Create();
    EXPECT_NE(third, nullptr);
    S().Release(first);
    S().Release(third);
    EXPECT_EQ(host::LiveStrings(), live);
}

TEST(HostLocations, PathOperations) {
    const int64_t live = host::LiveLocations();
    CvLocation file = host::MakeLocation("/opt/host/plugins/Curvana/Curvana.xdl64");
    CvLocation out{};
    M().LocationInit(&out);

    M().LocationFolder(&out, &file);
    EXPECT_EQ(host::LocationPath(out), "/opt/host/plugins/Curvana");
    // The name comes back as a string that the caller must release.
    CvString* name = M().LocationName(&file);
    EXPECT_EQ(host::StringText(name), "Curvana.xdl64");
    S().Release(name);

    CvLocation copy{};
    M().LocationInit(&copy);
    // The copy is independent: stripping its suffix must leave the source path whole.
    M().LocationCopy(&copy, &file);
    M().LocationStripSuffix(&copy);
    EXPECT_EQ(host::LocationPath(copy), "/opt/host/plugins/Curvana/Curvana");
    EXPECT_EQ(host::LocationPath(file), "/opt/host/plugins/Curvana/Curvana.xdl64");

    // The same location is both base and result, so the join must cope with overwriting its own
    // input.
    M().LocationJoin(&out, &out, S().GetAndCacheConstString("res", -1, -1));
    EXPECT_EQ(host::LocationPath(out), "/opt/host/plugins/Curvana/res");

    CvLocation other = host::MakeLocation("/opt/host/./plugins/Curvana/res/");
    EXPECT_TRUE(M().LocationEqual(&out, &other));
    EXPECT_FALSE(M().LocationEqual(&out, &file));

    for (CvLocation* l : {&file, &out, &copy, &other}) M().LocationDestroy(l);
    EXPECT_EQ(host::LiveLocations(), live);
}

TEST(HostLocations, EqualWhenTheyNameTheSameFileOrFolder) {
    moduletest::TempFolder temp;
    // The local path named host does not hide the namespace, because a name before :: is looked up
    // only among namespaces and types.
    const fs::path host = temp.Path() / "host", link = temp.Path() / "link", missing = temp.Path() / "missing";
    fs::create_directories(host / "plugins");
    // The temporary stream closes at the end of the statement, so the file is complete before
    // anything links to it.
    std::ofstream(host / "plugins" / "Curvana.xdl64") << "module";
    fs::create_directory_symlink(host, link);
    fs::create_symlink(host / "plugins" / "Curvana.xdl64", temp.Path() / "Curvana.xdl64");
    struct Case {
        const char* what;
        fs::path a, b;
        bool equal;
    };
    // Existing paths must be compared by what they resolve to, links included. Missing ones can
    // only be compared as normalised text: a/../b and b/ both reduce to b, while a and b stay
    // different.
    const Case cases[] = {
        {"a folder and a link to it", host, link, true},
        {"a folder and itself with a trailing separator", host, host.string() + "/", true},
        {"up from a folder reached through the link", link / "plugins" / "..", host, true},
        {"a file and a link to it", host / "plugins" / "Curvana.xdl64", temp.Path() / "Curvana.xdl64", true},
        {"a folder and its subfolder through the link", host / "plugins", link, false},
        {"a folder and one that is not there", host, missing, false},
        {"two texts of a folder that is not there", missing / "a" / ".." / "b", missing / "b" / "", true},
        {"two folders that are not there", missing / "a", missing / "b", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CvLocation a = host::MakeLocation(c.a.string()), b = host::MakeLocation(c.b.string());
        EXPECT_EQ(M().LocationEqual(&a, &b), c.equal);
        // Swapping the arguments must not change the answer.
        EXPECT_EQ(M().LocationEqual(&b, &a), c.equal);
        M().LocationDestroy(&a);
        M().LocationDestroy(&b);
    }
}

TEST(HostLocations, HostFolderIsAbsolute) {
    CvLocation folder{};
    M().LocationInit(&folder);
    M().HostFolder(&folder);
    // With no override set, the answer is the folder of the running executable, which Linux
    // exposes through this link.
    EXPECT_EQ(fs::path(host::LocationPath(folder)), fs::read_symlink("/proc/self/exe").parent_path());
    // A relative override is resolved against the current working directory.
    host::OverrideHostFolder("relative/host");
    M().HostFolder(&folder);
    EXPECT_EQ(fs::path(host::LocationPath(folder)), fs::current_path() / "relative" / "host");
    // Clearing the override keeps it from reaching later tests in the same process.
    host::OverrideHostFolder(std::nullopt);
    M().LocationDestroy(&folder);
}

TEST(HostBitmaps, LoadsTheModuleIconAsTiff) {
    host::ResetModuleServices();
    CvBitmap* bitmap = M().BitmapAlloc();
    ASSERT_NE(bitmap, nullptr);
    CvLocation icon = host::MakeLocation((fs::path(CURVANA_SOURCE_RES) / "Curvana.tif").string());
    CvLocation missing = host::MakeLocation((fs::path(CURVANA_SOURCE_RES) / "none.tif").string());
    CvLocation notTiff = host::MakeLocation((fs::path(CURVANA_SOURCE_RES) / "strings.txt").string());
    EXPECT_NE(M().BitmapLoad(bitmap, &missing, -1, 0), 1);
    EXPECT_NE(M().BitmapLoad(bitmap, &notTiff, -1, 0), 1);
    // This must be an ASSERT, since the next lines index both entries.
    ASSERT_EQ(host::BitmapLog().errors.size(), 2u);
    EXPECT_EQ(host::BitmapLog().errors[0], host::LocationPath(missing) + ": not a readable TIFF file");
    EXPECT_EQ(host::BitmapLog().errors[1], host::LocationPath(notTiff) + ": not a readable TIFF file");
    // The same bitmap is used after two failed loads, so a failure must leave it fit for another
    // try.
    ASSERT_EQ(M().BitmapLoad(bitmap, &icon, -1, 0), 1);
    EXPECT_EQ(bitmap->width, 64);
    EXPECT_EQ(bitmap->height, 64);
    // Not blank: some pixels are opaque, some transparent.
    const auto opaque = std::count_if(bitmap->pixels.begin(), bitmap->pixels.end(), [](uint32_t p) { return (p >> 24) == 255; });
    // A pixel counts as opaque when its top byte, the alpha, is 255. The bounds are loose, so the
    // icon can be redrawn without breaking the test.
    EXPECT_GT(opaque, 100);
    EXPECT_LT(opaque, 64 * 64);
    for (CvLocation* l : {&icon, &missing, &notTiff}) M().LocationDestroy(l);

    M().BitmapFree(bitmap);
    M().BitmapFree(bitmap);  // no longer live: counted, not freed again
    M().BitmapFree(nullptr);
    EXPECT_EQ(host::BitmapLog().frees, 1);
    EXPECT_EQ(host::BitmapLog().badFrees, 1);
    EXPECT_EQ(host::BitmapLog().nullFrees, 1);
    host::ResetModuleServices();
}

namespace {

// A little-endian TIFF of one grey strip whose header claims width × height pixels; its
// image data is one byte, so only the header can be read.
std::string TiffHeader(uint32_t width, uint32_t height) {
    // The header holds the little-endian mark, the TIFF number 42 and the offset 8, so the
    // directory follows at once.
    std::string bytes = {'I', 'I', 42, 0, 8, 0, 0, 0};
    // Appends the lowest bytes of the value, least significant first: 256 in two bytes becomes 00
    // 01.
    const auto put = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes += char((value >> (8 * i)) & 0xFF);
    };
    // TIFF wants tags in ascending order. Type 4 is a 32-bit value and type 3 a 16-bit one; with
    // the low byte first, a short value padded to four bytes still reads correctly.
    const struct { uint16_t tag, type; uint32_t value; } entries[] = {
        {256, 4, width}, {257, 4, height}, {258, 3, 8},   {259, 3, 1}, {262, 3, 1},
        {273, 4, 0},     {277, 3, 1},      {278, 4, height}, {279, 4, 1},
    };
    put(sizeof entries / sizeof entries[0], 2);
    for (const auto& e : entries) {
        put(e.tag, 2);
        put(e.type, 2);
        // Each entry has a count of one, so its value fits inside the 12-byte entry and needs no
        // offset.
        put(1, 4);
        put(e.value, 4);
    }
    put(0, 4);  // no next image
    return bytes;
}

}  // namespace

TEST(HostBitmaps, RefusesAnImageTooLargeForAnIcon) {
    host::ResetModuleServices();
    moduletest::TempFolder temp;
    const fs::path file = temp.Path() / "huge.tif";
    // The product is 2^32 pixels, which would wrap to 0 in 32-bit arithmetic and slip past a size
    // limit, so this case also guards the width of the multiplication.
    std::ofstream(file, std::ios::binary) << TiffHeader(65536, 65536);
    CvBitmap* bitmap = M().BitmapAlloc();
    CvLocation location = host::MakeLocation(file.string());
    EXPECT_EQ(M().BitmapLoad(bitmap, &location, -1, 0), 2);  // unreadable; nothing allocated
    ASSERT_EQ(host::BitmapLog().errors.size(), 1u);
    EXPECT_EQ(host::BitmapLog().errors[0], file.string() + ": image too large (65536x65536)");
    EXPECT_EQ(bitmap->pixels.size(), 0u);
    // One row past 2^24 pixels is refused as well.
    std::ofstream(file, std::ios::binary) << TiffHeader(4096, 4097);
    // The file was rewritten under the same path, so the load must read it anew. 4096 × 4097 is
    // 16781312, which is 4096 above 2^24.
    EXPECT_EQ(M().BitmapLoad(bitmap, &location, -1, 0), 2);
    ASSERT_EQ(host::BitmapLog().errors.size(), 2u);
    EXPECT_EQ(host::BitmapLog().errors[1], file.string() + ": image too large (4096x4097)");
    M().LocationDestroy(&location);
    M().BitmapFree(bitmap);
    host::ResetModuleServices();
}

TEST(HostDescriptions, RefusalsAreRecordedAsRegistryErrors) {
    host::ResetModuleServices();
    moduletest::TempFolder temp;
    moduletest::CopyModuleResource(temp.Path());
    CvLocation location = host::MakeLocation(temp.Path().string());
    CvResource* resource = M().LoadResource(&location);
    // The location can go as soon as the resource is loaded; the later error text still names the
    // folder.
    M().LocationDestroy(&location);
    ASSERT_NE(resource, nullptr);
    CvString* missing = Made("OMissing");
    CvString* present = Made("OCurvana");
    const auto& library = host::kDescriptionLibrary;

    // The refusals run in a fixed order because the error list is compared entry by entry.
    EXPECT_FALSE(library.RegisterDescriptionResource(7, missing, resource));
    EXPECT_FALSE(library.RegisterDescriptionResource(7, present, nullptr));
    host::RefuseDescriptions(true);
    // These are the same arguments that succeed further down, so only the switch can cause this
    // refusal.
    EXPECT_FALSE(library.RegisterDescriptionResource(7, present, resource));
    host::RefuseDescriptions(false);
    EXPECT_EQ(host::RegistryErrors(),
              (std::vector<std::string>{
                  "description OMissing not found in " + (temp.Path() / "description").string(),
                  "description OCurvana: no resource to find it in",
                  "description OCurvana: descriptions are refused",
              }));
    // Three refusals have not used up id 7, and a success adds no error.
    EXPECT_TRUE(library.RegisterDescriptionResource(7, present, resource));
    EXPECT_EQ(host::RegistryErrors().size(), 3u);
    ASSERT_EQ(host::RegisteredDescriptions().size(), 1u);

    for (CvString* s : {missing, present}) S().Release(s);
    M().ReleaseResource(resource, 1);
    host::ResetModuleServices();
}
