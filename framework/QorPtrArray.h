// A growable array of untyped pointers. It never frees what the pointers point to: owners free
// their elements before removing them or clearing the array.
#pragma once

#include <windows.h>

class CQorPtrArray {
public:
    // Comparisons: Sort passes the addresses of two slots, InsertSorted the two pointers.
    typedef int (*Compare)(const void* a, const void* b);

    // A negative capacity counts as 0; the grow step is at least 8.
    explicit CQorPtrArray(int initial_capacity = 0, int grow_step = 8);
    ~CQorPtrArray();
    CQorPtrArray(const CQorPtrArray&) = delete;
    CQorPtrArray& operator=(const CQorPtrArray&) = delete;

    // Releases the buffer; count and capacity stay (on the way to destruction).
    void Free();
    // Null for an index outside 0..count-1.
    void* GetAt(int index) const;
    HRESULT Reserve(int requested);
    HRESULT Add(void* pointer);
    int Find(void* pointer, int start = 0) const;
    HRESULT RemoveAt(int index);
    HRESULT Remove(void* pointer);
    HRESULT RemoveAll();
    HRESULT SetCapacity(int capacity);
    HRESULT Move(int from, int to);
    HRESULT Sort(Compare compare);
    HRESULT InsertSorted(void* pointer, Compare compare);

    int GetCount() const { return m_count; }
    int GetCapacity() const { return m_capacity; }
    int GetGrowStep() const { return m_growStep; }

    // The largest number of slots an array holds; more fails as out of memory.
    static constexpr int kMaxCapacity = 0x10000000;

private:
    void** m_buffer = nullptr;
    int m_count = 0;
    int m_capacity = 0;
    int m_growStep = 8;
};
