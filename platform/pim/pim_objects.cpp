// The object model's COM objects over the store.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>

#include "pim_device.h"
#include "pim_notify.h"
#include "pim_store.h"
#include "pimstore.h"
#include "plat/com_classes.h"
#include "plat/com_object.h"
#include "winbase.h"

namespace plat::pim {

namespace {

// The access bits OpenProperty looks for in its mode; a mode with neither is refused.
constexpr DWORD kGenericRead = 0x80000000u;
constexpr DWORD kGenericWrite = 0x40000000u;
// The folder's own object id (below every contact's).
constexpr CEOID kContactsFolderOid = 0x10000;

// Keeps 0 away from NewContact, which would take it as a request for a blank contact. Ids from
// 0x80000000 up arrive as negative LONGs and pass, except 0xFFFFFFFF (-1); the callers' cast to
// uint32_t restores them.
bool ValidOid(LONG oid) { return oid != -1 && oid != 0 && oid != 1; }

// Built from pointer and length, so an embedded NUL survives. Null means out of memory, since an
// empty text still yields a BSTR; the receiver frees it with SysFreeString.
BSTR Copy(const std::u16string& s) { return SysAllocStringLen(s.data(), UINT(s.size())); }

// A null BSTR stands for the empty string, and the length comes from the BSTR itself, not from a
// terminator.
std::u16string FromBstr(BSTR s) { return s ? std::u16string(s, SysStringLen(s)) : std::u16string(); }

std::u16string FromText(LPCWSTR s)
{
    std::u16string out;
    if (s)
        for (; *s; ++s) out += *s;
    return out;
}

// ---- Dates: DATE is days since 1899-12-30, the fraction the time of day ----------------------
// Converted through FILETIME, so the range is that of the kernel's clock calls (1601 to 9999).

constexpr int64_t kTicksPerSecond = 10000000;
// A FILETIME tick is 100 ns, so a day is 864,000,000,000 ticks, too many for 32 bits.
constexpr int64_t kTicksPerDay = kTicksPerSecond * 86400;
constexpr int64_t kDaysFrom1601ToDateEpoch = 109205;  // 1601-01-01 to 1899-12-30
constexpr double kMinDate = -109205.0;                // 1601-01-01
constexpr double kMaxDate = 2958465.99999999;         // 9999-12-31 23:59:59

}  // namespace

HRESULT DateToSystemTime(DATE date, SYSTEMTIME* st)
{
    if (!st) return E_POINTER;
    // NaN compares false with both limits, so without isfinite it would get through to the integer
    // casts.
    if (!std::isfinite(date) || date < kMinDate || date > kMaxDate) return E_INVALIDARG;
    // The fraction counts from midnight of the day whatever the sign: -1.25 is 1899-12-29 06:00.
    double whole = std::trunc(date);
    // Rounding absorbs the error of the binary fraction: cutting off could turn 10:00:00, held as
    // about 0.4166667, into 09:59:59. A fraction that rounds up to 86,400 seconds carries into the
    // next day by itself.
    int64_t seconds = std::llround(std::fabs(date - whole) * 86400.0);
    int64_t ticks = (kDaysFrom1601ToDateEpoch + int64_t(whole)) * kTicksPerDay + seconds * kTicksPerSecond;
    if (ticks < 0) return E_INVALIDARG;
    FILETIME ft;
    ft.dwLowDateTime = DWORD(uint64_t(ticks));
    ft.dwHighDateTime = DWORD(uint64_t(ticks) >> 32);
    if (!FileTimeToSystemTime(&ft, st)) return E_INVALIDARG;
    st->wMilliseconds = 0;
    return S_OK;
}

namespace {

// The inverse of DateToSystemTime, to the whole second. 1899-12-29 06:00 lies 109204 days and a
// quarter after 1601-01-01, so day is -1 and frac 0.25. Before day 0 the fraction is subtracted,
// giving -1.25; adding it would give -0.75, which reads back as 18:00 on 1899-12-30.
HRESULT SystemTimeToDate(const SYSTEMTIME* st, DATE* date)
{
    if (!st || !date) return E_POINTER;
    SYSTEMTIME whole = *st;
    whole.wMilliseconds = 0;
    FILETIME ft;
    if (!SystemTimeToFileTime(&whole, &ft)) return E_INVALIDARG;
    int64_t ticks = int64_t((uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    int64_t day = ticks / kTicksPerDay - kDaysFrom1601ToDateEpoch;
    double frac = double(ticks % kTicksPerDay) / double(kTicksPerDay);
    *date = day >= 0 ? double(day) + frac : double(day) - frac;
    return S_OK;
}

// ---- Property values -------------------------------------------------------------------------

struct PropOut {
    // The type held in the id decides which of the two values PackProps reads, so a text must go
    // with a CEVT_LPWSTR id.
    CEPROPID id;
    // While false, PackProps marks the entry CEDB_PROPNOTFOUND and ignores both values.
    bool found = false;
    std::u16string text;  // CEVT_LPWSTR
    ULONG ulong = 0;      // CEVT_UI4
};

// Lays the values out in one block: the CEPROPVAL array, then the strings.
HRESULT PackProps(const std::vector<PropOut>& props, ULONG flags, CEPROPVAL** vals, ULONG* cb, HANDLE heap)
{
    if (!vals) return E_POINTER;
    // The size is worked out first, as nothing is written until the block is known to fit. A text
    // takes its length plus a terminator: "Ann" beside a number needs two CEPROPVALs and 4 *
    // sizeof(WCHAR) bytes.
    size_t need = props.size() * sizeof(CEPROPVAL);
    for (auto& p : props)
        if (p.found && TypeFromPropID(p.id) == CEVT_LPWSTR) need += (p.text.size() + 1) * sizeof(WCHAR);
    // Keeps the casts to ULONG below from cutting the size short.
    if (need > 0xFFFFFFF0u) return E_OUTOFMEMORY;
    // *vals is read here, so the caller must set it beforehand: to its own buffer or, with
    // CEDB_ALLOWREALLOC, to null or a block of the same heap, which may be freed below.
    BYTE* block = reinterpret_cast<BYTE*>(*vals);
    // A block that is large enough is reused even when reallocation is allowed. With a null cb its
    // size is unknown, so a new one is allocated.
    if ((flags & CEDB_ALLOWREALLOC) && (!block || !cb || *cb < need)) {
        HANDLE h = heap ? heap : GetProcessHeap();
        block = static_cast<BYTE*>(HeapAlloc(h, 0, need));
        if (!block) return E_OUTOFMEMORY;
        // Freed only once the new block exists, so that after a failed allocation the caller still
        // has its old one.
        if (*vals) HeapFree(h, 0, *vals);
    } else if (!block || !cb || *cb < need) {
        // Without reallocation the caller learns the needed size and can call again with a buffer
        // of that many bytes.
        if (cb) *cb = ULONG(need);
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    // Zeroing leaves a null pointer or 0 in the value of an entry that is not found.
    std::memset(block, 0, need);
    auto* out = reinterpret_cast<CEPROPVAL*>(block);
    // The string pointers in the entries lead into this same block, so freeing the block releases
    // everything, and a plain byte copy of it would still point into the original.
    auto* strings = reinterpret_cast<WCHAR*>(block + props.size() * sizeof(CEPROPVAL));
    for (size_t i = 0; i < props.size(); ++i) {
        const PropOut& p = props[i];
        out[i].propid = p.id;
        if (!p.found) {
            out[i].wFlags = CEDB_PROPNOTFOUND;
            continue;
        }
        if (TypeFromPropID(p.id) == CEVT_LPWSTR) {
            std::memcpy(strings, p.text.data(), p.text.size() * sizeof(WCHAR));
            strings[p.text.size()] = 0;
            out[i].val.lpwstr = strings;
            strings += p.text.size() + 1;
        } else {
            out[i].val.ulVal = p.ulong;
        }
    }
    *vals = out;
    if (cb) *cb = ULONG(need);
    return S_OK;
}

// Contact properties reachable through IItem by id.
struct PropField {
    CEPROPID id;
    Field field;
};
// A row makes a property readable and writable through a contact's IItem, readable through the
// collection's GetProps, and reportable by FindMatchingContact. Texts without a row, such as the
// job title and the addresses, are reached only through IContact. The oid, ringtone and picture
// are handled apart, as they do not live in the record's text array.
const PropField kPropFields[] = {
    {PIMPR_CATEGORIES, kCategories},
    {PIMPR_FILEAS, kFileAs},
    {PIMPR_MOBILE_TELEPHONE_NUMBER, kMobile},
    {PIMPR_HOME_TELEPHONE_NUMBER, kHome},
    {PIMPR_HOME2_TELEPHONE_NUMBER, kHome2},
    {PIMPR_HOME_FAX_NUMBER, kHomeFax},
    {PIMPR_BUSINESS_TELEPHONE_NUMBER, kBusiness},
    {PIMPR_BUSINESS2_TELEPHONE_NUMBER, kBusiness2},
    {PIMPR_BUSINESS_FAX_NUMBER, kBusinessFax},
    {PIMPR_PAGER_NUMBER, kPager},
    {PIMPR_CAR_TELEPHONE_NUMBER, kCar},
    {PIMPR_FIRST_NAME, kFirstName},
    {PIMPR_MIDDLE_NAME, kMiddleName},
    {PIMPR_LAST_NAME, kLastName},
    {PIMPR_COMPANY_NAME, kCompanyName},
    {PIMPR_EMAIL1_ADDRESS, kEmail1},
    {PIMPR_EMAIL2_ADDRESS, kEmail2},
    {PIMPR_EMAIL3_ADDRESS, kEmail3},
};

// Null means the id has no row: the GetProps methods then report it as not found, unless they
// handle it themselves, while SetProps refuses it.
const PropField* FindPropField(CEPROPID id)
{
    for (auto& p : kPropFields)
        if (p.id == id) return &p;
    return nullptr;
}

// The reverse lookup, used for the field that a number search hit; 0 if that field has no row.
CEPROPID PropOfField(Field f)
{
    for (auto& p : kPropFields)
        if (p.field == f) return p.id;
    return 0;
}

class PimApp;
class PimContact;

// ---- Picture stream --------------------------------------------------------------------------

class PictureStream final : public ComObject<Exposes<IStream, ISequentialStream>> {
public:
    // The stream works on its own copy of the bytes. With a target it is writable and keeps a
    // reference to that contact until it is destroyed; Commit hands the contact a copy, which the
    // contact's Save passes to the store. Bytes written but not committed are lost with the
    // stream.
    PictureStream(std::vector<uint8_t> bytes, PimContact* target);
    ~PictureStream() override;

    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* read) override
    {
        if (!pv && cb) return STG_E_INVALIDPOINTER;
        // A position at or past the end reads nothing; the test also keeps the subtraction from
        // wrapping. With 10 bytes and the position at 8, a read of 4 copies 2 and returns S_FALSE.
        size_t n = pos_ < bytes_.size() ? std::min<size_t>(cb, bytes_.size() - pos_) : 0;
        if (n) std::memcpy(pv, bytes_.data() + pos_, n);
        pos_ += n;
        if (read) *read = ULONG(n);
        return n < cb ? S_FALSE : S_OK;
    }
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* written) override
    {
        if (written) *written = 0;
        if (!target_) return STG_E_ACCESSDENIED;
        if (!pv && cb) return STG_E_INVALIDPOINTER;
        // The limit applies to where the write would end, not to the size of one call, and is
        // tested before the buffer grows, so a refused write changes nothing.
        if (pos_ + cb > kMaxPictureBytes) return STG_E_MEDIUMFULL;
        // After a seek past the end, resize fills the gap with zeros. A write inside the stream
        // leaves the tail: 3,000 bytes written at the start of a 5,000-byte picture keep the last
        // 2,000 unless SetSize cuts them off.
        if (pos_ + cb > bytes_.size()) bytes_.resize(pos_ + cb);
        if (cb) std::memcpy(bytes_.data() + pos_, pv, cb);
        pos_ += cb;
        if (written) *written = cb;
        return S_OK;
    }
    STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newpos) override
    {
        // An unknown origin becomes -1 and is refused below. The result may lie past the end; one
        // before the start is an error and leaves pos_ where it was.
        int64_t base = origin == STREAM_SEEK_SET   ? 0
                       : origin == STREAM_SEEK_CUR ? int64_t(pos_)
                       : origin == STREAM_SEEK_END ? int64_t(bytes_.size())
                                                   : -1;
        if (base < 0) return STG_E_INVALIDFUNCTION;
        int64_t p = base + move.QuadPart;
        if (p < 0) return STG_E_INVALIDFUNCTION;
        pos_ = size_t(p);
        if (newpos) newpos->QuadPart = pos_;
        return S_OK;
    }
    STDMETHODIMP SetSize(ULARGE_INTEGER size) override
    {
        if (!target_) return STG_E_ACCESSDENIED;
        if (size.QuadPart > kMaxPictureBytes) return STG_E_MEDIUMFULL;
        // The position does not move, so after shrinking it may lie past the end, where Read
        // returns nothing.
        bytes_.resize(size_t(size.QuadPart));
        return S_OK;
    }
    STDMETHODIMP CopyTo(IStream* to, ULARGE_INTEGER cb, ULARGE_INTEGER* pread, ULARGE_INTEGER* pwritten) override
    {
        if (!to) return STG_E_INVALIDPOINTER;
        // The request is cut to what is left, so a caller can pass a huge count to copy the rest.
        size_t n = pos_ < bytes_.size() ? size_t(std::min<ULONGLONG>(cb.QuadPart, bytes_.size() - pos_)) : 0;
        ULONG w = 0;
        HRESULT hr = n ? to->Write(bytes_.data() + pos_, ULONG(n), &w) : S_OK;
        pos_ += n;
        if (pread) pread->QuadPart = n;
        if (pwritten) pwritten->QuadPart = w;
        return hr;
    }
    STDMETHODIMP Commit(DWORD flags) override;
    STDMETHODIMP Revert() override { return S_OK; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHODIMP Stat(STATSTG* st, DWORD) override
    {
        if (!st) return STG_E_INVALIDPOINTER;
        std::memset(st, 0, sizeof *st);
        st->type = STGTY_STREAM;
        st->cbSize.QuadPart = bytes_.size();
        st->grfMode = target_ ? STGM_READWRITE : STGM_READ;
        return S_OK;
    }
    STDMETHODIMP Clone(IStream** out) override
    {
        if (!out) return STG_E_INVALIDPOINTER;
        // A clone gets no target, which makes it a read-only snapshot at the same position: later
        // writes to this stream do not show in it, and its Commit has no effect.
        auto* c = new PictureStream(bytes_, nullptr);
        c->pos_ = pos_;
        *out = c;
        return S_OK;
    }

private:
    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
    PimContact* target_;  // null: read-only
};

// ---- Application -----------------------------------------------------------------------------

class PimApp final : public ComObject<Exposes<IPOutlookApp2, IPOutlookApp>> {
public:
    ~PimApp() override { StopListening(); }

    STDMETHODIMP Logon(LONG_PTR hWnd) override
    {
        {
            // A store that cannot be opened returns before anything is changed, so an earlier
            // logon stays in force. The lock must end with this block because SetNotifications
            // calls store(), which takes mu_ again, and std::mutex is not recursive.
            std::lock_guard<std::mutex> lock(mu_);
            HRESULT hr;
            std::shared_ptr<Store> store = Store::Current(&hr);
            if (!store) return hr;
            store_ = store;
            hwnd_ = reinterpret_cast<HWND>(hWnd);
            logged_on_ = true;
        }
        // Notifications asked for before this logon now go to its window.
        DWORD flags = notify_flags();
        return flags ? SetNotifications(flags) : S_OK;
    }
    STDMETHODIMP Logoff() override
    {
        // Destroying the listener waits for its thread. notify_flags_ is kept, so that the next
        // Logon starts listening again.
        StopListening();
        std::lock_guard<std::mutex> lock(mu_);
        if (!logged_on_) return E_UNEXPECTED;
        logged_on_ = false;
        store_.reset();
        return S_OK;
    }
    STDMETHODIMP get_Version(BSTR* out) override
    {
        if (!out) return E_POINTER;
        *out = SysAllocString(u"5.0");
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHODIMP GetDefaultFolder(int folder, IFolder** out) override;
    STDMETHODIMP CreateItem(int type, IUnknown** out) override;
    STDMETHODIMP GetItemFromOid(LONG oid, IUnknown** out) override;
    STDMETHODIMP VariantTimeToSystemTime(DATE date, SYSTEMTIME* st) override { return DateToSystemTime(date, st); }
    STDMETHODIMP SystemTimeToVariantTime(SYSTEMTIME* st, DATE* date) override { return SystemTimeToDate(st, date); }
    STDMETHODIMP GetItemFromOidEx(LONG oid, DWORD flags, IItem** out) override;

    // The store of the current device while logged on (another after plat::SetDeviceDir).
    std::shared_ptr<Store> store()
    {
        // The current store is looked up on each call instead of returning the one from Logon. The
        // result is null when logged off or when there is no store to be had. The caller's
        // shared_ptr keeps the store alive for the length of its call, even if Logoff runs
        // meanwhile.
        std::lock_guard<std::mutex> lock(mu_);
        if (!logged_on_) return nullptr;
        std::shared_ptr<Store> current = Store::Current();
        if (current) store_ = current;
        return current;
    }
    // Replaces the listener with one for these flags. Without a window the flags are only
    // remembered and S_OK is returned, and a later Logon with a window starts the listener. Flags
    // of 0 stop it.
    HRESULT SetNotifications(DWORD flags)
    {
        std::shared_ptr<Store> s = store();
        if (!s) return E_UNEXPECTED;
        HWND hwnd;
        {
            // Copied out, and mu_ dropped, before listen_mu_ is taken: this class does not hold
            // the two together, so they need no fixed order.
            std::lock_guard<std::mutex> lock(mu_);
            hwnd = hwnd_;
        }
        std::lock_guard<std::mutex> lock(listen_mu_);
        notify_flags_ = flags & PIMFOLDERNOTIFICATION_ALL;
        // Destroying the old listener joins its thread, so that two never post the same change to
        // the window.
        listener_.reset();
        if (!notify_flags_ || !hwnd) return S_OK;
        HRESULT hr;
        listener_ = Listener::Start(s->path(), hwnd, notify_flags_, &hr);
        return listener_ ? S_OK : hr;
    }
    DWORD notify_flags()
    {
        std::lock_guard<std::mutex> lock(listen_mu_);
        return notify_flags_;
    }
    // An oid of 0 makes a blank contact. Any other id has to load from the store; if it does not,
    // the error is returned and *out is left untouched.
    HRESULT NewContact(uint32_t oid, PimContact** out);
    // A contact object over a record loaded already.
    PimContact* Wrap(ContactRecord record);

private:
    void StopListening()
    {
        std::lock_guard<std::mutex> lock(listen_mu_);
        listener_.reset();
    }

    // Guards the logon state, the window and the store; listen_mu_ guards the flags and the
    // listener.
    std::mutex mu_;
    bool logged_on_ = false;
    HWND hwnd_ = nullptr;
    std::shared_ptr<Store> store_;
    std::mutex listen_mu_;
    DWORD notify_flags_ = 0;
    std::unique_ptr<Listener> listener_;
};

// ---- Contact ---------------------------------------------------------------------------------

#define PLAT_TEXT_PROPERTY(name, field)                                         \
    STDMETHODIMP get_##name(BSTR* out) override { return GetText(field, out); } \
    STDMETHODIMP put_##name(BSTR value) override { return PutText(field, value); }

// An in-memory copy of one record behind two interfaces. Getters and setters work on rec_, and
// nothing reaches the store before Save, so two objects for the same oid do not see each other's
// unsaved changes. The contact keeps the application alive and asks it for the store on each use,
// which is why Save and Delete return E_UNEXPECTED after Logoff.
class PimContact final : public ComObject<IContact, IItem> {
public:
    PimContact(PimApp* app, ContactRecord rec) : app_(app), rec_(std::move(rec)) { app_->AddRef(); }
    ~PimContact() override { app_->Release(); }

    STDMETHODIMP get_Birthday(DATE* out) override { return GetDate(rec_.birthday, out); }
    STDMETHODIMP put_Birthday(DATE d) override { return PutDate(&rec_.birthday, d); }
    STDMETHODIMP get_Anniversary(DATE* out) override { return GetDate(rec_.anniversary, out); }
    STDMETHODIMP put_Anniversary(DATE d) override { return PutDate(&rec_.anniversary, d); }
    // These lines each make a get_/put_ pair that passes its Field to GetText and PutText, so the
    // locking and the rule for kFileAs are written once there.
    PLAT_TEXT_PROPERTY(BusinessFaxNumber, kBusinessFax)
    PLAT_TEXT_PROPERTY(CompanyName, kCompanyName)
    PLAT_TEXT_PROPERTY(Department, kDepartment)
    PLAT_TEXT_PROPERTY(Email1Address, kEmail1)
    PLAT_TEXT_PROPERTY(MobileTelephoneNumber, kMobile)
    PLAT_TEXT_PROPERTY(PagerNumber, kPager)
    PLAT_TEXT_PROPERTY(BusinessTelephoneNumber, kBusiness)
    PLAT_TEXT_PROPERTY(JobTitle, kJobTitle)
    PLAT_TEXT_PROPERTY(HomeTelephoneNumber, kHome)
    PLAT_TEXT_PROPERTY(Email2Address, kEmail2)
    PLAT_TEXT_PROPERTY(Email3Address, kEmail3)
    PLAT_TEXT_PROPERTY(Home2TelephoneNumber, kHome2)
    PLAT_TEXT_PROPERTY(HomeFaxNumber, kHomeFax)
    PLAT_TEXT_PROPERTY(CarTelephoneNumber, kCar)
    PLAT_TEXT_PROPERTY(Categories, kCategories)
    PLAT_TEXT_PROPERTY(WebPage, kWebPage)
    PLAT_TEXT_PROPERTY(Business2TelephoneNumber, kBusiness2)
    PLAT_TEXT_PROPERTY(FirstName, kFirstName)
    PLAT_TEXT_PROPERTY(MiddleName, kMiddleName)
    PLAT_TEXT_PROPERTY(LastName, kLastName)
    PLAT_TEXT_PROPERTY(HomeAddressStreet, kHomeStreet)
    PLAT_TEXT_PROPERTY(HomeAddressCity, kHomeCity)
    PLAT_TEXT_PROPERTY(HomeAddressState, kHomeState)
    PLAT_TEXT_PROPERTY(HomeAddressPostalCode, kHomePostalCode)
    PLAT_TEXT_PROPERTY(HomeAddressCountry, kHomeCountry)
    PLAT_TEXT_PROPERTY(BusinessAddressStreet, kBusinessStreet)
    PLAT_TEXT_PROPERTY(BusinessAddressCity, kBusinessCity)
    PLAT_TEXT_PROPERTY(BusinessAddressState, kBusinessState)
    PLAT_TEXT_PROPERTY(BusinessAddressPostalCode, kBusinessPostalCode)
    PLAT_TEXT_PROPERTY(BusinessAddressCountry, kBusinessCountry)
    PLAT_TEXT_PROPERTY(FileAs, kFileAs)
    PLAT_TEXT_PROPERTY(Body, kBody)

    STDMETHODIMP get_Oid(LONG* out) override
    {
        if (!out) return E_POINTER;
        std::lock_guard<std::mutex> lock(mu_);
        *out = LONG(rec_.oid);
        return S_OK;
    }
    STDMETHODIMP get_Application(IPOutlookApp** out) override
    {
        if (!out) return E_POINTER;
        app_->AddRef();
        *out = app_;
        return S_OK;
    }
    STDMETHODIMP Save() override
    {
        std::shared_ptr<Store> s = app_->store();
        if (!s) return E_UNEXPECTED;
        std::lock_guard<std::mutex> lock(mu_);
        // The store works on a copy, so a failed save leaves the record and the pending picture
        // ready for another try. After success the copy, with whatever the store changed in it,
        // becomes the record.
        ContactRecord r = rec_;
        // Null says that no picture is pending. One that was committed empty is still a non-null
        // pointer, so the two cases can be told apart.
        HRESULT hr = s->Save(&r, picture_ ? &*picture_ : nullptr);
        if (FAILED(hr)) return hr;
        rec_ = std::move(r);
        // Dropped once stored, so the next Save does not pass it again and OpenProperty goes back
        // to reading from the store.
        picture_.reset();
        return S_OK;
    }
    STDMETHODIMP Delete() override
    {
        std::shared_ptr<Store> s = app_->store();
        if (!s) return E_UNEXPECTED;
        std::lock_guard<std::mutex> lock(mu_);
        // An oid of 0 marks a contact that was not stored yet.
        if (!rec_.oid) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        return s->Delete(rec_.oid);
    }
    STDMETHODIMP Display() override { return Show("display", nullptr); }
    // The card and the editor save through the store: afterwards this item shows what is there.
    HRESULT Show(const char* what, HWND owner)
    {
        // oid() locks and unlocks before the call, so mu_ is not held while the card is open.
        HRESULT hr = ShowContactCard(what, oid(), owner);
        // Compared with S_OK and not with SUCCEEDED, because cancelling gives S_FALSE, and then
        // nothing is reloaded. After S_OK the loaded record replaces rec_ together with any
        // unsaved property changes; if the load fails, rec_ stays.
        if (hr == S_OK) {
            std::shared_ptr<Store> s = app_->store();
            std::lock_guard<std::mutex> lock(mu_);
            ContactRecord r;
            if (s && rec_.oid && SUCCEEDED(s->Load(rec_.oid, &r))) rec_ = std::move(r);
        }
        return hr;
    }

    // IItem
    STDMETHODIMP GetProps(const CEPROPID* ids, ULONG flags, WORD count, CEPROPVAL** vals, ULONG* cb,
                          HANDLE heap) override
    {
        if (!ids && count) return E_INVALIDARG;
        std::vector<PropOut> props;
        {
            std::lock_guard<std::mutex> lock(mu_);
            // The answer has one entry per id, in the order asked. An unknown id is not an error:
            // its entry stays not found, as does that of an empty text.
            for (WORD i = 0; i < count; ++i) {
                PropOut p;
                p.id = ids[i];
                if (ids[i] == PIMPR_OID) {
                    p.found = rec_.oid != 0;
                    p.ulong = rec_.oid;
                } else if (ids[i] == PIMPR_RINGTONE) {
                    if (rec_.ringtone) {
                        // Unlike the texts below, a ringtone counts as found whenever it is set,
                        // whatever its length.
                        p.found = true;
                        p.text = *rec_.ringtone;
                    }
                } else if (const PropField* f = FindPropField(ids[i])) {
                    p.text = rec_.text[f->field];
                    p.found = !p.text.empty();
                }
                props.push_back(std::move(p));
            }
        }
        return PackProps(props, flags, vals, cb, heap);
    }
    STDMETHODIMP SetProps(ULONG flags, WORD count, CEPROPVAL* vals) override
    {
        if (!vals && count) return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(mu_);
        // Changes go to a copy, so an id refused halfway leaves the contact as it was. If an id
        // comes twice, the later entry wins. Nothing is stored until Save.
        ContactRecord r = rec_;
        for (WORD i = 0; i < count; ++i) {
            const CEPROPVAL& v = vals[i];
            // Every property taken here is a text: the string member is only read for those,
            // so an unknown id with a number in the union is refused, never dereferenced.
            const PropField* f = v.propid == PIMPR_RINGTONE ? nullptr : FindPropField(v.propid);
            // From here on a null f can only mean the ringtone.
            if (v.propid != PIMPR_RINGTONE && !f) return E_INVALIDARG;
            // The flag is tested first, so with CEDB_PROPDELETE the string pointer is not followed
            // and may hold anything.
            bool remove = (v.wFlags & CEDB_PROPDELETE) || !v.val.lpwstr || !v.val.lpwstr[0];
            if (!f) {
                if (remove)
                    r.ringtone.reset();
                else
                    r.ringtone = FromText(v.val.lpwstr);
            } else {
                r.text[f->field] = remove ? std::u16string() : FromText(v.val.lpwstr);
                // Clearing kFileAs turns file_as_auto on and giving a text turns it off. PutText
                // keeps the same rule, so both interfaces leave the record in the same state.
                if (f->field == kFileAs) r.file_as_auto = remove;
            }
        }
        rec_ = std::move(r);
        return S_OK;
    }
    STDMETHODIMP Display(HWND owner) override { return Show("display", owner); }
    STDMETHODIMP Edit(HWND owner) override { return Show("edit", owner); }
    STDMETHODIMP OpenProperty(CEPROPID id, DWORD mode, IStream** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (id != PIMPR_PICTURE) return E_INVALIDARG;
        if (!(mode & (kGenericRead | kGenericWrite))) return E_INVALIDARG;
        std::vector<uint8_t> bytes;
        {
            std::lock_guard<std::mutex> lock(mu_);
            // A picture committed but not yet saved comes before the stored one, so a second
            // stream continues from the result of the first.
            if (picture_) {
                bytes = *picture_;
            } else if (rec_.oid && rec_.has_picture) {
                std::shared_ptr<Store> s = app_->store();
                if (!s) return E_UNEXPECTED;
                HRESULT hr = s->ReadPicture(rec_.oid, &bytes);
                // A picture that is no longer in the store counts as none instead of failing the
                // call; the check on the empty bytes below then decides.
                if (FAILED(hr) && hr != HRESULT_FROM_WIN32(ERROR_NOT_FOUND)) return hr;
            }
        }
        bool writable = (mode & kGenericWrite) != 0;
        // Reading needs a picture, while a writable stream may start empty, which is how a contact
        // gets its first one. Write access also covers reading, so the existing bytes are loaded
        // for both.
        if (!writable && bytes.empty()) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        *out = new PictureStream(std::move(bytes), writable ? this : nullptr);
        return S_OK;
    }
    STDMETHODIMP get_Oid(CEOID* out) override
    {
        if (!out) return E_POINTER;
        *out = oid();
        return S_OK;
    }

    // Replaces the pending picture as a whole: when several streams are open, the last commit
    // wins.
    void CommitPicture(std::vector<uint8_t> bytes)
    {
        std::lock_guard<std::mutex> lock(mu_);
        picture_ = std::move(bytes);
    }
    DWORD oid()
    {
        std::lock_guard<std::mutex> lock(mu_);
        return rec_.oid;
    }

private:
    HRESULT GetText(Field f, BSTR* out)
    {
        if (!out) return E_POINTER;
        std::lock_guard<std::mutex> lock(mu_);
        *out = Copy(rec_.text[f]);
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT PutText(Field f, BSTR value)
    {
        std::lock_guard<std::mutex> lock(mu_);
        rec_.text[f] = FromBstr(value);
        if (f == kFileAs) rec_.file_as_auto = rec_.text[f].empty();
        return S_OK;
    }
    HRESULT GetDate(double d, DATE* out)
    {
        if (!out) return E_POINTER;
        std::lock_guard<std::mutex> lock(mu_);
        *out = d;
        return S_OK;
    }
    HRESULT PutDate(double* field, DATE d)
    {
        // NaN, infinities and dates outside the clock range are refused, so a date set here can be
        // converted by DateToSystemTime. The field is passed by address so that it is written
        // under the lock.
        if (!std::isfinite(d) || (d != 0.0 && (d < kMinDate || d > kMaxDate))) return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(mu_);
        *field = d;
        return S_OK;
    }

    PimApp* app_;
    std::mutex mu_;
    ContactRecord rec_;
    std::optional<std::vector<uint8_t>> picture_;  // committed through a stream, not yet saved
};

PictureStream::PictureStream(std::vector<uint8_t> bytes, PimContact* target) : bytes_(std::move(bytes)), target_(target)
{
    // Defined down here because the call needs the complete PimContact. The reference lets a
    // caller release the contact and still commit through the stream.
    if (target_) target_->AddRef();
}

PictureStream::~PictureStream()
{
    if (target_) target_->Release();
}

STDMETHODIMP PictureStream::Commit(DWORD)
{
    if (!target_) return S_OK;
    // A copy is passed, so the caller can go on writing and commit again.
    target_->CommitPicture(bytes_);
    return S_OK;
}

HRESULT PimApp::NewContact(uint32_t oid, PimContact** out)
{
    std::shared_ptr<Store> s = store();
    if (!s) return E_UNEXPECTED;
    ContactRecord r;
    if (oid) {
        HRESULT hr = s->Load(oid, &r);
        if (FAILED(hr)) return hr;
    }
    *out = Wrap(std::move(r));
    return S_OK;
}

PimContact* PimApp::Wrap(ContactRecord record) { return new PimContact(this, std::move(record)); }

STDMETHODIMP PimApp::CreateItem(int type, IUnknown** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (type != olContactItem) return E_INVALIDARG;
    // Nothing is stored yet; the contact enters the store with its first Save. IContact and IItem
    // both lead to IUnknown, so a cast has to name the one to convert through.
    PimContact* c;
    HRESULT hr = NewContact(0, &c);
    if (FAILED(hr)) return hr;
    *out = static_cast<IContact*>(c);
    return S_OK;
}

STDMETHODIMP PimApp::GetItemFromOid(LONG oid, IUnknown** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    // Checked before NewContact, where an oid of 0 would give a blank contact instead of an error.
    if (!ValidOid(oid)) return E_INVALIDARG;
    PimContact* c;
    HRESULT hr = NewContact(uint32_t(oid), &c);
    if (FAILED(hr)) return hr;
    *out = static_cast<IContact*>(c);
    return S_OK;
}

STDMETHODIMP PimApp::GetItemFromOidEx(LONG oid, DWORD, IItem** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!ValidOid(oid)) return E_INVALIDARG;
    PimContact* c;
    HRESULT hr = NewContact(uint32_t(oid), &c);
    if (FAILED(hr)) return hr;
    *out = static_cast<IItem*>(c);
    return S_OK;
}

// ---- Items collection ------------------------------------------------------------------------

class PimItems final : public ComObject<Exposes<IPOlItems2, IPOutlookItemCollection>> {
public:
    // The collection holds the application and no contacts. The store resolves a position at each
    // call, so the same index can name another contact after a change.
    explicit PimItems(PimApp* app) : app_(app) { app_->AddRef(); }
    ~PimItems() override { app_->Release(); }

    STDMETHODIMP get_Count(int* out) override
    {
        if (!out) return E_POINTER;
        *out = 0;
        std::shared_ptr<Store> s = app_->store();
        if (!s) return E_UNEXPECTED;
        HRESULT hr;
        auto list = s->Ordered(&hr);
        if (!list) return hr;
        *out = int(list->size());
        return S_OK;
    }
    STDMETHODIMP Item(int index, IUnknown** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        std::shared_ptr<Store> s = app_->store();
        if (!s) return E_UNEXPECTED;
        // Positions start at 1 here and at 0 in the store: Item(1) loads position 0. Without this
        // test an index of 0 would wrap to the largest size_t.
        if (index < 1) return E_INVALIDARG;
        ContactRecord r;
        HRESULT hr = s->LoadAt(size_t(index) - 1, &r);
        if (FAILED(hr)) return hr;
        *out = static_cast<IContact*>(app_->Wrap(std::move(r)));
        return S_OK;
    }
    STDMETHODIMP get_Application(IPOutlookApp** out) override
    {
        if (!out) return E_POINTER;
        app_->AddRef();
        *out = app_;
        return S_OK;
    }
    STDMETHODIMP Refresh() override
    {
        std::shared_ptr<Store> s = app_->store();
        if (!s) return E_UNEXPECTED;
        HRESULT hr;
        // There are no contacts cached in this object to renew, so the call only asks the store
        // for its order and reports whether that worked.
        return s->Ordered(&hr) ? S_OK : hr;
    }
    // The texts and the oid alone: the ringtone and the picture are read with the item.
    STDMETHODIMP GetProps(int index, const CEPROPID* ids, ULONG flags, WORD count, CEPROPVAL** vals, ULONG* cb,
                          HANDLE heap) override
    {
        if (!ids && count) return E_INVALIDARG;
        if (!vals) return E_POINTER;
        std::shared_ptr<Store> s = app_->store();
        if (!s) return E_UNEXPECTED;
        if (index < 1) return E_INVALIDARG;
        // Held until PackProps has copied from props_, since the plan and the buffers are shared
        // by all callers of this object.
        std::lock_guard<std::mutex> lock(mu_);
        // The plan is kept while the ids stay the same in content and order, so reading row after
        // row with one id list builds it once.
        if (ids_.size() != count || !std::equal(ids_.begin(), ids_.end(), ids)) Plan(ids, count);
        uint32_t oid = 0;
        // The wanted texts come back joined in texts_, in the order of fields_, with the end of
        // each in ends_.
        HRESULT hr = s->LoadFieldsAt(size_t(index) - 1, fields_, &oid, &texts_, &ends_);
        if (FAILED(hr)) return hr;
        // Kept from call to call, so that a list read in order makes no strings of its own.
        props_.resize(count);
        for (WORD i = 0; i < count; ++i) {
            PropOut& p = props_[i];
            p.id = ids[i];
            // The entries are reused, so what the previous row left in them has to be cleared.
            p.found = false;
            p.ulong = 0;
            p.text.clear();
            if (ids[i] == PIMPR_OID) {
                p.found = true;
                p.ulong = oid;
            } else if (slot_[i] >= 0) {
                // A text begins where the one before it ends. With texts_ "Ann5550100" and ends_
                // {3, 10}, slot 1 begins at 3 and takes 10 - 3 = 7 characters, "5550100"; slot 0
                // begins at 0.
                const size_t f = size_t(slot_[i]), begin = f ? ends_[f - 1] : 0;
                p.text.assign(texts_, begin, ends_[f] - begin);
                p.found = !p.text.empty();
            }
        }
        return PackProps(props_, flags, vals, cb, heap);
    }

    int IndexOf(CEOID oid)
    {
        std::shared_ptr<Store> s = app_->store();
        return s ? s->IndexOf(oid) : -1;
    }

private:
    // The text fields that GetProps reads for these ids, each once in the order first asked,
    // and where each id finds its text.
    void Plan(const CEPROPID* ids, WORD count)
    {
        ids_.assign(ids, ids + count);
        fields_.clear();
        // -1 marks an id without a text field: the oid, which GetProps fills in itself, or one
        // that it reports as not found.
        slot_.assign(count, -1);
        for (WORD i = 0; i < count; ++i) {
            const PropField* f = FindPropField(ids[i]);
            if (!f) continue;
            auto at = std::find(fields_.begin(), fields_.end(), f->field);
            // Taken before push_back, which would invalidate the iterator. For a new field the
            // distance to end() is the index it is about to get. First name, mobile, first name
            // gives the fields {kFirstName, kMobile} and the slots 0, 1, 0.
            slot_[i] = int(at - fields_.begin());
            if (at == fields_.end()) fields_.push_back(f->field);
        }
    }

    PimApp* app_;
    std::mutex mu_;  // over the plan and the buffers of GetProps
    std::vector<CEPROPID> ids_;
    std::vector<Field> fields_;
    std::vector<int> slot_;
    std::u16string texts_;
    std::vector<size_t> ends_;
    std::vector<PropOut> props_;
};

// ---- Folder ----------------------------------------------------------------------------------

class PimFolder final : public ComObject<IFolder, IItem> {
public:
    explicit PimFolder(PimApp* app) : app_(app) { app_->AddRef(); }
    ~PimFolder() override { app_->Release(); }

    STDMETHODIMP get_Items(IPOutlookItemCollection** out) override
    {
        if (!out) return E_POINTER;
        *out = new PimItems(app_);
        return S_OK;
    }
    STDMETHODIMP get_DefaultItemType(int* out) override
    {
        if (!out) return E_POINTER;
        *out = olContactItem;
        return S_OK;
    }
    STDMETHODIMP get_Application(IPOutlookApp** out) override
    {
        if (!out) return E_POINTER;
        app_->AddRef();
        *out = app_;
        return S_OK;
    }

    STDMETHODIMP GetProps(const CEPROPID* ids, ULONG flags, WORD count, CEPROPVAL** vals, ULONG* cb,
                          HANDLE heap) override
    {
        if (!ids && count) return E_INVALIDARG;
        std::shared_ptr<Store> s = app_->store();
        if (!s) return E_UNEXPECTED;
        std::vector<PropOut> props;
        for (WORD i = 0; i < count; ++i) {
            PropOut p;
            p.id = ids[i];
            if (ids[i] == PIMPR_FOLDER_CATEGORIES) {
                HRESULT hr = s->CategoryList(&p.text);
                if (FAILED(hr)) return hr;
                // Found even when the list is empty, unlike an empty text of a contact.
                p.found = true;
            } else if (ids[i] == PIMPR_FOLDERNOTIFICATIONS) {
                p.ulong = app_->notify_flags();
                p.found = true;
            }
            props.push_back(std::move(p));
        }
        return PackProps(props, flags, vals, cb, heap);
    }
    STDMETHODIMP SetProps(ULONG, WORD count, CEPROPVAL* vals) override
    {
        if (!vals && count) return E_INVALIDARG;
        // The ids are checked in a pass of their own, so that a bad one late in the array does not
        // leave the notifications already changed.
        for (WORD i = 0; i < count; ++i)
            if (vals[i].propid != PIMPR_FOLDERNOTIFICATIONS) return E_INVALIDARG;
        for (WORD i = 0; i < count; ++i) {
            // A call replaces the previous listener, so with repeated entries the last flags stay
            // in force.
            HRESULT hr = app_->SetNotifications(vals[i].val.ulVal);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }
    // SetProps takes effect at once, so there is nothing left to save.
    STDMETHODIMP Save() override { return S_OK; }
    STDMETHODIMP Delete() override { return E_ACCESSDENIED; }
    STDMETHODIMP Display(HWND) override { return E_NOTIMPL; }
    STDMETHODIMP Edit(HWND) override { return E_NOTIMPL; }
    STDMETHODIMP OpenProperty(CEPROPID, DWORD, IStream** out) override
    {
        if (out) *out = nullptr;
        return E_INVALIDARG;
    }
    STDMETHODIMP get_Oid(CEOID* out) override
    {
        if (!out) return E_POINTER;
        *out = kContactsFolderOid;
        return S_OK;
    }

private:
    PimApp* app_;
};

STDMETHODIMP PimApp::GetDefaultFolder(int folder, IFolder** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    // Tested before the folder type, so a caller that is not logged on gets E_UNEXPECTED whatever
    // it asks for.
    if (!store()) return E_UNEXPECTED;
    // The suite keeps only contacts on this device.
    if (folder != olFolderContacts) return E_INVALIDARG;
    *out = new PimFolder(this);
    return S_OK;
}

// Needs at least one ASCII digit; a letter or a character above 0x7F makes the text a name, and
// other signs and spaces do not matter. "+1 (425) 555-0100" is a number, "555-CALL" and "Anna 2"
// are names, and so are "" and "+", which have no digit.
bool LooksLikeNumber(const std::u16string& s)
{
    bool digit = false;
    for (char16_t c : s) {
        if (c >= u'0' && c <= u'9')
            digit = true;
        else if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c > 0x7F)
            return false;
    }
    return digit;
}

}  // namespace

}  // namespace plat::pim

using plat::pim::PimApp;

HRESULT FindMatchingContact(IPOutlookApp* pApp, LPCWSTR pszFind, DWORD dwFlags, IItem** ppItem, CEPROPID* ppropid)
{
    using namespace plat::pim;
    if (!ppItem) return E_POINTER;
    *ppItem = nullptr;
    if (ppropid) *ppropid = 0;
    // store() is not part of the interface, so only an application object of this module will do.
    // A null pApp also gives a null app. PimApp is in an unnamed namespace, so the cast has to
    // stay in this source file.
    auto* app = dynamic_cast<PimApp*>(pApp);
    if (!app || !pszFind) return E_INVALIDARG;
    std::shared_ptr<Store> s = app->store();
    if (!s) return E_UNEXPECTED;
    std::u16string text = FromText(pszFind);
    uint32_t oid = 0;
    CEPROPID prop = 0;
    // A number search reports the field that matched, or 0 if it has no row in kPropFields. A name
    // search reports PIMPR_FILEAS, whichever part of the name matched.
    if (LooksLikeNumber(text)) {
        Field field;
        oid = s->MatchNumber(text, &field);
        if (oid) prop = PropOfField(field);
    } else {
        oid = s->MatchName(text);
        if (oid) prop = PIMPR_FILEAS;
    }
    // No match is a success code with a null item, so callers must compare with S_OK before using
    // *ppItem.
    if (!oid) return S_FALSE;
    HRESULT hr = app->GetItemFromOidEx(LONG(oid), 0, ppItem);
    if (FAILED(hr)) return hr;
    // Set only after the item has loaded: if the contact disappears between the match and the
    // load, the caller gets the error and a property of 0.
    if (ppropid) *ppropid = prop;
    return S_OK;
}

HRESULT GetItemIndexFromOid(IPOlItems2* pItems, CEOID oid, DWORD* pdwIndex)
{
    using namespace plat::pim;
    if (!pdwIndex) return E_POINTER;
    *pdwIndex = 0xFFFFFFFFu;
    // IndexOf is not part of the interface either, so a collection of another kind, or null, is
    // refused.
    auto* items = dynamic_cast<PimItems*>(pItems);
    if (!items) return E_INVALIDARG;
    int index = items->IndexOf(oid);
    // A negative index stands for an unknown oid and also for an application that is logged off,
    // so both end as ERROR_NOT_FOUND, with *pdwIndex still at 0xFFFFFFFF.
    if (index < 0) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    *pdwIndex = DWORD(index);
    return S_OK;
}

namespace plat {

HRESULT CreatePimApplication(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    // nothrow turns a failed allocation into a null pointer instead of an exception, which must
    // not cross a COM boundary.
    return HandOut(new (std::nothrow) pim::PimApp(), riid, ppv);
}

}  // namespace plat
