/*
 * Remembers the categories and ringtone of one contact, keyed by its object id. Both questions go
 * through Read, which returns at once while the id stays the same and Reset has not been called.
 */
#include "CallerContact.h"

#include <cstring>

#include "RecordFile.h"

void CCallerContact::Reset() { m_read = false; }

void CCallerContact::Read(const CallerInfo* caller)
{
    const LONG oid = caller ? caller->oid : -1;
    if (m_read && m_oid == oid) return;
    // Set before the lookup, so a failed one is remembered too and the same id is not tried again
    // until Reset.
    m_read = true;
    m_oid = oid;
    // Cleared first, so the early returns below leave nothing of the previous contact.
    m_hasCategories = m_hasRingtone = false;
    m_categories[0] = 0;
    memset(&m_ringtone, 0, sizeof(m_ringtone));
    if (!IsValidContactOid(oid)) return;
    CPoomContacts* contacts = CPoomContacts::Instance();
    if (!contacts) return;
    IContact* contact = contacts->GetItemByOid(oid);
    if (!contact) return;
    m_hasCategories = contacts->GetCategories(m_categories, contact) != 0;
    TerminateRecordText(m_categories);
    m_hasRingtone = contacts->GetRingtone(contact, &m_ringtone) != 0;
    TerminateRecordText(m_ringtone.szPathName);
    TerminateRecordText(m_ringtone.szDisplayName);
    contact->Release();
}

const WCHAR* CCallerContact::Categories(const CallerInfo* caller)
{
    Read(caller);
    return m_hasCategories ? m_categories : nullptr;
}

bool CCallerContact::Ringtone(const CallerInfo* caller, SNDFILEINFO* sound)
{
    Read(caller);
    if (sound) *sound = m_ringtone;
    return m_hasRingtone;
}
