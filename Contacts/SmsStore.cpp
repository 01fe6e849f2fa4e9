/*
 * Lists, marks, counts and deletes the text messages in the MAPI store named "SMS". An operation
 * hands its work to Run, which logs on, runs it and logs off, so a session lasts for one
 * operation. Inside it ForEachFolder finds the store and opens the folder, and ForEachMessage
 * walks the folder's rows newest first until the visitor sets its stop flag. Messages leave as
 * SmsRecord objects that own their strings and entry id, and RowIsRecord finds a record's message
 * again in a later session. The session is a member of the one shared store object, so operations
 * must not be nested: an inner Logon would end the outer session.
 */
#include "SmsStore.h"

#include <mapitags.h>
#include <mapiutil.h>
#include <mapix.h>

#include <cstring>
#include <new>

#include "QorPtrArray.h"
#include "QorStrings.h"

namespace {

// Made by the first Instance call and again by the first one after Destroy; pointers obtained
// before Destroy must not be used after it.
CSmsStore* g_store = nullptr;

// Column sets and the one sort order of every contents table.
SizedSPropTagArray(2, kStoreColumns) = {2, {PR_DISPLAY_NAME, PR_ENTRYID}};
SizedSPropTagArray(5, kListColumns) = {
    5, {PR_ENTRYID, PR_SENDER_NAME, PR_SUBJECT, PR_MESSAGE_DELIVERY_TIME, PR_MESSAGE_FLAGS}};
// MarkReadCount reads these by the plain indexes 0 and 1, so the order must stay.
SizedSPropTagArray(2, kReadColumns) = {2, {PR_ENTRYID, PR_MESSAGE_FLAGS}};
SizedSPropTagArray(4, kMatchColumns) = {4, {PR_ENTRYID, PR_MESSAGE_FLAGS, PR_SENDER_NAME, PR_MESSAGE_DELIVERY_TIME}};
SizedSPropTagArray(2, kCountColumns) = {2, {PR_ENTRYID, PR_CONTENT_COUNT}};
// ListMessages depends on this order: it stops at the first row that is too old, and its maximum
// keeps the newest messages.
SizedSSortOrderSet(1, kNewestFirst) = {1, 0, 0, {{PR_MESSAGE_DELIVERY_TIME, TABLE_SORT_DESCEND}}};

// Column indexes of the listing and matching sets.
enum {
    // These index the columns of a row, which come in the order given to SetColumns, so they must
    // follow kListColumns exactly.
    kListEid,
    kListSender,
    kListSubject,
    kListTime,
    kListFlags
};
// Must follow the order of kMatchColumns in the same way.
enum {
    kMatchEid,
    kMatchFlags,
    kMatchSender,
    kMatchTime
};

// Rows deleted by one DeleteMessages of ClearFolder.
constexpr LONG kClearBatch = 64;

// Each sized set is a struct type of its own laid out like SPropTagArray, hence the cast through
// void.
const SPropTagArray* Tags(const void* sized) { return static_cast<const SPropTagArray*>(sized); }
// The MAPI calls take a pointer that is not const although they only read the set.
LPSPropTagArray MutableTags(const void* sized) { return const_cast<LPSPropTagArray>(Tags(sized)); }

// These properties of the message store hold the entry ids of its folders. An unknown folder
// number means the inbox, as in the methods that take a folder.
ULONG FolderProperty(int folder)
{
    switch (folder) {
    case SMSFOLDER_OUTGOING: return PR_CE_IPM_OUTGOING_ENTRYID;
    case SMSFOLDER_SENT: return PR_IPM_SENTMAIL_ENTRYID;
    default: return PR_CE_IPM_INBOX_ENTRYID;
    }
}

// The row's value in column `index` when it has the tag asked for (not an error).
const SPropValue* Column(const SRow& row, ULONG index, ULONG tag)
{
    // MAPI marks a property that a row lacks by changing the type in its tag to an error.
    // Comparing the whole tag therefore also keeps an error code from being read as a string, time
    // or entry id.
    if (index >= row.cValues || !row.lpProps || row.lpProps[index].ulPropTag != tag) return nullptr;
    return &row.lpProps[index];
}

const WCHAR* TextColumn(const SRow& row, ULONG index, ULONG tag)
{
    const SPropValue* v = Column(row, index, tag);
    return v ? v->Value.lpszW : nullptr;
}

int SameTime(const FILETIME& a, const FILETIME& b)
{
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

int IsZero(const FILETIME& t) { return t.dwLowDateTime == 0 && t.dwHighDateTime == 0; }

// Whether the row is the record's message: by entry id when the record knows it, else by time
// and (for received messages) sender.
bool RowIsRecord(const SRow& row, const SmsRecord& record, int folder, CQorStrings* strings)
{
    const SPropValue* eid = Column(row, kMatchEid, PR_ENTRYID);
    // A known entry id decides alone: when it differs, time and sender are not consulted.
    if (record.entryId) {
        return eid && eid->Value.bin.cb == record.entryIdSize &&
               memcmp(eid->Value.bin.lpb, record.entryId, record.entryIdSize) == 0;
    }
    const SPropValue* time = Column(row, kMatchTime, PR_MESSAGE_DELIVERY_TIME);
    if (!time || !SameTime(time->Value.ft, record.time)) return false;
    // For sent and outgoing messages the record's address is the recipient, which is not among the
    // columns, so the time has to be enough.
    if (folder != SMSFOLDER_RECEIVED) return true;
    const WCHAR* sender = TextColumn(row, kMatchSender, PR_SENDER_NAME);
    // A received record without an address matches no row by this path.
    return sender && record.address && strings && strings->Compare(sender, record.address) == 0;
}

// A one-entry list of the library's memory naming `eid` (which must outlive it).
HRESULT DeleteOne(IMAPIFolder* folder, const SBinary& eid)
{
    ENTRYLIST* list = nullptr;
    // One block holds the list and, right behind it, its single entry, so one MAPIFreeBuffer
    // releases both. The entry points at the caller's id bytes and does not copy them.
    if (MAPIAllocateBuffer(ULONG(sizeof(ENTRYLIST) + sizeof(SBinary)), reinterpret_cast<void**>(&list)) != S_OK ||
        !list)
        return E_FAIL;
    SBinary* bin = reinterpret_cast<SBinary*>(list + 1);
    *bin = eid;
    list->cValues = 1;
    list->lpbin = bin;
    const HRESULT hr = folder->DeleteMessages(list, 0, nullptr, 0);
    MAPIFreeBuffer(list);
    // A warning means the message was not among the folder's.
    return hr == S_OK ? S_OK : E_FAIL;
}

}  // namespace

// ---- SmsRecord ----------------------------------------------------------------------------------

SmsRecord::SmsRecord()
    : address(nullptr), text(nullptr), time{0, 0}, incoming(0), read(1), entryId(nullptr), entryIdSize(0)
{
}

SmsRecord::~SmsRecord() { Free(); }

// Releases the owned buffers and nulls the pointers, so that a second call or the destructor finds
// nothing left to delete. Time, direction and read state keep their values.
void SmsRecord::Free()
{
    delete[] address;
    delete[] text;
    delete[] entryId;
    address = nullptr;
    text = nullptr;
    entryId = nullptr;
    entryIdSize = 0;
}

// Replaces the contents with deep copies. The source must be another record, because the old
// buffers are released before anything is copied. A null source just leaves the buffers empty and
// answers true.
bool SmsRecord::CopyFrom(const SmsRecord* other)
{
    Free();
    if (!other) return true;
    CQorStrings* strings = CQorStrings::Instance();
    if (!strings) return false;
    // An empty string is copied as null, and the check at the end accepts that as complete.
    if (other->address && other->address[0]) address = strings->Duplicate(other->address);
    if (other->text && other->text[0]) text = strings->Duplicate(other->text);
    if (other->entryId && other->entryIdSize) {
        entryId = new (std::nothrow) BYTE[other->entryIdSize];
        if (entryId) {
            memcpy(entryId, other->entryId, other->entryIdSize);
            entryIdSize = other->entryIdSize;
        }
    }
    time = other->time;
    incoming = other->incoming;
    read = other->read;
    // False when something the source has could not be copied; the parts that were copied stay and
    // belong to this record.
    const bool complete = (address || !(other->address && other->address[0])) &&
                          (text || !(other->text && other->text[0])) && (entryId || !other->entryId);
    return complete;
}

bool SmsRecord::SameMessage(const SmsRecord& other) const
{
    // Entry ids decide only when both records have one. Otherwise direction, time and address must
    // all agree.
    if (entryId && other.entryId)
        return entryIdSize == other.entryIdSize && memcmp(entryId, other.entryId, entryIdSize) == 0;
    if (incoming != other.incoming || !SameTime(time, other.time)) return false;
    // Two missing addresses count as equal, one missing address does not.
    if (!address || !other.address) return !address && !other.address;
    return wcscmp(address, other.address) == 0;
}

// ---- CSmsStore ----------------------------------------------------------------------------------

CSmsStore::CSmsStore() : m_strings(CQorStrings::Instance()), m_session(nullptr), m_initialized(false) {}

CSmsStore::~CSmsStore() { Logoff(); }

CSmsStore* CSmsStore::Instance()
{
    if (!g_store) g_store = new (std::nothrow) CSmsStore();
    return g_store;
}

void CSmsStore::Destroy()
{
    delete g_store;
    g_store = nullptr;
}

// Ends an earlier session first, so that every MAPIInitialize that succeeded is matched by one
// MAPIUninitialize. On failure neither session nor library stays open.
HRESULT CSmsStore::Logon()
{
    Logoff();
    HRESULT hr = MAPIInitialize(nullptr);
    if (FAILED(hr)) return hr;
    m_initialized = true;
    hr = MAPILogonEx(0, nullptr, nullptr, 0, &m_session);
    if (FAILED(hr)) {
        m_session = nullptr;
        // The library is released even when no session came of it.
        MAPIUninitialize();
        m_initialized = false;
    }
    return hr;
}

HRESULT CSmsStore::Logoff()
{
    if (!m_session) {
        if (m_initialized) MAPIUninitialize();
        m_initialized = false;
        // S_FALSE is a success code: having no session to end is not a failure.
        return S_FALSE;
    }
    // The order matters: the session object belongs to the library, so it is logged off and
    // released before MAPIUninitialize.
    const HRESULT hr = m_session->Logoff(0, 0, 0);
    m_session->Release();
    m_session = nullptr;
    MAPIUninitialize();
    m_initialized = false;
    return hr;
}

// Runs one operation in a session of its own. Logoff follows in every case, also after a failed
// Logon, where it finds no session.
HRESULT CSmsStore::Run(const std::function<HRESULT()>& operation)
{
    HRESULT hr = Logon();
    if (SUCCEEDED(hr)) hr = operation();
    const HRESULT off = Logoff();
    // The operation's failure takes precedence over one from logging off, and other success codes
    // are reduced to S_OK.
    if (FAILED(hr)) return hr;
    return FAILED(off) ? off : S_OK;
}

// Walks the table of message stores and calls visit with the opened folder of each one named
// "SMS", until a step fails, the visitor sets stop or the table ends. Store and folder are
// released after the visit, so a visitor must not keep the pointers. Needs a session, so it is
// called from within Run.
HRESULT CSmsStore::ForEachFolder(int folder, const FolderVisit& visit)
{
    if (!m_session) return MAPI_E_NOT_INITIALIZED;
    IMAPITable* stores = nullptr;
    HRESULT hr = m_session->GetMsgStoresTable(0, &stores);
    if (FAILED(hr)) return hr;
    hr = stores->SetColumns(MutableTags(&kStoreColumns), 0);
    bool found = false, stop = false;
    while (SUCCEEDED(hr) && !stop) {
        SRowSet* rows = nullptr;
        if (FAILED(stores->QueryRows(1, 0, &rows)) || !rows) break;
        if (rows->cRows == 0) {
            FreeProws(rows);
            break;
        }
        // Name and entry id point into the row set and hold only until FreeProws at the end of the
        // pass.
        const SRow& row = rows->aRow[0];
        const WCHAR* name = TextColumn(row, 0, PR_DISPLAY_NAME);
        const SPropValue* eid = Column(row, 1, PR_ENTRYID);
        if (name && eid && wcscmp(name, TEXT("SMS")) == 0) {
            found = true;
            IMsgStore* store = nullptr;
            hr = m_session->OpenMsgStore(0, eid->Value.bin.cb, reinterpret_cast<LPENTRYID>(eid->Value.bin.lpb), nullptr,
                                         0, &store);
            SPropValue* folderEid = nullptr;
            if (SUCCEEDED(hr)) {
                SizedSPropTagArray(1, tag) = {1, {FolderProperty(folder)}};
                ULONG count = 0;
                hr = store->GetProps(MutableTags(&tag), MAPI_UNICODE, &count, &folderEid);
                // GetProps can succeed with a warning although the property is missing. The value
                // then carries an error tag, and its content must not be used as an entry id.
                if (SUCCEEDED(hr) && (!folderEid || count != 1 || folderEid->ulPropTag != FolderProperty(folder)))
                    hr = MAPI_E_NOT_FOUND;
            }
            IMAPIFolder* opened = nullptr;
            if (SUCCEEDED(hr)) {
                ULONG type = 0;
                IUnknown* unknown = nullptr;
                hr = store->OpenEntry(folderEid->Value.bin.cb, reinterpret_cast<LPENTRYID>(folderEid->Value.bin.lpb),
                                      nullptr, 0, &type, &unknown);
                if (SUCCEEDED(hr)) {
                    hr = unknown->QueryInterface(IID_IMAPIFolder, reinterpret_cast<void**>(&opened));
                    // The folder pointer holds its own reference, so the general one can go at
                    // once.
                    unknown->Release();
                }
            }
            if (SUCCEEDED(hr)) hr = visit(store, opened, &stop);
            // Any step above may have failed, so each pointer is tested; the folder is released
            // before the store it came from.
            if (opened) opened->Release();
            if (folderEid) MAPIFreeBuffer(folderEid);
            if (store) store->Release();
        }
        FreeProws(rows);
    }
    stores->Release();
    // A missing store is reported as an error, so that it cannot be taken for an empty folder.
    if (SUCCEEDED(hr) && !found) hr = MAPI_E_NOT_FOUND;
    return hr;
}

// Calls visit for each message of the folder, newest first, with the given columns. The row is
// freed right after the visit, so a visitor copies whatever it wants to keep.
HRESULT CSmsStore::ForEachMessage(int folder, const SPropTagArray* columns, const RowVisit& visit)
{
    return ForEachFolder(folder, [&](IMsgStore* store, IMAPIFolder* opened, bool* stop) -> HRESULT {
        IMAPITable* table = nullptr;
        HRESULT hr = opened->GetContentsTable(0, &table);
        if (FAILED(hr)) return hr;
        hr = table->SortTable(reinterpret_cast<LPSSortOrderSet>(&kNewestFirst), 0);
        if (SUCCEEDED(hr)) hr = table->SetColumns(const_cast<LPSPropTagArray>(columns), 0);
        // The flag is the one ForEachFolder tests, so a visitor that sets it ends the walk over
        // the stores as well.
        while (SUCCEEDED(hr) && !*stop) {
            SRowSet* rows = nullptr;
            hr = table->QueryRows(1, 0, &rows);
            if (FAILED(hr) || !rows) break;
            if (rows->cRows == 0) {
                FreeProws(rows);
                break;
            }
            hr = visit(store, opened, rows->aRow[0], stop);
            FreeProws(rows);
        }
        table->Release();
        return hr;
    });
}

// Opens the message and reads its recipient table, because the address is not in the folder's
// rows. The result is a copy that the caller releases with delete[]; null when the message cannot
// be opened or no recipient has an address.
WCHAR* CSmsStore::RecipientAddress(IMsgStore* store, const SBinary& entryId)
{
    ULONG type = 0;
    IUnknown* unknown = nullptr;
    if (FAILED(store->OpenEntry(entryId.cb, reinterpret_cast<LPENTRYID>(entryId.lpb), nullptr, 0, &type, &unknown)))
        return nullptr;
    IMessage* message = nullptr;
    HRESULT hr = unknown->QueryInterface(IID_IMessage, reinterpret_cast<void**>(&message));
    unknown->Release();
    if (FAILED(hr)) return nullptr;
    WCHAR* address = nullptr;
    IMAPITable* recipients = nullptr;
    if (SUCCEEDED(message->GetRecipientTable(0, &recipients))) {
        for (;;) {
            SRowSet* rows = nullptr;
            if (FAILED(recipients->QueryRows(1, 0, &rows)) || !rows) break;
            const bool any = rows->cRows > 0;
            if (any) {
                // The address is the second column of the table's own set; the last one wins.
                const SRow& row = rows->aRow[0];
                // The type is checked before the string is read, since the value is a union and
                // the columns were not chosen here.
                if (row.cValues > 1 && PROP_TYPE(row.lpProps[1].ulPropTag) == PT_UNICODE &&
                    row.lpProps[1].Value.lpszW) {
                    WCHAR* copy = m_strings ? m_strings->Duplicate(row.lpProps[1].Value.lpszW) : nullptr;
                    if (copy) {
                        // The earlier address is dropped only once the new copy exists, so a
                        // failed copy keeps the last good one.
                        delete[] address;
                        address = copy;
                    }
                }
            }
            FreeProws(rows);
            if (!any) break;
        }
        recipients->Release();
    }
    message->Release();
    return address;
}

// Appends a new SmsRecord for each message, newest first, down to but not including `limit` and at
// most `maximum` of them. Records added before a failure stay in the list.
HRESULT CSmsStore::ListMessages(CQorPtrArray* list, int maximum, FILETIME limit, int folder)
{
    if (!list) return E_INVALIDARG;
    if (folder != SMSFOLDER_OUTGOING && folder != SMSFOLDER_SENT) folder = SMSFOLDER_RECEIVED;
    const bool received = folder == SMSFOLDER_RECEIVED;
    int added = 0;
    return Run([&] {
        return ForEachMessage(folder, Tags(&kListColumns),
                              [&](IMsgStore* store, IMAPIFolder*, const SRow& row, bool* stop) -> HRESULT {
                                  const SPropValue* time = Column(row, kListTime, PR_MESSAGE_DELIVERY_TIME);
                                  const FILETIME when = time ? time->Value.ft : FILETIME{0, 0};
                                  // An all-zero limit means none. The limit is in local time, so
                                  // the delivery time is converted before comparing. A message
                                  // exactly at the limit is left out: with a limit of 12:00, one
                                  // from 12:01 is listed and one from 12:00 ends the walk, as the
                                  // rows after it are no newer.
                                  if (!IsZero(limit)) {
                                      FILETIME local{0, 0};
                                      FileTimeToLocalFileTime(&when, &local);
                                      if (CompareFileTime(&limit, &local) >= 0) {
                                          *stop = true;
                                          return S_OK;
                                      }
                                  }
                                  SmsRecord* record = new (std::nothrow) SmsRecord();
                                  if (!record) return E_OUTOFMEMORY;
                                  const SPropValue* eid = Column(row, kListEid, PR_ENTRYID);
                                  if (received) {
                                      const WCHAR* sender = TextColumn(row, kListSender, PR_SENDER_NAME);
                                      if (sender && sender[0] && m_strings)
                                          record->address = m_strings->Duplicate(sender);
                                  } else if (eid) {
                                      // Sent and outgoing messages need their recipient, which
                                      // costs opening each one.
                                      record->address = RecipientAddress(store, eid->Value.bin);
                                  }
                                  const WCHAR* text = TextColumn(row, kListSubject, PR_SUBJECT);
                                  if (text && text[0] && m_strings) record->text = m_strings->Duplicate(text);
                                  if (eid && eid->Value.bin.cb) {
                                      record->entryId = new (std::nothrow) BYTE[eid->Value.bin.cb];
                                      // Without memory for the id the message is still listed;
                                      // RowIsRecord then falls back to time and sender.
                                      if (record->entryId) {
                                          memcpy(record->entryId, eid->Value.bin.lpb, eid->Value.bin.cb);
                                          record->entryIdSize = eid->Value.bin.cb;
                                      }
                                  }
                                  // The time is stored unconverted, because RowIsRecord later
                                  // compares it with the table's value for equality.
                                  record->time = when;
                                  record->incoming = received ? 1 : 0;
                                  const SPropValue* flags = Column(row, kListFlags, PR_MESSAGE_FLAGS);
                                  // Sent and outgoing messages count as read; a received one
                                  // without flags counts as unread.
                                  record->read = received ? ((flags && (flags->Value.l & MSGFLAG_READ)) ? 1 : 0) : 1;
                                  if (FAILED(list->Add(record))) {
                                      // The list did not take the record, so it is still owned
                                      // here.
                                      delete record;
                                      return E_OUTOFMEMORY;
                                  }
                                  // A maximum of zero or less means no limit; with 20, the
                                  // twentieth record sets the flag.
                                  if (maximum > 0 && ++added >= maximum) *stop = true;
                                  return S_OK;
                              });
    });
}

// Sets the read flag on the newest n unread messages of the inbox.
HRESULT CSmsStore::MarkReadCount(int n)
{
    int marked = 0;
    if (n <= 0) return S_OK;
    return Run([&] {
        return ForEachMessage(
            SMSFOLDER_RECEIVED, Tags(&kReadColumns),
            [&](IMsgStore* store, IMAPIFolder*, const SRow& row, bool* stop) -> HRESULT {
                const SPropValue* eid = Column(row, 0, PR_ENTRYID);
                const SPropValue* flags = Column(row, 1, PR_MESSAGE_FLAGS);
                // Messages already read do not count towards n.
                if (!eid || !flags || (flags->Value.l & MSGFLAG_READ)) return S_OK;
                ULONG type = 0;
                IUnknown* unknown = nullptr;
                if (SUCCEEDED(store->OpenEntry(eid->Value.bin.cb, reinterpret_cast<LPENTRYID>(eid->Value.bin.lpb),
                                               nullptr, MAPI_MODIFY, &type, &unknown))) {
                    IMessage* message = nullptr;
                    if (SUCCEEDED(unknown->QueryInterface(IID_IMessage, reinterpret_cast<void**>(&message)))) {
                        // These are shallow copies: the id bytes still belong to the row, which
                        // outlives this visit. Or-ing the flag in keeps the message's other flags.
                        SPropValue values[2] = {*eid, *flags};
                        values[1].Value.l |= MSGFLAG_READ;
                        // Only a successful write counts, so when a message cannot be changed the
                        // next older unread one takes its place.
                        if (SUCCEEDED(message->SetProps(2, values, nullptr))) ++marked;
                        message->Release();
                    }
                    unknown->Release();
                }
                if (marked >= n) *stop = true;
                return S_OK;
            });
    });
}

// Finds the record's message in the inbox and sets its read flag, then updates the record to
// match.
HRESULT CSmsStore::MarkRead(SmsRecord* record)
{
    if (!record) return E_INVALIDARG;
    bool done = false;
    const HRESULT hr = Run([&] {
        return ForEachMessage(SMSFOLDER_RECEIVED, Tags(&kMatchColumns),
                              [&](IMsgStore* store, IMAPIFolder*, const SRow& row, bool* stop) -> HRESULT {
                                  const SPropValue* eid = Column(row, kMatchEid, PR_ENTRYID);
                                  const SPropValue* flags = Column(row, kMatchFlags, PR_MESSAGE_FLAGS);
                                  if (!eid || !flags || !RowIsRecord(row, *record, SMSFOLDER_RECEIVED, m_strings))
                                      return S_OK;
                                  *stop = true;
                                  // A message already read needs no write, but the record is still
                                  // brought up to date.
                                  if (flags->Value.l & MSGFLAG_READ) {
                                      done = true;
                                      return S_OK;
                                  }
                                  ULONG type = 0;
                                  IUnknown* unknown = nullptr;
                                  HRESULT result = store->OpenEntry(eid->Value.bin.cb,
                                                                    reinterpret_cast<LPENTRYID>(eid->Value.bin.lpb),
                                                                    nullptr, MAPI_MODIFY, &type, &unknown);
                                  if (FAILED(result)) return result;
                                  IMessage* message = nullptr;
                                  result = unknown->QueryInterface(IID_IMessage, reinterpret_cast<void**>(&message));
                                  unknown->Release();
                                  if (FAILED(result)) return result;
                                  SPropValue values[2] = {*eid, *flags};
                                  values[1].Value.l |= MSGFLAG_READ;
                                  result = message->SetProps(2, values, nullptr);
                                  message->Release();
                                  if (SUCCEEDED(result)) done = true;
                                  return result;
                              });
    });
    // Follows the message, not the overall result: if only logging off failed, the record is
    // marked read and the failure is still returned.
    if (done) record->read = 1;
    if (FAILED(hr)) return hr;
    // The walk can succeed without meeting the message, which has to be told apart from success.
    return done ? S_OK : MAPI_E_NOT_FOUND;
}

// Works the other way round from MarkRead: the store is only read, and records whose message is
// already read there get their read state updated.
HRESULT CSmsStore::MarkReadList(CQorPtrArray* records)
{
    if (!records) return E_INVALIDARG;
    const int total = records->GetCount();
    if (total == 0) return S_OK;
    int marked = 0;
    return Run([&] {
        return ForEachMessage(SMSFOLDER_RECEIVED, Tags(&kMatchColumns),
                              [&](IMsgStore*, IMAPIFolder*, const SRow& row, bool* stop) -> HRESULT {
                                  const SPropValue* flags = Column(row, kMatchFlags, PR_MESSAGE_FLAGS);
                                  if (!flags || !(flags->Value.l & MSGFLAG_READ)) return S_OK;
                                  for (int i = 0; i < total; ++i) {
                                      SmsRecord* r = static_cast<SmsRecord*>(records->GetAt(i));
                                      // A record just marked is skipped from then on, so none is
                                      // counted twice.
                                      if (r && !r->read && RowIsRecord(row, *r, SMSFOLDER_RECEIVED, m_strings)) {
                                          r->read = 1;
                                          ++marked;
                                          break;
                                      }
                                  }
                                  // Ends early only if all records were unread at the start. With
                                  // five records of which two were read, the count stops at 3 and
                                  // the walk goes on to the end of the folder.
                                  if (marked >= total) *stop = true;
                                  return S_OK;
                              });
    });
}

// Adds the folder's message count to the total instead of setting it, so that several folders can
// be summed; the caller sets it to zero and provides the session.
HRESULT CSmsStore::FolderCount(int folder, DWORD* count)
{
    return ForEachFolder(folder, [&](IMsgStore*, IMAPIFolder* opened, bool*) -> HRESULT {
        ULONG n = 0;
        SPropValue* values = nullptr;
        HRESULT hr = opened->GetProps(MutableTags(&kCountColumns), MAPI_UNICODE, &n, &values);
        if (SUCCEEDED(hr)) {
            if (values && n == 2 && values[1].ulPropTag == PR_CONTENT_COUNT)
                *count += DWORD(values[1].Value.l);
            else
                hr = MAPI_E_NOT_FOUND;
        }
        if (values) MAPIFreeBuffer(values);
        return hr;
    });
}

HRESULT CSmsStore::GetInboxCount(DWORD* count)
{
    if (!count) return E_INVALIDARG;
    *count = 0;
    return Run([&] { return FolderCount(SMSFOLDER_RECEIVED, count); });
}

HRESULT CSmsStore::GetOutgoingCount(DWORD* count)
{
    if (!count) return E_INVALIDARG;
    *count = 0;
    // Both folders are counted in one session: 3 outgoing and 40 sent messages give 43. If the
    // second count fails, the total still holds the first.
    return Run([&] {
        HRESULT hr = FolderCount(SMSFOLDER_OUTGOING, count);
        if (SUCCEEDED(hr)) hr = FolderCount(SMSFOLDER_SENT, count);
        return hr;
    });
}

// Deletes the first row that matches the record. A missing message and a failed deletion both
// answer E_FAIL.
HRESULT CSmsStore::DeleteFromFolder(const SmsRecord* record, int folder)
{
    if (!record) return E_FAIL;
    if (folder != SMSFOLDER_OUTGOING && folder != SMSFOLDER_SENT) folder = SMSFOLDER_RECEIVED;
    bool deleted = false;
    const HRESULT hr = Run([&] {
        return ForEachMessage(folder, Tags(&kMatchColumns),
                              [&](IMsgStore*, IMAPIFolder* opened, const SRow& row, bool* stop) -> HRESULT {
                                  const SPropValue* eid = Column(row, kMatchEid, PR_ENTRYID);
                                  if (!eid || !RowIsRecord(row, *record, folder, m_strings)) return S_OK;
                                  *stop = true;
                                  // The id points into the current row, so the deletion has to
                                  // happen during the visit; the stop flag is already set, so the
                                  // walk does not go on over the changed table.
                                  const HRESULT result = DeleteOne(opened, eid->Value.bin);
                                  deleted = result == S_OK;
                                  return result;
                              });
    });
    return deleted && SUCCEEDED(hr) ? S_OK : E_FAIL;
}

HRESULT CSmsStore::DeleteMessage(const SmsRecord* record)
{
    if (!record) return E_FAIL;
    // Only the folders the message can be in: a received message is never looked for among the
    // sent ones, nor an outgoing one among the received.
    if (record->incoming) return DeleteFromFolder(record, SMSFOLDER_RECEIVED);
    // Each attempt runs in its own session, and the outgoing folder is searched only if the sent
    // one did not yield the deletion.
    if (DeleteFromFolder(record, SMSFOLDER_SENT) == S_OK) return S_OK;
    return DeleteFromFolder(record, SMSFOLDER_OUTGOING) == S_OK ? S_OK : E_FAIL;
}

// Deletes the folder's messages in batches of up to kClearBatch rows, with no sorting since the
// order does not matter here.
HRESULT CSmsStore::ClearFolder(int folder)
{
    if (folder != SMSFOLDER_OUTGOING && folder != SMSFOLDER_SENT) folder = SMSFOLDER_RECEIVED;
    return Run([&] {
        return ForEachFolder(folder, [&](IMsgStore*, IMAPIFolder* opened, bool*) -> HRESULT {
            IMAPITable* table = nullptr;
            HRESULT hr = opened->GetContentsTable(0, &table);
            if (FAILED(hr)) return hr;
            hr = table->SetColumns(MutableTags(&kMatchColumns), 0);
            while (SUCCEEDED(hr)) {
                SRowSet* rows = nullptr;
                hr = table->QueryRows(kClearBatch, 0, &rows);
                if (FAILED(hr) || !rows) break;
                if (rows->cRows == 0) {
                    FreeProws(rows);
                    break;
                }
                ENTRYLIST* list = nullptr;
                // One block for the list header and one entry per row, so a full batch takes the
                // header plus 64 entries.
                const ULONG bytes = ULONG(sizeof(ENTRYLIST) + rows->cRows * sizeof(SBinary));
                if (MAPIAllocateBuffer(bytes, reinterpret_cast<void**>(&list)) != S_OK || !list) {
                    FreeProws(rows);
                    // The last QueryRows succeeded, so the failure has to be set by hand or the
                    // loop would end as a success.
                    hr = E_OUTOFMEMORY;
                    break;
                }
                SBinary* bins = reinterpret_cast<SBinary*>(list + 1);
                // Counts only the rows that have an entry id; it can end below the number of rows,
                // and at zero nothing is sent for deletion.
                list->cValues = 0;
                list->lpbin = bins;
                for (ULONG i = 0; i < rows->cRows; ++i)
                    if (const SPropValue* eid = Column(rows->aRow[i], kMatchEid, PR_ENTRYID))
                        bins[list->cValues++] = eid->Value.bin;
                // The entries point into the rows' memory, so the rows are freed only after this
                // call.
                if (list->cValues) hr = opened->DeleteMessages(list, 0, nullptr, 0);
                MAPIFreeBuffer(list);
                FreeProws(rows);
            }
            table->Release();
            return hr;
        });
    });
}

HRESULT CSmsStore::ClearAll()
{
    // Every folder is tried; the first failure is answered, so that the caller knows that some
    // messages are left.
    HRESULT first = S_OK;
    // Each ClearFolder logs on afresh, so a failure in one folder does not carry over to the next.
    for (int folder : {SMSFOLDER_RECEIVED, SMSFOLDER_SENT, SMSFOLDER_OUTGOING}) {
        const HRESULT hr = ClearFolder(folder);
        if (FAILED(hr) && SUCCEEDED(first)) first = hr;
    }
    return first;
}
