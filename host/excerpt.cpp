#include "excerpt.h"

namespace host {
namespace {

// Length of the well-formed UTF-8 sequence of two or more bytes at text[i] that is not a
// C1 control (U+0080..U+009F); 0 when there is none.
size_t PrintableUtf8Length(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char lead = byte(0);
    size_t n = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) n = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) n = 3, low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
    else if (lead >= 0xF0 && lead <= 0xF4) n = 4, low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
    if (n == 0 || i + n > text.size()) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (size_t k = 2; k < n; ++k)
        if ((byte(k) & 0xC0) != 0x80) return 0;
    if (lead == 0xC2 && byte(1) < 0xA0) return 0;  // C1 control
    return n;
}

}  // namespace

std::string Excerpt(std::string_view text, size_t limit) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    size_t shown = 0;  // characters shown so far (an escape counts as its length)
    size_t i = 0;
    while (i < text.size() && shown < limit) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            out += "\\\\", shown += 2, i += 1;
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c), shown += 1, i += 1;
        } else if (const size_t n = c >= 0x80 ? PrintableUtf8Length(text, i) : 0; n != 0) {
            out.append(text.substr(i, n)), shown += 1, i += n;
        } else {
            out += "\\x", out += kHex[c >> 4], out += kHex[c & 15], shown += 4, i += 1;
        }
    }
    if (i < text.size()) out += "...";
    return out;
}

}  // namespace host
