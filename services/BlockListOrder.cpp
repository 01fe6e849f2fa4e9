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
std::vector<Key> Keys(const std::vector<BlockEntry*>& records)
{
    struct Text {
        uint32_t offset, length;
        int index;
    };
    // The texts side by side: the sort then reads a few pages, not a page or two per record.
    std::u16string chars;
    std::vector<Text> texts;
    texts.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const size_t length = RecordTextLength(records[i]->text, BLOCK_TEXT_CHARS);
        if (!length) continue;
        texts.push_back(Text{static_cast<uint32_t>(chars.size()), static_cast<uint32_t>(length), static_cast<int>(i)});
        chars.append(records[i]->text, length);
    }
    const WCHAR* base = chars.data();
    auto compare = [base](const Text& x, const Text& y) {
        return RecordTextCompare(base + x.offset, x.length, base + y.offset, y.length);
    };
    std::sort(texts.begin(), texts.end(), [&](const Text& x, const Text& y) { return compare(x, y) < 0; });

    std::vector<Key> keys(records.size());
    int rank = -1;
    for (size_t k = 0; k < texts.size(); ++k) {
        if (k == 0 || compare(texts[k - 1], texts[k]) != 0) ++rank;
        keys[texts[k].index].rank = rank;
    }
    for (size_t i = 0; i < records.size(); ++i) {
        keys[i].contact = records[i]->kind == BLOCK_CONTACT;
        keys[i].oid = static_cast<LONG>(records[i]->oid);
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

void OrderBlockEntriesAsLoaded(std::vector<BlockEntry*>& records)
{
    if (records.size() < 2) return;
    std::vector<Key> keys = Keys(records);
    if (AlreadyInOrder(keys)) return;
    // Without empty texts, records of one side only compare consistently (contacts by object id,
    // the others by text): the insertions are then a stable sort.
    bool empty = false, contacts = false, others = false;
    for (const Key& k : keys) {
        empty = empty || k.Empty();
        (k.contact ? contacts : others) = true;
    }
    std::vector<int> order(records.size());
    if (!empty && !(contacts && others)) {
        for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return Before(keys[a], keys[b]); });
    } else {
        order = InsertionOrder(keys).Run();
    }
    std::vector<BlockEntry*> ordered(records.size());
    for (size_t i = 0; i < order.size(); ++i) ordered[i] = records[order[i]];
    records.swap(ordered);
}
