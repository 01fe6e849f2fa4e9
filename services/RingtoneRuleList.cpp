#include "RingtoneRuleList.h"

#include <cstring>
#include <new>

#include <soundfile.h>

#include "PoomContacts.h"
#include "QorUtils.h"

namespace {

// Shell sound types of SNDFILEINFO.
const DWORD kSoundTypeFile = 1;
const DWORD kSoundTypeNone = 3;

// The phone's current ring tone when it is a file, else the first of the phone's ring tones.
// A silenced ring ("*none*", "*vibrate*") names no sound that the default rule could keep.
bool PhoneRingtone(SNDFILEINFO* sound)
{
    memset(sound, 0, sizeof(*sound));
    if (SUCCEEDED(SndGetSound(SND_EVENT_RINGTONELINE1, sound)) && sound->sstType == SND_SOUNDTYPE_FILE &&
        sound->szPathName[0])
        return true;
    memset(sound, 0, sizeof(*sound));
    SNDFILEINFO* list = nullptr;
    int count = 0;
    bool found = false;
    if (SUCCEEDED(SndGetSoundFileList(SND_EVENT_RINGTONELINE1, SND_LOCATION_ALL, &list, &count)) && list && count > 0) {
        *sound = list[0];
        found = true;
    }
    if (list) LocalFree(list);
    return found;
}

void TerminateSound(SNDFILEINFO& sound)
{
    TerminateRecordText(sound.szPathName);
    TerminateRecordText(sound.szDisplayName);
}

void CopyRule(RingtoneRule* out, const RingtoneRule* rule) { memcpy(out, rule, sizeof(*out)); }

}  // namespace

CRingtoneRuleList::CRingtoneRuleList() : m_rules(0, 8) {}

CRingtoneRuleList::~CRingtoneRuleList() { DestroyRecordList<RingtoneRule>(m_rules); }

bool CRingtoneRuleList::TakeLoaded(void* context, const BYTE* bytes)
{
    CRingtoneRuleList* self = static_cast<CRingtoneRuleList*>(context);
    RingtoneRule* rule = new (std::nothrow) RingtoneRule();
    if (!rule) return false;
    memcpy(rule, bytes, sizeof(*rule));
    TerminateRecordText(rule->name);
    TerminateSound(rule->sound);
    if (self->m_rules.Add(rule) != S_OK) {
        delete rule;
        return false;
    }
    return true;
}

int CRingtoneRuleList::Load()
{
    ClearRecordList<RingtoneRule>(m_rules);
    LoadRecordFile(RINGTONERULES_FILE, sizeof(RingtoneRule), &CRingtoneRuleList::TakeLoaded, this);
    EnsureDefault();
    return 1;
}

int CRingtoneRuleList::Save(int bump)
{
    if (SaveRecordArray(RINGTONERULES_FILE, sizeof(RingtoneRule), m_rules) != RECFILE_SAVED) return 0;
    if (bump) BumpRingtoneRuleChanged();
    return 1;
}

int CRingtoneRuleList::InsertAt(RingtoneRule* rule, int index, int bump)
{
    if (!rule || index < 0 || index > GetCount()) return REC_REFUSED;
    if (m_rules.Add(rule) != S_OK) return REC_REFUSED;
    m_rules.Move(GetCount() - 1, index);
    return Save(bump) ? REC_SAVED : REC_KEPT_UNSAVED;
}

void CRingtoneRuleList::EnsureDefault()
{
    const RingtoneRule* first = GetAt(0);
    if (first && first->kind == RINGRULE_DEFAULT) return;

    RingtoneRule* rule = new (std::nothrow) RingtoneRule();
    if (!rule) return;
    rule->kind = RINGRULE_DEFAULT;
    rule->ring_type = RING_VIBRATE_AND_RING;
    rule->oid = 0;
    RecordTextCopy(rule->name, RINGTONE_DEFAULT_NAME, RINGRULE_NAME_CHARS);

    if (!PhoneRingtone(&rule->sound)) {
        delete rule;
        return;
    }
    TerminateSound(rule->sound);
    if (InsertAt(rule, 0, 0) == REC_REFUSED) delete rule;
}

