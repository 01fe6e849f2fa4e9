// Tables: a cursor over the rows of a source, in the columns asked for.
#include <algorithm>
#include <mutex>

#include "mapi_internal.h"
#include "mapix.h"
#include "plat/com_object.h"

namespace plat::mapi {

namespace {

// The row source supplies rows by index; this class adds the cursor, the column choice and the
// packing into MAPI buffers. The source is loaded on first need through Ready. mu_ guards all
// other members, so one table can be used from several threads.
class Table : public plat::ComObject<IMAPITable> {
public:
    Table(std::unique_ptr<RowSource> source, std::vector<ULONG> columns)
        : source_(std::move(source)), columns_(std::move(columns))
    {
    }

    STDMETHODIMP SetColumns(LPSPropTagArray tags, ULONG flags) override
    {
        if (!tags || tags->cValues == 0) return MAPI_E_INVALID_PARAMETER;
        std::lock_guard<std::mutex> lock(mu_);
        // Copies the tags, so the caller may free its array. The cursor stays where it is; the new
        // columns take effect at the next QueryRows.
        columns_.assign(tags->aulPropTag, tags->aulPropTag + tags->cValues);
        return S_OK;
    }
    STDMETHODIMP QueryColumns(ULONG flags, LPSPropTagArray* out) override
    {
        if (!out) return MAPI_E_INVALID_PARAMETER;
        std::lock_guard<std::mutex> lock(mu_);
        void* block = nullptr;
        // Count and tags share one MAPI buffer, which the caller frees with MAPIFreeBuffer.
        if (MAPIAllocateBuffer(ULONG(CbNewSPropTagArray(columns_.size())), &block) != S_OK)
            return MAPI_E_NOT_ENOUGH_MEMORY;
        auto* array = static_cast<SPropTagArray*>(block);
        array->cValues = ULONG(columns_.size());
        for (size_t i = 0; i < columns_.size(); ++i) array->aulPropTag[i] = columns_[i];
        *out = array;
        return S_OK;
    }
    STDMETHODIMP GetRowCount(ULONG flags, ULONG* count) override
    {
        if (!count) return MAPI_E_INVALID_PARAMETER;
        std::lock_guard<std::mutex> lock(mu_);
        HRESULT hr = Ready();
        if (FAILED(hr)) return hr;
        *count = ULONG(source_->Count());
        return S_OK;
    }
    STDMETHODIMP SeekRow(BOOKMARK origin, LONG rows, LONG* sought) override
    {
        std::lock_guard<std::mutex> lock(mu_);
        HRESULT hr = Ready();
        if (FAILED(hr)) return hr;
        int64_t n = int64_t(source_->Count());
        int64_t from;
        if (origin == BOOKMARK_BEGINNING)
            from = 0;
        else if (origin == BOOKMARK_CURRENT)
            from = int64_t(cursor_);
        else if (origin == BOOKMARK_END)
            from = n;
        else
            return MAPI_E_INVALID_BOOKMARK;
        // Worked out in 64 bits so that a large LONG cannot overflow, then clamped to the table.
        // With 5 rows and the cursor at 3, seeking +10 gives 13, clamped to 5, and sought is 2,
        // the distance really moved.
        int64_t to = from + rows;
        if (to < 0) to = 0;
        if (to > n) to = n;
        // May equal the row count: the cursor then stands past the last row and QueryRows starts
        // with nothing to read.
        cursor_ = size_t(to);
        if (sought) *sought = LONG(to - from);
        return S_OK;
    }
    STDMETHODIMP SortTable(LPSSortOrderSet order, ULONG flags) override
    {
        if (!order) return MAPI_E_INVALID_PARAMETER;
        // One sort key at most and no categories, checked before the table is touched, so a
        // refused order leaves rows and cursor alone.
        if (order->cSorts > 1 || order->cCategories != 0) return MAPI_E_NO_SUPPORT;
        std::lock_guard<std::mutex> lock(mu_);
        HRESULT hr = order->cSorts == 0
                         ? S_OK
                         : source_->Sort(order->aSort[0].ulPropTag, order->aSort[0].ulOrder == TABLE_SORT_DESCEND);
        if (FAILED(hr)) return hr;
        // A sorted table starts again at its first row.
        ready_ = false;
        // The old position counted rows in the old order and would land on an unrelated row.
        cursor_ = 0;
        return S_OK;
    }
    STDMETHODIMP QueryRows(LONG count, ULONG flags, LPSRowSet* out) override
    {
        if (!out) return MAPI_E_INVALID_PARAMETER;
        *out = nullptr;
        // In MAPI a negative count asks to read backwards from the cursor, which this table does
        // not offer.
        if (count < 0) return MAPI_E_NO_SUPPORT;
        if (count == 0) return MAPI_E_INVALID_PARAMETER;
        std::lock_guard<std::mutex> lock(mu_);
        HRESULT hr = Ready();
        if (FAILED(hr)) return hr;
        // The columns as a tag array: the count, then the tags.
        std::vector<ULONG> tags(1 + columns_.size());
        tags[0] = ULONG(columns_.size());
        std::copy(columns_.begin(), columns_.end(), tags.begin() + 1);
        // The cast works because SPropTagArray is a ULONG count followed by ULONG tags: two
        // columns A and B become {2, A, B}.
        const auto* wanted = reinterpret_cast<const SPropTagArray*>(tags.data());
        // Until the row set is built, this list owns the packed values, one MAPI buffer for each
        // row.
        std::vector<std::pair<ULONG, LPSPropValue>> rows;
        while (rows.size() < size_t(count) && cursor_ < source_->Count()) {
            PropList props;
            hr = source_->Row(cursor_++, &props);
            if (hr == MAPI_E_NOT_FOUND) continue;
            if (FAILED(hr)) break;
            ULONG n = 0;
            LPSPropValue values = nullptr;
            HRESULT packed = PackProps(props, wanted, &n, &values);
            if (FAILED(packed)) {
                hr = packed;
                break;
            }
            rows.emplace_back(n, values);
            hr = S_OK;
        }
        void* block = nullptr;
        // Room for at least one row is requested, so an empty result still gives a valid row set
        // with cRows 0, the sign by which callers such as OpenStoreNamed see the end.
        if (FAILED(hr) || MAPIAllocateBuffer(ULONG(CbNewSRowSet(rows.size() ? rows.size() : 1)), &block) != S_OK) {
            // The rows are separate buffers, so each must be freed by itself; no partial result is
            // handed out.
            for (auto& r : rows) MAPIFreeBuffer(r.second);
            return FAILED(hr) ? hr : MAPI_E_NOT_ENOUGH_MEMORY;
        }
        auto* set = static_cast<SRowSet*>(block);
        set->cRows = ULONG(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            set->aRow[i].ulAdrEntryPad = 0;
            set->aRow[i].cValues = rows[i].first;
            // Ownership of the values passes to the row set, and FreeProws later frees them
            // together with it.
            set->aRow[i].lpProps = rows[i].second;
        }
        *out = set;
        return S_OK;
    }

private:
    // Call with mu_ held. Loads the source once and again after SortTable clears ready_; a failed
    // load leaves the flag false, so the next call tries again.
    HRESULT Ready()
    {
        if (ready_) return S_OK;
        HRESULT hr = source_->Refresh();
        if (SUCCEEDED(hr)) ready_ = true;
        return hr;
    }

