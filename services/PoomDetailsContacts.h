// The details screens' contacts from the suite's contacts-store connection.
#pragma once

#include "QorDetailsContacts.h"

class CPoomDetailsContacts : public IQorDetailsContacts {
public:
    // The name line is the contact's display name (first name first), empty when the contact
    // has neither a first nor a last name; the picture is fitted into the square on white.
    bool ReadContact(int index, int side, QorDetailsContact* out) override;
    bool HasContact(LONG oid) override;
    // The contact item's Display of the object model.
    void ShowContactCard(LONG oid) override;

    // The one the programs hand their details screens.
    static CPoomDetailsContacts* Instance();
};
