// Local, global and heap blocks. Every block carries its size in a header so that LocalSize
// and LocalReAlloc work; the handle is the block's address.
#include <cstdlib>
#include <cstring>

#include "windows.h"

namespace {

// Gives out blocks from the C allocator with a header in front that records the payload size and a
// marker. The local, global and heap functions share Allocate, Reallocate, Release and SizeOf, so
// a block from one family is accepted by the others. Callers hold the address just behind the
// header; HeaderOf steps back from it and checks the marker before the size is used. MulDiv stands
// apart and touches none of this.
constexpr size_t kHeader = 16;  // keeps the payload 16-byte aligned
constexpr uint64_t kMagic = 0x4B4C4F43424D454DULL;

struct Header {
    uint64_t size;
    uint64_t magic;
};
static_assert(sizeof(Header) == kHeader);

Header* HeaderOf(LPCVOID p)
{
    if (!p) return nullptr;
    // The marker lies in the 16 bytes before p, so that memory must be readable even when p turns
    // out not to be one of these blocks.
    auto* h = reinterpret_cast<Header*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(p)) - kHeader);
    return h->magic == kMagic ? h : nullptr;
}

void* Allocate(SIZE_T bytes, bool zero)
{
    // Without this test kHeader + bytes could wrap round to a small number and the allocation
    // would succeed far too short.
    if (bytes > SIZE_MAX - kHeader) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* h = static_cast<Header*>(zero ? std::calloc(1, kHeader + bytes) : std::malloc(kHeader + bytes));
    if (!h) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    h->size = bytes;
    h->magic = kMagic;
    return reinterpret_cast<uint8_t*>(h) + kHeader;
}

bool Release(LPVOID p)
{
    if (!p) return true;
    Header* h = HeaderOf(p);
    if (!h) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    h->magic = 0;
    std::free(h);
    return true;
}

void* Reallocate(LPVOID p, SIZE_T bytes, bool zero)
{
    if (!p) return Allocate(bytes, zero);
    Header* h = HeaderOf(p);
    if (!h) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (bytes > SIZE_MAX - kHeader) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Read before realloc, which may move the block and leave h dangling. Growing from 10 to 16
    // bytes with zero set clears the 6 bytes from offset 10.
    size_t old = h->size;
    auto* n = static_cast<Header*>(std::realloc(h, kHeader + bytes));
    if (!n) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;  // the old block stays valid
    }
    n->size = bytes;
    uint8_t* payload = reinterpret_cast<uint8_t*>(n) + kHeader;
    if (zero && bytes > old) std::memset(payload + old, 0, bytes - old);
    return payload;
}

SIZE_T SizeOf(LPCVOID p)
{
    Header* h = HeaderOf(p);
    if (!h) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return h->size;
}

HANDLE ProcessHeap() { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x4E415048)); }

}  // namespace

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) { return Allocate(bytes, flags & LMEM_ZEROINIT); }
HLOCAL LocalReAlloc(HLOCAL mem, SIZE_T bytes, UINT flags)
{
    if (!mem) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return Reallocate(mem, bytes, flags & LMEM_ZEROINIT);
}
// Success is reported as null and failure as the handle itself; freeing null counts as success.
HLOCAL LocalFree(HLOCAL mem) { return Release(mem) ? nullptr : mem; }
SIZE_T LocalSize(HLOCAL mem) { return SizeOf(mem); }
LPVOID LocalLock(HLOCAL mem) { return mem; }
BOOL LocalUnlock(HLOCAL mem) { return FALSE; }  // fixed blocks are never locked

// Global blocks are local blocks: the flag values agree.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) { return LocalAlloc(flags, bytes); }
HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) { return LocalReAlloc(mem, bytes, flags); }
HGLOBAL GlobalFree(HGLOBAL mem) { return LocalFree(mem); }
SIZE_T GlobalSize(HGLOBAL mem) { return LocalSize(mem); }
LPVOID GlobalLock(HGLOBAL mem) { return LocalLock(mem); }
BOOL GlobalUnlock(HGLOBAL mem) { return LocalUnlock(mem); }

HANDLE GetProcessHeap() { return ProcessHeap(); }
// There is one heap for the whole process, so a created heap is the process heap again and
// HeapDestroy has to leave its blocks alone.
HANDLE HeapCreate(DWORD options, SIZE_T initial, SIZE_T maximum) { return ProcessHeap(); }
BOOL HeapDestroy(HANDLE heap) { return TRUE; }

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes)
{
    if (!heap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return Allocate(bytes, flags & HEAP_ZERO_MEMORY);
}

LPVOID HeapReAlloc(HANDLE heap, DWORD flags, LPVOID mem, SIZE_T bytes)
{
    if (!heap || !mem) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (flags & HEAP_REALLOC_IN_PLACE_ONLY) {
        if (bytes > SizeOf(mem)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        // Nothing moves and the allocation keeps its length; the smaller size recorded here
        // becomes the limit for the next in-place request.
        HeaderOf(mem)->size = bytes;
        return mem;
    }
    return Reallocate(mem, bytes, flags & HEAP_ZERO_MEMORY);
}

BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID mem) { return Release(mem) ? TRUE : FALSE; }
SIZE_T HeapSize(HANDLE heap, DWORD flags, LPCVOID mem)
{
    SIZE_T n = SizeOf(mem);
    // SizeOf answers 0 both for an empty block and for a bad pointer. The second look at the
    // header tells them apart: 0 for the former, -1 for the latter.
    return n || HeaderOf(mem) ? n : SIZE_T(-1);
}

int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0) return -1;
    // The 64-bit product cannot overflow. Signs are split off so that adding half the divisor
    // rounds halves away from zero: 7 * 1 / 2 gives (7 + 1) / 2 = 4, and -7 gives -4.
    int64_t product = int64_t(number) * numerator;
    bool negative = (product < 0) != (denominator < 0);
    uint64_t a = product < 0 ? uint64_t(-product) : uint64_t(product);
    uint64_t d = denominator < 0 ? uint64_t(-int64_t(denominator)) : uint64_t(denominator);
    uint64_t q = (a + d / 2) / d;
    // The negative range reaches one further than the positive. A result outside int gives -1,
    // which is also a possible true result.
    if (q > (negative ? 0x80000000ULL : 0x7FFFFFFFULL)) return -1;
    return negative ? int(-int64_t(q)) : int(q);
}
