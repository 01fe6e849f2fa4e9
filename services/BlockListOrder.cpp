#include "BlockListOrder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "BlockList.h"

namespace {

// What the placement of a record depends on: CompareBlockEntries(a, b) < 0 exactly when a or b
// has an empty text, or both are contacts and a's object id is the smaller, or otherwise a's
// text comes first.
struct Key {
    int rank = -1;  // of the text among all texts of the file; -1 for an empty text
    LONG oid = 0;
    bool contact = false;
    bool Empty() const { return rank < 0; }
};

bool Before(const Key& a, const Key& b)
{
    if (a.Empty() || b.Empty()) return true;
    if (a.contact && b.contact) return a.oid < b.oid;
    return a.rank < b.rank;
}

// The ranks of the texts: equal texts get equal ranks, in the order of RecordTextCompare.
std::vector<Key> Keys(const WCHAR* chars, const std::vector<BlockLoadOrder::Record>& records)
{
    std::vector<RecordTextRef> texts;
    texts.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].length) texts.push_back(RecordTextRef{records[i].offset, records[i].length, uint32_t(i)});
    SortRecordTexts(chars, texts.data(), texts.size());
    auto compare = [chars](const RecordTextRef& x, const RecordTextRef& y) {
        return RecordTextCompare(chars + x.offset, x.length, chars + y.offset, y.length);
    };
    std::vector<Key> keys(records.size());
    int rank = -1;
    for (size_t k = 0; k < texts.size(); ++k) {
        if (k == 0 || compare(texts[k - 1], texts[k]) != 0) ++rank;
        keys[texts[k].index].rank = rank;
    }
    for (size_t i = 0; i < records.size(); ++i) {
        keys[i].contact = records[i].contact;
        keys[i].oid = records[i].oid;
    }
    return keys;
}

// What a run of placed records holds, as far as placing a new record after all of them goes.
struct Summary {
    bool anyEmpty = false, anyContact = false;
    int maxRank = -1, maxOtherRank = -1;  // of all records; of those that are no contacts
    LONG maxOid = 0;                      // of the contacts, when there are any

    void Add(const Key& k)
    {
        if (k.Empty()) {
            anyEmpty = true;
            return;
        }
        maxRank = std::max(maxRank, k.rank);
        if (!k.contact) {
            maxOtherRank = std::max(maxOtherRank, k.rank);
        } else {
            maxOid = anyContact ? std::max(maxOid, k.oid) : k.oid;
            anyContact = true;
        }
    }
    void Add(const Summary& s)
    {
        anyEmpty = anyEmpty || s.anyEmpty;
        maxRank = std::max(maxRank, s.maxRank);
        maxOtherRank = std::max(maxOtherRank, s.maxOtherRank);
        if (s.anyContact) {
            maxOid = anyContact ? std::max(maxOid, s.maxOid) : s.maxOid;
            anyContact = true;
        }
    }
    // Whether one of the records is one that x goes before.
    bool AnyAfter(const Key& x) const
    {
        if (x.Empty() || anyEmpty) return true;
        if (!x.contact) return maxRank > x.rank;
        return maxOtherRank > x.rank || (anyContact && maxOid > x.oid);
    }
};

// The insertions run on a treap ordered by position (an implicit treap): each node is a record,
// the in-order sequence is the list being built, and each node sums up its subtree. That is
// enough to find, on one walk from the root, the first record that a new one goes before, and
// to put it there.
class InsertionOrder {
public:
    explicit InsertionOrder(const std::vector<Key>& keys) : m_nodes(keys.size())
    {
        uint64_t seed = 0x9E3779B97F4A7C15ull;
        for (size_t i = 0; i < m_nodes.size(); ++i) {
            // splitmix64: priorities that do not depend on the records.
            seed += 0x9E3779B97F4A7C15ull;
            uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            m_nodes[i].priority = static_cast<uint32_t>(z ^ (z >> 31));
            m_nodes[i].key = keys[i];
            m_nodes[i].summary.Add(keys[i]);
        }
    }

