// What the rule lists need of an incoming caller's contact: its categories and its own
// ringtone, read from the contacts store once for all the lists that ask.
#pragma once

#include <windows.h>

#include "CallerInfo.h"
#include "PoomContacts.h"  // SNDFILEINFO

class CCallerContact {
public:
    CCallerContact() = default;
    CCallerContact(const CCallerContact&) = delete;
    CCallerContact& operator=(const CCallerContact&) = delete;

    // Forgets what was read: the next question reads the contact of that caller afresh.
    void Reset();

    // The categories text of the caller's contact (CALLER_TEXT_CHARS), or null when the caller
    // is no contact, the contact is gone or the store cannot be reached.
    const WCHAR* Categories(const CallerInfo* caller);
    // The contact's own ringtone into sound, as CPoomContacts::GetRingtone gives it; false when
    // it has none or the caller is no contact of the store.
    bool Ringtone(const CallerInfo* caller, SNDFILEINFO* sound);

private:
    void Read(const CallerInfo* caller);

    bool m_read = false;
    LONG m_oid = 0;
    bool m_hasCategories = false;
    bool m_hasRingtone = false;
    WCHAR m_categories[CALLER_TEXT_CHARS] = {};
    SNDFILEINFO m_ringtone = {};
};
