// Many contacts stored through the contacts object model, as another program would add them:
// first and last names across the alphabet, a mobile and a home number, an e-mail address and
// a company each.
#pragma once

#include <windows.h>

#include <pimstore.h>

#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

inline std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The mobile number of contact i.
inline std::string ContactNumber(int i)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "+1 (%03d) 555-%04d", 200 + i % 700, i);
    return buf;
}

// A name for every letter: the first names of contact i run through them in turn, the last
// names step on every 26 contacts (and end in the contact's number).
inline const char* FirstNameOf(int i)
{
    static const char* first[26] = {"Ann", "Bob", "Cleo", "Dev", "Eva",  "Finn", "Gus",  "Hana", "Ivo",
                                    "Jun", "Kai", "Lena", "Max", "Nora", "Otto", "Pia",  "Quin", "Rosa",
                                    "Sam", "Tom", "Uma",  "Vic", "Wes",  "Xena", "Yara", "Zoe"};
    return first[i % 26];
}

inline std::string LastNameOf(int i)
{
    static const char* last[26] = {"Adams", "Baker",  "Chen",  "Diaz",   "Evans", "Fox",   "Garcia", "Hughes", "Ito",
                                   "Jones", "Khan",   "Lopez", "Moore",  "Nagy",  "Olsen", "Patel",  "Quinn",  "Reyes",
                                   "Singh", "Tanaka", "Ueda",  "Vargas", "Weber", "Xu",    "Young",  "Zhou"};
    return std::string(last[(i / 26) % 26]) + std::to_string(i);
}

// Saves contacts 0 to n-1 with `app` (logged on); false at the first that cannot be saved.
inline bool AddManyContacts(IPOutlookApp* app, int n)
{
    for (int i = 0; i < n; ++i) {
        IContact* c = nullptr;
        if (FAILED(app->CreateItem(olContactItem, reinterpret_cast<IUnknown**>(&c))) || !c) return false;
        auto put = [&](HRESULT (STDMETHODCALLTYPE IContact::*set)(BSTR), const std::string& v) {
            std::u16string w = Wide(v);
            BSTR b = SysAllocStringLen(w.data(), UINT(w.size()));
            (c->*set)(b);
            SysFreeString(b);
        };
        put(&IContact::put_FirstName, FirstNameOf(i));
        put(&IContact::put_LastName, LastNameOf(i));
        put(&IContact::put_MobileTelephoneNumber, ContactNumber(i));
        put(&IContact::put_HomeTelephoneNumber, "+44 20 7946 " + std::to_string(1000 + i));
        put(&IContact::put_Email1Address, "person" + std::to_string(i) + "@example.com");
        put(&IContact::put_CompanyName, "Company " + std::to_string(i % 97));
        const HRESULT hr = c->Save();
        c->Release();
        if (FAILED(hr)) return false;
    }
    return true;
}

// Saves contact `c` and then `picture` (encoded bytes) as its picture; its oid, 0 when either
// could not be stored.
inline LONG SaveWithPicture(IContact* c, const std::vector<uint8_t>& picture)
{
    LONG oid = 0;
    IItem* item = nullptr;
    IStream* stream = nullptr;
    if (SUCCEEDED(c->Save()) && SUCCEEDED(c->QueryInterface(IID_IItem, reinterpret_cast<void**>(&item))) && item &&
        SUCCEEDED(item->OpenProperty(PIMPR_PICTURE, GENERIC_READ | GENERIC_WRITE, &stream)) && stream) {
        ULONG written = 0;
        if (SUCCEEDED(stream->Write(picture.data(), ULONG(picture.size()), &written)) && written == picture.size() &&
            SUCCEEDED(stream->Commit(0)) && SUCCEEDED(item->Save()))
            c->get_Oid(&oid);
    }
    if (stream) stream->Release();
    if (item) item->Release();
    return oid;
}

}  // namespace bench
