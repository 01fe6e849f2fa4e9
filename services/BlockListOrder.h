// The order of the block list after a load: the order of CBlockList::CompareBlockEntries,
// records that compare equal in file order, worked out in linear time for the texts the
// records hold.
#pragma once

#include <vector>

#include "RecordFileStore.h"

struct BlockEntry;

// Puts the records of a list just loaded (in file order) in order: the records that are no
// contacts by their texts, then the contacts by object id; contacts[i] tells whether record i
// is a contact. Throws std::bad_alloc when memory runs out.
void OrderBlockEntries(RecordStore<BlockEntry>& entries, const std::vector<bool>& contacts);

// The same for records all in memory.
void OrderBlockEntriesAsLoaded(std::vector<BlockEntry*>& records);
