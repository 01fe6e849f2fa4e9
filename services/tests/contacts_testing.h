// Test support: contacts made through the platform's object model, as the phone's own
// contacts program makes them.
#pragma once

#include <windows.h>
#include <pimstore.h>

#include <string>

namespace contacts_testing {

// Holds one logged-on session for its lifetime. When the session cannot be opened the object still
// exists, and each Add returns -1.
class ContactMaker {
public:
    ContactMaker()
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp,
                         reinterpret_cast<void**>(&app_));
        // A failed logon drops the pointer as well, so the rest of the class has one thing to
        // test: a non-null pointer is a session that must be logged off.
        if (app_ && FAILED(app_->Logon(0))) {
            app_->Release();
            app_ = nullptr;
        }
    }
    ~ContactMaker()
    {
        if (app_) {
            app_->Logoff();
            app_->Release();
        }
        // Comes after the release, since the interface may not be used once COM is closed on this
        // thread.
        CoUninitialize();
    }
    // A copy would log off and release the same session twice.
    ContactMaker(const ContactMaker&) = delete;
    ContactMaker& operator=(const ContactMaker&) = delete;

    // A saved contact; its object id, or -1 when it could not be made.
    LONG Add(const std::u16string& first, const std::u16string& last, const std::u16string& categories,
             const std::u16string& ringtone = u"")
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
            // The ringtone is set as a property through the item interface, before Save so that it
            // is stored with the contact.
            if (!ringtone.empty()) {
                IItem* item = nullptr;
                contact->QueryInterface(IID_IItem, reinterpret_cast<void**>(&item));
                if (item) {
                    std::u16string path = ringtone;
                    CEPROPVAL value = {};
                    value.propid = PIMPR_RINGTONE;
                    value.val.lpwstr = path.data();
                    item->SetProps(0, 1, &value);
                    item->Release();
                }
            }
            // The id is asked for only after a successful save; otherwise it stays -1.
            if (SUCCEEDED(contact->Save())) contact->get_Oid(&oid);
            contact->Release();
        }
        unknown->Release();
        return oid;
    }

private:
    template <class Setter>
    static void Put(IContact* contact, Setter setter, const std::u16string& text)
    {
        // The setters take a BSTR, which stays the caller's to free.
        BSTR b = SysAllocString(text.c_str());
        (contact->*setter)(b);
        SysFreeString(b);
    }

    IPOutlookApp* app_ = nullptr;
};

}  // namespace contacts_testing
