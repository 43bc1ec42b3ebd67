// Host strings: reference-counted UTF-8 texts. A module holds them as CvString handles;
// constant strings live in the host's cache for the whole run and ignore releases.
// Named host_strings.h: host/ is on the include path, where a strings.h would hide the C one.
#pragma once

#include <cstdint>
#include <string>

#include "curvana_abi.h"

namespace host {

// The text a string holds; "" for null.
std::string StringText(const CvString* s);

// A new string holding `text`, made by the host itself (not counted by FailStringCreate).
// The caller owns one reference.
CvString* MakeString(const std::string& text);

// Makes the n-th Create from now (1: the next one) fail; 0 switches it off.
void FailStringCreate(int32_t n);

// Strings made by Create or MakeString and not yet released to the last reference.
int64_t LiveStrings();

}  // namespace host
