/*
 * Holds an ordered list of ringtone rules and picks one for a caller, falling back to record 0.
 * Two sorted vectors, one by hash of the category name and one by contact id, hold list positions
 * rather than rules, so the index has to be rebuilt after rules are added, moved or edited. Load
 * fills it while records are read, and Save rebuilds it before writing. Once a read or a rebuild
 * has failed, m_readFailed makes Save refuse to write until a later Load clears it.
 */
#include "RingtoneRuleList.h"

#include <algorithm>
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
    // The first call may have left a silenced sound in the struct; it is cleared so that a false
    // result hands back zeros.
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

// Each entry gives a text array's byte offset, its length in characters and a flag: the name at
// 12, the path at 524, the display name at 524 + 520 = 1044. FindCategory passes 0 to TextEquals
// for the name, so the name has to stay first.
CRingtoneRuleList::CRingtoneRuleList()
    : m_rules({{offsetof(RingtoneRule, name), RINGRULE_NAME_CHARS, true},
               {offsetof(RingtoneRule, sound) + offsetof(SNDFILEINFO, szPathName), MAX_PATH, true},
               {offsetof(RingtoneRule, sound) + offsetof(SNDFILEINFO, szDisplayName), MAX_PATH, true}})
{
}

CRingtoneRuleList::~CRingtoneRuleList() = default;

RecordLoadResult CRingtoneRuleList::Load()
{
    // The index is taken from each rule while it is in the cache.
    const auto scratch = m_rules.HoldScratch();
    bool indexing = false;
    size_t indexed = 0;
    RecordLoadResult result = m_rules.Load(
        RINGTONERULES_FILE,
        [&](size_t count) {
            // The old index goes once the list's rules are gone.
            BeginIndex(count);
            indexing = true;
        },
        [&](RingtoneRule& rule, int position) {
            TakeRule(rule);
            IndexRule(rule, position);
            ++indexed;
        });
    m_readFailed = result == RECFILE_READ_FAILED;
    if (m_readFailed) {
        Trace(TEXT("cannot read %s: nothing is saved until it reads again"), RINGTONERULES_FILE);
        // The list keeps what it had when the file could not be opened, and its index; none
        // when the read failed before its first rule.
        if (!indexing) {
            if (GetCount() == 0) Reindex();
            return result;
        }
    }
    try {
        const bool defaultPut = PutDefaultFirst();
        // The index built during the read is used only if it covers the whole list. With 5 records
        // read and a default rule put in front, 5 + 1 equals the count of 6, and EndIndex moves
        // each position up by one. On a mismatch Reindex starts afresh.
        if (indexing && indexed + (defaultPut ? 1 : 0) == size_t(GetCount())) {
            // The sorts work in the memory the read used.
            EndIndex(defaultPut ? 1 : 0, m_rules.ScratchFor<uint64_t>(IndexSpareNeeded()));
            return result;
        }
    } catch (const std::bad_alloc&) {
        // The list is emptied and marked unreadable together, so that the next Save cannot replace
        // the file with an empty list.
        m_rules.Clear();
        m_readFailed = true;
        result = RECFILE_READ_FAILED;
    }
    // The rules the list kept (the file could not be opened), none, or none left when memory
    // ran out: the index follows them.
    Reindex();
    return result;
}

// The index is rebuilt even when the write is then refused, so that lookups follow edits made
// through GetAt. m_readFailed is tested after Reindex because Reindex sets it when memory runs
// out; tested earlier, the emptied list would overwrite the file.
bool CRingtoneRuleList::Save(bool bump)
{
    Reindex();
    if (m_readFailed) {
        // The file holds more than this list knows of.
        Trace(TEXT("not writing %s: it could not be read"), RINGTONERULES_FILE);
        return false;
    }
    if (m_rules.Save(RINGTONERULES_FILE) != RECFILE_SAVED) return false;
    if (bump) BumpRingtoneRuleChanged();
    return true;
}

// Appends first, then moves into place: with 3 rules and index 1, the new rule lands at 3 and is
// moved to 1. A refused rule remains the caller's; otherwise the list has taken it, even when
// saving failed.
RecordResult CRingtoneRuleList::InsertAt(RingtoneRule* rule, int index, bool bump)
{
    if (!rule || index < 0 || index > GetCount()) return REC_REFUSED;
    if (!m_rules.Append(rule)) return REC_REFUSED;
    m_rules.Move(GetCount() - 1, index);
    return Save(bump) ? REC_SAVED : REC_KEPT_UNSAVED;
}

