// A stream over a growable block of memory. Clones share the block and keep their own
// position.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "objbase.h"
#include "plat/com_object.h"

namespace {

// Largest size a memory stream grows to.
constexpr ULONGLONG kMaxStreamSize = 1ull << 31;

// The lock guards the bytes and also the position of each stream that shares the block, so reading
// or moving a position needs it too.
struct Block {
    std::mutex lock;
    std::vector<uint8_t> bytes;
};

class MemoryStream final : public plat::ComObject<plat::Exposes<IStream, ISequentialStream>> {
public:
    explicit MemoryStream(std::shared_ptr<Block> block, ULONGLONG pos = 0) : block_(std::move(block)), pos_(pos) {}

    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* read) override
    {
        if (read) *read = 0;
        if (!pv && cb) return STG_E_INVALIDPOINTER;
        std::lock_guard<std::mutex> g(block_->lock);
        const ULONGLONG size = block_->bytes.size();
        // Bytes left from the position, capped at cb: with 11 bytes, position 6 and cb 10 this
        // gives 5, and the short read returns S_FALSE. The test for a position at or past the end
        // comes first because size - pos_ is unsigned and would wrap.
        const ULONG n = pos_ >= size ? 0 : ULONG(std::min<ULONGLONG>(cb, size - pos_));
        // With cb zero, pv may be null, so memcpy is skipped.
        if (n) std::memcpy(pv, block_->bytes.data() + pos_, n);
        pos_ += n;
        if (read) *read = n;
        return n < cb ? S_FALSE : S_OK;
    }

    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* written) override
    {
        if (written) *written = 0;
        if (!pv && cb) return STG_E_INVALIDPOINTER;
        std::lock_guard<std::mutex> g(block_->lock);
        // Cannot wrap: Seek keeps the position within the signed 64-bit range, and cb adds less
        // than 2^32.
        const ULONGLONG end = pos_ + cb;
        if (end > kMaxStreamSize) return STG_E_MEDIUMFULL;
        // Growing also fills any gap between the old end and the position with zeros. If it fails,
        // neither the bytes nor the position have changed.
        if (end > block_->bytes.size() && !Resize(end)) return STG_E_MEDIUMFULL;
        if (cb) std::memcpy(block_->bytes.data() + pos_, pv, cb);
        pos_ = end;
        if (written) *written = cb;
        return S_OK;
    }

    STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newpos) override
    {
        std::lock_guard<std::mutex> g(block_->lock);
        LONGLONG base;
        switch (origin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = LONGLONG(pos_); break;
        case STREAM_SEEK_END: base = LONGLONG(block_->bytes.size()); break;
        default: return STG_E_INVALIDFUNCTION;
        }
        LONGLONG target;
        // A target before the start or beyond the signed range is refused and the position stays:
        // from 6, a move of -7 gives -1. A target past the end is accepted; a later Read there
        // returns nothing, and a Write grows the block.
        if (__builtin_add_overflow(base, move.QuadPart, &target) || target < 0) return STG_E_INVALIDFUNCTION;
        pos_ = ULONGLONG(target);
        if (newpos) newpos->QuadPart = pos_;
        return S_OK;
    }

    // Leaves the position alone, so after shrinking it may lie past the end.
    STDMETHODIMP SetSize(ULARGE_INTEGER size) override
    {
        if (size.QuadPart > kMaxStreamSize) return STG_E_MEDIUMFULL;
        std::lock_guard<std::mutex> g(block_->lock);
        return Resize(size.QuadPart) ? S_OK : STG_E_MEDIUMFULL;
    }

    STDMETHODIMP CopyTo(IStream* to, ULARGE_INTEGER cb, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override
    {
        if (read) read->QuadPart = 0;
        if (written) written->QuadPart = 0;
        if (!to) return STG_E_INVALIDPOINTER;
        // Copy out first, so that copying into a clone of this stream cannot deadlock.
        std::vector<uint8_t> chunk;
        {
            std::lock_guard<std::mutex> g(block_->lock);
            const ULONGLONG size = block_->bytes.size();
            const ULONGLONG n = pos_ >= size ? 0 : std::min<ULONGLONG>(cb.QuadPart, size - pos_);
            try {
                chunk.assign(block_->bytes.begin() + LONGLONG(pos_), block_->bytes.begin() + LONGLONG(pos_ + n));
            } catch (const std::bad_alloc&) {
                return E_OUTOFMEMORY;
            }
            // Moved before the target is written to, so the position stays advanced even if that
            // Write fails.
            pos_ += n;
        }
        if (read) read->QuadPart = chunk.size();
        ULONG done = 0;
        // The lock is released by now, since a target that is a clone takes the same lock in its
        // own Write. The cast loses nothing: a chunk is no larger than the block, which
        // kMaxStreamSize limits to 2^31 bytes.
        HRESULT hr = chunk.empty() ? S_OK : to->Write(chunk.data(), ULONG(chunk.size()), &done);
        if (written) written->QuadPart = done;
        return hr;
    }

    // Writes go straight into the block, so there is nothing pending to commit.
    STDMETHODIMP Commit(DWORD) override { return S_OK; }
    STDMETHODIMP Revert() override { return S_OK; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

    STDMETHODIMP Stat(STATSTG* st, DWORD flag) override
    {
        if (!st) return STG_E_INVALIDPOINTER;
        // Clearing the structure also leaves the name null, whatever the flag asks for.
        std::memset(st, 0, sizeof *st);
        st->type = STGTY_STREAM;
        std::lock_guard<std::mutex> g(block_->lock);
        st->cbSize.QuadPart = block_->bytes.size();
        st->grfMode = STGM_READWRITE;
        return S_OK;
    }

    STDMETHODIMP Clone(IStream** out) override
    {
        if (!out) return STG_E_INVALIDPOINTER;
        ULONGLONG pos;
        {
            // Only the position needs the lock; the block pointer does not change after
            // construction. The clone's copy of that pointer keeps the bytes alive after this
            // stream is released.
            std::lock_guard<std::mutex> g(block_->lock);
            pos = pos_;
        }
        *out = new (std::nothrow) MemoryStream(block_, pos);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

private:
    // The caller must hold the block's lock. New bytes are zero, and running out of memory becomes
    // false instead of an exception leaving a COM method.
    bool Resize(ULONGLONG n)
    {
        try {
            block_->bytes.resize(size_t(n));
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    std::shared_ptr<Block> block_;
    // Guarded by the block's lock; may be larger than the number of bytes.
    ULONGLONG pos_;
};

}  // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL hglobal, BOOL delete_on_release, LPSTREAM* ppstm)
{
    if (!ppstm) return E_INVALIDARG;
    *ppstm = nullptr;
    // Only streams over a block of their own: the layer has no movable global memory.
    if (hglobal) return E_NOTIMPL;
    // Both the block and the stream object are allocated here, and a failure of either ends in the
    // same catch.
    try {
        *ppstm = new MemoryStream(std::make_shared<Block>());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