    // The positions of the records, in the order the insertions give.
    std::vector<int> Run()
    {
        int root = kNone;
        for (int i = 0; i < static_cast<int>(m_nodes.size()); ++i) root = Insert(root, i, false);
        std::vector<int> out;
        out.reserve(m_nodes.size());
        std::vector<int> stack;
        for (int t = root; t != kNone || !stack.empty();) {
            if (t != kNone) {
                stack.push_back(t);
                t = m_nodes[t].left;
            } else {
                t = stack.back();
                stack.pop_back();
                out.push_back(t);
                t = m_nodes[t].right;
            }
        }
        return out;
    }

private:
    static constexpr int kNone = -1;

    struct Node {
        int left = kNone, right = kNone;
        uint32_t priority = 0;
        Key key;
        Summary summary;  // of the subtree
    };

    bool AnyAfter(int t, const Key& x) const { return t != kNone && m_nodes[t].summary.AnyAfter(x); }

    void Pull(int t)
    {
        Node& n = m_nodes[t];
        n.summary = Summary();
        n.summary.Add(n.key);
        if (n.left != kNone) n.summary.Add(m_nodes[n.left].summary);
        if (n.right != kNone) n.summary.Add(m_nodes[n.right].summary);
    }

    // Puts x into the subtree t before its first record that x goes before (at its end when
    // there is none, or when atEnd is set); the subtree's new root.
    int Insert(int t, int x, bool atEnd)
    {
        if (t == kNone) return x;
        Node& n = m_nodes[t];
        const Key& key = m_nodes[x].key;
        if (!atEnd && (AnyAfter(n.left, key) || Before(key, n.key))) {
            // Into the left subtree: at its first such record, or at its end when t is the first.
            n.left = Insert(n.left, x, !AnyAfter(n.left, key));
            if (m_nodes[n.left].priority > n.priority) return RotateRight(t);
        } else {
            n.right = Insert(n.right, x, atEnd);
            if (m_nodes[n.right].priority > n.priority) return RotateLeft(t);
        }
        n.summary.Add(key);
        return t;
    }
    int RotateRight(int t)
    {
        const int l = m_nodes[t].left;
        m_nodes[t].left = m_nodes[l].right;
        m_nodes[l].right = t;
        Pull(t);
        Pull(l);
        return l;
    }
    int RotateLeft(int t)
    {
        const int r = m_nodes[t].right;
        m_nodes[t].right = m_nodes[r].left;
        m_nodes[r].left = t;
        Pull(t);
        Pull(r);
        return r;
    }

    std::vector<Node> m_nodes;
};

// Whether every record, inserted in file order, goes at the end: the file is in its order.
bool AlreadyInOrder(const std::vector<Key>& keys)
{
    Summary placed;
    for (const Key& k : keys) {
        if (placed.AnyAfter(k)) return false;
        placed.Add(k);
    }
    return true;
}

}  // namespace

void BlockLoadOrder::Reserve(size_t count) { m_records.reserve(count); }

void BlockLoadOrder::Take(const BlockEntry& entry)
{
    const size_t length = RecordTextLength(entry.text, BLOCK_TEXT_CHARS);
    m_records.push_back(Record{static_cast<uint32_t>(m_chars.size()), static_cast<uint32_t>(length),
                               static_cast<LONG>(entry.oid), entry.kind == BLOCK_CONTACT});
    m_chars.insert(m_chars.end(), entry.text, entry.text + length);
}

// Those records in the order of their texts, equal texts in file order.
std::vector<uint32_t> BlockLoadOrder::ByText(const std::vector<uint32_t>& which) const
{
    std::vector<RecordTextRef> texts(which.size());
    for (size_t i = 0; i < which.size(); ++i) {
        const Record& r = m_records[which[i]];
        texts[i] = RecordTextRef{r.offset, r.length, which[i]};
    }
    SortRecordTexts(m_chars.data(), texts.data(), texts.size());
    std::vector<uint32_t> out(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) out[i] = texts[i].index;
    return out;
}

