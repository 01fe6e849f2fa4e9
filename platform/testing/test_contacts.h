// Contacts in tests, made and found through the platform's contacts object model, as the phone's
// own contacts program does.
#pragma once

#include <windows.h>
#include <pimstore.h>

#include <string>

namespace plat::testing {

// A logged-on session of the contacts object model for making contacts.
class ContactMaker {
public:
    ContactMaker();
    ~ContactMaker();
    ContactMaker(const ContactMaker&) = delete;
    ContactMaker& operator=(const ContactMaker&) = delete;

    // A saved contact; its object id, or -1 when it could not be made.
    LONG Add(const std::u16string& first, const std::u16string& last, const std::u16string& categories,
             const std::u16string& ringtone = u"");

private:
    IPOutlookApp* app_ = nullptr;
};

// The object id of the first contact, in the contacts folder's order, with this first name
// (a sample contact, say); -1 when there is none.
LONG ContactOidByFirstName(const std::u16string& first);

}  // namespace plat::testing