    std::mutex mu_;
    std::unique_ptr<RowSource> source_;
    std::vector<ULONG> columns_;
    size_t cursor_ = 0;
    bool ready_ = false;
};

// A source whose rows are given at construction and do not change, so Refresh has nothing to load.
class Fixed : public RowSource {
public:
    explicit Fixed(std::vector<PropList> rows) : rows_(std::move(rows)) {}
    HRESULT Refresh() override { return S_OK; }
    size_t Count() const override { return rows_.size(); }
    // Copies the row out and keeps its own, so a row can be read again after seeking back.
    HRESULT Row(size_t index, PropList* out) override
    {
        if (index >= rows_.size()) return MAPI_E_NOT_FOUND;
        *out = rows_[index];
        return S_OK;
    }

private:
    std::vector<PropList> rows_;
};

}  // namespace

// Takes over the source and returns a table whose reference belongs to the caller, or null when
// memory runs out.
IMAPITable* NewTable(std::unique_ptr<RowSource> source, std::vector<ULONG> default_columns)
{
    return new (std::nothrow) Table(std::move(source), std::move(default_columns));
}

std::unique_ptr<RowSource> FixedRows(std::vector<PropList> rows) { return std::make_unique<Fixed>(std::move(rows)); }

}  // namespace plat::mapi
