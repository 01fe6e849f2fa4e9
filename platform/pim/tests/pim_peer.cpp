// A second process for the contacts-store tests: creates, changes or deletes one contact in
// the device that DORVANE_DEVICE names, through the object model, and prints the object id.
//   pim_peer create FIRST LAST MOBILE | change OID LAST | delete OID | edit OID (the contact
//   editor, as the device's settings answer it)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pimstore.h"
#include "plat/text.h"
#include "windows.h"

int main(int argc, char** argv)
{
    if (argc < 3) return 2;
    std::string cmd = argv[1];
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    IPOutlookApp2* app = nullptr;
    if (FAILED(CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp2,
                                reinterpret_cast<void**>(&app))) ||
        FAILED(app->Logon(0)))
        return 1;
    auto bstr = [](const char* s) {
        std::u16string w = plat::Utf8ToWide(s);
        return SysAllocStringLen(w.data(), UINT(w.size()));
    };
    HRESULT hr = E_INVALIDARG;
    LONG oid = 0;
    if (cmd == "create" && argc == 5) {
        IContact* c = nullptr;
        hr = app->CreateItem(olContactItem, reinterpret_cast<IUnknown**>(&c));
        if (SUCCEEDED(hr)) {
            BSTR b;
            c->put_FirstName(b = bstr(argv[2]));
            SysFreeString(b);
            c->put_LastName(b = bstr(argv[3]));
            SysFreeString(b);
            c->put_MobileTelephoneNumber(b = bstr(argv[4]));
            SysFreeString(b);
            hr = c->Save();
            c->get_Oid(&oid);
            c->Release();
        }
    } else if ((cmd == "change" && argc == 4) || (cmd == "delete" && argc == 3) || (cmd == "edit" && argc == 3)) {
        oid = LONG(std::strtoul(argv[2], nullptr, 10));
        IUnknown* unk = nullptr;
        hr = app->GetItemFromOid(oid, &unk);
        IContact* c = nullptr;
        if (SUCCEEDED(hr)) hr = unk->QueryInterface(IID_IContact, reinterpret_cast<void**>(&c));
        if (unk) unk->Release();
        if (SUCCEEDED(hr)) {
            if (cmd == "edit") {
                IItem* item = nullptr;
                hr = c->QueryInterface(IID_IItem, reinterpret_cast<void**>(&item));
                if (SUCCEEDED(hr)) {
                    hr = item->Edit(nullptr);
                    item->Release();
                }
            } else if (cmd == "change") {
                BSTR b;
                c->put_LastName(b = bstr(argv[3]));
                SysFreeString(b);
                hr = c->Save();
            } else {
                hr = c->Delete();
            }
            c->Release();
        }
    }
    app->Logoff();
    app->Release();
    CoUninitialize();
    if (FAILED(hr)) return 1;
    std::printf("%u\n", unsigned(oid));
    return 0;
}
