// Modal dialogs on in-memory templates, message boxes, beeps and pop-up menus.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <wingdi.h>

#include "plat/device.h"
#include "plat/server.h"
#include "plat/sound.h"
#include "user_internal.h"

namespace plat::user {

using namespace plat::wire;

// Runs modal dialogs built from in-memory templates, message boxes that a script or a user can
// answer, and pop-up menus. All three create a window and then pump the current queue in a nested
// loop until the state tied to that window says it is finished. A loop that meets WM_QUIT stops,
// takes its window down and posts the quit again for the loop around it. Box and menu state lives
// on the stack of the running call and is reached through GWLP_USERDATA, while a dialog's result
// sits in its window record under Lock(). Message boxes also leave a line in a log that can be
// read back as records.
WNDPROC DialogProcedure();
HWND CreateWindowInternal(DWORD exStyle, const std::u16string& cls, ATOM atom, WNDPROC proc, DLGPROC dlgproc,
                          LPCWSTR title, DWORD style, int x, int y, int width, int height, HWND owner,
                          HINSTANCE instance, LPVOID param, bool is_dialog, LPARAM init_param);

namespace {

// Skips a sz_Or_Ord field of a template: 0x0000 (none), 0xFFFF + ordinal, or text.
const WORD* SkipField(const WORD* p, std::u16string* text)
{
    // Returns the first word after the field, so calls can be chained through menu, class and
    // title. An ordinal takes two words, the marker and the number, and adds nothing to text; a
    // string is copied up to its terminating zero, which is skipped as well.
    if (*p == 0) return p + 1;
    if (*p == 0xFFFF) return p + 2;
    while (*p) {
        if (text) text->push_back(char16_t(*p));
        ++p;
    }
    return p + 1;
}

// Tells the modal loop when to stop. A window that can no longer be found counts as ended and
// leaves *result untouched, so the caller must set a start value. The flag and the result are read
// under one lock, matching the way EndDialog writes them.
bool DialogEnded(HWND dlg, INT_PTR* result)
{
    auto w = FindLocal(dlg);
    if (!w) return true;
    std::lock_guard<std::mutex> lk(Lock());
    if (w->dialog_ended) {
        *result = w->dialog_result;
        return true;
    }
    return false;
}

// Turns UTF-16 into UTF-8 for one field of the message box log. Each code unit is encoded alone,
// so the halves of a surrogate pair become three bytes each, and Widen restores them the same way.
std::string Narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            // The log separates fields with tabs and records with newlines, so these characters
            // become spaces; otherwise a caption or text could break a record apart.
            out.push_back(c == '\t' || c == '\n' || c == '\r' ? ' ' : char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            // Three-byte form: 0x20AC gives 0xE2, 0x82, 0xAC.
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Reverses Narrow, except for the tabs and line breaks that were turned into spaces. A byte that
// starts no complete one-, two- or three-byte sequence yields one '?' and the scan moves on by a
// single byte, so damaged input cannot stall the loop or read past the end.
std::u16string Widen(const std::string& s)
{
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = (unsigned char)s[i];
        if (c < 0x80) {
            out.push_back(c);
            i += 1;
        } else if ((c >> 5) == 6 && i + 1 < s.size()) {
            out.push_back(char16_t(((c & 0x1F) << 6) | (s[i + 1] & 0x3F)));
            i += 2;
        } else if ((c >> 4) == 14 && i + 2 < s.size()) {
            out.push_back(char16_t(((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F)));
            i += 3;
        } else {
            out.push_back(u'?');
            i += 1;
        }
    }
    return out;
}

// Accepts a button name in any letter case or its decimal id from IDOK to IDNO, so "Yes" and "6"
// both give IDYES. Zero means that the text names no button, which MessageBoxW takes as a cue to
// try the next source.
int ParseAnswer(const std::string& s)
{
    static const std::pair<const char*, int> names[] = {{"ok", IDOK},       {"cancel", IDCANCEL}, {"abort", IDABORT},
                                                        {"retry", IDRETRY}, {"ignore", IDIGNORE}, {"yes", IDYES},
                                                        {"no", IDNO}};
    for (auto& [n, v] : names)
        if (strcasecmp(s.c_str(), n) == 0) return v;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    // The whole string must be a number: "6x" stops at the x and is rejected.
    if (end && *end == 0 && v >= IDOK && v <= IDNO) return int(v);
    return 0;
}

// Whether an answer is one of the buttons of the box type.
bool AnswerFits(UINT type, int answer)
{
    switch (type & MB_TYPEMASK) {
    case MB_OK: return answer == IDOK;
    case MB_OKCANCEL: return answer == IDOK || answer == IDCANCEL;
    case MB_ABORTRETRYIGNORE: return answer == IDABORT || answer == IDRETRY || answer == IDIGNORE;
    case MB_YESNOCANCEL: return answer == IDYES || answer == IDNO || answer == IDCANCEL;
    case MB_YESNO: return answer == IDYES || answer == IDNO;
    case MB_RETRYCANCEL: return answer == IDRETRY || answer == IDCANCEL;
    default: return false;
    }
}

// Used when no fitting answer exists or a quit interrupts the box. MB_YESNO has no Cancel button,
// so it falls back to No, and MB_ABORTRETRYIGNORE falls back to Abort.
int DefaultAnswer(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OK: return IDOK;
    case MB_YESNO: return IDNO;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDCANCEL;
    }
}

std::string RunFile(const char* name) { return plat::DeviceDir() + "/run/" + name; }

// ---- the message box window, when someone looks at the screen ----

struct BoxButton {
    const char16_t* label;
    int id;
};

std::vector<BoxButton> Buttons(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{u"OK", IDOK}, {u"Cancel", IDCANCEL}};
    case MB_ABORTRETRYIGNORE: return {{u"Abort", IDABORT}, {u"Retry", IDRETRY}, {u"Ignore", IDIGNORE}};
    case MB_YESNOCANCEL: return {{u"Yes", IDYES}, {u"No", IDNO}, {u"Cancel", IDCANCEL}};
    case MB_YESNO: return {{u"Yes", IDYES}, {u"No", IDNO}};
    case MB_RETRYCANCEL: return {{u"Retry", IDRETRY}, {u"Cancel", IDCANCEL}};
    default: return {{u"OK", IDOK}};
    }
}

