// Quoting input in error messages: a short, terminal-safe excerpt of what a file held.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// At most about `limit` characters of `text`, ready to put inside a message: printable
// ASCII and well-formed UTF-8 characters stay as they are, every other byte (controls,
// DEL, C1 controls, stray or overlong UTF-8 bytes) becomes \xNN, and a backslash becomes
// \\. A text cut short ends in "...".
std::string Excerpt(std::string_view text, size_t limit = 60);

}  // namespace host
