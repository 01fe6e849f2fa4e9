// The ringtone rules: which sound and ring pattern a caller gets, by contact category, by
// contact, or by the default rule; kept in \windows\kuvo_ringtonerulelist.dat.
#pragma once

#include <windows.h>

#include <cstddef>

#include "CallerInfo.h"
#include "PoomContacts.h"  // SNDFILEINFO
#include "QorPtrArray.h"
#include "RecordFile.h"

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

    // Reads the file in file order, then EnsureDefault. Always 1.
    int Load();
    // Rewrites the file; bumps "Ringtonerulechanged" only when bump is non-zero. 1 saved, 0 not
    // (the old file stays).
    int Save(int bump);
    // Takes the record at index (0..count) and saves: a RecordResult.
    int InsertAt(RingtoneRule* rule, int index, int bump);
    // Makes record 0 the default rule, made from the phone's current ring tone when missing.
    void EnsureDefault();
    // Copies the caller's rule into out: 1 given, 0 none.
    int Choose(const CallerInfo* caller, RingtoneRule* out) const;
    // Takes the rule unless a rule for the same contact or category exists: a RecordResult
    // (without save, REC_SAVED means taken). A contact rule also writes its sound into the
    // contact; with save non-zero the list is saved with the counter bump.
    int Add(RingtoneRule* rule, int save);
    // Takes the rule out of the list and frees it in any case; a contact rule's sound is
    // cleared from the contact. REC_SAVED, REC_KEPT_UNSAVED, or REC_REFUSED when it was not in
    // the list.
    int Remove(RingtoneRule* rule);
    static void BumpRingtoneRuleChanged();

    int GetCount() const { return m_rules.GetCount(); }
    RingtoneRule* GetAt(int index) const { return static_cast<RingtoneRule*>(m_rules.GetAt(index)); }

private:
    static bool TakeLoaded(void* context, const BYTE* bytes);

    CQorPtrArray m_rules;
};