bool CRingtoneRuleList::EnsureDefault()
{
    if (FirstIsDefault()) return true;
    if (!PutDefaultFirst()) return false;
    Reindex();
    return true;
}

// False has two meanings: record 0 was a default rule already, or none could be made.
// EnsureDefault rules out the first by testing beforehand; Load only needs to know whether
// positions shifted.
bool CRingtoneRuleList::PutDefaultFirst()
{
    if (FirstIsDefault()) return false;

    RingtoneRule* rule = new (std::nothrow) RingtoneRule();
    if (!rule) return false;
    rule->kind = RINGRULE_DEFAULT;
    rule->ring_type = RING_VIBRATE_AND_RING;
    rule->oid = 0;
    StringCchCopyW(rule->name, RINGRULE_NAME_CHARS, RINGTONE_DEFAULT_NAME);

    // Append is tried only when a sound was found. Until it succeeds the rule belongs to this
    // method, which therefore deletes it.
    if (!PhoneRingtone(&rule->sound) || !m_rules.Append(rule)) {
        delete rule;
        return false;
    }
    TerminateSound(rule->sound);
    m_rules.Move(GetCount() - 1, 0);
    return true;
}

bool CRingtoneRuleList::FirstIsDefault() const
{
    if (GetCount() == 0) return false;
    RingtoneRule scratch;
    return m_rules.Peek(0, scratch).kind == RINGRULE_DEFAULT;
}

// Walking in list order gives the stable sorts in EndIndex the order they preserve. If memory runs
// out, saving is blocked as well; the second BeginIndex(0) reserves nothing and so cannot run out
// again.
void CRingtoneRuleList::Reindex()
{
    try {
        BeginIndex(0);
        m_rules.ForEach([this](const RingtoneRule& rule, int position) { IndexRule(rule, position); });
        EndIndex(0, nullptr);
    } catch (const std::bad_alloc&) {
        // Without an index no rule could be found: the list is emptied to match it.
        m_rules.Clear();
        BeginIndex(0);
        m_readFailed = true;
    }
}

void CRingtoneRuleList::BeginIndex(size_t count)
{
    m_categories.clear();
    m_contacts.clear();
    m_categories.reserve(count);
    m_contacts.reserve(count);
}

// Default and unset rules enter neither vector; Choose reaches its fallback by position 0 and not
// by a key.
void CRingtoneRuleList::IndexRule(const RingtoneRule& rule, int position)
{
    if (rule.kind == RINGRULE_CATEGORY) {
        // A name that fills its array without a terminator equals no category name.
        const size_t n = RecordArrayTextLength(rule.name, RINGRULE_NAME_CHARS);
        if (n < RINGRULE_NAME_CHARS)
            m_categories.push_back(CategoryRule{RecordTextHash(std::u16string_view(rule.name, n)), position});
    } else if (rule.kind == RINGRULE_CONTACT) {
        m_contacts.emplace_back(static_cast<LONG>(rule.oid), position);
    }
}

size_t CRingtoneRuleList::IndexSpareNeeded() const { return std::max(m_categories.size(), m_contacts.size()); }

void CRingtoneRuleList::EndIndex(int shift, uint64_t* spare)
{
    if (shift) {
        for (CategoryRule& c : m_categories) c.position += shift;
        for (auto& c : m_contacts) c.second += shift;
    }
    std::vector<uint64_t> own;
    if (!spare) {
        own.resize(IndexSpareNeeded());
        spare = own.data();
    }
    static_assert(sizeof(CategoryRule) == sizeof(uint64_t) && sizeof(m_contacts[0]) == sizeof(uint64_t));
    // Stable: the rules of one key stay in list order, the first one first.
    SortRecordsByKey(
        m_categories.data(), m_categories.size(), [](const CategoryRule& c) { return c.hash; },
        reinterpret_cast<CategoryRule*>(spare));
    // Flipping the top bit makes the unsigned sort follow the signed order that FindContact
    // searches by: -1 becomes 0x7FFFFFFF, 0 becomes 0x80000000 and 1 becomes 0x80000001.
    SortRecordsByKey(
        m_contacts.data(), m_contacts.size(),
        [](const std::pair<LONG, int>& c) { return static_cast<uint32_t>(c.first) ^ 0x80000000u; },
        reinterpret_cast<std::pair<LONG, int>*>(spare));
}

