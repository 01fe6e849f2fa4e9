// The messaging library's objects over the message stores (sms_store.h): entry ids, property
// values, tables and the factories of the store, folder and message objects.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mapidefs.h"
#include "plat/com_object.h"
#include "sms_store.h"

namespace plat::mapi {

// ---- entry ids ----

// This layer's entry ids: 4 flag bytes (0), "DV", the kind, a format byte, the store file's
// uid, the store id, the folder and the message id (32 bytes, little-endian).
enum class EntryKind : uint8_t {
    kStore = 1,
    kFolder = 2,
    kMessage = 3
};
struct EntryRef {
    EntryKind kind = EntryKind::kStore;
    uint64_t uid = 0;
    int store = 0;
    Folder folder = Folder::kReceived;
    int64_t message = 0;
};
constexpr size_t kEntryIdSize = 32;
std::vector<uint8_t> EncodeEntryId(const EntryRef& ref);
// False for bytes that are no entry id of this layer.
bool DecodeEntryId(ULONG cb, const void* bytes, EntryRef* out);
std::vector<uint8_t> StoreEntryId(uint64_t uid, int store);
std::vector<uint8_t> FolderEntryId(uint64_t uid, int store, Folder folder);
std::vector<uint8_t> MessageEntryId(uint64_t uid, const Message& m);

// ---- property values ----

struct Prop {
    ULONG tag = 0;  // with its own type
    LONG l = 0;
    uint64_t ft = 0;
    std::u16string text;
    std::vector<uint8_t> bin;
    SCODE err = S_OK;

    static Prop Long(ULONG tag, LONG v);
    static Prop Time(ULONG tag, uint64_t ft);
    static Prop Text(ULONG tag, std::u16string v);
    static Prop Binary(ULONG tag, std::vector<uint8_t> v);
};
using PropList = std::vector<Prop>;

// The values of `wanted` (all of `have` when null) in one block of the library's memory:
// a missing property, or one asked for in a type it cannot take, comes as PT_ERROR; texts are
// given as PT_STRING8 (Windows-1252) when asked for so. S_OK or MAPI_W_ERRORS_RETURNED.
HRESULT PackProps(const PropList& have, const SPropTagArray* wanted, ULONG* count, LPSPropValue* out);
// The text of a value given to SetProps (PT_UNICODE or PT_STRING8); false for other types.
bool TextOf(const SPropValue& v, std::u16string* out);
// A problem array for SetProps, null when there are none or the caller wants none.
void ReportProblems(const std::vector<SPropProblem>& problems, LPSPropProblemArray* out);

// ---- tables ----

// Where a table's rows come from.
class RowSource {
public:
    virtual ~RowSource() = default;
    // Takes a fresh look at the rows (run before the first row is read and after a sort).
    virtual HRESULT Refresh() = 0;
    virtual size_t Count() const = 0;
    // MAPI_E_NOT_FOUND for a row that has gone since the last refresh: it is passed over.
    virtual HRESULT Row(size_t index, PropList* out) = 0;
    // One sort key; MAPI_E_NO_SUPPORT for keys the source cannot sort by.
    virtual HRESULT Sort(ULONG tag, bool descending) { return MAPI_E_NO_SUPPORT; }
};
IMAPITable* NewTable(std::unique_ptr<RowSource> source, std::vector<ULONG> default_columns);
// A source of fixed rows.
std::unique_ptr<RowSource> FixedRows(std::vector<PropList> rows);

// ---- objects ----

// An object whose properties are the store's own: saving, setting and deleting them is refused.
template <typename Entry>
class ReadOnlyProps : public plat::ComObject<Entry> {
public:
    STDMETHODIMP SaveChanges(ULONG flags) override { return MAPI_E_NO_SUPPORT; }
    STDMETHODIMP SetProps(ULONG count, LPSPropValue values, LPSPropProblemArray* problems) override
    {
        if (problems) *problems = nullptr;
        return MAPI_E_NO_ACCESS;
    }
    STDMETHODIMP DeleteProps(LPSPropTagArray tags, LPSPropProblemArray* problems) override
    {
        if (problems) *problems = nullptr;
        return MAPI_E_NO_ACCESS;
    }
};

IMsgStore* NewMsgStore(std::shared_ptr<MessageStore> store, int store_id);
IMAPIFolder* NewFolder(std::shared_ptr<MessageStore> store, int store_id, Folder folder);
IMessage* NewMessage(std::shared_ptr<MessageStore> store, Message m, bool is_new, bool writable);
// The properties of a message, as GetProps and the contents tables give them.
PropList MessageProps(const Message& m, uint64_t uid);
// OpenEntry of a store or folder: a folder or message of that store.
HRESULT OpenEntryOf(const std::shared_ptr<MessageStore>& store, int store_id, ULONG cb, LPENTRYID eid, LPCIID iface,
                    ULONG flags, ULONG* type, LPUNKNOWN* out);
uint64_t NowFileTime();

// ---- for the device's own programs ----

// The first store of that name in the session's stores table (the way the suite finds "SMS"),
// opened with the flags; null when there is none.
IMsgStore* OpenStoreNamed(IMAPISession* session, const std::u16string& name, ULONG flags);
// The folder whose entry id the store property `folder_tag` holds; null when it cannot be opened.
IMAPIFolder* OpenFolderOf(IMsgStore* store, ULONG folder_tag, ULONG flags);

}  // namespace plat::mapi
