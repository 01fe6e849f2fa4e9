// The block list: callers whose calls are rejected at once, kept in \windows\kuvo_blocklist.dat.
#pragma once

#include <windows.h>

#include <cstddef>

#include "CallerInfo.h"
#include "QorPtrArray.h"
#include "QorStrings.h"
#include "RecordFile.h"

#define BLOCKLIST_FILE TEXT("\\windows\\kuvo_blocklist.dat")
#define BLOCKLIST_COUNTER TEXT("Blocklistchanged")

enum BlockKind : DWORD {
    BLOCK_CONTACT = 0,
    BLOCK_NUMBER = 1,
    BLOCK_PREFIX = 2,
    BLOCK_AREA_CODE = 3,
};

#define BLOCK_TEXT_CHARS 256

// One record of the block-list file, 520 bytes.
struct BlockEntry {
    DWORD kind;                    // BlockKind
    WCHAR text[BLOCK_TEXT_CHARS];  // contact's display name, or the number, prefix or area code as entered
    DWORD oid;                     // contact object id for BLOCK_CONTACT, else 0
};
static_assert(sizeof(BlockEntry) == 520);
static_assert(offsetof(BlockEntry, kind) == 0);
static_assert(offsetof(BlockEntry, text) == 4);
static_assert(offsetof(BlockEntry, oid) == 516);

// Clears a record to kind 0, empty text, oid 0.
BlockEntry* InitBlockEntry(BlockEntry* entry);

class CBlockList {
public:
    explicit CBlockList(CQorStrings* strings);
    ~CBlockList();
    CBlockList(const CBlockList&) = delete;
    CBlockList& operator=(const CBlockList&) = delete;

    // Reads the file; the records are kept in CompareBlockEntries order. A RecordLoadResult.
    int Load();
    // Rewrites the file and bumps "Blocklistchanged": 1 saved, 0 not (the old file stays).
    int Save();
    // Takes the record (no copy) unless it is refused: a RecordResult.
    int Add(BlockEntry* entry);
    // Takes the record out of the list and frees it: REC_SAVED, REC_KEPT_UNSAVED (removed, file
    // not rewritten) or REC_REFUSED when it was not in the list (nothing freed).
    int Remove(BlockEntry* entry);
    BlockEntry* FindNumber(const WCHAR* text) const;
    BlockEntry* FindContact(LONG oid) const;
    // 1 when the caller matches a record, else 0.
    int IsBlocked(const CallerInfo* caller) const;

    int GetCount() const { return m_entries.GetCount(); }
    BlockEntry* GetAt(int index) const { return static_cast<BlockEntry*>(m_entries.GetAt(index)); }

    // Order of the records after a load: contacts by oid, the others by their texts; -1 when
    // either record is null or has an empty text.
    static int CompareBlockEntries(const void* a, const void* b);
    static void BumpBlocklistChanged();
    // Keeps the decimal digits of a zero-terminated text in place and terminates it.
    static void DigitsOnly(WCHAR* text);

private:
    static bool TakeLoaded(void* context, const BYTE* bytes);
    static bool Matches(const BlockEntry* entry, const CallerInfo* caller, const WCHAR* caller_digits);

    CQorStrings* m_strings;
    CQorPtrArray m_entries;
};
