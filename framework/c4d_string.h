// Host strings: reference-counted values of the host, reached through g_maxon.strings.
// A null string reference reads as the empty string.
#pragma once

#include <cstdint>

#include "curvana_abi.h"

using String = CvString;

// The decoding every text of the module is given in.
inline constexpr const char* kUtf8Decoding = "net.maxon.stringdecoding.utf8";

// A new host string holding `text` (UTF-8, up to the terminator), or null when no string
// can be made or the text is refused. The caller releases it.
String* NewString(const char* text);
// A constant string of the host's cache; never released by the caller.
const String* GetAndCacheConstString(const char* text, int64_t length, int32_t mode);
// Inserts `inserted` whole at character `position` of `s` (the change is seen through every
// reference to it) and answers `s`. A null `s`, the empty string, first becomes a new host
// string; when none can be made the answer stays null.
String* InsertString(String* s, int64_t position, const String* inserted);
// Length in characters; 0 for null.
int64_t StringLength(const String* s);
// A further reference to the same string (null → null).
String* AddStringReference(String* s);
// Drops one reference; null is accepted.
void ReleaseString(String* s);

// Prints the string as one line of the host console.
void PrintConsoleLine(const String* line);