// Shared by RunBoxWindow and BoxProc through the window's user data. deflt is an index into
// buttons, whereas answer is a button id; zero means still open, which works because the ids start
// at 1.
struct BoxState {
    std::u16string caption, text;
    std::vector<BoxButton> buttons;
    int deflt = 0;
    int answer = 0;
};

// Height of both the title bar and the soft key bar; a 32-pixel icon gives 24. Painting and tap
// testing both call this, so the drawn bar and the area that reacts stay the same.
int BarHeight() { return GetSystemMetrics(SM_CXICON) * 3 / 4; }

void PaintBox(HWND hwnd, BoxState* b)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    int bar = BarHeight();
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT title{0, 0, r.right, bar}, foot{0, r.bottom - bar, r.right, r.bottom};
    FillRect(dc, &title, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    FillRect(dc, &foot, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    RECT t = title;
    t.left += 4;
    // DT_NOPREFIX here and for the body text keeps an ampersand in the caller's strings visible
    // instead of turning it into an underline.
    DrawTextW(dc, b->caption.c_str(), -1, &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // Soft keys: the first button on the left, the second (or the only one) on the right.
    size_t n = b->buttons.size();
    RECT left{0, foot.top, r.right / 2, foot.bottom}, right{r.right / 2, foot.top, r.right, foot.bottom};
    DrawTextW(dc, b->buttons[0].label, -1, n == 1 ? &right : &left, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (n > 1) DrawTextW(dc, b->buttons[1].label, -1, &right, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SetTextColor(dc, RGB(0, 0, 0));
    RECT body{6, bar + 6, r.right - 6, r.bottom - bar - 6};
    DrawTextW(dc, b->text.c_str(), -1, &body, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK BoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* b = reinterpret_cast<BoxState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_CREATE) {
        // The BoxState pointer arrives as the creation parameter. Messages sent before this point
        // find no state and go to DefWindowProcW.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        return 0;
    }
    if (!b) return DefWindowProcW(hwnd, msg, wParam, lParam);
    size_t n = b->buttons.size();
    auto cancel = [&] {
        for (auto& x : b->buttons)
            if (x.id == IDCANCEL || x.id == IDNO) return x.id;
        return b->buttons.back().id;
    };
    switch (msg) {
    case WM_PAINT: PaintBox(hwnd, b); return 0;
    // The soft keys answer on release, Enter and Escape on press. With a single button both F1 and
    // F2 choose it.
    case WM_KEYUP:
        if (wParam == VK_F1)
            b->answer = b->buttons[0].id;
        else if (wParam == VK_F2)
            b->answer = b->buttons[n > 1 ? 1 : 0].id;
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_RETURN)
            b->answer = b->buttons[size_t(b->deflt)].id;
        else if (wParam == VK_ESCAPE)
            b->answer = cancel();
        return 0;
    case WM_LBUTTONUP: {
        RECT r;
        GetClientRect(hwnd, &r);
        int y = HIWORD(lParam), x = LOWORD(lParam);
        // Taps count only inside the bottom bar. Its left half is the first button and its right
        // half the second; with one button the whole bar answers, although the label is drawn on
        // the right.
        if (y >= r.bottom - BarHeight() && y < r.bottom)
            b->answer = (n == 1 || x >= r.right / 2) ? b->buttons[n > 1 ? 1 : 0].id : b->buttons[0].id;
        return 0;
    }
    // Closing only records an answer. The window stays until RunBoxWindow leaves its loop and
    // destroys it.
    case WM_CLOSE: b->answer = cancel(); return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A plain modal window on the desktop; the soft keys, a tap on them, Enter or Escape answer.
int RunBoxWindow(HWND owner, const std::u16string& caption, const std::u16string& text, UINT type)
{
    // The class is registered once, on the first box, and later boxes reuse the atom.
    static const ATOM atom = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = BoxProc;
        wc.lpszClassName = u"Dorvane MessageBox";
        return RegisterClassW(&wc);
    }();
    BoxState b;
    b.caption = caption;
    b.text = text;
    b.buttons = Buttons(type);
    // The default button bits become a zero-based index, limited to the buttons present:
    // MB_DEFBUTTON3 is 0x200, giving 2, which becomes 1 on a box with two buttons.
    b.deflt = std::min<int>(int((type & MB_DEFMASK) >> 8), int(b.buttons.size()) - 1);
    int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    // The box spans the screen's width and its middle third in height. It keeps a pointer to the
    // local b, so it must be destroyed before this function returns.
    HWND box = CreateWindowExW(WS_EX_TOPMOST, MAKEINTATOM(atom), caption.c_str(), WS_POPUP | WS_VISIBLE, 0, h / 3, w,
                               h / 3, owner && IsWindow(owner) ? owner : nullptr, nullptr, nullptr, &b);
    if (!box) return 0;
    // Remembers whether this call is the one that disables the owner. An owner that was already
    // disabled, for instance by an outer modal window, must stay so afterwards.
    bool reenable = owner && FindLocal(owner) && IsWindowEnabled(owner);
    if (reenable) EnableWindow(owner, FALSE);
    auto q = CurrentQueue();
    bool quit = false;
    WPARAM quit_code = 0;
    // The loop also ends if something else destroys the box. The answer is then still 0, and
    // MessageBoxW replaces it with the default.
    while (!b.answer && IsWindow(box)) {
        MSG msg;
        FetchMessage(*q, &msg, nullptr, 0, 0, true, true);
        if (msg.message == WM_QUIT) {
            quit = true;
            quit_code = msg.wParam;
            b.answer = DefaultAnswer(type);
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // The owner is enabled before the box goes away, because a disabled window cannot take the
    // activation back.
    if (reenable) EnableWindow(owner, TRUE);
    if (IsWindow(box)) DestroyWindow(box);
    if (quit) PostQuitMessage(int(quit_code));
    return b.answer;
}

}  // namespace

}  // namespace plat::user

using namespace plat::user;

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW templ, HWND parent, DLGPROC proc, LPARAM initParam)
{
    if (!templ || !proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (parent && !IsWindow(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Header (plain or extended), menu, class, title; the font and controls are not used.
    const auto* words = reinterpret_cast<const WORD*>(templ);
    // An extended template starts with version 1 and the signature 0xFFFF; a plain one starts with
    // its style, so the two headers need different offsets.
    bool extended = words[0] == 1 && words[1] == 0xFFFF;
    DWORD style, exstyle;
    short tx, ty, tcx, tcy;
    const WORD* p;
    if (extended) {
        const BYTE* b = reinterpret_cast<const BYTE*>(templ);
        // The extended header is read by byte offset: 4 is skipped as unused, the styles follow at
        // 8 and 12, the item count at 16 is skipped, and position and size fill 18 to 25. The menu
        // field therefore begins at 26.
        std::memcpy(&exstyle, b + 8, 4);
        std::memcpy(&style, b + 12, 4);
        std::memcpy(&tx, b + 18, 2);
        std::memcpy(&ty, b + 20, 2);
        std::memcpy(&tcx, b + 22, 2);
        std::memcpy(&tcy, b + 24, 2);
        p = reinterpret_cast<const WORD*>(b + 26);
    } else {
        style = templ->style;
        exstyle = templ->dwExtendedStyle;
        tx = templ->x;
        ty = templ->y;
        tcx = templ->cx;
        tcy = templ->cy;
        p = reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(templ) + sizeof(DLGTEMPLATE));
    }
    // Menu and class are stepped over only to reach the title. A title given as an ordinal leaves
    // the string empty.
    p = SkipField(p, nullptr);
    p = SkipField(p, nullptr);
    std::u16string title;
    SkipField(p, &title);
    // Dialog units from the system font: 4 x 8 units are one average character.
    int scale = GetSystemMetrics(SM_CXICON) > 44 ? 2 : 1;
    int bx = 5 * scale, by = 13 * scale;
    // At scale 1 a template of 160 by 80 units becomes 160 * 5 / 4 = 200 by 80 * 13 / 8 = 130
    // pixels. Multiplying first keeps the precision that an early integer division would lose.
    int width = tcx * bx / 4, height = tcy * by / 8;
    int x = tx * bx / 4, y = ty * by / 8;
    // Template positions are relative to the parent's client area, so they are moved to screen
    // coordinates. DS_CENTER below replaces the result and centres on the screen, not on the
    // parent.
    if (parent) {
        POINT origin{0, 0};
        ClientToScreen(parent, &origin);
        x += origin.x;
        y += origin.y;
    }
    if (style & DS_CENTER) {
        x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
        y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    }
    bool reenable = parent && IsWindowEnabled(parent) && FindLocal(parent);
    if (reenable) EnableWindow(parent, FALSE);
    // WS_VISIBLE is held back so that the dialog is created hidden. If it has already been ended
    // when creation returns, the check below keeps it from being shown at all.
    HWND dlg =
        CreateWindowInternal(exstyle, u"Dialog", 0, DialogProcedure(), proc, title.c_str(), style & ~DWORD(WS_VISIBLE),
                             x, y, width, height, parent, instance, nullptr, true, initParam);
    if (!dlg) {
        if (reenable) EnableWindow(parent, TRUE);
        return -1;
    }
    INT_PTR result = 0;
    if (!DialogEnded(dlg, &result)) ShowWindow(dlg, SW_SHOW);

    auto q = CurrentQueue();
    bool quit = false;
    WPARAM quit_code = 0;
    while (!DialogEnded(dlg, &result)) {
        MSG msg;
        FetchMessage(*q, &msg, nullptr, 0, 0, true, true);
        if (msg.message == WM_QUIT) {
            // The program's loop must see the quit too.
            quit = true;
            quit_code = msg.wParam;
            result = 0;
            break;
        }
        if (msg.message == WM_KEYDOWN && msg.hwnd == dlg && (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE)) {
            auto w = FindLocal(dlg);
            // Enter and Escape aimed at the dialog itself are sent as IDOK and IDCANCEL commands,
            // and the key is not translated or dispatched further. Keys addressed to a child
            // window take the normal path.
            if (w) CallProc(w, WM_COMMAND, msg.wParam == VK_RETURN ? IDOK : IDCANCEL, 0);
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (reenable) EnableWindow(parent, TRUE);
    // The owner comes in front again only when the dialog held the foreground as the server
    // removed it: a window that another program showed meanwhile keeps it.
    ActChange taken;
    if (IsWindow(dlg)) DestroyWindowInternal(dlg, &taken);
    if (parent && taken.old_fg == FromHwnd(dlg) && taken.new_fg != FromHwnd(parent) && FindLocal(parent))
        SetForegroundWindow(parent);
    if (quit) PostQuitMessage(int(quit_code));
    return result;
}

// Only marks the dialog as ended; the loop in DialogBoxIndirectParamW destroys the window. The
// first result stands: a second call returns TRUE but changes nothing.
BOOL EndDialog(HWND dialog, INT_PTR result)
{
    auto w = FindLocal(dialog);
    if (!w || !w->is_dialog) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> lk(Lock());
        if (!w->dialog_ended) {
            w->dialog_ended = true;
            w->dialog_result = result;
        }
    }
    // The modal loop may be waiting for a message, so its queue is woken to make it check the flag
    // again.
    w->queue->Wake();
    return TRUE;
}

// Packs the horizontal unit in the low word and the vertical one in the high word, 5 and 13 at
// scale 1. The scale rule must match the one in DialogBoxIndirectParamW, or sizes computed by
// callers will differ from real dialogs.
LONG GetDialogBaseUnits()
{
    int scale = GetSystemMetrics(SM_CXICON) > 44 ? 2 : 1;
    return MAKELONG(5 * scale, 13 * scale);
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    // Scripted: the environment, then the device setting, then the safe default.
    int answer = 0;
    const char* env = std::getenv("DORVANE_MESSAGEBOX_ANSWER");
    std::string setting = plat::GetDeviceSetting("messagebox_answer", "");
    if (env) answer = ParseAnswer(env);
    // The setting is also consulted when the environment value names no button. "screen" parses to
    // 0 as well, so screen below follows the environment if it is set and the setting otherwise.
    if (!answer) answer = ParseAnswer(setting);
    // "screen": the box is shown for the user (a test's input) to answer, as with a desktop.
    bool screen = (env && std::strcmp(env, "screen") == 0) || (!env && setting == "screen");
    std::u16string t = text ? std::u16string(text) : u"";
    std::u16string c = caption ? std::u16string(caption) : u"Error";
    // Someone looks at the screen and nothing is scripted: the user answers.
    if (!answer)
        if (auto conn = Conn(); conn && (screen || conn->desktop())) answer = RunBoxWindow(owner, c, t, type);
    // Catches scripted answers for the wrong kind of box as well as an unanswered 0: a scripted
    // "yes" on an MB_OK box is returned and logged as IDOK.
    if (!AnswerFits(type, answer)) answer = DefaultAnswer(type);
    std::ofstream log(RunFile("messageboxes.log"), std::ios::app);
    // One line per box: type, caption, text, answer. RecordedMessageBoxes depends on this order
    // and on the three tabs.
    log << type << '\t' << Narrow(c) << '\t' << Narrow(t) << '\t' << answer << '\n';
    return answer;
}

// Recorded in the sound log; a desktop window flashes its frame.
BOOL MessageBeep(UINT type)
{
    plat::RecordBeep(type);
    if (auto c = ExistingConn(); c && c->desktop()) c->Send(BeepRequest{type});
    return TRUE;
}

namespace plat {

// Reads the log back in the order written. A log that cannot be opened gives an empty list, and
// lines with fewer than three tabs are skipped.
std::vector<MessageBoxRecord> RecordedMessageBoxes()
{
    std::vector<MessageBoxRecord> out;
    std::ifstream in(plat::user::RunFile("messageboxes.log"));
    std::string line;
    while (std::getline(in, line)) {
        MessageBoxRecord r;
        size_t a = line.find('\t'), b = line.find('\t', a + 1), c = line.rfind('\t');
        if (a == std::string::npos || b == std::string::npos || c <= b) continue;
        r.type = UINT(std::strtoul(line.substr(0, a).c_str(), nullptr, 10));
        r.caption = plat::user::Widen(line.substr(a + 1, b - a - 1));
        r.text = plat::user::Widen(line.substr(b + 1, c - b - 1));
        r.answer = std::atoi(line.substr(c + 1).c_str());
        out.push_back(r);
    }
    return out;
}

std::vector<UINT> RecordedBeeps()
{
    std::vector<UINT> out;
    for (const SoundEvent& e : SoundEvents())
        if (e.beep) out.push_back(UINT(e.beep_type));
    return out;
}

}  // namespace plat

// ---- pop-up menus ----

namespace plat::user {
namespace {

struct MenuItem {
    UINT flags;
    UINT_PTR id;
    std::u16string text;
};

struct Menu {
    std::vector<MenuItem> items;
};

std::mutex g_menu_mu;
// Callers must hold g_menu_mu. The list is allocated once and not freed, so it remains usable
// while static objects are being torn down.
std::vector<Menu*>& Menus()
{
    static auto* m = new std::vector<Menu*>();
    return *m;
}

// A handle is the Menu's address, but it is only compared with the listed pointers and not
// dereferenced, so an unknown or destroyed handle gives nullptr. The lock is not recursive: do not
// call this with g_menu_mu held.
Menu* LookupMenu(HMENU h)
{
    std::lock_guard<std::mutex> lk(g_menu_mu);
    for (Menu* m : Menus())
        if (reinterpret_cast<HMENU>(m) == h) return m;
    return nullptr;
}

// State of one open menu, shared by TrackPopupMenuEx and MenuProc. done with chosen still 0 means
// the menu was dismissed. The menu pointer is not owned, so the menu must outlive the tracking.
struct Tracking {
    Menu* menu;
    int selected = -1;
    bool done = false;
    UINT_PTR chosen = 0;
};

int RowHeight() { return GetSystemMetrics(SM_CXICON) * 5 / 8; }

// Rows that fail this test are drawn grey, skipped by the arrow keys and ignored when tapped; the
// menu stays open after such a tap.
bool Choosable(const MenuItem& i) { return !(i.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED | MF_POPUP)); }

void MoveSelection(Tracking* t, int step)
{
    int n = int(t->menu->items.size());
    for (int k = 1; k <= n; ++k) {
        // Steps through the rows with wrap-around; adding n * 2 keeps the value positive before
        // the modulo. With 4 rows and no selection, Down tries (-1 + 1 + 8) % 4 = 0 and Up tries
        // (0 - 1 + 8) % 4 = 3. If no row can be chosen, the selection stays as it was.
        int i = ((t->selected < 0 ? (step > 0 ? -1 : 0) : t->selected) + step * k + n * 2) % n;
        if (Choosable(t->menu->items[size_t(i)])) {
            t->selected = i;
            return;
        }
    }
}

LRESULT CALLBACK MenuProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* t = reinterpret_cast<Tracking*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_CREATE) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        return 0;
    }
    if (!t) return DefWindowProcW(hwnd, msg, wParam, lParam);
    int row = RowHeight();
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetBkMode(dc, TRANSPARENT);
        for (size_t i = 0; i < t->menu->items.size(); ++i) {
            const MenuItem& item = t->menu->items[i];
            RECT ir{0, int(i) * row, r.right, int(i + 1) * row};
            if (item.flags & MF_SEPARATOR) {
                RECT line{4, ir.top + row / 2, r.right - 4, ir.top + row / 2 + 1};
                FillRect(dc, &line, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
                continue;
            }
            bool sel = int(i) == t->selected;
            if (sel) FillRect(dc, &ir, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            SetTextColor(dc, !Choosable(item) ? RGB(128, 128, 128) : sel ? RGB(255, 255, 255) : RGB(0, 0, 0));
            ir.left += 6;
            DrawTextW(dc, item.text.c_str(), -1, &ir, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_KEYDOWN:
        if (wParam == VK_UP || wParam == VK_DOWN) {
            MoveSelection(t, wParam == VK_UP ? -1 : 1);
            InvalidateRect(hwnd, nullptr, FALSE);
        } else if (wParam == VK_RETURN && t->selected >= 0) {
            t->chosen = t->menu->items[size_t(t->selected)].id;
            t->done = true;
        } else if (wParam == VK_ESCAPE || wParam == VK_F4 || wParam == VK_F2) {
            t->done = true;
        }
        return 0;
    case WM_LBUTTONUP: {
        RECT r;
        GetClientRect(hwnd, &r);
        // With the capture held, taps outside the popup arrive too, possibly with negative
        // coordinates, so the signed macros are needed. The y >= 0 test matters because -5 / 20 is
        // 0 and would otherwise hit the first row.
        int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        int i = y / row;
        if (x >= 0 && x < r.right && y >= 0 && i < int(t->menu->items.size())) {
            if (Choosable(t->menu->items[size_t(i)])) {
                t->chosen = t->menu->items[size_t(i)].id;
                t->done = true;
            }
        } else {
            t->done = true;  // a tap outside closes the menu
        }
        return 0;
    }
    // Another window took the capture, so outside taps would no longer arrive here; the menu
    // closes without a choice.
    case WM_CAPTURECHANGED:
        if (HWND(lParam) != hwnd) t->done = true;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace
}  // namespace plat::user

// The list holds the menu until DestroyMenu deletes it.
HMENU CreatePopupMenu()
{
    auto* m = new plat::user::Menu;
    std::lock_guard<std::mutex> lk(plat::user::g_menu_mu);
    plat::user::Menus().push_back(m);
    return reinterpret_cast<HMENU>(m);
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCWSTR text)
{
    plat::user::Menu* m = plat::user::LookupMenu(menu);
    if (!m) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    // Taken only after LookupMenu has released the same mutex; locking earlier would deadlock.
    std::lock_guard<std::mutex> lk(plat::user::g_menu_mu);
    m->items.push_back({flags, idNewItem, (flags & MF_SEPARATOR) || !text ? u"" : std::u16string(text)});
    return TRUE;
}

BOOL DestroyMenu(HMENU menu)
{
    std::lock_guard<std::mutex> lk(plat::user::g_menu_mu);
    auto& all = plat::user::Menus();
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (reinterpret_cast<HMENU>(*it) == menu) {
            delete *it;
            all.erase(it);
            return TRUE;
        }
    }
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND hwnd, LPTPMPARAMS params)
{
    plat::user::Menu* m = plat::user::LookupMenu(menu);
    if (!m || m->items.empty()) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    if (!hwnd || !FindLocal(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    static const ATOM atom = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = plat::user::MenuProc;
        wc.lpszClassName = u"Dorvane PopupMenu";
        return RegisterClassW(&wc);
    }();
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    int h = plat::user::RowHeight() * int(m->items.size());
    int w = sw * 2 / 3;
    if (flags & TPM_RIGHTALIGN)
        x -= w;
    else if (flags & TPM_CENTERALIGN)
        x -= w / 2;
    if (flags & TPM_BOTTOMALIGN)
        y -= h;
    else if (flags & TPM_VCENTERALIGN)
        y -= h / 2;
    // Keeps the popup on the screen after alignment: on a 240-pixel screen w is 160, so x = 200
    // moves to 80. The outer max comes last, so a menu taller than the screen starts at the top.
    x = std::max(0, std::min(x, sw - w));
    y = std::max(0, std::min(y, sh - h));
    plat::user::Tracking t{m};
    SendMessageW(hwnd, WM_ENTERMENULOOP, TRUE, 0);
    HWND popup =
        CreateWindowExW(WS_EX_TOPMOST, MAKEINTATOM(atom), u"", WS_POPUP, x, y, w, h, hwnd, nullptr, nullptr, &t);
    if (!popup) {
        // The window was already told that a menu loop began, so the failure path must send the
        // matching exit message.
        SendMessageW(hwnd, WM_EXITMENULOOP, TRUE, 0);
        return FALSE;
    }
    // The pen is the menu's before anyone can see it.
    SetCapture(popup);
    ShowWindow(popup, SW_SHOW);
    auto q = CurrentQueue();
    bool quit = false;
    WPARAM quit_code = 0;
    while (!t.done && IsWindow(popup)) {
        MSG msg;
        FetchMessage(*q, &msg, nullptr, 0, 0, true, true);
        if (msg.message == WM_QUIT) {
            quit = true;
            quit_code = msg.wParam;
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (GetCapture() == popup) ReleaseCapture();
    // The popup holds a pointer to the local t, so it has to be gone before this function returns.
    if (IsWindow(popup)) DestroyWindow(popup);
    SendMessageW(hwnd, WM_EXITMENULOOP, TRUE, 0);
    if (quit) PostQuitMessage(int(quit_code));
    // With TPM_RETURNCMD the caller gets the chosen id, or 0 after a dismissal, and no command is
    // posted. Otherwise the choice is posted as WM_COMMAND and TRUE is returned even when nothing
    // was chosen.
    if (flags & TPM_RETURNCMD) return BOOL(t.chosen);
    if (t.chosen) PostMessageW(hwnd, WM_COMMAND, t.chosen, 0);
    return TRUE;
}
