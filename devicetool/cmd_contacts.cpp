// contacts list|show|add|delete, and the sample contacts of a new device. Changes made here
// arrive at the programs as changes from outside the device (PIM_ITEM_*_REMOTE).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "command.h"
#include "json_writer.h"
#include "pim_device.h"
#include "pimstore.h"
#include "plat/text.h"
#include "tool_text.h"
#include "windows.h"

namespace devicetool {
namespace {

// Usage errors and the registration at the end share this name, so they cannot drift apart.
const char* kName = "contacts";

std::string Hr(HRESULT hr) { return HresultText(hr); }

// Takes over the BSTR: it is freed after the conversion, so pass each string once and do not touch
// it afterwards. The length comes from SysStringLen rather than from a terminator, and a null BSTR
// gives an empty string.
std::string U8(BSTR b)
{
    std::string s = b ? plat::WideToUtf8(b, SysStringLen(b)) : std::string();
    SysFreeString(b);
    return s;
}

// One logged-on connection for the command.
struct Session {
    // Both pointers are owned references and stay null until Open gets that far, which is how the
    // destructor knows what to give back. A copied Session would release them twice, so keep it a
    // plain local of the command.
    IPOutlookApp2* app = nullptr;
    IPOutlookItemCollection* items = nullptr;
    // Set once CoInitializeEx has succeeded, because CoUninitialize may only balance a successful
    // call.
    bool com = false;
    // Undoes Open in reverse: the collection, the application, then COM, which has to be running
    // while interfaces are released. A command must therefore drop its own contacts and items
    // before its Session goes out of scope.
    ~Session()
    {
        if (items) items->Release();
        if (app) {
            app->Logoff();
            app->Release();
        }
        if (com) CoUninitialize();
    }
    // Returns 0 or the exit status the command should return. A failure halfway needs no cleanup
    // here, as whatever was obtained is in the members and goes with the destructor.
    int Open()
    {
        if (!RequireDevice()) return 1;
        // Set before logging on, so that the command's changes count as coming from outside the
        // device.
        plat::pim::SetRemoteOrigin(true);
        HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (FAILED(hr)) return Fail("cannot start COM: " + Hr(hr));
        com = true;
        hr = CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp2,
                              reinterpret_cast<void**>(&app));
        if (FAILED(hr)) return Fail("cannot create the contacts application: " + Hr(hr));
        hr = app->Logon(0);
        if (FAILED(hr)) return Fail("cannot open the contacts store (pim.vol): " + Hr(hr));
        IFolder* folder = nullptr;
        hr = app->GetDefaultFolder(olFolderContacts, &folder);
        if (FAILED(hr)) return Fail("cannot open the contacts folder: " + Hr(hr));
        hr = folder->get_Items(&items);
        // Released before hr is tested, so the folder is dropped whether or not its items could be
        // had.
        folder->Release();
        if (FAILED(hr)) return Fail("cannot read the contacts: " + Hr(hr));
        return 0;
    }
};

// Ids are printed unsigned and stored as LONG, so the text is read as a DWORD and cast: 2147483649
// becomes -2147483647 and matches the same object. The values 0, 1 and 4294967295 (-1 as a LONG)
// are refused as ids. On false, oid may already have been written.
bool ParseOid(const std::string& text, LONG* oid)
{
    DWORD v;
    if (!ParseDword(text, &v)) return false;
    *oid = LONG(v);
    return *oid != -1 && *oid != 0 && *oid != 1;
}

using Getter = HRESULT (STDMETHODCALLTYPE IContact::*)(BSTR*);
using Putter = HRESULT (STDMETHODCALLTYPE IContact::*)(BSTR);

// Ties a field's command-line key and printed label to its accessors. The member pointers are
// called on an IContact, so Show and Add need no code of their own for a text field.
struct FieldDef {
    const char* key;
    const char* label;
    Getter get;
    Putter put;
};

// Show prints the fields in this order, and Add accepts the keys and stores through put. A new row
// serves both, but the field list in the help text at the end has to be extended by hand.
// Birthday, ringtone and picture are not BSTR properties and are handled separately.
const FieldDef kFields[] = {
    {"first", "First name", &IContact::get_FirstName, &IContact::put_FirstName},
    {"middle", "Middle name", &IContact::get_MiddleName, &IContact::put_MiddleName},
    {"last", "Last name", &IContact::get_LastName, &IContact::put_LastName},
    {"fileas", "File as", &IContact::get_FileAs, &IContact::put_FileAs},
    {"company", "Company", &IContact::get_CompanyName, &IContact::put_CompanyName},
    {"department", "Department", &IContact::get_Department, &IContact::put_Department},
    {"job", "Job title", &IContact::get_JobTitle, &IContact::put_JobTitle},
    {"mobile", "Mobile", &IContact::get_MobileTelephoneNumber, &IContact::put_MobileTelephoneNumber},
    {"home", "Home", &IContact::get_HomeTelephoneNumber, &IContact::put_HomeTelephoneNumber},
    {"home2", "Home 2", &IContact::get_Home2TelephoneNumber, &IContact::put_Home2TelephoneNumber},
    {"homefax", "Home fax", &IContact::get_HomeFaxNumber, &IContact::put_HomeFaxNumber},
    {"work", "Work", &IContact::get_BusinessTelephoneNumber, &IContact::put_BusinessTelephoneNumber},
    {"work2", "Work 2", &IContact::get_Business2TelephoneNumber, &IContact::put_Business2TelephoneNumber},
    {"workfax", "Work fax", &IContact::get_BusinessFaxNumber, &IContact::put_BusinessFaxNumber},
    {"pager", "Pager", &IContact::get_PagerNumber, &IContact::put_PagerNumber},
    {"car", "Car", &IContact::get_CarTelephoneNumber, &IContact::put_CarTelephoneNumber},
    {"email", "E-mail", &IContact::get_Email1Address, &IContact::put_Email1Address},
    {"email2", "E-mail 2", &IContact::get_Email2Address, &IContact::put_Email2Address},
    {"email3", "E-mail 3", &IContact::get_Email3Address, &IContact::put_Email3Address},
    {"web", "Web page", &IContact::get_WebPage, &IContact::put_WebPage},
    {"categories", "Categories", &IContact::get_Categories, &IContact::put_Categories},
    {"notes", "Notes", &IContact::get_Body, &IContact::put_Body},
};

// The ringtone has no IContact accessor here, so it is read as a raw property through the
// contact's IItem. A contact without one, and a failed call, both give an empty string.
std::string Ringtone(IContact* c)
{
    IItem* item = nullptr;
    if (FAILED(c->QueryInterface(IID_IItem, reinterpret_cast<void**>(&item)))) return "";
    CEPROPID id = PIMPR_RINGTONE;
    CEPROPVAL* vals = nullptr;
    ULONG cb = 0;
    std::string out;
    // With CEDB_ALLOWREALLOC and a null buffer, the call allocates the block itself on the process
    // heap, so it is freed here with HeapFree.
    if (SUCCEEDED(item->GetProps(&id, CEDB_ALLOWREALLOC, 1, &vals, &cb, nullptr))) {
        // The call can succeed although the property is absent, which the flag tells. The text has
        // to be converted before the block is freed, since lpwstr belongs to it.
        if (!(vals[0].wFlags & CEDB_PROPNOTFOUND)) out = plat::WideToUtf8(vals[0].val.lpwstr);
        HeapFree(GetProcessHeap(), 0, vals);
    }
    item->Release();
    return out;
}

// Finds the size by seeking to the end of the property's stream, without reading the picture. No
// picture and a failed call both give 0, which Show takes as nothing to print.
long long PictureBytes(IContact* c)
{
    IItem* item = nullptr;
    if (FAILED(c->QueryInterface(IID_IItem, reinterpret_cast<void**>(&item)))) return 0;
    IStream* s = nullptr;
    long long size = 0;
    if (SUCCEEDED(item->OpenProperty(PIMPR_PICTURE, GENERIC_READ, &s))) {
        LARGE_INTEGER zero{};
        ULARGE_INTEGER end{};
        if (SUCCEEDED(s->Seek(zero, STREAM_SEEK_END, &end))) size = (long long)end.QuadPart;
        s->Release();
    }
    item->Release();
    return size;
}

// Takes the arguments by value because TakeJsonFlag edits the vector; afterwards just the word
// "list" may be left.
int List(std::vector<std::string> a)
{
    const bool json = TakeJsonFlag(&a);
    if (a.size() != 1) return UsageError(kName, "contacts list takes no arguments but --json");
    Session s;
    if (int rc = s.Open()) return rc;
    // If the count cannot be read, n stays 0 and the output is an empty list.
    int n = 0;
    s.items->get_Count(&n);
    JsonWriter j;
    j.BeginArray();
    // The collection counts from 1, so the last contact is at index n.
    for (int i = 1; i <= n; ++i) {
        IContact* c = nullptr;
        // A contact that cannot be fetched is left out and the listing goes on.
        if (FAILED(s.items->Item(i, reinterpret_cast<IUnknown**>(&c)))) continue;
        LONG oid = 0;
        c->get_Oid(&oid);
        BSTR name = nullptr, mobile = nullptr, cats = nullptr;
        c->get_FileAs(&name);
        c->get_MobileTelephoneNumber(&mobile);
        c->get_Categories(&cats);
        // Just one of the two branches runs, so each BSTR is converted, and freed, once. Going
        // through unsigned keeps a LONG id with its top bit set positive in both forms, as
        // ParseOid expects it.
        if (json)
            j.BeginObject()
                .Field("oid", int64_t(unsigned(oid)))
                .Field("name", U8(name))
                .Field("mobile", U8(mobile))
                .Field("categories", U8(cats))
                .EndObject();
        else
            std::printf("%u\t%s\t%s\t%s\n", unsigned(oid), Printable(U8(name)).c_str(), Printable(U8(mobile)).c_str(),
                        Printable(U8(cats)).c_str());
        c->Release();
    }
    if (json) j.EndArray().Print();
    return 0;
}

// Prints the text fields from kFields, then the birthday, ringtone and picture size, leaving out
// whatever is empty.
int Show(const std::vector<std::string>& a)
{
    LONG oid;
    if (a.size() != 2 || !ParseOid(a[1], &oid)) return UsageError(kName, "contacts show needs an object id");
    Session s;
    if (int rc = s.Open()) return rc;
    IUnknown* unk = nullptr;
    HRESULT hr = s.app->GetItemFromOid(oid, &unk);
    if (FAILED(hr)) return Fail("no contact " + a[1]);
    IContact* c = nullptr;
    // The id may belong to an item that is not a contact; the query then leaves c null, and the
    // answer is the same as for an unknown id.
    unk->QueryInterface(IID_IContact, reinterpret_cast<void**>(&c));
    unk->Release();
    if (!c) return Fail("no contact " + a[1]);
    std::printf("Object id: %u\n", unsigned(oid));
    for (const FieldDef& f : kFields) {
        BSTR b = nullptr;
        (c->*f.get)(&b);
        std::string v = U8(b);
        if (!v.empty()) std::printf("%s: %s\n", f.label, Printable(v, true).c_str());
    }
    DATE birthday = 0;
    SYSTEMTIME st{};
    // A DATE counts days from 1899-12-30, and 0.0 is taken here as no birthday. For example,
    // 36526.0 prints as 2000-01-01.
    if (SUCCEEDED(c->get_Birthday(&birthday)) && birthday != 0.0 &&
        SUCCEEDED(s.app->VariantTimeToSystemTime(birthday, &st)))
        std::printf("Birthday: %04u-%02u-%02u\n", st.wYear, st.wMonth, st.wDay);
    std::string ring = Ringtone(c);
    if (!ring.empty()) std::printf("Ringtone: %s\n", Printable(ring).c_str());
    if (long long bytes = PictureBytes(c)) std::printf("Picture: %lld bytes\n", bytes);
    c->Release();
    return 0;
}

// "YYYY-MM-DD" of a real day.
bool ParseDate(const std::string& text, SYSTEMTIME* st)
{
    // The trailing %c catches extra text: "2024-02-29" converts three items, "2024-02-29x" four,
    // and is refused. Month and day may have one digit; years below 100 are refused. The month
    // must be checked before it indexes kDays.
    unsigned y, m, d;
    char extra;
    if (std::sscanf(text.c_str(), "%4u-%2u-%2u%c", &y, &m, &d, &extra) != 3 || y < 100 || m < 1 || m > 12 || d < 1)
        return false;
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // February gains a day in leap years: 2024-02-29 passes the limit of 28 + 1, while 1900-02-29
    // fails, as 1900 divides by 100 but not by 400.
    if (d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return false;
    *st = SYSTEMTIME{};
    st->wYear = WORD(y);
    st->wMonth = WORD(m);
    st->wDay = WORD(d);
    return true;
}

// Works in two passes: the first checks and collects the arguments, the second fills a new contact
// that is saved at the very end. On success it prints the new object id, ready for show or delete.
int Add(const std::vector<std::string>& a)
{
    if (a.size() < 2) return UsageError(kName, "contacts add needs at least one FIELD=VALUE");
    // The whole command line is checked before the store is opened.
    std::vector<std::pair<std::string, std::string>> fields;
    for (size_t i = 1; i < a.size(); ++i) {
        // Splits at the first '=', so a value may contain more of them: "notes=a=b" gives the key
        // notes and the value a=b.
        size_t eq = a[i].find('=');
        if (eq == std::string::npos) return UsageError(kName, "'" + a[i] + "' is not FIELD=VALUE");
        std::string key = a[i].substr(0, eq), value = a[i].substr(eq + 1);
        // These three keys have their own branches in the second pass, where the last branch takes
        // whatever is left to be the picture. A further special key needs a place here and a
        // branch there.
        bool known = key == "birthday" || key == "ringtone" || key == "picture";
        for (const FieldDef& f : kFields) known = known || key == f.key;
        if (!known) return UsageError(kName, "unknown field '" + key + "'");
        if (value.empty()) return UsageError(kName, "field '" + key + "' needs a value (" + key + "=VALUE)");
        SYSTEMTIME st;
        if (key == "birthday" && !ParseDate(value, &st))
            return UsageError(kName, "birthday must be a date YYYY-MM-DD, not '" + value + "'");
        fields.emplace_back(std::move(key), std::move(value));
    }
    Session s;
    if (int rc = s.Open()) return rc;
    IContact* c = nullptr;
    HRESULT hr = s.app->CreateItem(olContactItem, reinterpret_cast<IUnknown**>(&c));
    if (FAILED(hr)) return Fail("cannot create a contact: " + Hr(hr));
    // Covers the many early returns below. Locals are destroyed in reverse order, so the item goes
    // first, then the contact, then the Session with its logoff.
    struct Release {
        IContact* c;
        ~Release() { c->Release(); }
    } release{c};
    IItem* item = nullptr;
    c->QueryInterface(IID_IItem, reinterpret_cast<void**>(&item));
    struct ReleaseItem {
        IItem* i;
        ~ReleaseItem()
        {
            if (i) i->Release();
        }
    } release_item{item};
    // Fields are applied in the order given, so a key that occurs twice is put twice.
    for (const auto& [key, value] : fields) {
        std::u16string wide = plat::Utf8ToWide(value);
        bool done = false;
        for (const FieldDef& f : kFields) {
            if (key != f.key) continue;
            BSTR b = SysAllocStringLen(wide.data(), UINT(wide.size()));
            (c->*f.put)(b);
            SysFreeString(b);
            done = true;
        }
        if (done) continue;
        if (key == "birthday") {
            SYSTEMTIME st{};
            DATE date;
            // The result needs no check, since the first pass accepted the same text.
            ParseDate(value, &st);
            if (FAILED(s.app->SystemTimeToVariantTime(&st, &date))) return Fail("cannot store the date " + value);
            c->put_Birthday(date);
        } else if (key == "ringtone") {
            CEPROPVAL v = {};
            v.propid = PIMPR_RINGTONE;
            // Points into wide, which has to outlive the SetProps call.
            v.val.lpwstr = wide.data();
            if (!item || FAILED(item->SetProps(0, 1, &v))) return Fail("cannot set the ringtone");
        } else {
            std::ifstream in(value, std::ios::binary);
            if (!in) return Fail("cannot read the picture file " + value);
            // The extra parentheses around the first argument keep this a variable; without them
            // it would declare a function.
            std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            IStream* stream = nullptr;
            if (!item || FAILED(hr = item->OpenProperty(PIMPR_PICTURE, GENERIC_READ | GENERIC_WRITE, &stream)))
                return Fail("cannot open the picture: " + Hr(hr));
            ULONG written = 0;
            hr = stream->Write(bytes.data(), ULONG(bytes.size()), &written);
            if (SUCCEEDED(hr)) hr = stream->Commit(STGC_DEFAULT);
            // The stream is released before hr is tested, so a failed write or commit does not
            // leak it.
            stream->Release();
            if (FAILED(hr))
                return Fail("cannot store the picture (" + std::to_string(bytes.size()) + " bytes): " + Hr(hr));
        }
    }
    // The error returns above leave before this call, so a contact whose fields could not be set
    // is not saved.
    hr = c->Save();
    if (FAILED(hr)) return Fail("cannot save the contact: " + Hr(hr));
    LONG oid = 0;
    c->get_Oid(&oid);
    std::printf("%u\n", unsigned(oid));
    return 0;
}

// Deletes through IItem, so no IContact is needed. The item is released whether or not the
// deletion worked.
int Delete(const std::vector<std::string>& a)
{
    LONG oid;
    if (a.size() != 2 || !ParseOid(a[1], &oid)) return UsageError(kName, "contacts delete needs an object id");
    Session s;
    if (int rc = s.Open()) return rc;
    IItem* item = nullptr;
    if (FAILED(s.app->GetItemFromOidEx(oid, 0, &item))) return Fail("no contact " + a[1]);
    HRESULT hr = item->Delete();
    item->Release();
    if (FAILED(hr)) return Fail("cannot delete contact " + a[1] + ": " + Hr(hr));
    return 0;
}

// What the contact card and editor stand-ins were asked to show.
int Cards(const std::vector<std::string>& a)
{
    if (a.size() != 1) return UsageError(kName, "contacts cards takes no arguments");
    // Reads the log directly, without a Session, so neither COM nor the contacts store is opened.
    for (const std::string& line : plat::pim::ContactCardLog()) std::printf("%s\n", Printable(line).c_str());
    return 0;
}

// The subcommand stays in a[0], which is why a command with one argument checks for a size of 2.
int Run(const std::vector<std::string>& a)
{
    if (a.empty()) return UsageError(kName, "contacts needs list, show, add, delete or cards");
    if (a[0] == "list") return List(a);
    if (a[0] == "show") return Show(a);
    if (a[0] == "add") return Add(a);
    if (a[0] == "delete") return Delete(a);
    if (a[0] == "cards") return Cards(a);
    return UsageError(kName, "unknown contacts command '" + a[0] + "'");
}

Registrar reg({kName, "contacts list [--json] | show OID | add FIELD=VALUE... | delete OID | cards",
               "list (--json: as a JSON array), show, add or delete contacts, or list what the contact card and editor "
               "were opened on "
               "(\"display OID\" or \"edit OID\"); FIELD is first, middle, last, fileas, company, department, "
               "job, mobile, home, home2, homefax, work, work2, workfax, pager, car, email, email2, email3, web, "
               "categories, notes, birthday (YYYY-MM-DD), ringtone (device path) or picture (a PNG or JPEG file)",
               Run});

// Adds a step that Create runs once the new device exists; returning false makes create fail with
// the text in error.
CreateStepRegistrar seed({"contacts", [](std::string* error) { return plat::pim::SeedSampleContacts(error); }});

}  // namespace
}  // namespace devicetool
