// The camera: a viewfinder screen and the pictures it takes. The device has no lens: the
// viewfinder looks at a drawn scene, and a picture is that scene at the picture's size.
#include <algorithm>
#include <cstring>
#include <string>

#include "aygshell.h"
#include "plat/device.h"
#include "plat/screens.h"
#include "plat/surface.h"
#include "plat/text.h"
#include "windows.h"

namespace {

using namespace plat::screens;

const char16_t kPictures[] = u"\\My Documents\\My Pictures";

// Pen and brush share one colour, so the shape shows no outline. The old objects go back into the
// DC before the new ones are deleted, because GDI objects must not be deleted while selected.
void Ellipse(HDC dc, const RECT& r, COLORREF c)
{
    HBRUSH b = CreateSolidBrush(c);
    HPEN p = CreatePen(PS_SOLID, 1, c);
    HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, p);
    ::Ellipse(dc, r.left, r.top, r.right, r.bottom);
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(b);
    DeleteObject(p);
}

// What the camera sees, drawn over all of a DC of r's size: sky, sun, hills and a person in
// front (the shapes reach beyond r).
void DrawSceneOn(HDC dc, const RECT& r)
{
    int w = r.right - r.left, h = r.bottom - r.top;
    // Places a shape by percentages of r, so the scene looks alike at each size. With w = 240, px
    // = 70 and pw = 16 give left 168 and right 206; a px of -20 starts 48 pixels left of r.
    auto at = [&](int px, int py, int pw, int ph) {
        return RECT{r.left + w * px / 100, r.top + h * py / 100, r.left + w * (px + pw) / 100,
                    r.top + h * (py + ph) / 100};
    };
    // Colour channels are 16 bits wide here. The fill runs from the first vertex's colour at the
    // top to the second's at the bottom.
    TRIVERTEX v[2] = {{r.left, r.top, 0x6000, 0xA800, 0xE800, 0}, {r.right, r.bottom, 0xC800, 0xE400, 0xF800, 0}};
    GRADIENT_RECT g{0, 1};
    GradientFill(dc, v, 2, &g, 1, GRADIENT_FILL_RECT_V);
    // Painted from back to front: each shape covers what lies under it, so the hair must come
    // after the face.
    Ellipse(dc, at(70, 8, 16, 12), RGB(255, 222, 90));
    Ellipse(dc, at(-20, 60, 80, 60), RGB(96, 160, 80));
    Ellipse(dc, at(40, 62, 90, 60), RGB(70, 136, 64));
    Ellipse(dc, at(28, 70, 44, 45), RGB(52, 84, 140));    // shoulders
    Ellipse(dc, at(38, 34, 24, 36), RGB(236, 196, 160));  // face
    Ellipse(dc, at(37, 30, 26, 16), RGB(92, 60, 40));     // hair
}

// The scene in an area of a screen, nothing drawn outside it.
void DrawScene(HDC target, const RECT& area)
{
    Offscreen off(target, area, RGB(96, 168, 232));
    DrawSceneOn(off.dc(), off.local());
}

// The picture's pixel size for the quality asked for (or the exact size, within bounds).
SIZE PictureSize(const SHCAMERACAPTURE& c)
{
    // Both sides must lie within 16 to 2048, or the pair is ignored: 1024 x 8 falls through to the
    // quality setting, as 0 x 0 does.
    if (c.nResolutionWidth >= 16 && c.nResolutionHeight >= 16 && c.nResolutionWidth <= 2048 &&
        c.nResolutionHeight <= 2048)
        return {LONG(c.nResolutionWidth), LONG(c.nResolutionHeight)};
    switch (c.StillQuality) {
    case CAMERACAPTURE_STILLQUALITY_HIGH: return {640, 480};
    case CAMERACAPTURE_STILLQUALITY_LOW: return {160, 120};
    default: return {320, 240};
    }
}

