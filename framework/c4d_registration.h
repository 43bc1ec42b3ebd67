// Registration of an ObjectData type with the host: the framework fills the host's
// registration record with operations that hand the host's arguments on to the class's
// virtual operations, and registers the type's description first.
#pragma once

#include <cstdint>

#include "c4d_objectdata.h"
#include "c4d_string.h"

namespace framework {

// The record's allocator for a type: the type's allocator, its instance handed out as the
// address the record's operations receive back.
template <DataAllocator allocate>
void* InstanceAllocator() {
    return static_cast<void*>(allocate());
}

}  // namespace framework

struct ObjectPluginInfo {
    int32_t id;
    const String* name;
    int32_t info;                    // CV_OBJECTINFO_* bits
    void* (*allocate)();             // framework::InstanceAllocator<TheAllocator>
    void (*destroy)(void* instance); // null does nothing; else destructs and frees the block
    const String* description;       // the description's name in the module resource
    CvBitmap* icon;                  // or null; the host keeps its own copy
    int32_t diskLevel;
};

// Registers the description (when it has a name) through the host's description library,
// then the type itself. False when the description or the type is refused, or the library
// or its operation is missing; the type is then not offered to the host.
bool RegisterObjectPlugin(const ObjectPluginInfo& plugin);

// Registers description `name` of plug-in `id` from the loaded resource through host library
// 1000467; false when refused or when the library or its operation is missing.
bool RegisterDescriptionResource(int32_t id, const String* name, const CvResource* resource);

// Hands a filled registration record to the host; the host copies it.
bool RegisterHostPlugin(int32_t version, int32_t type, int32_t id, const String* name,
                        const CvObjectRegistration& record);
