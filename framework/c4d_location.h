// Host locations (paths), reached through the root table's module operations.
// `Location` is a temporary on the module's stack: made empty, destroyed when it goes out
// of scope. Locations the module keeps live in host blocks (NewKeptLocation).
#pragma once

#include "c4d_string.h"
#include "curvana_abi.h"

class Location {
public:
    Location();  // the empty location
    ~Location();
    // Handing a location on copies it through the host: its value is the host's, so it is
    // never moved bit by bit.
    Location(Location&& other);
    Location(const Location&) = delete;
    Location& operator=(const Location&) = delete;
    Location& operator=(Location&&) = delete;

    // A copy of `source`.
    static Location CopyOf(const CvLocation& source);
    // The location a text names.
    static Location FromText(const String* text);
    // The folder that holds `source`.
    static Location FolderOf(const CvLocation& source);
    // The host's own folder.
    static Location HostFolder();

    // This location with one further component.
    Location Joined(const String* component) const;
    // The last component as a new string reference (the caller releases it), or null.
    String* Name() const;
    // The host's in-place name operation on this location.
    void StripSuffix();

    bool operator==(const Location& other) const;
    const CvLocation& Value() const { return value_; }
    CvLocation& Value() { return value_; }

private:
    CvLocation value_;
};

// A location in a zero-filled host block, made empty and then a copy of `source`; null
// when the block cannot be allocated.
CvLocation* NewKeptLocation(const CvLocation& source);
// Destroys a kept location and frees its block (FreeWithDestructorI); *kept becomes null.
// Null is accepted.
void FreeKeptLocation(CvLocation** kept);
