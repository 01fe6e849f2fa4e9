#include "RingtoneRuleList.h"

#include <cstring>
#include <new>

#include <soundfile.h>
#include <strsafe.h>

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

void TakeRule(RingtoneRule& rule)
{
    TerminateRecordText(rule.name);
    TerminateSound(rule.sound);
}

}  // namespace

CRingtoneRuleList::CRingtoneRuleList() : m_rules(0, 8) {}

CRingtoneRuleList::~CRingtoneRuleList() { DestroyRecordList(m_rules, m_block); }

RecordLoadResult CRingtoneRuleList::Load()
{
    RecordReload<RingtoneRule> reload(m_rules, m_block);
    std::vector<RingtoneRule*> rules;
    RecordLoadResult result = reload.Read(RINGTONERULES_FILE, rules, TakeRule);
    if (result == RECFILE_READ_FAILED) {
        Trace(TEXT("cannot read %s: nothing is saved until it reads again"), RINGTONERULES_FILE);
        m_readFailed = true;
        if (!reload.Taken()) return result;  // the list keeps what it had
    }
    if (!reload.Finish(rules)) result = RECFILE_READ_FAILED;
    m_readFailed = result == RECFILE_READ_FAILED;
    PutDefaultFirst();
    Reindex();
    return result;
}

bool CRingtoneRuleList::Save(bool bump)
{
    Reindex();
    if (m_readFailed) {
        // The file holds more than this list knows of.
        Trace(TEXT("not writing %s: it could not be read"), RINGTONERULES_FILE);
        return false;
    }
    if (SaveRecordArray(RINGTONERULES_FILE, sizeof(RingtoneRule), m_rules) != RECFILE_SAVED) return false;
    if (bump) BumpRingtoneRuleChanged();
    return true;
}

RecordResult CRingtoneRuleList::InsertAt(RingtoneRule* rule, int index, bool bump)
{
    if (!rule || index < 0 || index > GetCount()) return REC_REFUSED;
    if (m_rules.Add(rule) != S_OK) return REC_REFUSED;
    m_rules.Move(GetCount() - 1, index);
    return Save(bump) ? REC_SAVED : REC_KEPT_UNSAVED;
}

bool CRingtoneRuleList::EnsureDefault()
{
    const RingtoneRule* first = GetAt(0);
    if (first && first->kind == RINGRULE_DEFAULT) return true;
    if (!PutDefaultFirst()) return false;
    Reindex();
    return true;
}

bool CRingtoneRuleList::PutDefaultFirst()
{
    const RingtoneRule* first = GetAt(0);
    if (first && first->kind == RINGRULE_DEFAULT) return false;

    RingtoneRule* rule = new (std::nothrow) RingtoneRule();
    if (!rule) return false;
    rule->kind = RINGRULE_DEFAULT;
    rule->ring_type = RING_VIBRATE_AND_RING;
    rule->oid = 0;
    StringCchCopyW(rule->name, RINGRULE_NAME_CHARS, RINGTONE_DEFAULT_NAME);

    if (!PhoneRingtone(&rule->sound) || m_rules.Add(rule) != S_OK) {
        delete rule;
        return false;
    }
    TerminateSound(rule->sound);
    m_rules.Move(GetCount() - 1, 0);
    return true;
}

void CRingtoneRuleList::Reindex()
{
    m_categories.clear();
    m_contacts.clear();
    for (int i = 0; i < GetCount(); ++i) {
        const RingtoneRule* rule = GetAt(i);
        if (rule->kind == RINGRULE_CATEGORY) {
            // A name that fills its array without a terminator equals no category name.
            const size_t n = RecordTextLength(rule->name, RINGRULE_NAME_CHARS);
            if (n < RINGRULE_NAME_CHARS) m_categories.emplace(std::u16string(rule->name, n), i);
        } else if (rule->kind == RINGRULE_CONTACT) {
            m_contacts.emplace(static_cast<LONG>(rule->oid), i);
        }
    }
}

bool CRingtoneRuleList::Choose(const CallerInfo* caller, RingtoneRule* out, CCallerContact* contact) const
{
    if (!out || GetCount() == 0) return false;
    const RingtoneRule* first = GetAt(0);
    if (!caller || !IsValidContactOid(caller->oid)) {
        if (!first) return false;
        CopyRule(out, first);
        return true;
    }
    if (!CPoomContacts::Instance()) return false;
    CCallerContact own;
    CCallerContact& source = contact ? *contact : own;

    // Category rules, in the order of the contact's own categories first and the list second.
    if (!m_categories.empty()) {
        const WCHAR* cursor = source.Categories(caller);
        WCHAR piece[CALLER_TEXT_CHARS];
        while (NextCategoryName(cursor, piece)) {
            auto found = m_categories.find(std::u16string(piece));
            if (found != m_categories.end()) {
                CopyRule(out, GetAt(found->second));
                return true;
            }
        }
    }

    auto found = m_contacts.find(caller->oid);
    if (found != m_contacts.end()) {
        CopyRule(out, GetAt(found->second));
        return true;
    }

    // The ringtone set on the contact itself.
    SNDFILEINFO sound = {};
    if (source.Ringtone(caller, &sound) && sound.sstType == kSoundTypeFile && sound.szPathName[0]) {
        out->kind = RINGRULE_CONTACT;
        out->ring_type = first ? first->ring_type : RING_VIBRATE_AND_RING;
        out->oid = static_cast<DWORD>(caller->oid);
        out->sound = sound;
        Trace(TEXT("using contact ringtone from poom"));
        return true;
    }

    if (!first) return false;
    CopyRule(out, first);
    return true;
}

RecordResult CRingtoneRuleList::Add(RingtoneRule* rule, bool save)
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
    Reindex();
    if (rule->kind == RINGRULE_CONTACT && IsValidContactOid(static_cast<LONG>(rule->oid))) {
        if (CPoomContacts* contacts = CPoomContacts::Instance()) {
            if (IContact* contact = contacts->GetItemByOid(static_cast<LONG>(rule->oid))) {
                contacts->SetRingtone(contact, &rule->sound);
                contact->Release();
            }
        }
    }
    if (!save) return REC_SAVED;
    return Save(true) ? REC_SAVED : REC_KEPT_UNSAVED;
}

RecordResult CRingtoneRuleList::Remove(RingtoneRule* rule)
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
    m_block.Free(rule);
    if (!removed) return REC_REFUSED;
    return Save(true) ? REC_SAVED : REC_KEPT_UNSAVED;
}

void CRingtoneRuleList::BumpRingtoneRuleChanged() { BumpChangeCounter(RINGTONERULES_COUNTER); }
