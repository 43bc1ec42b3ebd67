/*
 * Implements the reference-counted strings a module handles through kStringMethods. Text is stored
 * as bytes, but lengths and positions in the interface count code points, so Insert converts them
 * with ByteOffset before it splices. An ordinary string starts with one reference and counts as
 * live until Release drops the last one. Constant strings belong to the cache instead: they ignore
 * reference counting, refuse changes and are not counted as live.
 */
#include "host_strings.h"

#include <map>
#include <memory>
#include <string_view>

#include "ops.h"

// The string behind a handle: UTF-8 bytes and a reference count. Constant strings of the
// cache are never freed.
struct CvString {
    std::string text;
    int64_t references = 1;
    bool constant = false;
};

namespace host {
namespace {

constexpr std::string_view kUtf8Decoding = "net.maxon.stringdecoding.utf8";
constexpr int32_t kOk = 0;
constexpr int32_t kErrorDecoding = 1;  // unknown decoding
constexpr int32_t kErrorText = 2;      // the bytes are not valid UTF-8
constexpr int32_t kErrorArgument = 3;  // a null string or a position outside it

// Countdown to one failing Create: 3 lets two calls succeed and makes the third return null, after
// which it rests at 0 and has no effect.
int32_t g_failCreateIn = 0;
int64_t g_liveStrings = 0;

// Keyed by the bytes themselves. The map holds pointers, so a handle already given out stays valid
// as further entries are added.
std::map<std::string, std::unique_ptr<CvString>>& ConstantCache() {
    static std::map<std::string, std::unique_ptr<CvString>> cache;
    return cache;
}

// Length of the UTF-8 sequence that starts with `lead`, 0 when it cannot start one.
int SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 could only start overlong forms of ASCII characters, so two-byte leads begin
    // at 0xC2.
    if ((lead & 0xE0) == 0xC0) return lead >= 0xC2 ? 2 : 0;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return lead <= 0xF4 ? 4 : 0;
    return 0;
}

bool IsValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const int n = SequenceLength(static_cast<unsigned char>(text[i]));
        // A sequence cut off by the end of the text is rejected here, before the loop below would
        // read past it.
        if (n == 0 || i + n > text.size()) return false;
        for (int k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

// Characters (code points) of valid UTF-8.
int64_t CharacterCount(std::string_view text) {
    int64_t count = 0;
    for (unsigned char c : text) count += (c & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

// Byte offset of character `index` (index ≤ count); npos beyond the end.
size_t ByteOffset(std::string_view text, int64_t index) {
    int64_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (seen == index) return i;
        ++seen;
    }
    // An index equal to the character count gives the end, which lets Insert append. For "aé" (3
    // bytes), index 1 gives 1, index 2 gives 3 and index 3 gives npos.
    return seen == index ? text.size() : std::string_view::npos;
}

CvString* Create() {
    if (g_failCreateIn > 0 && --g_failCreateIn == 0) return nullptr;
    ++g_liveStrings;
    return new CvString{};
}

int32_t SetCString(CvString* s, const char* text, int64_t length, const char* decoding) {
    if (s == nullptr || text == nullptr) return kErrorArgument;
    if (decoding == nullptr || kUtf8Decoding != decoding) return kErrorDecoding;
    const std::string_view bytes = length < 0 ? std::string_view(text) : std::string_view(text, size_t(length));
    if (!IsValidUtf8(bytes)) return kErrorText;
    if (s->constant) return kErrorArgument;
    s->text = bytes;
    return kOk;
}

const CvString* GetAndCacheConstString(const char* text, int64_t length, int32_t mode) {
    (void)mode;
    if (text == nullptr) text = "";
    std::string bytes = length < 0 ? std::string(text) : std::string(text, size_t(length));
    // The key is a copy of the bytes, so moving them into the new string below leaves the map
    // intact. A repeated text finds its slot filled and gets the same handle.
    auto& slot = ConstantCache()[bytes];
    if (!slot) slot.reset(new CvString{std::move(bytes), 1, true});
    return slot.get();
}

int32_t Insert(CvString* s, int64_t position, const CvString* inserted, int64_t start, int64_t count) {
    if (s == nullptr || s->constant) return kErrorArgument;
    const std::string_view source = inserted != nullptr ? std::string_view(inserted->text) : std::string_view();
    const int64_t available = CharacterCount(source);
    const int64_t from = start < 0 ? 0 : start;
    // A negative count means everything from the start position on. With "héllo", start 1 and
    // count -1, n is 4 and the byte range is 1 to 6, so "éllo" goes in.
    const int64_t n = count < 0 ? available - from : count;
    if (from > available || n < 0 || from + n > available) return kErrorArgument;
    const size_t at = ByteOffset(s->text, position);
    if (position < 0 || at == std::string_view::npos) return kErrorArgument;
    const size_t begin = ByteOffset(source, from);
    const size_t end = ByteOffset(source, from + n);
    s->text.insert(at, source.substr(begin, end - begin));
    return kOk;
}

int64_t GetLength(const CvString* s) { return s == nullptr ? 0 : CharacterCount(s->text); }

CvString* AddRef(CvString* s) {
    if (s != nullptr && !s->constant) ++s->references;
    return s;
}

void Release(CvString* s) {
    if (s == nullptr || s->constant) return;
    if (--s->references > 0) return;
    --g_liveStrings;
    delete s;
}

}  // namespace

std::string StringText(const CvString* s) { return s == nullptr ? std::string() : s->text; }

// Bypasses the g_failCreateIn countdown, yet counts as live; the caller holds the one reference.
CvString* MakeString(const std::string& text) {
    ++g_liveStrings;
    return new CvString{text};
}

void FailStringCreate(int32_t n) { g_failCreateIn = n; }

int64_t LiveStrings() { return g_liveStrings; }

const CvStringMethods kStringMethods = {
    .Create = Create,
    .SetCString = SetCString,
    .GetAndCacheConstString = GetAndCacheConstString,
    .Insert = Insert,
    .GetLength = GetLength,
    .AddRef = AddRef,
    .Release = Release,
};

}  // namespace host
