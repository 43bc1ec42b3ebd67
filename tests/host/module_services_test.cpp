// The host's strings, locations and bitmaps as a module reaches them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "host_strings.h"
#include "module_host.h"
#include "module_services.h"
#include "ops.h"

namespace fs = std::filesystem;

namespace {

const CvStringMethods& S() { return host::kStringMethods; }
const CvModuleOps& M() { return host::kModuleOps; }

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
    for (const Case& c : {Case{4, 0, "gr\xC3\xBC\xC3\x9F\xE2\x86\x92"}, Case{3, 0, "gr\xC3\xBC\xE2\x86\x92\xC3\x9F"},
                          Case{0, 0, "\xE2\x86\x92gr\xC3\xBC\xC3\x9F"}, Case{5, 3, "gr\xC3\xBC\xC3\x9F"},
                          Case{-2, 3, "gr\xC3\xBC\xC3\x9F"}}) {
        SCOPED_TRACE(c.position);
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
    EXPECT_NE(S().SetCString(s, "\xFF" "abc", -1, "net.maxon.stringdecoding.utf8"), 0);
    EXPECT_NE(S().SetCString(s, "\xC3", -1, "net.maxon.stringdecoding.utf8"), 0);  // cut sequence
    EXPECT_NE(S().SetCString(s, "abc", -1, "net.maxon.stringdecoding.latin1"), 0);
    EXPECT_EQ(host::StringText(s), "");
    EXPECT_EQ(S().SetCString(s, "abcdef", 3, "net.maxon.stringdecoding.utf8"), 0);
    EXPECT_EQ(host::StringText(s), "abc");
    S().Release(s);
}

TEST(HostStrings, ReferencesCacheAndFailingCreate) {
    const int64_t live = host::LiveStrings();
    CvString* s = Made("x");
    EXPECT_EQ(S().AddRef(s), s);
    S().Release(s);
    EXPECT_EQ(host::LiveStrings(), live + 1);
    S().Release(s);
    EXPECT_EQ(host::LiveStrings(), live);

    const CvString* a = S().GetAndCacheConstString("OCurvana", -1, -1);
    EXPECT_EQ(S().GetAndCacheConstString("OCurvana!", 8, -1), a);
    EXPECT_EQ(host::StringText(a), "OCurvana");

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
    CvString* name = M().LocationName(&file);
    EXPECT_EQ(host::StringText(name), "Curvana.xdl64");
    S().Release(name);

    CvLocation copy{};
    M().LocationInit(&copy);
    M().LocationCopy(&copy, &file);
    M().LocationStripSuffix(&copy);
    EXPECT_EQ(host::LocationPath(copy), "/opt/host/plugins/Curvana/Curvana");
    EXPECT_EQ(host::LocationPath(file), "/opt/host/plugins/Curvana/Curvana.xdl64");

    M().LocationJoin(&out, &out, S().GetAndCacheConstString("res", -1, -1));
    EXPECT_EQ(host::LocationPath(out), "/opt/host/plugins/Curvana/res");

    CvLocation other = host::MakeLocation("/opt/host/./plugins/Curvana/res/");
    EXPECT_TRUE(M().LocationEqual(&out, &other));
    EXPECT_FALSE(M().LocationEqual(&out, &file));

    for (CvLocation* l : {&file, &out, &copy, &other}) M().LocationDestroy(l);
    EXPECT_EQ(host::LiveLocations(), live);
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
    ASSERT_EQ(host::BitmapLog().errors.size(), 2u);
    EXPECT_EQ(host::BitmapLog().errors[0], host::LocationPath(missing) + ": not a readable TIFF file");
    EXPECT_EQ(host::BitmapLog().errors[1], host::LocationPath(notTiff) + ": not a readable TIFF file");
    ASSERT_EQ(M().BitmapLoad(bitmap, &icon, -1, 0), 1);
    EXPECT_EQ(bitmap->width, 64);
    EXPECT_EQ(bitmap->height, 64);
    // Not blank: some pixels are opaque, some transparent.
    const auto opaque = std::count_if(bitmap->pixels.begin(), bitmap->pixels.end(), [](uint32_t p) { return (p >> 24) == 255; });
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