// Those records in the order of their object ids (signed), equal ones in file order.
std::vector<uint32_t> BlockLoadOrder::ByOid(const std::vector<uint32_t>& which) const
{
    std::vector<std::pair<uint32_t, uint32_t>> items(which.size());
    for (size_t i = 0; i < which.size(); ++i)
        items[i] = {static_cast<uint32_t>(m_records[which[i]].oid) ^ 0x80000000u, which[i]};
    SortRecordsByKey(items, [](const std::pair<uint32_t, uint32_t>& item) { return item.first; });
    std::vector<uint32_t> out(items.size());
    for (size_t i = 0; i < items.size(); ++i) out[i] = items[i].second;
    return out;
}

std::vector<uint32_t> BlockLoadOrder::ByInsertions(bool insertions_only) const
{
    const std::vector<Key> keys = Keys(m_chars.data(), m_records);
    std::vector<uint32_t> order;
    if (!insertions_only && AlreadyInOrder(keys)) {
        order.resize(keys.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
        return order;
    }
    for (int position : InsertionOrder(keys).Run()) order.push_back(static_cast<uint32_t>(position));
    return order;
}

void BlockLoadOrder::Order(std::vector<BlockEntry*>& records, bool insertions_only) const
{
    if (records.size() < 2) return;
    std::vector<uint32_t> order;
    // Without empty texts, records of one side only compare consistently (contacts by object id,
    // the others by text): the insertions are then a stable sort. So they are when every
    // contact's text comes after every other text (or before every one): each record then goes
    // after all records of its side that it does not go before, and before or after all of the
    // other side; the list is the others by text, then the contacts by object id (or the
    // reverse).
    std::vector<uint32_t> contacts, others;
    bool empty = false;
    for (size_t i = 0; i < m_records.size() && !empty; ++i) {
        empty = m_records[i].length == 0;
        (m_records[i].contact ? contacts : others).push_back(static_cast<uint32_t>(i));
    }
    if (!insertions_only && !empty) {
        auto compare = [this](uint32_t a, uint32_t b) {
            const Record &x = m_records[a], &y = m_records[b];
            return RecordTextCompare(m_chars.data() + x.offset, x.length, m_chars.data() + y.offset, y.length);
        };
        // The least and the greatest text of a side.
        auto bounds = [&](const std::vector<uint32_t>& side) {
            std::pair<uint32_t, uint32_t> b{side[0], side[0]};
            for (uint32_t i : side) {
                if (compare(i, b.first) < 0) b.first = i;
                if (compare(i, b.second) > 0) b.second = i;
            }
            return b;
        };
        auto append = [&order](const std::vector<uint32_t>& more) {
            order.insert(order.end(), more.begin(), more.end());
        };
        if (contacts.empty()) {
            order = ByText(others);
        } else if (others.empty()) {
            order = ByOid(contacts);
        } else {
            const auto c = bounds(contacts), o = bounds(others);
            if (compare(o.second, c.first) < 0) {
                append(ByText(others));
                append(ByOid(contacts));
            } else if (compare(c.second, o.first) < 0) {
                append(ByOid(contacts));
                append(ByText(others));
            }
        }
    }
    if (order.empty()) order = ByInsertions(insertions_only);
    std::vector<BlockEntry*> ordered(records.size());
    for (size_t i = 0; i < order.size(); ++i) ordered[i] = records[order[i]];
    records.swap(ordered);
}

void OrderBlockEntriesAsLoaded(std::vector<BlockEntry*>& records, bool insertions_only)
{
    BlockLoadOrder order;
    order.Reserve(records.size());
    for (const BlockEntry* e : records) order.Take(*e);
    order.Order(records, insertions_only);
}
