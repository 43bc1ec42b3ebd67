// The module's identity records: the module record (kind MODULE) with its identifier and
// framework dependency list, and one translation-unit record per source file. All of them
// are records of static storage, filled by static initialisers while the library loads;
// nothing here calls the host, allocates or prints.
//
// Every .cpp file of the module registers itself with one line:
//     static const framework::TranslationUnit translationUnit{__FILE__};
#pragma once

#include <cstddef>
#include <cstdint>

#include "curvana_abi.h"

// The module record, defined in the module's registration file (source/register.cpp).
extern CvEntity g_moduleRecord;

namespace framework {

// 64-bit FNV-1a of the text: the key of an identifier.
uint64_t IdentifierKey(const char* text);

// Computes each identifier's key from its text, first to last.
void BuildIdentifiers(CvId* ids, size_t count);
// Resets each identifier to the empty one (no text, key 0), last to first.
void ResetIdentifiers(CvId* ids, size_t count);

// Holds a static array of identifiers: the constructor derives their keys, the destructor
// (run from the exit list at unload) resets them, the last entry first.
class IdentifierList {
public:
    IdentifierList(CvId* ids, size_t count) : ids_(ids), count_(count) { BuildIdentifiers(ids_, count_); }
    ~IdentifierList() { ResetIdentifiers(ids_, count_); }
    IdentifierList(const IdentifierList&) = delete;
    IdentifierList& operator=(const IdentifierList&) = delete;

private:
    CvId* ids_;
    size_t count_;
};

// Attaches the framework dependency list to the module record. A record that already holds
// a list keeps it: the attachment is refused, answers false and is counted.
bool AttachDependencyList(CvEntity* module, const CvId* first, int64_t count);
// How many attachments were refused since the library was loaded.
int32_t RefusedDependencyLists();

// A file's own unit record, registered as a unit of g_moduleRecord when it is constructed.
class TranslationUnit {
public:
    explicit TranslationUnit(const char* file, uint32_t flags = CV_ENTITY_FLAGS_NONE);
    TranslationUnit(const TranslationUnit&) = delete;
    TranslationUnit& operator=(const TranslationUnit&) = delete;
    const CvEntity& Record() const { return record_; }

private:
    CvEntity record_;  // zero-filled static storage until the constructor fills it
};

}  // namespace framework

// The unit takes kind TRANSLATION_UNIT, the file name without directories, the module and
// the flags, and becomes the first of the module's units. Answers the unit.
CvEntity* TranslationUnitRecordInit(CvEntity* unit, CvEntity* module, const char* file, uint32_t flags);

// The record takes kind MODULE, the identifier (text referenced, key derived), the owner and
// the flags; it becomes the first child of its owner and the head of g_maxon's module list.
// Its dependency list and units stay as they are. Answers the record.
CvEntity* ModuleRecordInit(CvEntity* module, const char* identifier, CvEntity* owner, uint32_t flags);
