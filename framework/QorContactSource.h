// What the framework's screens read of the contacts store: how many contacts there are, and the
// object id and display name of the contact at a 1-based position. The suite's contacts-store
// connection provides it; a test can stand in with its own.
#pragma once

#include <windows.h>

// Size, in characters with the terminator, of a display name read through a contact source.
#define QOR_CONTACT_NAME_CHARS 256

class CQorContactSource {
public:
    virtual ~CQorContactSource() = default;

    // The number of contacts; 0 when the store cannot be read.
    virtual int GetCount() = 0;
    // The contact at a 1-based index: its object id, and its display name (last name first or
    // not) cut to fit `name` (QOR_CONTACT_NAME_CHARS). 0 when there is no contact there or it
    // has no display name in that format.
    virtual bool GetContactAt(int index, BOOL lastFirst, LONG* oid, WCHAR* name) = 0;
};
