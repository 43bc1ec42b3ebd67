/*
 * Wraps the host's location operations in a scoped value and in separately allocated blocks. Both
 * take the same path: the host first initialises the storage, then writes a value into it, and
 * later destroys it. Every operation goes through Ops(), so the host table must be bound first and
 * stay bound until the last location is destroyed.
 */
#include "c4d_location.h"

#include "c4d_host.h"
#include "c4d_identity.h"

namespace {

const CvModuleOps& Ops() { return *framework::HostTable()->module; }

void DestroyKeptLocation(void* kept) { Ops().LocationDestroy(static_cast<CvLocation*>(kept)); }

}  // namespace

Location::Location() : value_{} { Ops().LocationInit(&value_); }

// Delegating initialises value_ before the copy. The source keeps its value and is still destroyed
// by its own destructor.
Location::Location(Location&& other) : Location() { Ops().LocationCopy(&value_, &other.value_); }

Location::~Location() { Ops().LocationDestroy(&value_); }

Location Location::CopyOf(const CvLocation& source) {
    Location copy;
    Ops().LocationCopy(&copy.value_, &source);
    return copy;
}

Location Location::FromText(const String* text) {
    Location location;
    Ops().LocationFromText(&location.value_, text);
    return location;
}

Location Location::FolderOf(const CvLocation& source) {
    Location folder;
    Ops().LocationFolder(&folder.value_, &source);
    return folder;
}

Location Location::HostFolder() {
    Location folder;
    Ops().HostFolder(&folder.value_);
    return folder;
}

Location Location::Joined(const String* component) const {
    Location joined;
    Ops().LocationJoin(&joined.value_, &value_, component);
    return joined;
}

String* Location::Name() const { return Ops().LocationName(&value_); }

void Location::StripSuffix() { Ops().LocationStripSuffix(&value_); }

bool Location::operator==(const Location& other) const { return Ops().LocationEqual(&value_, &other.value_); }

CvLocation* NewKeptLocation(const CvLocation& source) {
    // Allocated through the host because FreeKeptLocation returns the block to the host.
    auto* kept = static_cast<CvLocation*>(AllocClear(sizeof(CvLocation), {__FILE__, __LINE__, 0}));
    if (kept == nullptr) return nullptr;
    Ops().LocationInit(kept);
    Ops().LocationCopy(kept, &source);
    return kept;
}

void FreeKeptLocation(CvLocation** kept) {
    // Together with the reset to null below, this makes a second call on the same pointer do
    // nothing.
    if (*kept == nullptr) return;
    FreeWithDestructorI(*kept, DestroyKeptLocation);
    *kept = nullptr;
}

// Runs at load, before binding, which works because registration never calls Ops().
static const framework::TranslationUnit translationUnit{__FILE__};