int CRingtoneRuleList::Choose(const CallerInfo* caller, RingtoneRule* out) const
{
    if (!out || GetCount() == 0) return 0;
    const RingtoneRule* first = GetAt(0);
    if (!caller || !IsValidContactOid(caller->oid)) {
        if (!first) return 0;
        CopyRule(out, first);
        return 1;
    }
    CPoomContacts* contacts = CPoomContacts::Instance();
    if (!contacts) return 0;

    // Category rules, in the order of the contact's own categories first and the list second.
    WCHAR categories[CALLER_TEXT_CHARS] = {};
    contacts->GetCategories(categories, caller->oid);
    TerminateRecordText(categories);
    const WCHAR* cursor = categories;
    WCHAR piece[CALLER_TEXT_CHARS];
    while (NextCategoryName(cursor, piece)) {
        for (int i = 0; i < GetCount(); ++i) {
            const RingtoneRule* rule = GetAt(i);
            if (rule && rule->kind == RINGRULE_CATEGORY &&
                RecordTextCompare(rule->name, piece, RINGRULE_NAME_CHARS) == 0) {
                CopyRule(out, rule);
                return 1;
            }
        }
    }

    for (int i = 0; i < GetCount(); ++i) {
        const RingtoneRule* rule = GetAt(i);
        if (rule && rule->kind == RINGRULE_CONTACT && static_cast<LONG>(rule->oid) == caller->oid) {
            CopyRule(out, rule);
            return 1;
        }
    }

    // The ringtone set on the contact itself.
    if (IContact* contact = contacts->GetItemByOid(caller->oid)) {
        SNDFILEINFO sound = {};
        int found = contacts->GetRingtone(contact, &sound);
        contact->Release();
        TerminateSound(sound);
        if (found && sound.sstType == kSoundTypeFile && sound.szPathName[0]) {
            out->kind = RINGRULE_CONTACT;
            out->ring_type = first ? first->ring_type : RING_VIBRATE_AND_RING;
            out->oid = static_cast<DWORD>(caller->oid);
            out->sound = sound;
            Trace(TEXT("using contact ringtone from poom"));
            return 1;
        }
    }

    if (!first) return 0;
    CopyRule(out, first);
    return 1;
}

int CRingtoneRuleList::Add(RingtoneRule* rule, int save)
{
    if (!rule) return REC_REFUSED;
    for (int i = 0; i < GetCount(); ++i) {
        const RingtoneRule* other = GetAt(i);
        if (!other || other->kind != rule->kind) continue;
        bool same =
            (rule->kind == RINGRULE_CONTACT && other->oid == rule->oid) ||
            (rule->kind == RINGRULE_CATEGORY && RecordTextCompare(other->name, rule->name, RINGRULE_NAME_CHARS) == 0);
        if (same) {
            Trace(TEXT("item %s already in ringtone list"), rule->name);
            return REC_REFUSED;
        }
    }
    TerminateRecordText(rule->name);
    TerminateSound(rule->sound);
    if (m_rules.Add(rule) != S_OK) return REC_REFUSED;
    if (rule->kind == RINGRULE_CONTACT && IsValidContactOid(static_cast<LONG>(rule->oid))) {
        if (CPoomContacts* contacts = CPoomContacts::Instance()) {
            if (IContact* contact = contacts->GetItemByOid(static_cast<LONG>(rule->oid))) {
                contacts->SetRingtone(contact, &rule->sound);
                contact->Release();
            }
        }
    }
    if (!save) return REC_SAVED;
    return Save(1) ? REC_SAVED : REC_KEPT_UNSAVED;
}

int CRingtoneRuleList::Remove(RingtoneRule* rule)
{
    if (!rule) return REC_REFUSED;
    if (rule->kind == RINGRULE_CONTACT && IsValidContactOid(static_cast<LONG>(rule->oid))) {
        if (CPoomContacts* contacts = CPoomContacts::Instance()) {
            if (IContact* contact = contacts->GetItemByOid(static_cast<LONG>(rule->oid))) {
                contacts->ClearRingtone(contact);
                contact->Release();
            }
        }
    }
    int before = GetCount();
    m_rules.Remove(rule);
    bool removed = GetCount() == before - 1;
    delete rule;
    if (!removed) return REC_REFUSED;
    return Save(1) ? REC_SAVED : REC_KEPT_UNSAVED;
}

void CRingtoneRuleList::BumpRingtoneRuleChanged() { BumpChangeCounter(RINGTONERULES_COUNTER); }
