/*
 * Creates contacts and looks them up through the Outlook object model's COM interfaces. Both paths
 * start COM, log on to the application object, work on its items, then log off and shut COM down,
 * in that order. The maker keeps one logon for its whole life, while the lookup makes its own for
 * each call. An id of -1 means that there is no contact.
 */
#include "test_contacts.h"

namespace plat::testing {

namespace {

// Takes the setter as a member pointer, so that one function serves each text property. The caller
// of a COM setter keeps ownership of the string it passes, so it is freed here afterwards.
template <class Setter>
void Put(IContact* contact, Setter setter, const std::u16string& text)
{
    BSTR b = SysAllocString(text.c_str());
    (contact->*setter)(b);
    SysFreeString(b);
}

// Returns an application that is logged on, or null. One that cannot log on is released here, so a
// caller has to log off only what it received.
IPOutlookApp* LogOn()
{
    IPOutlookApp* app = nullptr;
    CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp,
                     reinterpret_cast<void**>(&app));
    if (app && FAILED(app->Logon(0))) {
        app->Release();
        app = nullptr;
    }
    return app;
}

void LogOff(IPOutlookApp* app)
{
    if (!app) return;
    app->Logoff();
    app->Release();
}

}  // namespace

ContactMaker::ContactMaker()
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    app_ = LogOn();
}

ContactMaker::~ContactMaker()
{
    // Interfaces must be released while COM is still running, so the application goes first.
    LogOff(app_);
    CoUninitialize();
}

LONG ContactMaker::Add(const std::u16string& first, const std::u16string& last, const std::u16string& categories,
                       const std::u16string& ringtone)
{
    if (!app_) return -1;
    IUnknown* unknown = nullptr;
    if (FAILED(app_->CreateItem(olContactItem, &unknown)) || !unknown) return -1;
    IContact* contact = nullptr;
    unknown->QueryInterface(IID_IContact, reinterpret_cast<void**>(&contact));
    LONG oid = -1;
    if (contact) {
        Put(contact, &IContact::put_FirstName, first);
        Put(contact, &IContact::put_LastName, last);
        if (!categories.empty()) Put(contact, &IContact::put_Categories, categories);
        if (!ringtone.empty()) {
            IItem* item = nullptr;
            contact->QueryInterface(IID_IItem, reinterpret_cast<void**>(&item));
            if (item) {
                // lpwstr points to writable characters, so the property gets a copy that lives
                // until SetProps has returned.
                std::u16string path = ringtone;
                CEPROPVAL value = {};
                value.propid = PIMPR_RINGTONE;
                value.val.lpwstr = path.data();
                item->SetProps(0, 1, &value);
                item->Release();
            }
        }
        // The id is read only after a successful save; otherwise oid keeps its -1.
        if (SUCCEEDED(contact->Save())) contact->get_Oid(&oid);
        contact->Release();
    }
    unknown->Release();
    return oid;
}

LONG ContactOidByFirstName(const std::u16string& first)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IPOutlookApp* app = LogOn();
    IFolder* folder = nullptr;
    IPOutlookItemCollection* items = nullptr;
    LONG found = -1;
    if (app && SUCCEEDED(app->GetDefaultFolder(olFolderContacts, &folder)) && folder &&
        SUCCEEDED(folder->get_Items(&items)) && items) {
        int count = 0;
        items->get_Count(&count);
        // The search stops at the first match, so of several contacts with this name the earliest
        // in the collection is returned.
        for (int i = 1; i <= count && found == -1; ++i) {  // 1-based
            IUnknown* unknown = nullptr;
            if (FAILED(items->Item(i, &unknown)) || !unknown) continue;
            IContact* contact = nullptr;
            unknown->QueryInterface(IID_IContact, reinterpret_cast<void**>(&contact));
            // The contact interface holds its own reference, so this one can go before the null
            // check and is not leaked by the `continue`.
            unknown->Release();
            if (!contact) continue;
            BSTR name = nullptr;
            if (SUCCEEDED(contact->get_FirstName(&name)) && name && std::u16string(name) == first)
                contact->get_Oid(&found);
            // SysFreeString accepts null, so this also covers a name that was not delivered.
            SysFreeString(name);
            contact->Release();
        }
    }
    // The pointers start as null and are released from the inside out, whichever step above
    // failed.
    if (items) items->Release();
    if (folder) folder->Release();
    LogOff(app);
    CoUninitialize();
    return found;
}

}  // namespace plat::testing