// Draws the scene into a 24-bit bitmap in memory and writes it as a PNG to the host file behind
// the device path. Returns false if the path can't be resolved, the bitmap can't be made, or the
// locking or writing fails.
bool WritePicture(const std::u16string& device_path, SIZE size)
{
    std::string host;
    if (!plat::ResolveDevicePath(device_path.c_str(), &host)) return false;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = size.cx;
    bi.bmiHeader.biHeight = size.cy;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    // Either of the two may have failed alone, so each is released only if it exists.
    if (!dc || !bmp) {
        if (bmp) DeleteObject(bmp);
        if (dc) DeleteDC(dc);
        return false;
    }
    // A new memory DC holds a 1 x 1 monochrome bitmap, so the real one must be selected before
    // drawing.
    HGDIOBJ old = SelectObject(dc, bmp);
    DrawSceneOn(dc, {0, 0, size.cx, size.cy});
    plat::DCPixels px;
    bool ok = plat::LockDCPixels(dc, &px);
    if (ok) {
        ok = plat::WriteSurfacePng(px.surface, host);
        // The pixels are unlocked before the bitmap is taken out of the DC and deleted.
        plat::UnlockDCPixels(dc);
    }
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    return ok;
}

// The next free name of the picture folder: IMG_0001.png, IMG_0002.png...
std::u16string NextPictureName()
{
    // Counts from 1 each time, so gaps are filled: with 0001 and 0003 taken, the next name is
    // IMG_0002.png. A name counts as free when its attributes can't be read.
    for (int n = 1; n <= 9999; ++n) {
        std::u16string name = Format(u"IMG_%04d.png", n);
        if (GetFileAttributesW((std::u16string(kPictures) + u"\\" + name).c_str()) == 0xFFFFFFFF) return name;
    }
    // Empty means all 9999 names are taken; TakePicture reports that as a full disk.
    return u"";
}

// Accepts a single file name only, with no separators, wildcards, drive colon or control
// characters. "a.png" passes; "..\\a.png" fails on its backslash, so the copy can't leave the
// folder chosen for it.
bool IsPlainName(const std::u16string& name)
{
    if (name.empty() || name.size() > 100 || name == u"." || name == u"..") return false;
    for (char16_t c : name)
        if (c < 0x20 || std::u16string(u"\\/:*?\"<>|").find(c) != std::u16string::npos) return false;
    return true;
}

// Takes the picture: kept in the picture folder, and a copy for the caller, whose path goes
// into szFile.
HRESULT TakePicture(SHCAMERACAPTURE* c)
{
    // CreateDirectoryW makes one level at a time, so the parent comes first. The results are
    // ignored because the call also fails when the folder already exists; a real failure shows up
    // when the picture is written.
    CreateDirectoryW(u"\\My Documents", nullptr);
    CreateDirectoryW(kPictures, nullptr);
    std::u16string name = NextPictureName();
    if (name.empty()) return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    std::u16string kept = std::u16string(kPictures) + u"\\" + name;
    if (!WritePicture(kept, PictureSize(*c))) return E_FAIL;
    std::u16string dir = c->pszInitialDir && *c->pszInitialDir ? c->pszInitialDir : u"\\Temp";
    while (dir.size() > 1 && dir.back() == u'\\') dir.pop_back();
    // A missing or unsuitable default name is no error: the copy then takes the name of the kept
    // picture.
    std::u16string file = c->pszDefaultFileName && IsPlainName(c->pszDefaultFileName) ? c->pszDefaultFileName : name;
    // Only \Temp is created on demand. SHCameraCapture has already checked that a folder named by
    // the caller exists.
    if (dir == u"\\Temp") CreateDirectoryW(u"\\Temp", nullptr);
    std::u16string copy = dir + u"\\" + file;
    // The path and its terminator must fit in MAX_PATH characters. An existing file of that name
    // is overwritten, and if the copy fails the kept picture stays in the picture folder.
    if (copy.size() >= MAX_PATH || !CopyFileW(kept.c_str(), copy.c_str(), FALSE)) return E_FAIL;
    std::memcpy(c->szFile, copy.c_str(), (copy.size() + 1) * sizeof(WCHAR));
    return S_OK;
}

