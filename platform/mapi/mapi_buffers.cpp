// The library's memory blocks: each block carries a header that links the blocks made by
// MAPIAllocateMore to it, so that MAPIFreeBuffer frees them together.
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "mapiutil.h"

namespace {

constexpr uint32_t kMagic = 0x4D415042;  // "MAPB"

// The header sits directly in front of the bytes the caller gets. Its 16-byte alignment makes its
// size a multiple of 16, so the caller's part is aligned as strictly as the header itself.
struct alignas(16) Header {
    uint32_t magic;
    uint32_t size;
    Header* more;  // the next block linked to this one (a chain)
};

Header* HeaderOf(void* p) { return p ? reinterpret_cast<Header*>(p) - 1 : nullptr; }

// Returns zeroed memory just past the header. Both callers cap the size at 0x7FFFFFF0 first, so
// adding the header cannot wrap, even in 32 bits.
void* NewBlock(ULONG size)
{
    auto* h = static_cast<Header*>(std::calloc(1, sizeof(Header) + size));
    if (!h) return nullptr;
    h->magic = kMagic;
    h->size = size;
    h->more = nullptr;
    return h + 1;
}

// The mutex is never destroyed, so blocks can still be linked and freed while static objects are
// torn down at exit.
std::mutex& ChainLock()
{
    static std::mutex* m = new std::mutex;
    return *m;
}

}  // namespace

SCODE MAPIAllocateBuffer(ULONG cbSize, LPVOID* lppBuffer)
{
    if (!lppBuffer) return MAPI_E_INVALID_PARAMETER;
    *lppBuffer = nullptr;
    if (cbSize > 0x7FFFFFF0u) return MAPI_E_NOT_ENOUGH_MEMORY;
    void* p = NewBlock(cbSize);
    if (!p) return MAPI_E_NOT_ENOUGH_MEMORY;
    *lppBuffer = p;
    return S_OK;
}

SCODE MAPIAllocateMore(ULONG cbSize, LPVOID lpObject, LPVOID* lppBuffer)
{
    if (!lppBuffer) return MAPI_E_INVALID_PARAMETER;
    *lppBuffer = nullptr;
    Header* parent = HeaderOf(lpObject);
    if (!parent || parent->magic != kMagic) return MAPI_E_INVALID_PARAMETER;
    if (cbSize > 0x7FFFFFF0u) return MAPI_E_NOT_ENOUGH_MEMORY;
    void* p = NewBlock(cbSize);
    if (!p) return MAPI_E_NOT_ENOUGH_MEMORY;
    std::lock_guard<std::mutex> lock(ChainLock());
    // The new block goes in right behind its parent: allocating A, then B, on P gives P, B, A. A
    // parent that is itself a linked block works too, as its additions land in the same chain.
    HeaderOf(p)->more = parent->more;
    parent->more = HeaderOf(p);
    *lppBuffer = p;
    return S_OK;
}

ULONG MAPIFreeBuffer(LPVOID lpBuffer)
{
    Header* h = HeaderOf(lpBuffer);
    if (!h || h->magic != kMagic) return 0;
    Header* chain;
    {
        std::lock_guard<std::mutex> lock(ChainLock());
        chain = h->more;
        h->more = nullptr;
    }
    h->magic = 0;
    std::free(h);
    while (chain) {
        Header* next = chain->more;
        chain->magic = 0;
        std::free(chain);
        chain = next;
    }
    return 0;
}

void FreeProws(LPSRowSet lpRows)
{
    if (!lpRows) return;
    // Each row's properties are a block of their own, not linked to the row set, so they go first,
    // while the set that points to them still exists.
    for (ULONG i = 0; i < lpRows->cRows; ++i) MAPIFreeBuffer(lpRows->aRow[i].lpProps);
    MAPIFreeBuffer(lpRows);
}

LPSPropValue PpropFindProp(LPSPropValue lpPropArray, ULONG cValues, ULONG ulPropTag)
{
    if (!lpPropArray) return nullptr;
    for (ULONG i = 0; i < cValues; ++i) {
        const ULONG tag = lpPropArray[i].ulPropTag;
        if (tag == ulPropTag || (PROP_TYPE(ulPropTag) == PT_UNSPECIFIED && PROP_ID(tag) == PROP_ID(ulPropTag)))
            return &lpPropArray[i];
    }
    return nullptr;
}
