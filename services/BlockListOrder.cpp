#include "BlockListOrder.h"

#include <algorithm>
#include <cstdint>

#include "BlockList.h"

namespace {

// The insertions run on a treap keyed by position (an implicit treap): each node is a record,
// the in-order sequence is the list being built. Texts are replaced by their ranks among all
// texts first, so that the tree only ever compares integers. Every subtree knows the largest
// rank of its records, the largest rank of its records that are no contacts, the largest
// object id of its contacts and whether it holds an empty text: enough to find the first
// record that a new one goes before in one walk from the root.
class InsertionOrder {
public:
    explicit InsertionOrder(const std::vector<BlockEntry*>& records) : m_records(records), m_nodes(records.size())
    {
        RankTexts();
        uint64_t seed = 0x9E3779B97F4A7C15ull;
        for (size_t i = 0; i < m_nodes.size(); ++i) {
            Node& n = m_nodes[i];
            const BlockEntry* e = records[i];
            n.empty = e->text[0] == 0;
            n.contact = e->kind == BLOCK_CONTACT;
            n.oid = static_cast<LONG>(e->oid);
            // splitmix64: priorities that do not depend on the records.
            seed += 0x9E3779B97F4A7C15ull;
            uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            n.priority = z ^ (z >> 31);
            Pull(static_cast<int>(i));
        }
    }

    std::vector<BlockEntry*> Run()
    {
        int root = kNone;
        for (int i = 0; i < static_cast<int>(m_nodes.size()); ++i) {
            int before = kNone, after = kNone;
            Split(root, FirstAfter(root, i), before, after);
            root = Merge(Merge(before, i), after);
        }
        std::vector<BlockEntry*> out;
        out.reserve(m_nodes.size());
        std::vector<int> stack;
        for (int t = root; t != kNone || !stack.empty();) {
            if (t != kNone) {
                stack.push_back(t);
                t = m_nodes[t].left;
            } else {
                t = stack.back();
                stack.pop_back();
                out.push_back(m_records[t]);
                t = m_nodes[t].right;
            }
        }
        return out;
    }

private:
    static constexpr int kNone = -1;
    static constexpr int64_t kNoOid = INT64_MIN;

    struct Node {
        int left = kNone, right = kNone, size = 1;
        uint64_t priority = 0;
        int rank = -1;  // of the text; -1 for an empty text
        LONG oid = 0;
        bool empty = false, contact = false;
        // Over the subtree: an empty text; the largest rank of all records and of those that
        // are no contacts (-1: none); the largest object id of the contacts.
        bool anyEmpty = false;
        int maxRank = -1, maxOtherRank = -1;
        int64_t maxOid = kNoOid;
    };

    void RankTexts()
    {
        std::vector<int> order;
        for (size_t i = 0; i < m_records.size(); ++i)
            if (m_records[i]->text[0]) order.push_back(static_cast<int>(i));
        auto compare = [this](int a, int b) { return Compare(a, b) < 0; };
        std::sort(order.begin(), order.end(), compare);
        int rank = -1;
        for (size_t k = 0; k < order.size(); ++k) {
            if (k == 0 || Compare(order[k - 1], order[k]) != 0) ++rank;
            m_nodes[order[k]].rank = rank;
        }
    }
    int Compare(int a, int b) const
    {
        return RecordTextCompare(m_records[a]->text, m_records[b]->text, BLOCK_TEXT_CHARS);
    }

    int Size(int t) const { return t == kNone ? 0 : m_nodes[t].size; }

    void Pull(int t)
    {
        Node& n = m_nodes[t];
        n.size = 1;
        n.anyEmpty = n.empty;
        n.maxRank = n.rank;
        n.maxOtherRank = n.empty || n.contact ? -1 : n.rank;
        n.maxOid = !n.empty && n.contact ? n.oid : kNoOid;
        for (int c : {n.left, n.right}) {
            if (c == kNone) continue;
            const Node& k = m_nodes[c];
            n.size += k.size;
            n.anyEmpty = n.anyEmpty || k.anyEmpty;
            n.maxRank = std::max(n.maxRank, k.maxRank);
            n.maxOtherRank = std::max(n.maxOtherRank, k.maxOtherRank);
            n.maxOid = std::max(n.maxOid, k.maxOid);
        }
    }

    // Whether CompareBlockEntries(x, e) < 0 for the placed record e.
    bool Before(int x, int e) const
    {
        const Node& a = m_nodes[x];
        const Node& b = m_nodes[e];
        if (a.empty || b.empty) return true;
        if (a.contact && b.contact) return a.oid < b.oid;
        return a.rank < b.rank;
    }
    // Whether the subtree holds a record e with CompareBlockEntries(x, e) < 0.
    bool AnyAfter(int t, int x) const
    {
        if (t == kNone) return false;
        const Node& s = m_nodes[t];
        const Node& a = m_nodes[x];
        if (a.empty || s.anyEmpty) return true;
        if (!a.contact) return s.maxRank > a.rank;
        return s.maxOtherRank > a.rank || s.maxOid > a.oid;
    }
    // The position of the first record that x goes before; the count when there is none.
    int FirstAfter(int t, int x) const
    {
        int position = 0;
        while (t != kNone) {
            const Node& n = m_nodes[t];
            if (AnyAfter(n.left, x)) {
                t = n.left;
                continue;
            }
            if (Before(x, t)) return position + Size(n.left);
            position += Size(n.left) + 1;
            t = n.right;
        }
        return position;
    }

    // The first k records of t into a, the rest into b.
    void Split(int t, int k, int& a, int& b)
    {
        if (t == kNone) {
            a = b = kNone;
            return;
        }
        Node& n = m_nodes[t];
        if (Size(n.left) < k) {
            Split(n.right, k - Size(n.left) - 1, n.right, b);
            a = t;
        } else {
            Split(n.left, k, a, n.left);
            b = t;
        }
        Pull(t);
    }
    int Merge(int a, int b)
    {
        if (a == kNone) return b;
        if (b == kNone) return a;
        if (m_nodes[a].priority > m_nodes[b].priority) {
            m_nodes[a].right = Merge(m_nodes[a].right, b);
            Pull(a);
            return a;
        }
        m_nodes[b].left = Merge(a, m_nodes[b].left);
        Pull(b);
        return b;
    }

    const std::vector<BlockEntry*>& m_records;
    std::vector<Node> m_nodes;
};

}  // namespace

void OrderBlockEntriesAsLoaded(std::vector<BlockEntry*>& records)
{
    if (records.size() < 2) return;
    std::vector<BlockEntry*> ordered = InsertionOrder(records).Run();
    records.swap(ordered);
}
