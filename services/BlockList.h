// The block list: callers whose calls are rejected at once, kept in \windows\kuvo_blocklist.dat.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

    int GetCount() const { return m_entries.GetCount(); }
    // The records are changed only through Add and Remove, which keep the matching current.
    const BlockEntry* GetAt(int index) const { return static_cast<const BlockEntry*>(m_entries.GetAt(index)); }

    // Order of the records after a load, a total one: numbers, prefixes and area codes (and
    // records of unknown kinds) by their texts (an empty text first), then contacts by oid; a
    // null record before any other.
    static int CompareBlockEntries(const void* a, const void* b);
    static void BumpBlocklistChanged();
    // Keeps the decimal digits of a zero-terminated text in place and terminates it.
    static void DigitsOnly(WCHAR* text);

private:
    // Works out once what every record matches: the object ids of the contacts, the digits of
    // the whole numbers, and the digits of the prefixes and area codes with every one that
    // another one already covers left out.
    void Reindex();
    // The same in three steps, the records taken one by one in any order.
    void BeginIndex();
    void IndexEntry(const BlockEntry& entry);
    void EndIndex();

    // The digits of a record, kept in m_digits (index unused).
    using Pattern = RecordTextRef;
    std::u16string_view Digits(const Pattern& p) const
    {
        return std::u16string_view(m_digits).substr(p.offset, p.length);
    }

    CQorStrings* m_strings;
    CQorPtrArray m_entries;
    RecordBlock<BlockEntry> m_block;  // the records of the last load
    bool m_readFailed = false;        // the last load could not read the file
    std::vector<LONG> m_contacts;     // sorted
    std::u16string m_digits;          // the digits of the patterns below, one after another
    std::vector<Pattern> m_numbers;   // sorted by their digits
    std::vector<Pattern> m_prefixes;  // sorted; none is the start of another
    std::vector<Pattern> m_sorting;   // the prefixes before those covered are left out
};
