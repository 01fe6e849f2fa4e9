// Contacts made, pictured and read back in the tests of Contacts, through the platform's
// contacts object model as another program of the phone would.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <pimstore.h>

#include <cstdint>
#include <string>
#include <vector>

#include "test_pictures.h"

namespace contactstest {

// One text property of a new contact.
struct Field {
    HRESULT (STDMETHODCALLTYPE IContact::*put)(BSTR);
    std::u16string value;
};

// Saves a contact with the fields (COM must be running: a CPoomContacts session starts it) and
// answers its object id, -1 when it could not be made.
inline LONG AddContact(const std::vector<Field>& fields)
{
    IPOutlookApp* app = nullptr;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp,
                                     reinterpret_cast<void**>(&app)));
    if (!app) return -1;
    app->Logon(0);
    IContact* c = nullptr;
    EXPECT_EQ(S_OK, app->CreateItem(olContactItem, reinterpret_cast<IUnknown**>(&c)));
    LONG oid = -1;
    if (c) {
        for (const Field& f : fields) {
            BSTR b = SysAllocStringLen(f.value.data(), UINT(f.value.size()));
            (c->*f.put)(b);
            SysFreeString(b);
        }
        EXPECT_EQ(S_OK, c->Save());
        c->get_Oid(&oid);
        c->Release();
    }
    app->Logoff();
    app->Release();
    return oid;
}

// The picture stream of a contact: its item, opened for reading (and writing).
class PictureStream {
public:
    PictureStream(IContact* contact, DWORD access)
    {
        if (contact && SUCCEEDED(contact->QueryInterface(IID_IItem, reinterpret_cast<void**>(&item_))) && item_)
            item_->OpenProperty(PIMPR_PICTURE, access, &stream_);
    }
    ~PictureStream()
    {
        if (stream_) stream_->Release();
        if (item_) item_->Release();
    }
    PictureStream(const PictureStream&) = delete;
    PictureStream& operator=(const PictureStream&) = delete;
    IStream* stream() const { return stream_; }
    IItem* item() const { return item_; }

private:
    IItem* item_ = nullptr;
    IStream* stream_ = nullptr;
};

// Stores the bytes as the contact's picture.
inline void SetPicture(IContact* contact, const std::vector<uint8_t>& bytes)
{
    PictureStream picture(contact, GENERIC_READ | GENERIC_WRITE);
    ASSERT_NE(nullptr, picture.stream());
    ULONG written = 0;
    ASSERT_EQ(S_OK, picture.stream()->Write(bytes.data(), ULONG(bytes.size()), &written));
    picture.stream()->Commit(0);
    ASSERT_EQ(S_OK, picture.item()->Save());
}

// The contact's picture bytes as the store holds them.
inline std::string StoredPicture(IContact* contact)
{
    PictureStream picture(contact, GENERIC_READ);
    std::string bytes;
    if (!picture.stream()) return bytes;
    char buffer[4096];
    ULONG got = 0;
    while (SUCCEEDED(picture.stream()->Read(buffer, sizeof buffer, &got)) && got > 0) bytes.append(buffer, got);
    return bytes;
}

// A photograph-like PNG: a sky gradient (its red starting at `hue`), a sun and a green hill.
inline std::vector<uint8_t> PhotoPng(int w, int h, int hue = 90)
{
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
            const int dx = x - w * 3 / 4, dy = y - h / 4, hill = h * 2 / 3 + (x - w / 2) * (x - w / 2) / (w / 2 + 1);
            if (dx * dx + dy * dy < (h / 6) * (h / 6)) {
                p[0] = 250, p[1] = 210, p[2] = 60;
            } else if (y > hill) {
                p[0] = 60, p[1] = uint8_t(140 - (y - hill) / 2), p[2] = 50;
            } else {
                p[0] = uint8_t(hue + y * 80 / h), p[1] = uint8_t(150 + y * 60 / h), p[2] = 230;
            }
            p[3] = 255;
        }
    return imaging_test::EncodePng(w, h, rgba);
}

}  // namespace contactstest