// Different names can share a hash, so each candidate's text is compared too. Entries with equal
// hashes lie in list order, hence the first match is the earliest rule.
int CRingtoneRuleList::FindCategory(std::u16string_view name) const
{
    const uint32_t hash = RecordTextHash(name);
    auto it = std::lower_bound(m_categories.begin(), m_categories.end(), hash,
                               [](const CategoryRule& c, uint32_t h) { return c.hash < h; });
    for (; it != m_categories.end() && it->hash == hash; ++it)
        if (m_rules.TextEquals(it->position, 0, name, RINGRULE_NAME_CHARS)) return it->position;
    return -1;
}

// lower_bound lands on the first entry of an id: with rules at positions 2 and 5 for one contact,
// the answer is 2.
int CRingtoneRuleList::FindContact(LONG oid) const
{
    auto it = std::lower_bound(m_contacts.begin(), m_contacts.end(), oid,
                               [](const std::pair<LONG, int>& c, LONG o) { return c.first < o; });
    return it != m_contacts.end() && it->first == oid ? it->second : -1;
}

bool CRingtoneRuleList::Choose(const CallerInfo* caller, RingtoneRule* out, CCallerContact* contact) const
{
    if (!out || GetCount() == 0) return false;
    RingtoneRule scratch;
    const RingtoneRule& first = m_rules.Peek(0, scratch);
    if (!caller || !IsValidContactOid(caller->oid)) {
        CopyRule(out, &first);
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
            // For a contact in Work and then Family, with a Family rule at 1 and a Work rule at 3,
            // Work is looked up first and rule 3 wins.
            const int found = FindCategory(std::u16string_view(piece));
            if (found >= 0) {
                RingtoneRule rule;
                CopyRule(out, &m_rules.Peek(found, rule));
                return true;
            }
        }
    }

    const int found = FindContact(caller->oid);
    if (found >= 0) {
        RingtoneRule rule;
        CopyRule(out, &m_rules.Peek(found, rule));
        return true;
    }

    // The ringtone set on the contact itself.
    SNDFILEINFO sound = {};
    if (source.Ringtone(caller, &sound) && sound.sstType == kSoundTypeFile && sound.szPathName[0]) {
        out->kind = RINGRULE_CONTACT;
        // The contact supplies only a sound, so the ring pattern is borrowed from record 0.
        out->ring_type = first.ring_type;
        out->oid = static_cast<DWORD>(caller->oid);
        out->sound = sound;
        Trace(TEXT("using contact ringtone from poom"));
        return true;
    }

    CopyRule(out, &first);
    return true;
}

// Duplicates are sought in the rules themselves, not in the index. Only contact and category rules
// can be refused as duplicates; other kinds pass this test. A refused rule stays the caller's.
RecordResult CRingtoneRuleList::Add(RingtoneRule* rule, bool save)
{
    if (!rule) return REC_REFUSED;
    bool same = false;
    m_rules.ForEach([&](const RingtoneRule& other, int) {
        same = same ||
               (other.kind == rule->kind && ((rule->kind == RINGRULE_CONTACT && other.oid == rule->oid) ||
                                             (rule->kind == RINGRULE_CATEGORY &&
                                              RecordTextCompare(other.name, rule->name, RINGRULE_NAME_CHARS) == 0)));
    });
    if (same) {
        Trace(TEXT("item %s already in ringtone list"), rule->name);
        return REC_REFUSED;
    }
    TerminateRecordText(rule->name);
    TerminateSound(rule->sound);
    if (!m_rules.Append(rule)) return REC_REFUSED;
    Reindex();
    // The contact is changed only after the list has taken the rule, so a refused duplicate leaves
    // the contact's own ringtone alone.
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

// Kind and id are read first because the rule is gone once the list has removed it. The contact's
// ringtone is cleared even if the rule then proves not to be in the list. The caller must not use
// the pointer afterwards.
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
    if (!m_rules.Remove(rule)) {
        // Not the list's: freed all the same, as the caller gave it up.
        delete rule;
        return REC_REFUSED;
    }
    return Save(true) ? REC_SAVED : REC_KEPT_UNSAVED;
}

void CRingtoneRuleList::BumpRingtoneRuleChanged() { BumpChangeCounter(RINGTONERULES_COUNTER); }
