// sms incoming|list|read|delete: text messages as the network delivers them and as the phone's
// user reads and deletes them, in the device's SMS store.
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "json_writer.h"
#include "mapicode.h"
#include "mapitags.h"
#include "plat/text.h"
#include "sms_store.h"
#include "snapi.h"
#include "tool_text.h"
#include "windows.h"

namespace devicetool {
namespace {

using plat::mapi::Folder;
using plat::mapi::Message;
using plat::mapi::MessageStore;

// Works on text messages through the shared MessageStore. Run passes the words to a handler, which
// checks them, opens the store with OpenStore and then lists, loads, changes or deletes messages
// by ID. Incoming differs: it hands the text to DeliverIncoming and uses the store only as a test.
// A message's text is in its subject field, so that is what gets printed. Terminal output passes
// senders, recipients and texts through Printable, while the JSON listing writes them whole and
// without that escaping.
const char* kName = "sms";
constexpr size_t kMaxSenderChars = 64;
constexpr size_t kPreviewChars = 48;

std::string Hr(HRESULT hr)
{
    if (hr == MAPI_E_CORRUPT_STORE) return "the store file sms.vol is damaged (left as it is)";
    return HresultText(hr);
}

const char* FolderWord(Folder f)
{
    switch (f) {
    case Folder::kReceived: return "received";
    case Folder::kOutgoing: return "outgoing";
    case Folder::kSent: return "sent";
    }
    // Reached only for a value outside the three folders, so that callers can always print the
    // result.
    return "?";
}

std::string LocalTime(uint64_t utc)
{
    // The time is a 64-bit FILETIME count, split here into its low and high 32 bits. One that
    // cannot be converted shows as "(no time)" and does not stop a listing.
    FILETIME ft{DWORD(utc), DWORD(utc >> 32)}, local;
    SYSTEMTIME t{};
    if (!FileTimeToLocalFileTime(&ft, &local) || !FileTimeToSystemTime(&local, &t)) return "(no time)";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
    return buf;
}

// The other party: the sender of a received message, the recipients of the others (control
// characters escaped).
std::string Party(const Message& m)
{
    // The sender's name stands in only when there is no address.
    if (m.folder == Folder::kReceived) return Printable(m.sender_address.empty() ? m.sender_name : m.sender_address);
    std::string to;
    for (const auto& r : m.recipients) to += (to.empty() ? "" : ", ") + Printable(r.address);
    return to.empty() ? "(no recipient)" : to;
}

// One line of text: line breaks and tabs shown as spaces, other control characters escaped,
// cut with "..." when long.
std::string Preview(const std::u16string& text)
{
    std::u16string line;
    for (char16_t c : text) line.push_back(c == u'\n' || c == u'\r' || c == u'\t' ? u' ' : c);
    // The limit includes the dots: a text of 60 characters keeps its first 45 and gets three dots,
    // 48 in all. Escaping comes after the cut, so no escape sequence is split, but the printed
    // result can be longer than 48.
    if (line.size() > kPreviewChars) line = line.substr(0, kPreviewChars - 3) + u"...";
    return Printable(line);
}

// The device's SMS store for `what` the command does ("list the messages"); null with the
// failure printed and *code 1 when it cannot be opened.
std::shared_ptr<MessageStore> OpenStore(const std::string& what, int* code)
{
    *code = 0;
    if (!RequireDevice()) {
        *code = 1;
        return nullptr;
    }
    HRESULT hr;
    auto store = MessageStore::Current(&hr);
    if (!store) *code = Fail("cannot " + what + ": the SMS store (sms.vol) cannot be opened: " + Hr(hr));
    return store;
}

bool ParseId(const std::string& text, int64_t* id)
{
    // At most 18 digits keeps the number within int64_t, whose largest value has 19, so std::stoll
    // cannot throw. The digit test also refuses signs and spaces, and the last line refuses 0.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    *id = std::stoll(text);
    return *id > 0;
}

// "; unread messages: N", or nothing when the count cannot be read.
std::string UnreadCount()
{
    // The count comes from the registry value where the system publishes its state, not from the
    // store. Call this after the change that the count should reflect.
    DWORD v = 0;
    if (FAILED(
            RegistryGetDWORD(SN_MESSAGINGSMSUNREAD_ROOT, SN_MESSAGINGSMSUNREAD_PATH, SN_MESSAGINGSMSUNREAD_VALUE, &v)))
        return "";
    return "; unread messages: " + std::to_string(v);
}

int Incoming(const std::vector<std::string>& a)
{
    if (a.size() < 3) return UsageError(kName, "sms incoming needs FROM and TEXT");
    std::u16string from = plat::Utf8ToWide(a[1]);
    // The length is counted in UTF-16 units after the conversion, not in the UTF-8 bytes of the
    // argument.
    bool sender_ok = !from.empty() && from.size() <= kMaxSenderChars;
    for (char16_t c : from)
        if (c < 0x20 || c == 0x7F) sender_ok = false;
    if (!sender_ok)
        return UsageError(kName, "the sender is a number or name of 1 to " + std::to_string(kMaxSenderChars) +
                                     " characters without control characters");
    std::string joined;
    // A text typed without quotes arrives as several words and is put together with single spaces:
    // see, you, soon becomes "see you soon". Wider spacing survives only inside quotes.
    for (size_t i = 2; i < a.size(); ++i) joined += (i > 2 ? " " : "") + a[i];
    std::u16string text = plat::Utf8ToWide(joined);
    if (text.empty()) return UsageError(kName, "the message text is empty");
    if (text.size() > plat::mapi::kMaxTextChars)
        return UsageError(kName, "the message text is longer than " + std::to_string(plat::mapi::kMaxTextChars) +
                                     " characters (" + std::to_string(text.size()) + ")");
    int code;
    // The store is opened only to see that it can be, and the pointer is dropped at once. A device
    // or store that is not usable is thus reported before any delivery is tried.
    if (!OpenStore("deliver the message", &code)) return code;
    int64_t id = 0;
    HRESULT hr = plat::mapi::DeliverIncoming(from, text, &id);
    if (FAILED(hr)) return Fail("cannot deliver the message: " + Hr(hr));
    std::printf("message %lld received from %s%s\n", static_cast<long long>(id), Printable(a[1]).c_str(),
                UnreadCount().c_str());
    return 0;
}

void PrintListJson(const std::vector<Message>& messages)
{
    JsonWriter j;
    j.BeginArray();
    for (const Message& m : messages) {
        const std::u16string& sender = m.sender_address.empty() ? m.sender_name : m.sender_address;
        j.BeginObject()
            .Field("id", m.id)
            .Field("folder", FolderWord(m.folder))
            .Field("time", LocalTime(m.delivery))
            .Field("read", (m.flags & MSGFLAG_READ) != 0);
        j.Key("from");
        // A null tells the reader that neither an address nor a name is recorded, which an empty
        // string would leave open.
        if (sender.empty())
            j.Null();
        else
            j.String(plat::WideToUtf8(sender.data(), sender.size()));
        j.Key("to").BeginArray();
        for (const auto& r : m.recipients) j.String(plat::WideToUtf8(r.address.data(), r.address.size()));
        // The text goes in at full length with its line breaks, unlike the table, which shows a
        // Preview.
        j.EndArray().Field("text", plat::WideToUtf8(m.subject.data(), m.subject.size())).EndObject();
    }
    j.EndArray().Print();
}

int List(std::vector<std::string> a)
{
    // The argument list is a copy that TakeJsonFlag may change. It has to run before the size
    // checks, which allow for the command word and one folder but not for the flag.
    const bool json = TakeJsonFlag(&a);
    // Used when no folder is named, and also for "all". The folders are read one after another, so
    // the messages come out grouped in this order.
    std::vector<Folder> folders = {Folder::kReceived, Folder::kOutgoing, Folder::kSent};
    if (a.size() > 2) return UsageError(kName, "sms list takes at most one folder and --json");
    if (a.size() == 2) {
        if (a[1] == "received")
            folders = {Folder::kReceived};
        else if (a[1] == "outgoing")
            folders = {Folder::kOutgoing};
        else if (a[1] == "sent")
            folders = {Folder::kSent};
        else if (a[1] != "all")
            return UsageError(kName, "unknown folder '" + a[1] + "' (received, outgoing, sent or all)");
    }
    int code;
    auto store = OpenStore("list the messages", &code);
    if (!store) return code;
    // Read whole before anything is printed: a listing is all of it or a failure.
    std::vector<Message> messages;
    for (Folder f : folders) {
        std::vector<int64_t> ids;
        HRESULT hr = store->List(plat::mapi::kSmsStore, f, true, &ids);
        if (FAILED(hr)) return Fail("cannot list the messages: " + Hr(hr));
        for (int64_t id : ids) {
            Message m;
            hr = store->Load(id, &m);
            if (hr == MAPI_E_NOT_FOUND) continue;  // deleted meanwhile
            if (FAILED(hr)) return Fail("cannot read message " + std::to_string(id) + ": " + Hr(hr));
            messages.push_back(std::move(m));
        }
    }
    if (json) {
        // With no messages this prints an empty array, where the table prints "no messages"; both
        // count as success.
        PrintListJson(messages);
        return 0;
    }
    for (const Message& m : messages)
        std::printf("%-6lld %-9s %s  %-6s %-18s %s\n", static_cast<long long>(m.id), FolderWord(m.folder),
                    LocalTime(m.delivery).c_str(), (m.flags & MSGFLAG_READ) ? "read" : "unread", Party(m).c_str(),
                    Preview(m.subject).c_str());
    if (messages.empty()) std::printf("no messages\n");
    return 0;
}

// Both commands load the message first: reading needs its contents, and deleting needs the folder
// it is in, which store->Delete takes along with the ID.
int ReadOrDelete(const std::vector<std::string>& a, bool remove)
{
    int64_t id;
    if (a.size() != 2 || !ParseId(a[1], &id))
        return UsageError(kName, std::string("sms ") + (remove ? "delete" : "read") + " needs a message ID (sms list)");
    int code;
    auto store = OpenStore(std::string(remove ? "delete" : "read") + " message " + a[1], &code);
    if (!store) return code;
    Message m;
    HRESULT hr = store->Load(id, &m);
    // Load goes by the ID alone and can return a message that belongs to another store. Such a
    // message is reported as not there, so this command neither shows nor deletes it.
    if (hr == MAPI_E_NOT_FOUND || (SUCCEEDED(hr) && m.store != plat::mapi::kSmsStore))
        return Fail("there is no text message " + a[1]);
    if (FAILED(hr)) return Fail("cannot read message " + a[1] + ": " + Hr(hr));
    if (remove) {
        size_t deleted = 0;
        hr = store->Delete(m.store, m.folder, {id}, &deleted);
        if (FAILED(hr) || deleted != 1) return Fail("cannot delete message " + a[1] + ": " + Hr(hr));
        std::printf("message %s deleted%s\n", a[1].c_str(), UnreadCount().c_str());
        return 0;
    }
    // The message is printed before it is marked read. If the marking fails, the user has still
    // seen the text, but the command reports the failure.
    std::printf("message  %s (%s)\n%-8s %s\ntime     %s\n\n%s\n", a[1].c_str(), FolderWord(m.folder),
                m.folder == Folder::kReceived ? "from" : "to", Party(m).c_str(), LocalTime(m.delivery).c_str(),
                Printable(m.subject, true).c_str());
    // Read on the phone: a received message is read from now on.
    if (m.folder == Folder::kReceived && !(m.flags & MSGFLAG_READ)) {
        // The flag is added to those the message has, because writing MSGFLAG_READ alone would
        // clear the others.
        hr = store->SetFlags(id, m.flags | MSGFLAG_READ);
        if (FAILED(hr)) return Fail("cannot mark message " + a[1] + " read: " + Hr(hr));
    }
    return 0;
}

int Run(const std::vector<std::string>& a)
{
    if (a.empty()) return UsageError(kName, "sms needs incoming, list, read or delete");
    if (a[0] == "incoming") return Incoming(a);
    if (a[0] == "list") return List(a);
    if (a[0] == "read") return ReadOrDelete(a, false);
    if (a[0] == "delete") return ReadOrDelete(a, true);
    return UsageError(kName, "unknown sms command '" + a[0] + "'");
}

Registrar reg({kName, "sms incoming FROM TEXT | list [received|outgoing|sent|all] [--json] | read ID | delete ID",
               "text messages: one arrives from the network (unread, raising the unread count); list the SMS "
               "store newest first (--json: as a JSON array, each message with its whole text); show one message "
               "in full and mark it read; delete one message",
               Run});

}  // namespace
}  // namespace devicetool
