// Excerpts of input quoted in messages: short and safe to print.
#include <gtest/gtest.h>

#include <string>

#include "excerpt.h"

TEST(Excerpt, EscapesWhatATerminalWouldInterpret) {
    const struct {
        std::string text, expected;
    } cases[] = {
        {"plain text", "plain text"},
        {"Kurv\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x8c\x80", "Kurv\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x8c\x80"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x1b[2J\r\n\t\x7f", "\\x1b[2J\\x0d\\x0a\\x09\\x7f"},
        {"back\\slash", "back\\\\slash"},
        {"\xc2\x85", "\\xc2\\x85"},              // C1 control NEL
        {"\xc0\xaf \xed\xa0\x80", "\\xc0\\xaf \\xed\\xa0\\x80"},  // overlong, surrogate
        {"\xe2\x86", "\\xe2\\x86"},              // cut sequence
        {"\xff", "\\xff"},
    };
    for (const auto& c : cases) EXPECT_EQ(host::Excerpt(c.text), c.expected) << c.expected;
}

TEST(Excerpt, CutsLongTextToAboutTheLimit) {
    EXPECT_EQ(host::Excerpt(std::string(60, 'x')), std::string(60, 'x'));
    EXPECT_EQ(host::Excerpt(std::string(100000, '9')), std::string(60, '9') + "...");
    // Escapes count by their printed length, so the excerpt stays short however bad the bytes.
    const std::string escaped = host::Excerpt(std::string(1000, '\x01'));
    EXPECT_LE(escaped.size(), 70u);
    EXPECT_EQ(escaped.substr(escaped.size() - 3), "...");
    EXPECT_EQ(host::Excerpt("abcdef", 3), "abc...");
}
