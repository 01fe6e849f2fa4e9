// The contact card (IContact::Display) and the contact editor (IItem::Edit): screens on the
// device in the caller's process. The editor saves through the contacts store, so every
// process that watches the store is told of the change.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "imaging.h"
#include "pim_device.h"
#include "pim_store.h"
#include "plat/com_classes.h"
#include "plat/device.h"
#include "plat/screens.h"
#include "winerror.h"
#include "windows.h"

namespace plat::pim {

// Sets the origin on the Store class rather than on one record. The screens below never set it
// back, so a caller that switches to remote has to switch to local again itself.
void SetRemoteOrigin(bool remote) { Store::SetOrigin(remote ? ChangeOrigin::kRemote : ChangeOrigin::kLocal); }

namespace {

using namespace plat::screens;

// Shared by ShowContactCard, which appends to the file, and ContactCardLog, which reads it back.
std::string LogPath() { return plat::DeviceDir() + "/run/contact-card.log"; }

// Joins first and last name, with a space only when both exist. Without either it falls back to
// the file-as text and then to "No name", so the header never has a blank name.
std::u16string DisplayName(const ContactRecord& r)
{
    std::u16string name = r.text[kFirstName];
    if (!r.text[kLastName].empty()) name += (name.empty() ? u"" : u" ") + r.text[kLastName];
    return name.empty() ? (r.text[kFileAs].empty() ? u"No name" : r.text[kFileAs]) : name;
}

// The contact's picture (or a drawn head when it has none) fitted into r.
void PaintPicture(HDC dc, const RECT& r, uint32_t oid, bool has_picture)
{
    // Painted first, because a picture that is not square leaves bars of this colour beside or
    // above it.
    Fill(dc, r, RGB(210, 218, 230));
    // Declared out here because the image is created over this buffer with BufferDisposalFlagNone,
    // which leaves the memory with the caller. The bytes must stay alive until the image has been
    // drawn and released.
    std::vector<uint8_t> bytes;
    IImage* image = nullptr;
    auto store = Store::Current();
    // A failure in any of these steps leaves image null, and the drawn head takes its place.
    if (has_picture && store && SUCCEEDED(store->ReadPicture(oid, &bytes)) && !bytes.empty()) {
        IImagingFactory* factory = nullptr;
        if (SUCCEEDED(plat::CreateImagingFactory(IID_IImagingFactory, reinterpret_cast<void**>(&factory)))) {
            if (FAILED(
                    factory->CreateImageFromBuffer(bytes.data(), UINT(bytes.size()), BufferDisposalFlagNone, &image)))
                image = nullptr;
            // The factory is needed only to create the image, which holds its own reference and
            // outlives it.
            factory->Release();
        }
    }
    ImageInfo info{};
    // The size check also protects the divisions below from a zero width or height.
    if (image && SUCCEEDED(image->GetImageInfo(&info)) && info.Width && info.Height) {
        // The longer side fills the square and the other is scaled. A 400 by 200 picture in a 60
        // pixel square becomes 60 by 30 and starts 15 below the top. The 64-bit product avoids
        // overflow, and the minimum of 1 keeps a very narrow picture visible.
        int size = r.right - r.left, w = size, h = size;
        if (info.Width > info.Height)
            h = std::max(1, int(int64_t(size) * info.Height / info.Width));
        else
            w = std::max(1, int(int64_t(size) * info.Width / info.Height));
        RECT dst{r.left + (size - w) / 2, r.top + (size - h) / 2, r.left + (size - w) / 2 + w,
                 r.top + (size - h) / 2 + h};
        image->Draw(dc, &dst, nullptr);
    } else {
        // No picture: a drawn head and shoulders.
        Offscreen off(dc, r, RGB(210, 218, 230));
        // The ellipses use coordinates from 0 inside the off-screen bitmap, not those of r. For s
        // = 60 the head spans 18,10 to 42,34 and the shoulders 10,36 to 50,78, so the square's
        // lower edge cuts the shoulders off.
        int s = r.right - r.left;
        HBRUSH b = CreateSolidBrush(RGB(150, 162, 182));
        HPEN p = CreatePen(PS_SOLID, 1, RGB(150, 162, 182));
        HGDIOBJ ob = SelectObject(off.dc(), b), op = SelectObject(off.dc(), p);
        Ellipse(off.dc(), s * 3 / 10, s / 6, s * 7 / 10, s * 17 / 30);
        Ellipse(off.dc(), s / 6, s * 3 / 5, s * 5 / 6, s * 13 / 10);
        // The old brush and pen go back first, because a GDI object must not be deleted while it
        // is selected into a device context.
        SelectObject(off.dc(), ob);
        SelectObject(off.dc(), op);
        DeleteObject(b);
        DeleteObject(p);
    }
    // Placed after both branches, since an image that loaded but reported no size also ends up at
    // the drawn head.
    if (image) image->Release();
    Frame(dc, r, kFieldEdge);
}

// The header of both screens: picture, name and company.
int PaintHeader(HDC dc, const RECT& c, const Metrics& m, const ContactRecord& r)
{
    // The picture is two icons wide. The name sits at the bottom of its upper half and the job and
    // company at the top of its lower half, so the two lines meet near the middle.
    int pic = m.icon * 2;
    RECT p{c.left + m.unit * 2, c.top + m.unit * 2, c.left + m.unit * 2 + pic, c.top + m.unit * 2 + pic};
    PaintPicture(dc, p, r.oid, r.has_picture);
    RECT name{p.right + m.unit * 3, p.top, c.right - m.unit * 2, p.top + pic / 2};
    Text(dc, DisplayName(r), name, Font(m.title_font, true), kText,
         DT_LEFT | DT_BOTTOM | DT_SINGLELINE | DT_END_ELLIPSIS);
    std::u16string work = r.text[kJobTitle];
    if (!r.text[kCompanyName].empty()) work += (work.empty() ? u"" : u", ") + r.text[kCompanyName];
    RECT company{name.left, name.bottom + m.unit / 2, name.right, p.bottom};
    Text(dc, work, company, Font(m.small_font), kDimText, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_END_ELLIPSIS);
    // Returns the y coordinate below the header, where the caller can begin its own content.
    return p.bottom + m.unit * 2;
}

struct Labelled {
    Field field;
    const char16_t* label;
};
// The order here is the order of the rows on the card. The two street entries stand for whole
// addresses, which the card builds with Address instead of taking the field alone.
const Labelled kCardFields[] = {{kMobile, u"Mobile"},
                                {kBusiness, u"Work"},
                                {kBusiness2, u"Work 2"},
                                {kHome, u"Home"},
                                {kHome2, u"Home 2"},
                                {kCar, u"Car"},
                                {kPager, u"Pager"},
                                {kBusinessFax, u"Work fax"},
                                {kHomeFax, u"Home fax"},
                                {kEmail1, u"E-mail"},
                                {kEmail2, u"E-mail 2"},
                                {kEmail3, u"E-mail 3"},
                                {kWebPage, u"Web page"},
                                {kDepartment, u"Department"},
                                {kCategories, u"Categories"},
                                {kHomeStreet, u"Home address"},
                                {kBusinessStreet, u"Work address"},
                                {kBody, u"Notes"}};

// Takes the four fields that follow the street in the Field enumeration as the rest of the
// address, so their order there must not change. Empty parts are skipped: "A", "", "B", "", ""
// gives "A, B".
std::u16string Address(const ContactRecord& r, Field street)
{
    Field parts[] = {street, Field(street + 1), Field(street + 2), Field(street + 3), Field(street + 4)};
    std::u16string out;
    for (Field f : parts)
        if (!r.text[f].empty()) out += (out.empty() ? u"" : u", ") + r.text[f];
    return out;
}

class CardScreen : public Screen {
public:
    // Builds the rows once from its own copy of the record. The card is a snapshot, and changes
    // made in the store while it is open do not appear on it.
    CardScreen(ContactRecord rec) : Screen(u"ContactCardWindow", u"Contact"), rec_(std::move(rec))
    {
        std::vector<List::Item> rows;
        for (const Labelled& l : kCardFields) {
            std::u16string value =
                l.field == kHomeStreet || l.field == kBusinessStreet ? Address(rec_, l.field) : rec_.text[l.field];
            // A row is a single line, so line breaks in notes and addresses become spaces.
            for (auto& ch : value)
                if (ch == u'\r' || ch == u'\n') ch = u' ';
            if (!value.empty()) rows.push_back({value, l.label, -1, 0});
        }
        // Zero or less counts as no birthday, and a date that fails to convert is left out without
        // an error.
        if (rec_.birthday > 0) {
            SYSTEMTIME st{};
            if (SUCCEEDED(DateToSystemTime(rec_.birthday, &st)))
                rows.push_back({Format(u"%04d-%02d-%02d", st.wYear, st.wMonth, st.wDay), u"Birthday", -1, 0});
        }
        list_.SetRowHeight(metrics().icon * 9 / 8);
        list_.SetItems(std::move(rows));
        list_.ClearSelection();
        SetSoftKeys(u"Edit", u"Done");
    }
    bool edit_chosen() const { return edit_; }

protected:
    void PaintContent(HDC dc, const RECT& c) override
    {
        // The header's height is known only after it is painted. It is kept because ListArea needs
        // it for pen and key handling as well as for painting.
        top_ = PaintHeader(dc, c, metrics(), rec_);
        Fill(dc, {c.left, top_ - 1, c.right, top_}, kRule);
        if (list_.items().empty())
            Text(dc, u"No numbers or addresses", {c.left, top_ + metrics().unit * 2, c.right, top_ + metrics().row * 2},
                 Font(metrics().body_font), kDimText, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        else
            list_.Paint(dc, ListArea(), metrics());
    }
    void OnSoftKey(bool left) override
    {
        // RunScreens ignores the result of Run and asks edit_chosen, so this flag is what leads on
        // to the editor.
        edit_ = left;
        Close(left ? IDRETRY : IDOK);
    }
    bool OnKeyDown(UINT vk) override
    {
        if (vk == VK_ESCAPE || vk == VK_RETURN) Close(IDOK);
        if (list_.Key(vk, ListArea())) Invalidate();
        return true;
    }
    void OnPenDown(POINT p) override { list_.PenDown(p, ListArea()); }
    void OnPenMove(POINT p) override
    {
        list_.PenMove(p, ListArea());
        Invalidate();
    }
    void OnPenUp(POINT p) override
    {
        list_.PenUp(p, ListArea());
        Invalidate();
    }

private:
    // Gives painting and input the same rectangle, so a tap lands on the row that is drawn there.
    // Before the first paint top_ is 0 and the list takes the whole content area.
    RECT ListArea() const
    {
        RECT c = Content();
        c.top = std::max(int(c.top), top_);
        return c;
    }
    ContactRecord rec_;
    List list_;
    int top_ = 0;
    bool edit_ = false;
};

// The fields the editor offers. The entry at index i belongs to fields_[i], so labels, loading and
// saving all depend on both keeping the same order.
const Labelled kEditFields[] = {{kFirstName, u"First"}, {kLastName, u"Last"}, {kCompanyName, u"Company"},
                                {kMobile, u"Mobile"},   {kBusiness, u"Work"}, {kHome, u"Home"},
                                {kEmail1, u"E-mail"}};
constexpr size_t kEditChars = 128;

class EditorScreen : public Screen {
public:
    EditorScreen(ContactRecord rec) : Screen(u"ContactEditorWindow", u"Edit Contact"), rec_(std::move(rec))
    {
        // Creates one text field per table entry, in table order, filled from the record.
        for (const Labelled& l : kEditFields) {
            fields_.emplace_back(kEditChars, false);
            fields_.back().SetText(rec_.text[l.field]);
        }
        SetSoftKeys(u"Save", u"Cancel");
    }
    const ContactRecord& record() const { return rec_; }

protected:
    void PaintContent(HDC dc, const RECT& c) override
    {
        const Metrics& m = metrics();
        for (size_t i = 0; i < fields_.size(); ++i) {
            RECT box = FieldRect(int(i));
            Text(dc, kEditFields[i].label, {c.left + m.unit * 2, box.top, box.left - m.unit, box.bottom},
                 Font(m.small_font, true), kDimText, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
            fields_[i].Paint(dc, box, m, int(i) == focus_);
        }
        if (!problem_.empty())
            Text(dc, problem_,
                 {c.left + m.unit * 2, FieldRect(int(fields_.size()) - 1).bottom + m.unit, c.right - m.unit * 2,
                  c.bottom},
                 Font(m.small_font), RGB(190, 20, 20), DT_LEFT | DT_TOP | DT_WORDBREAK);
    }
    void OnSoftKey(bool left) override
    {
        if (!left) {
            Close(IDCANCEL);
            return;
        }
        // The edits go into a copy, so a refused or failed save leaves rec_ as it was loaded.
        // Fields without a box on this screen are carried over unchanged.
        ContactRecord next = rec_;
        for (size_t i = 0; i < fields_.size(); ++i) next.text[kEditFields[i].field] = fields_[i].text();
        bool any = false;
        for (const auto& f : fields_) any = any || !f.text().empty();
        // With all boxes empty the store is not touched, and the screen stays open with a message.
        if (!any) {
            problem_ = u"Enter a name, a number or an e-mail address.";
            Invalidate();
            return;
        }
        auto store = Store::Current();
        // A store that is not available is reported in the same way as a failed save, with
        // E_UNEXPECTED as the code.
        HRESULT hr = store ? store->Save(&next, nullptr) : E_UNEXPECTED;
        if (FAILED(hr)) {
            problem_ = Format(u"The contact could not be saved (0x%08X).", unsigned(hr));
            Invalidate();
            return;
        }
        // Reached only after a successful save, so IDOK from this screen means the contact was
        // stored.
        rec_ = std::move(next);
        Close(IDOK);
    }
    bool OnKeyDown(UINT vk) override
    {
        if (vk == VK_ESCAPE) Close(IDCANCEL);
        if (vk == VK_UP || vk == VK_DOWN) {
            // Stops at the first and last field instead of wrapping round.
            focus_ = std::clamp(focus_ + (vk == VK_UP ? -1 : 1), 0, int(fields_.size()) - 1);
            Invalidate();
        }
        return true;
    }
    bool OnChar(char16_t ch) override
    {
        // Enter moves to the next field and does not save. On the last field it stays there.
        if (ch == 13 || ch == 10) {
            focus_ = std::min(focus_ + 1, int(fields_.size()) - 1);
        } else if (!fields_[size_t(focus_)].Char(ch)) {
            // A character the field does not take leaves the message standing and is reported as
            // unhandled.
            return false;
        }
        problem_.clear();
        Invalidate();
        return true;
    }
    void OnPenUp(POINT p) override
    {
        for (size_t i = 0; i < fields_.size(); ++i) {
            RECT r = FieldRect(int(i));
            if (PtInRect(&r, p)) {
                focus_ = int(i);
                Invalidate();
            }
        }
    }

private:
    // Used for both painting and hit testing, so the two agree. With a unit of 4 and a row of 20
    // the step is 24, and box 2 starts 8 + 48 = 56 below the content top, with a gap of one unit
    // between boxes.
    RECT FieldRect(int i) const
    {
        const Metrics& m = metrics();
        RECT c = Content();
        int step = m.row + m.unit;
        int top = c.top + m.unit * 2 + i * step;
        return {c.left + m.icon * 2, top, c.right - m.unit * 2, top + m.row};
    }
    ContactRecord rec_;
    std::vector<TextField> fields_;
    int focus_ = 0;
    std::u16string problem_;
};

// Shows the card and then, if asked, the editor, or the editor alone when edit is set. S_OK means
// the card was closed with Done or the editor saved; S_FALSE means the editor was left without
// saving. A missing store or a record that will not load fails before a window is created.
HRESULT RunScreens(bool edit, uint32_t oid, HWND owner)
{
    auto store = Store::Current();
    if (!store) return E_UNEXPECTED;
    ContactRecord rec;
    HRESULT hr = store->Load(oid, &rec);
    if (FAILED(hr)) return hr;
    if (!edit) {
        CardScreen card(rec);
        if (!card.Create(owner)) return E_OUTOFMEMORY;
        card.Run(IDOK);
        if (!card.edit_chosen()) return S_OK;
        // Read again because the record may have changed in the store while the card was on
        // screen.
        store->Load(oid, &rec);
    }
    EditorScreen editor(rec);
    if (!editor.Create(owner)) return E_OUTOFMEMORY;
    return editor.Run() == IDOK ? S_OK : S_FALSE;
}

}  // namespace

HRESULT ShowContactCard(const char* what, DWORD oid, HWND owner)
{
    plat::EnsureDevice();
    // Logged before the answer is looked up, so scripted calls leave a line too, for example "edit
    // 7". If the log cannot be opened, the call goes on without it.
    if (FILE* f = std::fopen(LogPath().c_str(), "a")) {
        std::fprintf(f, "%s %u\n", what, unsigned(oid));
        std::fclose(f);
    }
    // Nothing scripted: the person at the desktop window answers, else the card says OK.
    const std::string answer = ScriptedAnswer("DORVANE_CONTACT_CARD_ANSWER", "contact_card");
    // Only "edit" goes straight to the editor; other values of what show the card first.
    if (ShowsScreen(answer)) return RunScreens(std::string(what) == "edit", uint32_t(oid), owner);
    // Scripted answers open no window. One that is neither "cancel" nor "fail" counts as OK.
    if (answer == "cancel") return S_FALSE;
    if (answer == "fail") return E_FAIL;
    return S_OK;
}

// Returns the logged lines, oldest first. If the file does not exist the stream yields nothing and
// the result is empty.
std::vector<std::string> ContactCardLog()
{
    std::vector<std::string> lines;
    std::ifstream in(LogPath());
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace plat::pim
