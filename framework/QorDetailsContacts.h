// What a details screen shows of its contact. The program reads it from its contacts store and
// hands it to the screen base through this interface, so that the base knows no store.
#pragma once

#include <windows.h>

class CQorBitmap;

#define QOR_DETAILS_NAME_CHARS 256

// The header data of one contact.
struct QorDetailsContact {
    LONG oid;                            // 0 without contact
    WCHAR name[QOR_DETAILS_NAME_CHARS];  // the name line; empty when the contact has no name
    CQorBitmap* picture;                 // fitted into the picture square on white, for the
                                         // receiver to delete; null when it has none
};

class IQorDetailsContacts {
public:
    virtual ~IQorDetailsContacts() = default;
    // The contact at a 1-based index of the contacts folder, its picture fitted into side x side;
    // false when there is none.
    virtual bool ReadContact(int index, int side, QorDetailsContact* out) = 0;
    // Whether the store holds the contact.
    virtual bool HasContact(LONG oid) = 0;
    // Shows the contact on the platform's contact card until the user closes it.
    virtual void ShowContactCard(LONG oid) = 0;
};

// Names the program's contacts for its details screens; not owned. Without, screens show no
// contact.
void QorSetDetailsContacts(IQorDetailsContacts* contacts);