// The viewfinder only reports a decision: its handlers close it with IDOK or IDCANCEL, and
// SHCameraCapture takes the picture after Run returns. PaintContent stores where it drew the view,
// and OnPenUp tests taps against that.
class CameraScreen : public Screen {
public:
    explicit CameraScreen(const SHCAMERACAPTURE& c)
        : Screen(u"CameraWindow", c.pszTitle && *c.pszTitle ? c.pszTitle : u"Camera")
    {
        SetSoftKeys(u"Capture", u"Cancel");
    }

protected:
    void PaintContent(HDC dc, const RECT& c) override
    {
        const Metrics& m = metrics();
        Fill(dc, c, RGB(20, 20, 22));
        // The viewfinder at 4:3, as large as the screen allows, with its corner marks.
        int w = c.right - c.left - m.unit * 4, h = w * 3 / 4;
        // Height left after the hint row and margins. With unit 4, row 20 and a content area of
        // 320 x 188, the width gives 304 x 228, but only 152 is available, so the view becomes 202
        // x 152.
        int avail = c.bottom - c.top - m.row - m.unit * 4;
        if (h > avail) {
            h = avail;
            w = h * 4 / 3;
        }
        RECT view{(c.left + c.right - w) / 2, c.top + m.unit * 2, (c.left + c.right + w) / 2, c.top + m.unit * 2 + h};
        DrawScene(dc, view);
        int mark = m.unit * 3, t = std::max(1, m.unit / 2);
        // The low bit of corner picks right over left, the high bit bottom over top: 2 is bottom
        // left. Each mark is a horizontal bar at x, y and a vertical one at vx, vy.
        for (int corner = 0; corner < 4; ++corner) {
            int x = corner % 2 ? view.right - m.unit - mark : view.left + m.unit;
            int y = corner / 2 ? view.bottom - m.unit - t : view.top + m.unit;
            Fill(dc, {x, y, x + mark, y + t}, kBarText);
            int vx = corner % 2 ? view.right - m.unit - t : view.left + m.unit;
            int vy = corner / 2 ? view.bottom - m.unit - mark : view.top + m.unit;
            Fill(dc, {vx, vy, vx + t, vy + mark}, kBarText);
        }
        RECT hint{c.left, view.bottom + m.unit, c.right, view.bottom + m.unit + m.row};
        Text(dc, u"Tap the picture or press Capture", hint, Font(m.small_font), RGB(200, 200, 200),
             DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        // Until the first paint view_ is empty, and no tap falls inside it.
        view_ = view;
    }
    void OnSoftKey(bool left) override { Close(left ? IDOK : IDCANCEL); }
    bool OnKeyDown(UINT vk) override
    {
        if (vk == VK_RETURN) Close(IDOK);
        if (vk == VK_ESCAPE) Close(IDCANCEL);
        return true;
    }
    void OnPenUp(POINT p) override
    {
        // Only the point of release counts, not where the pen went down.
        if (PtInRect(&view_, p)) Close(IDOK);
    }

private:
    RECT view_{};
};

}  // namespace

HRESULT SHCameraCapture(PSHCAMERACAPTURE c)
{
    // The size is checked before other fields are read or written, since a structure of another
    // size may lay them out differently.
    if (!c || c->cbSize != sizeof(SHCAMERACAPTURE)) return E_INVALIDARG;
    // Cleared early, so a cancel or a later failure leaves no old path behind.
    c->szFile[0] = 0;
    if (c->Mode != CAMERACAPTURE_MODE_STILL) return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    if (c->pszInitialDir && *c->pszInitialDir) {
        DWORD attributes = GetFileAttributesW(c->pszInitialDir);
        if (attributes == 0xFFFFFFFF || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return E_INVALIDARG;
    }
    std::string answer = ScriptedAnswer("DORVANE_CAMERA_ANSWER", "camera");
    // Without a screen, only the answer "capture" takes a picture; any other counts as a cancel.
    if (!ShowsScreen(answer)) return answer == "capture" ? TakePicture(c) : S_FALSE;
    CameraScreen screen(*c);
    if (!screen.Create(c->hwndOwner)) return E_OUTOFMEMORY;
    // S_FALSE passes SUCCEEDED(), so a caller must compare with S_OK to tell a picture from a
    // cancel.
    if (screen.Run() != IDOK) return S_FALSE;
    return TakePicture(c);
}
