// The order of the block list after a load, built in O(n log n).
#pragma once

#include <vector>

struct BlockEntry;

// Puts the records of a file (given in file order) into the order that inserting each of them
// in turn with CQorPtrArray::InsertSorted and CBlockList::CompareBlockEntries gives: a record
// goes before the first record already placed that the comparison puts after it. That
// comparison is no consistent order across kinds of record (contacts compare by object id among
// themselves and by text with the others; an empty text is less than everything), so the order
// is that of the insertions, not of a sort.
void OrderBlockEntriesAsLoaded(std::vector<BlockEntry*>& records);
