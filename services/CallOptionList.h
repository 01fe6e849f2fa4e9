// The calling rules: time windows without ringer, busy appointments, contacts and categories
// never or always allowed; kept in \windows\kuvo_calloptionlist.dat.
#pragma once

#include <windows.h>

#include <cstddef>
#include <memory>

#include "CallerContact.h"
#include "CallerInfo.h"
#include "QorStrings.h"
#include "RecordFile.h"
#include "RecordFileStore.h"

#define CALLOPTIONS_FILE TEXT("\\windows\\kuvo_calloptionlist.dat")
#define CALLOPTIONS_COUNTER TEXT("Dialruleschanged")

// The verdict word carried for one caller through the rules and the ringer profile; 0 means
// the call is ignored.
#define RINGFLAG_RING 1
#define RINGFLAG_MUTE 2
#define RINGFLAG_SILENT 4

enum CallOptionKind : DWORD {
    CO_RingerOffTime = 0,
    CO_PhoneOffBusy = 1,
    CO_AllowContactNever = 2,
    CO_AllowCategoryNever = 3,
    CO_AllowContactAlways = 4,
    CO_AllowCategoryAlways = 5,
};

#define CALLOPTION_TEXT_CHARS 256

// One record of the calling-rule file, 528 bytes.
struct CallOption {
    DWORD kind;                         // CallOptionKind
    WCHAR text[CALLOPTION_TEXT_CHARS];  // category name (3, 5) or contact display name (2, 4)
    DWORD oid;                          // contact object id (2, 4)
    DWORD from_hour;                    // first hour of the silent window (0)
    DWORD to_hour;                      // hour at which the silent window ends (0)
};
static_assert(sizeof(CallOption) == 528);
static_assert(offsetof(CallOption, kind) == 0);
static_assert(offsetof(CallOption, text) == 4);
static_assert(offsetof(CallOption, oid) == 516);
static_assert(offsetof(CallOption, from_hour) == 520);
static_assert(offsetof(CallOption, to_hour) == 524);

// The hour of the day that a ringer-off rule's stored from or to hour names: the value modulo
// 24, so that a value from a damaged file reads alike on the rules screen and when a call comes.
inline DWORD CallOptionHour(DWORD stored) { return stored % 24; }

// Clears a record to kind CO_PhoneOffBusy, empty text, oid 0, hours 0.
CallOption* InitCallOption(CallOption* option);
// Copies every field; nothing when either is null.
void CopyCallOption(CallOption* destination, const CallOption* source);

class CCallOptionList {
public:
    explicit CCallOptionList(CQorStrings* strings);
    ~CCallOptionList();
    CCallOptionList(const CCallOptionList&) = delete;
    CCallOptionList& operator=(const CCallOptionList&) = delete;

    // Reads the file in file order. On RECFILE_READ_FAILED the list keeps what it held and
    // nothing is saved until a load succeeds.
    RecordLoadResult Load();
    // Applies the rules, in file order, to the ring flags of one caller. The caller's contact
    // is read through contact when given (shared with the other lists), else afresh.
    void Evaluate(const CallerInfo* caller, DWORD* flags, CCallerContact* contact = nullptr) const;
    // Whether the caller's contact is filed under the rule's category.
    bool MatchCategory(const CallerInfo* caller, const CallOption* rule) const;

    // Stores a copy of the record in the order by kind unless it duplicates a rule or is a
    // contact rule without a valid contact (the argument always stays the caller's).
    RecordResult Add(const CallOption* option);
    // Takes the new record into the order by kind.
    RecordResult InsertOrdered(CallOption* option);
    // Takes the new record at index (0..count).
    RecordResult InsertAt(CallOption* option, int index);
    // Takes the record out and frees it: REC_SAVED, REC_KEPT_UNSAVED, or REC_REFUSED when it
    // was not in the list.
    RecordResult Remove(CallOption* option);
    // Rewrites the file and bumps "Dialruleschanged": false when it was not saved (the old
    // file stays).
    bool Save();
    static void BumpDialrulesChanged();

    int GetCount() const { return m_options.Count(); }
    // The rules are changed through the operations above, which keep Evaluate current. Null
    // outside 0..count-1.
    CallOption* GetAt(int index) const { return m_options.At(index); }
    // The rule at index (0..count-1) as it is, read without making it whole as GetAt does (for
    // a look at every rule): the whole rule, or a copy in scratch.
    const CallOption& PeekAt(int index, CallOption& scratch) const { return m_options.Peek(index, scratch); }

private:
    // Works out once which rules can apply at each hour, for each contact and each category.
    struct Index;
    void Reindex();

    RecordStore<CallOption> m_options;
    CQorStrings* m_strings;
    bool m_readFailed = false;  // the last load could not read the file
    std::unique_ptr<Index> m_index;
};
