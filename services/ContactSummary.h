// One contact's display strings, picture and object id as read from the contacts store.
#pragma once

#include <windows.h>

class CQorBitmap;

struct ContactSummary {
    ContactSummary();
    ~ContactSummary();
    ContactSummary(const ContactSummary&) = delete;
    ContactSummary& operator=(const ContactSummary&) = delete;

    // Frees the strings and the picture; the oid becomes 0.
    void Free();

    // Owned heap strings (CQorStrings::Free) or null, in this order.
    WCHAR* pFirstName;
    WCHAR* pMiddleName;
    WCHAR* pLastName;
    WCHAR* pHomeTelephone;
    WCHAR* pHome2Telephone;
    WCHAR* pHomeFax;
    WCHAR* pMobileTelephone;
    WCHAR* pBusinessTelephone;
    WCHAR* pBusiness2Telephone;
    WCHAR* pBusinessFax;
    WCHAR* pPager;
    WCHAR* pCarTelephone;
    WCHAR* pEmail1;
    WCHAR* pEmail2;
    WCHAR* pEmail3;
    WCHAR* pCompanyName;
    CQorBitmap* pPicture;  // owned, or null
    LONG oid;

    static const int kStringCount = 16;
    // The i-th string (0 to 15, in the order above).
    WCHAR*& String(int i);
};
