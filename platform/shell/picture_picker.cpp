// The picture picker: the pictures of a folder as a grid of thumbnails with their names.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "aygshell.h"
#include "imaging.h"
#include "plat/com_classes.h"
#include "plat/screens.h"
#include "plat/text.h"
#include "windows.h"

namespace {

using namespace plat::screens;

// The same folder the camera keeps its pictures in. If one constant changes without the other, the
// picker no longer opens on the camera's pictures by default.
const char16_t kPictures[] = u"\\My Documents\\My Pictures";
// The limit applies while the folder is read, before sorting, so a larger folder shows the first
// 500 matches found, not the first 500 by name.
constexpr size_t kMaxPictures = 500;
// 16 MB. A larger file is still listed and can be chosen, but gets the crossed-out tile instead of
// a thumbnail.
constexpr DWORD kMaxPictureBytes = 16u << 20;

std::u16string Lower(std::u16string s)
{
    for (auto& c : s) c = towlower(c);
    return s;
}

// The extensions of the filter's first pattern list ("Pictures\0*.jpg;*.png\0"), lower case
// with their dots; the picture types when there is none.
std::vector<std::u16string> Extensions(LPCWSTR filter)
{
    std::vector<std::u16string> out;
    if (filter && *filter) {
        // A filter holds pairs of terminated strings, a label and then its patterns, so the
        // patterns start just past the label's terminator.
        const WCHAR* patterns = filter + wcslen(filter) + 1;
        std::u16string list = patterns;
        size_t start = 0;
        // Splits at semicolons: "*.jpg;*.PNG" gives ".jpg" and ".png". After the last piece start
        // becomes size + 1, which ends the loop; a trailing semicolon only yields an empty piece
        // that is ignored.
        while (start <= list.size()) {
            size_t end = list.find(u';', start);
            if (end == std::u16string::npos) end = list.size();
            std::u16string p = list.substr(start, end - start);
            if (p.size() > 2 && p[0] == u'*' && p[1] == u'.') out.push_back(Lower(p.substr(1)));
            // An empty list means every file to Admitted, so one catch-all pattern overrides the
            // extensions collected so far.
            if (p == u"*.*" || p == u"*") return {};
            start = end + 1;
        }
    }
    // The default types apply only when no filter was given. A filter that yields no extension
    // leaves the list empty and so admits every file.
    if (out.empty() && !(filter && *filter)) out = {u".jpg", u".jpeg", u".png", u".gif"};
    return out;
}

bool Admitted(const std::u16string& name, const std::vector<std::u16string>& extensions)
{
    if (extensions.empty()) return true;
    size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos) return false;
    // Only the part from the last dot counts: "a.b.JPG" is compared as ".jpg".
    std::u16string ext = Lower(name.substr(dot));
    return std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

// Returns file names without their folder, sorted without regard to case. A folder that can't be
// searched gives an empty list, the same as one with no matches. The order matters later: the
// picker reports its choice as an index into this list.
std::vector<std::u16string> ListPictures(const std::u16string& dir, const std::vector<std::u16string>& extensions)
{
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW fd{};
    HANDLE find = FindFirstFileW((dir + u"\\*").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        std::u16string name = fd.cFileName;
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && Admitted(name, extensions)) names.push_back(name);
    } while (names.size() < kMaxPictures && FindNextFileW(find, &fd));
    FindClose(find);
    std::sort(names.begin(), names.end(),
              [](const std::u16string& a, const std::u16string& b) { return _wcsicmp(a.c_str(), b.c_str()) < 0; });
    return names;
}

// A picture decoded through the imaging factory; null when it cannot be read or decoded.
IImage* LoadImage(const std::u16string& path)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return nullptr;
    DWORD size = GetFileSize(f, nullptr);
    std::vector<uint8_t> bytes;
    DWORD got = 0;
    // Rejects a failed size query, an empty file and one over the limit; got then stays 0, and the
    // check after closing returns null.
    if (size != 0xFFFFFFFF && size > 0 && size <= kMaxPictureBytes) {
        bytes.resize(size);
        if (!ReadFile(f, bytes.data(), size, &got, nullptr)) got = 0;
    }
    CloseHandle(f);
    // A short read counts as a failure, so a partly read file never reaches the decoder.
    if (got == 0 || got != size) return nullptr;
    IImagingFactory* factory = nullptr;
    if (FAILED(plat::CreateImagingFactory(IID_IImagingFactory, reinterpret_cast<void**>(&factory)))) return nullptr;
    IImage* image = nullptr;
    if (FAILED(factory->CreateImageFromBuffer(bytes.data(), UINT(bytes.size()), BufferDisposalFlagNone, &image)))
        image = nullptr;
    factory->Release();
    return image;
}

