/*
 * Fills the identity records during static initialisation and threads them into singly linked
 * lists through pointers inside the records themselves. Each TranslationUnit pushes its record
 * onto g_moduleRecord's units, while ModuleRecordInit pushes a module onto both its owner's
 * children and g_maxon's modules. Nothing is copied or locked, so records and their texts must
 * outlive the lists.
 */
#include "c4d_identity.h"

#include "c4d_host.h"

namespace framework {
namespace {

int32_t g_refusedDependencyLists = 0;

// The part of a path after its last directory separator.
const char* FileNameOf(const char* path) {
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        // Both separators count, so "a/b\c.cpp" gives "c.cpp"; a path ending in one gives an empty
        // name.
        if (*p == '/' || *p == '\\') name = p + 1;
    }
    return name;
}

CvId MakeIdentifier(const char* text) { return CvId{text, IdentifierKey(text)}; }

}  // namespace

uint64_t IdentifierKey(const char* text) {
    uint64_t key = 14695981039346656037ull;
    // Bytes are read unsigned, since a sign-extended byte above 127 would alter the key's upper
    // bits.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        key ^= *p;
        key *= 1099511628211ull;
    }
    return key;
}

void BuildIdentifiers(CvId* ids, size_t count) {
    for (size_t i = 0; i < count; ++i) ids[i] = MakeIdentifier(ids[i].text);
}

void ResetIdentifiers(CvId* ids, size_t count) {
    // Testing before decrementing keeps the unsigned index from wrapping: count 3 visits 2, 1, 0,
    // and count 0 visits nothing.
    for (size_t i = count; i-- > 0;) ids[i] = CvId{nullptr, 0};
}

bool AttachDependencyList(CvEntity* module, const CvId* first, int64_t count) {
    if (module->dependencies != nullptr) {
        ++g_refusedDependencyLists;
        return false;
    }
    module->dependencies = first;
    module->dependencyCount = count;
    return true;
}

int32_t RefusedDependencyLists() { return g_refusedDependencyLists; }

TranslationUnit::TranslationUnit(const char* file, uint32_t flags) {
    TranslationUnitRecordInit(&record_, &g_moduleRecord, file, flags);
}

}  // namespace framework

CvEntity* TranslationUnitRecordInit(CvEntity* unit, CvEntity* module, const char* file, uint32_t flags) {
    unit->kind = CV_ENTITY_TRANSLATION_UNIT;
    unit->flags = flags;
    unit->id = framework::MakeIdentifier(framework::FileNameOf(file));
    unit->module = module;
    // The old head is saved before being replaced. Registering one record twice would make a
    // cycle.
    unit->nextUnit = module->firstUnit;
    module->firstUnit = unit;
    return unit;
}

// Leaves firstUnit alone because other files' static constructors may already have linked units.
CvEntity* ModuleRecordInit(CvEntity* module, const char* identifier, CvEntity* owner, uint32_t flags) {
    module->kind = CV_ENTITY_MODULE;
    module->flags = flags;
    module->id = framework::MakeIdentifier(identifier);
    module->owner = owner;
    module->nextSibling = owner->firstChild;
    owner->firstChild = module;
    module->nextModule = g_maxon.modules;
    g_maxon.modules = module;
    return module;
}

static const framework::TranslationUnit translationUnit{__FILE__};
