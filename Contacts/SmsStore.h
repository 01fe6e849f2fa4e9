// The text messages of the platform's message store named "SMS": listing them newest first,
// marking them read, counting and deleting them. Every operation logs on to the messaging
// library at its start and off at its end; nothing is cached between operations.
#pragma once

#include <windows.h>

#include <mapidefs.h>

#include <functional>

class CQorPtrArray;
class CQorStrings;

// The folders of the store, each found through an entry id the store gives as a property.
enum SmsFolder {
    SMSFOLDER_RECEIVED = 0,
    SMSFOLDER_OUTGOING = 1,
    SMSFOLDER_SENT = 2,
};

// The program's copy of one message.
struct SmsRecord {
    SmsRecord();
    ~SmsRecord();
    SmsRecord(const SmsRecord&) = delete;
    SmsRecord& operator=(const SmsRecord&) = delete;

    // Frees the strings and the entry id.
    void Free();
    // Becomes a deep copy of `other` (empty texts become null); with a null `other` only the
    // old contents go. 1, or 0 when a copy could not be allocated.
    bool CopyFrom(const SmsRecord* other);
    // Whether both name the same message: the same entry id when both know theirs, else the same
    // direction, delivery time and address.
    bool SameMessage(const SmsRecord& other) const;

    WCHAR* address;  // the sender of a received message, the recipient of an outgoing one
    WCHAR* text;     // the message text (the subject)
    FILETIME time;   // delivery time, UTC
    int incoming;    // 1 for a message of the received folder
    int read;        // 1 when read; outgoing messages are always read
    BYTE* entryId;   // the message's entry id in the store; null when not known
    ULONG entryIdSize;
};

class CSmsStore {
public:
    // The process-wide object, made on first use; null when it cannot be allocated.
    static CSmsStore* Instance();
    // Logs off, deletes the object and clears the process-wide pointer.
    static void Destroy();

    HRESULT Logon();
    // S_FALSE when there is no session.
    HRESULT Logoff();

    // Appends new SmsRecord pointers (the caller owns them) of the folder to `list`, newest
    // first: at most `maximum` (none when 0 or less), and only those whose local delivery time
    // is strictly newer than `limit` (a local FILETIME; 0 for none).
    HRESULT ListMessages(CQorPtrArray* list, int maximum, FILETIME limit, int folder);
    // Marks up to n unread received messages read, newest first.
    HRESULT MarkReadCount(int n);
    // Marks the record's received message read, and the record.
    HRESULT MarkRead(SmsRecord* record);
    // Sets the read flag of each listed record whose received message is read in the store.
    HRESULT MarkReadList(CQorPtrArray* records);
    // The number of received messages; of outgoing and sent ones. *count starts at 0.
    HRESULT GetInboxCount(DWORD* count);
    HRESULT GetOutgoingCount(DWORD* count);
    // Deletes the record's message from its own folders (received, or sent and outgoing): 0 when
    // it was deleted, else E_FAIL.
    HRESULT DeleteMessage(const SmsRecord* record);
    HRESULT DeleteFromFolder(const SmsRecord* record, int folder);
    // Deletes every message of the three folders; of one folder. The first failure, else 0.
    HRESULT ClearAll();
    HRESULT ClearFolder(int folder);

private:
    CSmsStore();
    ~CSmsStore();

    // Calls `visit` with the folder of every store named "SMS"; `*stop` ends the walk. The first
    // failure, MAPI_E_NOT_FOUND when there is no such store, else S_OK.
    using FolderVisit = std::function<HRESULT(IMsgStore* store, IMAPIFolder* folder, bool* stop)>;
    HRESULT ForEachFolder(int folder, const FolderVisit& visit);
    // Calls `visit` with every message row of the folder, newest first, with the columns asked for.
    using RowVisit = std::function<HRESULT(IMsgStore* store, IMAPIFolder* folder, const SRow& row, bool* stop)>;
    HRESULT ForEachMessage(int folder, const SPropTagArray* columns, const RowVisit& visit);
    // Logon, the operation, Logoff: the operation's failure, else Logoff's.
    HRESULT Run(const std::function<HRESULT()>& operation);
    HRESULT FolderCount(int folder, DWORD* count);
    // The record's address from an outgoing message's recipients (the last one's).
    WCHAR* RecipientAddress(IMsgStore* store, const SBinary& entryId);

    CQorStrings* m_strings;
    IMAPISession* m_session;
    bool m_initialized;
};