// The grid works by index: names_, thumbs_ and tried_ run in parallel and keep their length from
// construction on. Painting loads thumbnails as their cells come into view, and keys and taps move
// selected_. Only a confirmed choice sets chosen_, which the caller reads after Run.
class PickerScreen : public Screen {
public:
    PickerScreen(std::u16string dir, std::vector<std::u16string> names, const WCHAR* title)
        : Screen(u"PicturePickerWindow", title && *title ? title : u"Pictures"), dir_(std::move(dir)),
          names_(std::move(names)), thumbs_(names_.size(), nullptr), tried_(names_.size(), false)
    {
        SetSoftKeys(names_.empty() ? u"" : u"Select", u"Cancel");
        const Metrics& m = metrics();
        columns_ = 3;
        gap_ = m.unit * 2;
        // Three cells share the width with four gaps. With unit 4 and width 240, the gap is 8 and
        // a cell (240 - 32) / 3 = 69. With a small font of 12, a row takes 69 + 12 + 8 + 8 = 97.
        cell_ = (m.width - gap_ * (columns_ + 1)) / columns_;
        row_ = cell_ + m.small_font + m.unit * 2 + gap_;
    }
    ~PickerScreen() override
    {
        // The thumbnails belong to the screen; entries never loaded or not decodable are null.
        for (HBITMAP b : thumbs_)
            if (b) DeleteObject(b);
    }
    int chosen() const { return chosen_; }

protected:
    void PaintContent(HDC dc, const RECT& c) override
    {
        const Metrics& m = metrics();
        if (names_.empty()) {
            Text(dc, u"No pictures", {c.left, c.top + m.row, c.right, c.top + m.row * 2}, Font(m.body_font), kDimText,
                 DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            return;
        }
        Offscreen off(dc, c, kPageBack);
        // Starts at the first row still partly in view: with top_ 200 and row_ 97 that is row 2,
        // so cell 6.
        int first = top_ / row_;
        for (int i = first * columns_; i < int(names_.size()); ++i) {
            RECT cell = Cell(i);
            // Cells come in row order, so the first one below the visible height ends the loop,
            // and pictures further down are not loaded.
            if (cell.top >= c.bottom - c.top) break;
            // The highlight goes down first, so the thumbnail and label are painted over it.
            if (i == selected_)
                Fill(off.dc(),
                     {cell.left - gap_ / 2, cell.top - gap_ / 2, cell.right + gap_ / 2,
                      cell.bottom + m.small_font + m.unit * 2},
                     kSelectBack);
            RECT thumb{cell.left, cell.top, cell.right, cell.top + cell_};
            PaintThumb(off.dc(), thumb, i);
            RECT label{cell.left - gap_ / 2, thumb.bottom + m.unit / 2, cell.right + gap_ / 2,
                       thumb.bottom + m.small_font + m.unit * 2};
            Text(off.dc(), names_[size_t(i)], label, Font(m.small_font), i == selected_ ? kSelectText : kText,
                 DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        }
    }
    void OnSoftKey(bool left) override
    {
        if (!left) {
            Close(IDCANCEL);
        } else if (selected_ >= 0) {
            chosen_ = selected_;
            Close(IDOK);
        }
    }
    bool OnKeyDown(UINT vk) override
    {
        if (vk == VK_ESCAPE) {
            Close(IDCANCEL);
            return true;
        }
        // With no pictures there is no valid index: Right would compute -1, and Return would
        // choose a picture that doesn't exist.
        if (names_.empty()) return true;
        int n = int(names_.size());
        int next = selected_;
        // Left and Right run on across row ends and stop at the first and last picture. Up and
        // Down keep the column and do nothing if no picture is there: of 7 pictures, Down goes
        // from 3 to 6 but not on from 4.
        if (vk == VK_LEFT) next = std::max(0, selected_ - 1);
        if (vk == VK_RIGHT) next = std::min(n - 1, selected_ + 1);
        if (vk == VK_UP && selected_ >= columns_) next = selected_ - columns_;
        if (vk == VK_DOWN && selected_ + columns_ < n) next = selected_ + columns_;
        if (vk == VK_RETURN) {
            chosen_ = selected_;
            Close(IDOK);
            return true;
        }
        if (next != selected_) {
            selected_ = next;
            Reveal(selected_);
            Invalidate();
        }
        return true;
    }
    void OnPenDown(POINT p) override
    {
        // down_ stays at the starting point for the drag and tap tests, while last_ follows the
        // pen.
        down_ = last_ = p;
        dragged_ = false;
    }
    void OnPenMove(POINT p) override
    {
        // Small vertical movement still counts as a tap; past the threshold the gesture stays a
        // drag, even if the pen returns.
        if (!dragged_ && std::abs(p.y - down_.y) > metrics().unit * 2) dragged_ = true;
        if (dragged_) {
            // The content follows the pen: moving up makes p.y smaller and top_ larger, within the
            // scroll range.
            top_ = std::clamp(top_ - int(p.y - last_.y), 0, MaxTop());
            Invalidate();
        }
        // Updated before the threshold is reached too, so scrolling starts from the latest point
        // and doesn't jump by the whole distance.
        last_ = p;
    }
    void OnPenUp(POINT p) override
    {
        if (dragged_) return;
        int i = At(p);
        // A tap chooses only if the pen went down and up on the same picture. It confirms at once,
        // without the soft key.
        if (i >= 0 && i == At(down_)) {
            selected_ = chosen_ = i;
            Close(IDOK);
        }
    }

private:
    // Cell i in content coordinates (scrolled).
    RECT Cell(int i) const
    {
        int col = i % columns_, row = i / columns_;
        // The rectangle covers the thumbnail only; the label hangs below it. With gap 8, cell 69,
        // row 97 and no scrolling, cell 4 is column 1 of row 1, at x 85 and y 105.
        int x = gap_ + col * (cell_ + gap_), y = gap_ + row * row_ - top_;
        return {x, y, x + cell_, y + cell_};
    }
    int At(POINT p) const
    {
        RECT c = Content();
        // Pen points are moved to the content area's own origin, where Cell places its rectangles.
        POINT local{p.x - c.left, p.y - c.top};
        for (int i = 0; i < int(names_.size()); ++i) {
            RECT cell = Cell(i);
            // Includes the label, so a tap on the name hits too; a tap between cells gives -1.
            cell.bottom += metrics().small_font + metrics().unit * 2;
            if (PtInRect(&cell, local)) return i;
        }
        return -1;
    }
    int MaxTop() const
    {
        RECT c = Content();
        // Rounds up so that a partly filled last row counts: 7 pictures make (7 + 2) / 3 = 3 rows.
        int rows = (int(names_.size()) + columns_ - 1) / columns_;
        return std::max(0, gap_ + rows * row_ - int(c.bottom - c.top));
    }
    void Reveal(int i)
    {
        RECT c = Content();
        // The row's position before scrolling. top_ then moves just far enough to bring the whole
        // row into view, up or down, and a row already visible leaves it alone.
        int y = gap_ + (i / columns_) * row_;
        if (y < top_) top_ = y;
        if (y + row_ > top_ + (c.bottom - c.top)) top_ = y + row_ - (c.bottom - c.top);
        top_ = std::clamp(top_, 0, MaxTop());
    }
    void PaintThumb(HDC dc, const RECT& r, int i)
    {
        if (!tried_[size_t(i)]) {
            // Set before loading, whatever the outcome, so a file that can't be decoded is not
            // read again at every repaint.
            tried_[size_t(i)] = true;
            thumbs_[size_t(i)] = MakeThumb(dir_ + u"\\" + names_[size_t(i)], r.right - r.left);
        }
        if (HBITMAP b = thumbs_[size_t(i)]) {
            HDC mem = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(mem, b);
            BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, mem, 0, 0, SRCCOPY);
            SelectObject(mem, old);
            DeleteDC(mem);
            return;
        }
        // A picture that cannot be read.
        Fill(dc, r, RGB(225, 225, 225));
        Frame(dc, r, kFieldEdge);
        HPEN pen = CreatePen(PS_SOLID, std::max(1, metrics().unit / 2), RGB(170, 60, 60));
        HGDIOBJ old = SelectObject(dc, pen);
        int d = (r.right - r.left) / 3;
        MoveToEx(dc, r.left + d, r.top + d, nullptr);
        LineTo(dc, r.right - d, r.bottom - d);
        MoveToEx(dc, r.right - d, r.top + d, nullptr);
        LineTo(dc, r.left + d, r.bottom - d);
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    // The picture scaled into a square, keeping its shape, on a light background.
    static HBITMAP MakeThumb(const std::u16string& path, int size)
    {
        IImage* image = LoadImage(path);
        if (!image) return nullptr;
        ImageInfo info{};
        HBITMAP bmp = nullptr;
        if (SUCCEEDED(image->GetImageInfo(&info)) && info.Width && info.Height) {
            HDC screen = GetDC(nullptr);
            HDC mem = CreateCompatibleDC(screen);
            // Made from the screen DC, because a bitmap compatible with a fresh memory DC would be
            // monochrome.
            bmp = CreateCompatibleBitmap(screen, size, size);
            HGDIOBJ old = SelectObject(mem, bmp);
            Fill(mem, {0, 0, size, size}, RGB(236, 236, 236));
            int w = size, h = size;
            // The longer side fills the square and the other is scaled: 640 x 480 in 69 pixels
            // gives 69 x 51, placed 9 from the top. The product is taken in 64 bits against
            // overflow, and a very flat picture keeps at least one pixel.
            if (info.Width > info.Height)
                h = std::max(1, int(int64_t(size) * info.Height / info.Width));
            else
                w = std::max(1, int(int64_t(size) * info.Width / info.Height));
            RECT dst{(size - w) / 2, (size - h) / 2, (size - w) / 2 + w, (size - h) / 2 + h};
            image->Draw(mem, &dst, nullptr);
            // Taken out of the DC but not deleted: the bitmap goes to the caller, who must delete
            // it.
            SelectObject(mem, old);
            DeleteDC(mem);
            ReleaseDC(nullptr, screen);
        }
        image->Release();
        return bmp;
    }

    std::u16string dir_;
    std::vector<std::u16string> names_;
    std::vector<HBITMAP> thumbs_;
    std::vector<bool> tried_;
    // Placeholders: the constructor replaces all four from the screen's metrics.
    int columns_ = 3, gap_ = 8, cell_ = 64, row_ = 90;
    int top_ = 0;
    int selected_ = 0;
    int chosen_ = -1;
    POINT down_{}, last_{};
    bool dragged_ = false;
};

BOOL Answer(LPOPENFILENAMEEX o, const std::u16string& path)
{
    // nMaxFile counts the terminator. A path that is too long is refused and lpstrFile keeps the
    // empty string set at the start.
    if (path.size() + 1 > o->nMaxFile) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(o->lpstrFile, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
    size_t slash = path.rfind(u'\\'), dot = path.rfind(u'.');
    o->nFileOffset = WORD(slash == std::u16string::npos ? 0 : slash + 1);
    // Points just past the dot, or at the terminator if the name has none; a dot in a folder name
    // doesn't count. For "\\Pics\\a.png" the offsets are 6 and 8.
    o->nFileExtension = WORD(dot == std::u16string::npos || dot < o->nFileOffset ? path.size() : dot + 1);
    if (o->lpstrFileTitle && o->nMaxFileTitle > 0) {
        std::u16string title = path.substr(o->nFileOffset);
        // Unlike the path, a title that is too long is cut to fit.
        if (title.size() >= o->nMaxFileTitle) title.resize(o->nMaxFileTitle - 1);
        std::memcpy(o->lpstrFileTitle, title.c_str(), (title.size() + 1) * sizeof(WCHAR));
    }
    return TRUE;
}

}  // namespace

BOOL GetOpenFileNameEx(LPOPENFILENAMEEX o)
{
    if (!o || o->lStructSize != sizeof(OPENFILENAMEEX) || !o->lpstrFile || o->nMaxFile == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    o->lpstrFile[0] = 0;
    std::u16string dir = o->lpstrInitialDir && *o->lpstrInitialDir ? o->lpstrInitialDir : kPictures;
    while (dir.size() > 1 && dir.back() == u'\\') dir.pop_back();
    // Listed before the script is consulted, so a scripted name must be in the folder and pass the
    // filter, just like a picture on the screen.
    std::vector<std::u16string> names = ListPictures(dir, Extensions(o->lpstrFilter));

    std::string answer = ScriptedAnswer("DORVANE_PICKER_ANSWER", "picture_picker");
    if (!ShowsScreen(answer)) {
        // Scripted: a picture's file name in the folder, or anything else for cancel.
        std::u16string want = plat::Utf8ToWide(answer);
        for (const auto& n : names)
            if (!want.empty() && _wcsicmp(n.c_str(), want.c_str()) == 0) return Answer(o, dir + u"\\" + n);
        SetLastError(ERROR_CANCELLED);
        return FALSE;
    }
    // The screen gets its own copies of dir and names, so the lists here stay intact and chosen()
    // can index names afterwards.
    PickerScreen screen(dir, names, o->lpstrTitle);
    if (!screen.Create(o->hwndOwner)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    if (screen.Run() != IDOK || screen.chosen() < 0) {
        SetLastError(ERROR_CANCELLED);
        return FALSE;
    }
    return Answer(o, dir + u"\\" + names[size_t(screen.chosen())]);
}
