// The block list: callers whose calls are rejected at once, kept in \windows\kuvo_blocklist.dat.
#pragma once

#include <windows.h>

#include <cstddef>

#include "BlockListIndex.h"
#include "CallerInfo.h"
#include "QorStrings.h"
#include "RecordFile.h"
#include "RecordFileStore.h"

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

    // Reads the file; the records are kept in the order of CompareBlockEntries, records that
    // compare equal in file order (so a save of a loaded list writes the file it read, once
    // that is in order). On RECFILE_READ_FAILED the list keeps what it held and nothing is
    // saved until a load succeeds.
    RecordLoadResult Load();
    // Rewrites the file and bumps "Blocklistchanged": false when it was not saved (the old
    // file stays).
    bool Save();
    // Takes the record (no copy) unless it is refused.
    RecordResult Add(BlockEntry* entry);
    // Takes the record out of the list and frees it: REC_SAVED, REC_KEPT_UNSAVED (removed, file
    // not rewritten) or REC_REFUSED when it was not in the list (nothing freed).
    RecordResult Remove(const BlockEntry* entry);
    const BlockEntry* FindNumber(const WCHAR* text) const;
    const BlockEntry* FindContact(LONG oid) const;
    // Whether the caller matches a record. A record without digits matches no number, and a
    // caller without digits matches no number record.
    bool IsBlocked(const CallerInfo* caller) const;

    int GetCount() const { return m_entries.Count(); }
    // The records are changed only through Add and Remove, which keep the matching current.
    // Null outside 0..count-1.
    const BlockEntry* GetAt(int index) const { return m_entries.At(index); }
    // The record at index (0..count-1) as it is, read without making it whole as GetAt does
    // (for a look at every record): the whole record, or a copy in scratch.
    const BlockEntry& PeekAt(int index, BlockEntry& scratch) const { return m_entries.Peek(index, scratch); }
    // The index of a record GetAt gave; -1 when it is none of the list's.
    int IndexOf(const BlockEntry* entry) const { return m_entries.IndexOf(entry); }

    // Order of the records after a load, a total one: numbers, prefixes and area codes (and
    // records of unknown kinds) by their texts (an empty text first), then contacts by oid; a
    // null record before any other.
    static int CompareBlockEntries(const void* a, const void* b);
    static void BumpBlocklistChanged();
    // Keeps the decimal digits of a zero-terminated text in place and terminates it.
    static void DigitsOnly(WCHAR* text);

private:
    // Works out once what every record matches.
    void Reindex();

    CQorStrings* m_strings;
    RecordStore<BlockEntry> m_entries;
    bool m_readFailed = false;  // the last load could not read the file
    BlockListIndex m_index;
};
