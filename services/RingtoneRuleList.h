// The ringtone rules: which sound and ring pattern a caller gets, by contact category, by
// contact, or by the default rule; kept in \windows\kuvo_ringtonerulelist.dat.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CallerContact.h"
#include "CallerInfo.h"
#include "PoomContacts.h"  // SNDFILEINFO
#include "RecordFile.h"
#include "RecordFileStore.h"

#define RINGTONERULES_FILE TEXT("\\windows\\kuvo_ringtonerulelist.dat")
#define RINGTONERULES_COUNTER TEXT("Ringtonerulechanged")
#define RINGTONE_DEFAULT_NAME TEXT("Default ringtone")

enum RingtoneRuleKind : DWORD {
    RINGRULE_CATEGORY = 0,
    RINGRULE_CONTACT = 1,
    RINGRULE_DEFAULT = 2,
    RINGRULE_UNSET = 3,
};

enum RingType : DWORD {
    RING_NORMAL = 0,
    RING_INCREASING = 1,
    RING_ONCE = 2,
    RING_VIBRATE = 3,
    RING_VIBRATE_AND_RING = 4,
    RING_VIBRATE_THEN_RING = 5,
    RING_NONE = 6,
    RING_UNSET = 7,
};

#define RINGRULE_NAME_CHARS 256

// One record of the ringtone-rule file, 1568 bytes.
struct RingtoneRule {
    DWORD kind;                       // RingtoneRuleKind
    DWORD ring_type;                  // RingType
    DWORD oid;                        // contact object id for RINGRULE_CONTACT, else 0
    WCHAR name[RINGRULE_NAME_CHARS];  // category name, contact display name, or "Default ringtone"
    SNDFILEINFO sound;                // path, display name and sound type of the ringtone
};
static_assert(sizeof(SNDFILEINFO) == 1044);
static_assert(sizeof(RingtoneRule) == 1568);
static_assert(offsetof(RingtoneRule, kind) == 0);
static_assert(offsetof(RingtoneRule, ring_type) == 4);
static_assert(offsetof(RingtoneRule, oid) == 8);
static_assert(offsetof(RingtoneRule, name) == 12);
static_assert(offsetof(RingtoneRule, sound) == 524);
static_assert(offsetof(RingtoneRule, sound) + offsetof(SNDFILEINFO, szPathName) == 524);
static_assert(offsetof(RingtoneRule, sound) + offsetof(SNDFILEINFO, szDisplayName) == 1044);
static_assert(offsetof(RingtoneRule, sound) + offsetof(SNDFILEINFO, sstType) == 1564);

class CRingtoneRuleList {
public:
    CRingtoneRuleList();
    ~CRingtoneRuleList();
    CRingtoneRuleList(const CRingtoneRuleList&) = delete;
    CRingtoneRuleList& operator=(const CRingtoneRuleList&) = delete;

    // Reads the file in file order, then EnsureDefault. The file is never written: a default
    // rule made here reaches it with the next save. On RECFILE_READ_FAILED the list keeps what
    // it held and nothing is saved until a load succeeds.
    RecordLoadResult Load();
    // Rewrites the file; bumps "Ringtonerulechanged" only when asked. False when it was not
    // saved (the old file stays).
    bool Save(bool bump);
    // Takes the record at index (0..count) and saves.
    RecordResult InsertAt(RingtoneRule* rule, int index, bool bump);
    // Makes record 0 the default rule, made from the phone's current ring tone when missing;
    // in memory only. Whether record 0 is a default rule now.
    bool EnsureDefault();
    // Copies the caller's rule into out: false when there is none. The caller's contact is read
    // through contact when given (shared with the other lists), else afresh.
    bool Choose(const CallerInfo* caller, RingtoneRule* out, CCallerContact* contact = nullptr) const;
    // Takes the rule unless a rule for the same contact or category exists (without save,
    // REC_SAVED means taken). A contact rule also writes its sound into the contact; with save
    // the list is saved with the counter bump.
    RecordResult Add(RingtoneRule* rule, bool save);
    // Takes the rule out of the list and frees it in any case; a contact rule's sound is
    // cleared from the contact. REC_SAVED, REC_KEPT_UNSAVED, or REC_REFUSED when it was not in
    // the list.
    RecordResult Remove(RingtoneRule* rule);
    static void BumpRingtoneRuleChanged();

    int GetCount() const { return m_rules.Count(); }
    // A rule changed here in place is chosen by its new name or contact once the list is saved.
    // Null outside 0..count-1.
    RingtoneRule* GetAt(int index) const { return m_rules.At(index); }

private:
    bool FirstIsDefault() const;
    // Puts a default rule made from the phone's ring tone in front unless record 0 is one;
    // whether it put one there. The index is left to the caller.
    bool PutDefaultFirst();
    // Finds once, for every category name and every contact, its first rule in list order.
    void Reindex();
    // The same in three steps, the rules taken one by one in list order (room made for count);
    // EndIndex adds shift to every position taken, its sorts working in spare (room for
    // IndexSpareNeeded() numbers) or in memory of their own.
    void BeginIndex(size_t count);
    void IndexRule(const RingtoneRule& rule, int position);
    size_t IndexSpareNeeded() const;
    void EndIndex(int shift, uint64_t* spare);
    // The position of the first rule for a category name or a contact; -1 when there is none.
    int FindCategory(std::u16string_view name) const;
    int FindContact(LONG oid) const;

    // A category rule: the hash of its name (RecordTextHash), its position in the list (where
    // its name is read).
    struct CategoryRule {
        uint32_t hash;
        int position;
    };

    RecordStore<RingtoneRule> m_rules;
    bool m_readFailed = false;                     // the last load could not read the file
    std::vector<CategoryRule> m_categories;        // by hash, then position
    std::vector<std::pair<LONG, int>> m_contacts;  // by object id, then position
};
