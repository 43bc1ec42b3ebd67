/*
 * Wraps the host's string operations in g_maxon.strings as plain functions, leaving reference
 * counting to the callers.
 */
#include "c4d_string.h"

#include "c4d_host.h"
#include "c4d_identity.h"

String* NewString(const char* text) {
    String* s = g_maxon.strings.Create();
    if (s == nullptr) return nullptr;
    if (g_maxon.strings.SetCString(s, text, -1, kUtf8Decoding) != 0) {
        // The new string is still owned here, so it is released before null is returned.
        g_maxon.strings.Release(s);
        return nullptr;
    }
    return s;
}

const String* GetAndCacheConstString(const char* text, int64_t length, int32_t mode) {
    return g_maxon.strings.GetAndCacheConstString(text, length, mode);
}

String* InsertString(String* s, int64_t position, const String* inserted) {
    // Callers must go on with the returned pointer, because a string created here is known only
    // through the result.
    if (s == nullptr) s = g_maxon.strings.Create();
    if (s == nullptr) return nullptr;
    g_maxon.strings.Insert(s, position, inserted, -1, -1);
    return s;
}

int64_t StringLength(const String* s) { return g_maxon.strings.GetLength(s); }

String* AddStringReference(String* s) { return g_maxon.strings.AddRef(s); }

void ReleaseString(String* s) { g_maxon.strings.Release(s); }

void PrintConsoleLine(const String* line) { framework::HostTable()->module->PrintConsoleLine(line); }

static const framework::TranslationUnit translationUnit{__FILE__};
