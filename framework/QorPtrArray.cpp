/*
 * Keeps raw pointers in one heap block that is replaced by a new one whenever the room changes.
 * Add asks Reserve for one more slot, and Reserve grows in steps; RemoveAt closes the gap and lets
 * SetCapacity cut the block down to the count. InsertSorted is built from Add and Move. Because of
 * these replacements an address inside the block must not be kept across a change of the array.
 */
#include "QorPtrArray.h"

#include <cstdlib>

namespace {

void** NewSlots(int count)
{
    if (count <= 0 || count > CQorPtrArray::kMaxCapacity) return nullptr;
    return static_cast<void**>(calloc(size_t(count), sizeof(void*)));
}

}  // namespace

CQorPtrArray::CQorPtrArray(int initial_capacity, int grow_step)
{
    m_growStep = grow_step < 8 ? 8 : grow_step;
    if (initial_capacity > 0) {
        m_buffer = NewSlots(initial_capacity);
        // Without a buffer the array has no room, whatever was asked for.
        m_capacity = m_buffer ? initial_capacity : 0;
    }
}

CQorPtrArray::~CQorPtrArray() { Free(); }

void CQorPtrArray::Free()
{
    free(m_buffer);
    m_buffer = nullptr;
}

void* CQorPtrArray::GetAt(int index) const
{
    if (!m_buffer || index < 0 || index >= m_count || index >= m_capacity) return nullptr;
    return m_buffer[index];
}

HRESULT CQorPtrArray::Reserve(int requested)
{
    if (m_capacity >= requested && (m_buffer || m_capacity == 0)) return S_OK;
    // Computed in 64 bits, so the sum cannot overflow before the limit test. A full array of 8
    // slots with step 8 goes to 16; a larger request wins over the step.
    int64_t grown = m_growStep > 0 ? int64_t(m_capacity) + m_growStep : int64_t(m_capacity) * 2;
    if (grown < requested) grown = requested;
    if (grown > kMaxCapacity) return E_OUTOFMEMORY;
    // The new buffer is made before the old one goes, so a failure loses nothing.
    void** slots = NewSlots(int(grown));
    if (!slots) return E_OUTOFMEMORY;
    if (m_buffer) memcpy(slots, m_buffer, size_t(m_count) * sizeof(void*));
    free(m_buffer);
    m_buffer = slots;
    m_capacity = int(grown);
    return S_OK;
}

HRESULT CQorPtrArray::Add(void* pointer)
{
    if (m_count >= kMaxCapacity) return E_OUTOFMEMORY;
    HRESULT hr = Reserve(m_count + 1);
    if (FAILED(hr)) return hr;
    m_buffer[m_count++] = pointer;
    return S_OK;
}

int CQorPtrArray::Find(void* pointer, int start) const
{
    if (start < 0) start = 0;
    if (!m_buffer) return -1;
    for (int i = start; i < m_count; ++i)
        if (m_buffer[i] == pointer) return i;
    return -1;
}

HRESULT CQorPtrArray::RemoveAt(int index)
{
    if (!m_buffer || index < 0 || index >= m_count) return E_INVALIDARG;
    memmove(m_buffer + index, m_buffer + index + 1, size_t(m_count - index - 1) * sizeof(void*));
    m_buffer[m_count - 1] = nullptr;
    --m_count;
    // The block shrinks to exactly the count, so the next Add has to allocate again.
    return SetCapacity(m_count);
}

HRESULT CQorPtrArray::Remove(void* pointer)
{
    int index = Find(pointer, 0);
    if (index < 0) return E_INVALIDARG;
    return RemoveAt(index);
}

HRESULT CQorPtrArray::RemoveAll()
{
    Free();
    m_count = 0;
    m_capacity = 0;
    return S_OK;
}

HRESULT CQorPtrArray::SetCapacity(int capacity)
{
    if (capacity < 0) return S_OK;
    if (capacity > kMaxCapacity) return E_OUTOFMEMORY;
    void** slots = nullptr;
    if (capacity > 0) {
        slots = NewSlots(capacity);
        if (!slots) return E_OUTOFMEMORY;  // the old buffer stays as it was
        int keep = m_count < capacity ? m_count : capacity;
        if (m_buffer && keep > 0) memcpy(slots, m_buffer, size_t(keep) * sizeof(void*));
    }
    free(m_buffer);
    m_buffer = slots;
    m_capacity = capacity;
    // Pointers beyond a smaller capacity are dropped from the array; what they point to is not
    // freed.
    if (m_count > capacity) m_count = capacity;
    return S_OK;
}

HRESULT CQorPtrArray::Move(int from, int to)
{
    if (from == to || !m_buffer || from < 0 || to < 0 || from >= m_count || to >= m_count) return S_OK;
    void* moving = m_buffer[from];
    // Moving 0 to 2 in A B C D slides B and C down and gives B C A D; moving 2 to 0 slides A and B
    // up and gives C A B D.
    if (from < to)
        memmove(m_buffer + from, m_buffer + from + 1, size_t(to - from) * sizeof(void*));
    else
        memmove(m_buffer + to + 1, m_buffer + to, size_t(from - to) * sizeof(void*));
    m_buffer[to] = moving;
    return S_OK;
}

HRESULT CQorPtrArray::Sort(Compare compare)
{
    if (!m_buffer || m_count == 0 || !compare) return E_INVALIDARG;
    qsort(m_buffer, size_t(m_count), sizeof(void*), compare);
    return S_OK;
}

HRESULT CQorPtrArray::InsertSorted(void* pointer, Compare compare)
{
    if (!compare) return E_INVALIDARG;
    int target = m_count;
    for (int i = 0; i < m_count; ++i) {
        // The strict test puts a new element behind its equals, and empty slots are passed over.
        // The array must already be in the order of the same comparison.
        if (m_buffer[i] && compare(pointer, m_buffer[i]) < 0) {
            target = i;
            break;
        }
    }
    HRESULT hr = Add(pointer);
    if (FAILED(hr)) return hr;
    return Move(m_count - 1, target);
}
