/*
 * Owns the display data of one contact. The strings are separate heap blocks reached by index
 * through a table of member pointers, so filling and freeing them are plain loops over one order.
 * The destructor goes through Free, which also empties the object so that it can be filled again.
 */
#include "ContactSummary.h"

#include "QorBitmap.h"
#include "QorStrings.h"

ContactSummary::ContactSummary()
    : pFirstName(nullptr), pMiddleName(nullptr), pLastName(nullptr), pHomeTelephone(nullptr), pHome2Telephone(nullptr),
      pHomeFax(nullptr), pMobileTelephone(nullptr), pBusinessTelephone(nullptr), pBusiness2Telephone(nullptr),
      pBusinessFax(nullptr), pPager(nullptr), pCarTelephone(nullptr), pEmail1(nullptr), pEmail2(nullptr),
      pEmail3(nullptr), pCompanyName(nullptr), pPicture(nullptr), oid(0)
{
}

ContactSummary::~ContactSummary() { Free(); }

WCHAR*& ContactSummary::String(int i)
{
    // The order is a contract: PoomContacts.cpp fills String(i) from parallel tables, so entry 3,
    // the home telephone here, must be that property there too.
    static WCHAR* ContactSummary::*const kStrings[kStringCount] = {
        &ContactSummary::pFirstName,
        &ContactSummary::pMiddleName,
        &ContactSummary::pLastName,
        &ContactSummary::pHomeTelephone,
        &ContactSummary::pHome2Telephone,
        &ContactSummary::pHomeFax,
        &ContactSummary::pMobileTelephone,
        &ContactSummary::pBusinessTelephone,
        &ContactSummary::pBusiness2Telephone,
        &ContactSummary::pBusinessFax,
        &ContactSummary::pPager,
        &ContactSummary::pCarTelephone,
        &ContactSummary::pEmail1,
        &ContactSummary::pEmail2,
        &ContactSummary::pEmail3,
        &ContactSummary::pCompanyName,
    };
    return this->*kStrings[i];
}

void ContactSummary::Free()
{
    CQorStrings helper;  // Free keeps no state, so a private helper does when the shared one is gone
    for (int i = 0; i < kStringCount; ++i) helper.Free(&String(i));
    delete pPicture;
    // Null keeps a later Free, the destructor's included, from deleting the picture twice.
    pPicture = nullptr;
    oid = 0;
}
