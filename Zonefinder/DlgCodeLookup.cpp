#include "DlgCodeLookup.h"

#include "QorColorScheme.h"
#include "QorDraw.h"
#include "QorPaintExtras.h"
#include "QorRegistry.h"
#include "QorStrings.h"
#include "QorUtils.h"
#include "ZonefinderSkin.h"
#include "resource.h"

namespace {

const WCHAR kUnknown[] = u"unknown";
const WCHAR kAboutText[] = u"Dorvane\n1.4.5\n\nZonala\n1.0.2";
const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);
const int kSchemeCount = 6;

// Black at the offset, then white in place.
// Text over a copy of itself in the shadow colour, moved by dx, dy.
void ShadowText(HDC dc, const WCHAR* text, const RECT& rect, UINT format, HFONT font, int dx, int dy,
                COLORREF color = kWhite, COLORREF shadowColor = kBlack)
{
    RECT shadow = {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
    QorDrawText(dc, text, &shadow, format, font, shadowColor, TRANSPARENT);
    RECT r = rect;
    QorDrawText(dc, text, &r, format, font, color, TRANSPARENT);
}

// Under the dark grey of the "Search By:" value on its dark grey row: a light shadow that
// outlines the letters.
const COLORREF kValueShadow = RGB(0xC8, 0xC8, 0xC8);

void PlainText(HDC dc, const WCHAR* text, const RECT& rect, UINT format, HFONT font, COLORREF color)
{
    RECT r = rect;
    QorDrawText(dc, text, &r, format, font, color, TRANSPARENT);
}

const UINT kCentred = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
const UINT kLeft = DT_LEFT | DT_VCENTER | DT_SINGLELINE;

bool Present(const WCHAR* text) { return text && *text; }

}  // namespace

// ---- Layout and formatting ----------------------------------------------------------------------

void ComputeCodeLookupLayout(const RECT& client, int I, int s, int highRes, CodeLookupLayout* o)
{
    const int L = client.left, T = client.top, R = client.right, B = client.bottom;
    const int c = (s / 4) * 2, g = highRes ? 200 : 100;
    SetRect(&o->selector, L + c, T + c, R - c, T + c + 3 * s / 2);
    SetRect(&o->heading, L + 2 * c, T + c, R - c, o->selector.bottom);
    SetRect(&o->globe, R - c - g, T + c, R - c, T + c + g);
    SetRect(&o->search, L + c, o->selector.bottom + c, R - c, o->selector.bottom + c + 8 * I / 3);
    const RECT& P = o->search;
    SetRect(&o->result, L + c, P.top, R - c, B - 3 * I / 4 - c);
    SetRect(&o->input, P.left + 2 * c, P.top + 3 * s / 4, o->globe.left - 2 * c, P.top + 3 * s / 4 + 17 * s / 10);
    const int w = (s / 4 + o->globe.left - P.left) / 2;
    SetRect(&o->clear, P.left + s / 4, o->input.bottom + c, P.left + s / 4 + w, P.bottom - s / 4);
    SetRect(&o->locate, o->clear.right + s / 4, o->clear.top, o->clear.right + s / 4 + w, o->clear.bottom);
    SetRect(&o->row, L + c, P.bottom + s / 4, R - c, P.bottom + s / 4 + 3 * s / 2);
    const RECT& S = o->row;
    SetRect(&o->rowLabel, S.left + c, S.top, S.right, S.bottom);
    SetRect(&o->rowValue, S.left, S.top, S.right - c, S.bottom);
    for (int k = 0; k < 9; ++k) SetRect(&o->lines[k], L + 2 * c, P.top + c + k * s, R - 2 * c, P.top + c + (k + 1) * s);
    const int O = 5 * I / 4;
    o->oneRow = (B - (s / 4) * 3 - S.bottom) / 2 < O;
    if (o->oneRow) {
        const int W = (R - L) / 10;
        for (int d = 0; d < 10; ++d)
            SetRect(&o->keys[d], L + d * W, S.bottom + s / 4, L + (d + 1) * W, S.bottom + s / 4 + O);
    } else {
        const int W = (R - L) / 5;
        const int upper = S.bottom + (B - s / 4 - I - 2 * O - S.bottom) / 2;
        const int lower = upper + O + s / 4;
        for (int d = 0; d < 10; ++d) {
            const int col = d % 5, top = d < 5 ? upper : lower;
            SetRect(&o->keys[d], L + col * W, top, L + (col + 1) * W, top + O);
        }
    }
    SetRect(&o->softLeft, L, B - 3 * I / 4, R - (R - L) / 2, B);
    SetRect(&o->softRight, L + (R - L) / 2, B - 3 * I / 4, R, B);
}

void FormatLookupTime(const SYSTEMTIME& t, WCHAR* out, int chars)
{
    int hour = t.wHour % 24;
    const WCHAR* half = hour < 12 ? u"am" : u"pm";
    hour %= 12;
    if (hour == 0) hour = 12;
    swprintf(out, chars, u"Local Time: %i:%.2i%s", hour, (int)(t.wMinute % 60), half);
}

void FormatPopulation(int population, WCHAR* out, int chars)
{
    if (!out || chars < 1) return;
    WCHAR digits[16];
    unsigned long long v = population < 0 ? 0ULL - (unsigned long long)(long long)population : population;
    int n = 0;
    do {
        digits[n++] = WCHAR(u'0' + v % 10);
        v /= 10;
    } while (v && n < 15);
    int o = 0;
    if (population < 0 && o < chars - 1) out[o++] = u'-';
    for (int i = n - 1; i >= 0 && o < chars - 1; --i) {
        out[o++] = digits[i];
        if (i > 0 && i % 3 == 0 && o < chars - 1) out[o++] = u',';
    }
    out[o] = 0;
}

HRESULT ZfScaleNearest(CQorBitmap* source, CQorBitmap* dest, int width, int height, BOOL useKey, COLORREF key)
{
    if (!source || !dest || !source->GetDC() || width < 1 || height < 1) return E_INVALIDARG;
    if (!source->Bits()) {
        HRESULT hr = source->EnsureDib();
        if (FAILED(hr)) return hr;
    }
    const int sw = source->Width(), sh = source->Height();
    if (sw < 1 || sh < 1) return E_INVALIDARG;
    dest->Destroy();
    HRESULT hr = dest->CreateSized(source->GetDC(), width, height, FALSE, TRUE, FALSE, source->Depth());
    if (FAILED(hr)) return hr;
    if (!useKey) {
        hr = dest->CreateAlpha(FALSE);
        if (FAILED(hr)) return hr;
    }
    // The key is tested on the source pixel itself, which is the working copy's rule: a keyed
    // pixel reads as black.
    for (int y = 0; y < height; ++y) {
        const int sy = int((long long)y * sh / height);
        for (int x = 0; x < width; ++x) {
            const int sx = int((long long)x * sw / width);
            COLORREF px = source->GetPixel(sx, sy);
            if (useKey && px == key) px = 0;
            dest->SetPixel(x, y, px);
            if (!useKey) dest->SetAlpha(x, y, source->GetAlpha(sx, sy));
        }
    }
    return S_OK;
}

// ---- Construction -------------------------------------------------------------------------------

CDlgCodeLookup::CDlgCodeLookup()
    : m_view(LOOKUP_VIEW_SEARCH), m_kind(ZONE_KIND_COUNTRY), m_layout{}, m_globeFrame(0), m_keyPressedFlags{},
      m_clearPressed(0), m_locatePressed(0), m_inputBoxMade(0), m_module(nullptr)
{
    const int I = GetSystemMetrics(SM_CXICON);
    static const struct {
        int height, weight;
    } kFonts[5] = {{4 * I / 9 - 1, 700}, {4 * I / 9, 700}, {I / 2, 700}, {3 * I / 4, 400}, {2 * I / 3, 700}};
    for (int i = 0; i < 5; ++i)
        m_fonts[i] = QorCreateFont(kFonts[i].height, kFonts[i].weight, TRUE, u"Tahoma", 0, 0, FALSE);
    m_input[0] = 0;
    DWORD scheme = 0;
    if (SUCCEEDED(QorRegGetDword(u"SOFTWARE\\Quillmark\\Dorvane\\Contacts", u"ColorScheme", &scheme)))
        QorColorScheme = int(scheme);
}

CDlgCodeLookup::~CDlgCodeLookup()
{
    for (HFONT& f : m_fonts) QorDeleteObject(&f);
    m_menu.DeleteAllItems();
    m_list.DeleteAllItems();
    m_table.ClearLists();
    // The string helper is released by the program after the screen is gone: the menu's and
    // the base's destructors still free their names through it.
}

LRESULT CDlgCodeLookup::OnCreate(HWND, WPARAM, LPARAM)
{
    m_showTitle = 0;
    m_showSoftKeyBar = 1;
    return 1;
}

LRESULT CDlgCodeLookup::OnMouseMove(HWND, const Position*) { return 1; }
LRESULT CDlgCodeLookup::OnDestroy(HWND, WPARAM, LPARAM) { return 1; }

HRESULT CDlgCodeLookup::LoadSchemeCell(HWND window, HINSTANCE module, int cell, CQorBitmap* out)
{
    CQorBitmap strip;
    HRESULT hr = strip.LoadGif(GetSchemeImageId(144), window, module, TRUE);
    if (FAILED(hr)) return hr;
    const int side = strip.Height();
    if (side < 1 || (cell + 1) * side > strip.Width()) return E_INVALIDARG;
    hr = out->CreateSized(strip.GetDC(), side, side, FALSE, TRUE, FALSE, 0);
    if (FAILED(hr)) return hr;
    QorDrawImage(out, 0, 0, side, side, &strip, cell * side, 0, 0, 255);
    return out->CreateAlpha(FALSE);
}

void CDlgCodeLookup::LoadImages(HWND window, HINSTANCE module)
{
    const bool high = IsHighRes();
    m_module = module;
    struct {
        CQorFrameImage* frame;
        UINT id;
    } frames[] = {
        {&m_resultPanel, UINT(high ? IDG_PANEL_HI : IDG_PANEL)},
        {&m_searchPanel, UINT(high ? IDG_PANEL_HI : IDG_PANEL)},
        {&m_buttonFace, UINT(high ? IDG_FACE_HI : IDG_FACE)},
        {&m_keyFace, UINT(high ? IDG_FACE_HI : IDG_FACE)},
        {&m_buttonPressed, UINT(high ? IDG_PRESSED_FACE_HI : IDG_PRESSED_FACE)},
        {&m_keyPressed, UINT(high ? IDG_PRESSED_FACE_HI : IDG_PRESSED_FACE)},
    };
    for (auto& f : frames)
        if (f.frame->Image()->IsEmpty()) f.frame->LoadGif(window, module, f.id, FALSE);

    if (m_selectorFrame.Image()->IsEmpty()) {
        CQorBitmap cell;
        if (SUCCEEDED(LoadSchemeCell(window, module, 7, &cell))) m_selectorFrame.Cut(&cell, FALSE);
    }
    if (m_arrow.IsEmpty()) LoadSchemeCell(window, module, 2, &m_arrow);

    if (m_globe.IsEmpty()) {
        if (high) {
            CQorBitmap strip;
            if (SUCCEEDED(strip.LoadGif(IDG_GLOBE, window, module, TRUE)))
                ZfScaleNearest(&strip, &m_globe, 6200, 200, FALSE, 0);
        } else {
            m_globe.LoadGif(IDG_GLOBE, window, module, TRUE);
        }
    }

    for (CQorPopupMenu* menu : {&m_menu, &m_list}) {
        menu->SetColors(kWhite, kWhite, GetSchemeColor());
        menu->SetFrameImage(IDG_MENU_FRAME);
        menu->SetIconStripImage(GetSchemeImageId(144));
        menu->SetSelectionImage(GetSchemeImageId(146));
        menu->LoadImages(window, module);
    }

    m_table.SetModule(module);
    m_table.Load();
    Trace(u"Images Loaded");
}

// ---- Layout -------------------------------------------------------------------------------------

bool CDlgCodeLookup::Layout(const RECT& client)
{
    if (client.right - client.left != GetSystemMetrics(SM_CXSCREEN) ||
        client.bottom - client.top != GetSystemMetrics(SM_CYSCREEN))
        return false;
    ComputeCodeLookupLayout(client, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CXSMICON), IsHighRes(), &m_layout);
    const CodeLookupLayout& l = m_layout;
    const int kw = l.keys[0].right - l.keys[0].left, kh = l.keys[0].bottom - l.keys[0].top;
    const int bw = l.clear.right - l.clear.left, bh = l.clear.bottom - l.clear.top;
    m_keyFace.SetSize(kw, kh);
    m_keyPressed.SetSize(kw, kh);
    m_buttonFace.SetSize(bw, bh);
    m_buttonPressed.SetSize(bw, bh);
    m_searchPanel.SetSize(l.search.right - l.search.left, l.search.bottom - l.search.top);
    m_resultPanel.SetSize(l.result.right - l.result.left, l.result.bottom - l.result.top);
    m_selectorFrame.SetSize(l.selector.right - l.selector.left, l.selector.bottom - l.selector.top);
    m_inputBox.DropImage();
    m_inputBoxMade = 0;
    return true;
}

LRESULT CDlgCodeLookup::OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    CQorSkinWnd::OnSize(hwnd, wParam, lParam);
    RECT client = {0, 0, LOWORD(lParam), HIWORD(lParam)};
    return Layout(client);
}

// ---- Input and lookup ---------------------------------------------------------------------------

void CDlgCodeLookup::Repaint(const RECT* rect, BOOL update)
{
    if (!m_hwnd) return;
    InvalidateRect(m_hwnd, rect, FALSE);
    if (update) UpdateWindow(m_hwnd);
}

bool CDlgCodeLookup::AddDigit(int digit)
{
    if (m_view != LOOKUP_VIEW_SEARCH || digit < 0 || digit > 9) return false;
    const int len = wcslen(m_input);
    if (len >= 4 || (len == 3 && m_input[0] != u'1')) return false;
    m_input[len] = WCHAR(u'0' + digit);
    m_input[len + 1] = 0;
    Repaint(&m_layout.input, FALSE);
    return true;
}

bool CDlgCodeLookup::ClearInput()
{
    if (m_view != LOOKUP_VIEW_SEARCH) return false;
    m_input[0] = 0;
    Repaint(&m_layout.input, FALSE);
    return true;
}

bool CDlgCodeLookup::Locate()
{
    if (m_view != LOOKUP_VIEW_SEARCH || !m_input[0]) return false;
    int code = 0;
    for (const WCHAR* p = m_input; *p >= u'0' && *p <= u'9'; ++p) code = code * 10 + (*p - u'0');
    if (!m_table.Select(code, m_kind)) {
        const int other = m_kind == ZONE_KIND_COUNTRY ? ZONE_KIND_AREA : ZONE_KIND_COUNTRY;
        if (!m_table.Select(code, other)) {
            wcscpy(m_input, kUnknown);
            Repaint(&m_layout.input, FALSE);
            if (m_hwnd) SetTimer(m_hwnd, LOOKUP_TIMER_UNKNOWN, 2500, nullptr);
            return true;
        }
        m_kind = other;
        Repaint(&m_layout.row, FALSE);
    }
    if (m_hwnd) SetTimer(m_hwnd, LOOKUP_TIMER_GLOBE, 33, nullptr);
    ZoneEntry* e = m_table.Selected();
    if (e && m_globeFrame == e->globeFrame) m_globeFrame = m_globeFrame >= 30 ? 0 : m_globeFrame + 1;
    return true;
}

LRESULT CDlgCodeLookup::OnTimer(HWND hwnd, WPARAM wParam, LPARAM)
{
    if (wParam == LOOKUP_TIMER_GLOBE) {
        m_globeFrame = m_globeFrame >= 30 ? 0 : m_globeFrame + 1;
        ZoneEntry* e = m_table.Selected();
        if (!e) {
            if (hwnd) KillTimer(hwnd, LOOKUP_TIMER_GLOBE);
        } else if (m_globeFrame == e->globeFrame) {
            if (hwnd) KillTimer(hwnd, LOOKUP_TIMER_GLOBE);
            m_view = LOOKUP_VIEW_RESULT;
            Repaint(nullptr, FALSE);
        } else {
            Repaint(&m_layout.globe, TRUE);
        }
        return 1;
    }
    if (wParam == LOOKUP_TIMER_UNKNOWN) {
        if (hwnd) KillTimer(hwnd, LOOKUP_TIMER_UNKNOWN);
        ClearInput();
        return 1;
    }
    return QorUnhandledDefault();
}

int CDlgCodeLookup::KeyAt(int x, int y) const
{
    for (int d = 0; d < 10; ++d)
        if (PtInRect(&m_layout.keys[d], POINT{x, y})) return d;
    return -1;
}

LRESULT CDlgCodeLookup::OnLButtonDown(HWND, const Position* pos)
{
    if (!pos || m_view != LOOKUP_VIEW_SEARCH) return QorUnhandledDefault();
    const int x = int(pos->x), y = int(pos->y);
    const RECT* hit = nullptr;
    if (PtInRect(&m_layout.clear, POINT{x, y})) {
        m_clearPressed = 1;
        hit = &m_layout.clear;
    } else if (PtInRect(&m_layout.locate, POINT{x, y})) {
        m_locatePressed = 1;
        hit = &m_layout.locate;
    } else {
        int d = KeyAt(x, y);
        if (d < 0) return QorUnhandledDefault();
        m_keyPressedFlags[d] = 1;
        hit = &m_layout.keys[d];
    }
    Repaint(hit, TRUE);
    return 1;
}

LRESULT CDlgCodeLookup::OnLButtonUp(HWND hwnd, const Position* pos)
{
    if (!pos || MenuOpen(TRUE)) return QorUnhandledDefault();
    const int x = int(pos->x), y = int(pos->y);
    if (m_showSoftKeyBar && PtInRect(&m_rcSoftKeyBar, POINT{x, y})) return CQorSkinWnd::OnLButtonUp(hwnd, pos);
    if (m_view != LOOKUP_VIEW_SEARCH) return QorUnhandledDefault();
    if (PtInRect(&m_layout.clear, POINT{x, y}) && m_clearPressed) {
        m_clearPressed = 0;
        Repaint(&m_layout.clear, FALSE);
        ClearInput();
        return 1;
    }
    if (PtInRect(&m_layout.locate, POINT{x, y}) && m_locatePressed) {
        m_locatePressed = 0;
        Repaint(&m_layout.locate, FALSE);
        Locate();
        return 1;
    }
    const int d = KeyAt(x, y);
    if (d >= 0 && m_keyPressedFlags[d]) {
        m_keyPressedFlags[d] = 0;
        Repaint(&m_layout.keys[d], FALSE);
        AddDigit(d);
        return 1;
    }
    for (int& f : m_keyPressedFlags) f = 0;
    m_clearPressed = m_locatePressed = 0;
    if (PtInRect(&m_layout.row, POINT{x, y})) m_kind = m_kind == ZONE_KIND_COUNTRY ? ZONE_KIND_AREA : ZONE_KIND_COUNTRY;
    Repaint(nullptr, FALSE);
    return 1;
}

LRESULT CDlgCodeLookup::OnChar(HWND, WPARAM wParam, LPARAM)
{
    const WCHAR ch = WCHAR(wParam);
    if (ch == 8) {
        const int len = wcslen(m_input);
        if (m_view == LOOKUP_VIEW_SEARCH && len > 0) {
            m_input[len - 1] = 0;
            Repaint(&m_layout.input, FALSE);
        }
        return 1;
    }
    if (ch >= u'0' && ch <= u'9') {
        if (m_view == LOOKUP_VIEW_SEARCH) {
            const int d = ch - u'0';
            m_keyPressedFlags[d] = 1;
            AddDigit(d);
            Repaint(&m_layout.keys[d], TRUE);
            m_keyPressedFlags[d] = 0;
            Sleep(50);
            Repaint(&m_layout.keys[d], FALSE);
        }
        return 1;
    }
    switch (ch) {
    case u'C':
    case u'c':
        QorColorScheme = QorColorScheme + 1 >= kSchemeCount ? 0 : QorColorScheme + 1;
        m_selectorFrame.Clear();
        LoadImages(m_hwnd, m_module);
        m_selectorFrame.SetSize(m_layout.selector.right - m_layout.selector.left,
                                m_layout.selector.bottom - m_layout.selector.top);
        Repaint(nullptr, FALSE);
        return 1;
    case u'Q':
    case u'q': Close(1); return 1;
    case u'R':
    case u'r': Repaint(nullptr, TRUE); return 1;
    case u'S':
    case u's':
        m_view = m_view == LOOKUP_VIEW_SEARCH ? LOOKUP_VIEW_RESULT : LOOKUP_VIEW_SEARCH;
        Repaint(nullptr, FALSE);
        return 1;
    default: return QorUnhandledDefault();
    }
}

LRESULT CDlgCodeLookup::OnKeyUp(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    if (wParam == VK_F1 || wParam == VK_F2) return CQorSkinWnd::OnKeyUp(hwnd, wParam, lParam);
    if (wParam == VK_RETURN && m_view == LOOKUP_VIEW_SEARCH) {
        Locate();
        return 1;
    }
    return QorUnhandledDefault();
}

// ---- Soft keys, menus and commands --------------------------------------------------------------

bool CDlgCodeLookup::MenuOpen(BOOL recent) const { return m_menu.IsOpen(recent) || m_list.IsOpen(recent); }

void CDlgCodeLookup::OnLeftSoftKey() { ShowMainMenu(); }
void CDlgCodeLookup::OnRightSoftKey() { ShowCodeList(); }

void CDlgCodeLookup::ShowMainMenu()
{
    if (m_view != LOOKUP_VIEW_SEARCH || !m_hwnd) return;
    m_menu.DeleteAllItems();
    m_menu.AddItem(u"About", IDM_LOOKUP_ABOUT, 0, 0, FALSE);
    m_menu.AddItem(u"Help", IDM_LOOKUP_HELP, 0, 0, FALSE);
    m_menu.AddSeparator();
    m_menu.AddItem(u"Quit", IDM_LOOKUP_QUIT, 0, 0, FALSE);
    UpdateWindow(m_hwnd);  // the menu takes the screen below as it stands
    RECT wr;
    GetWindowRect(m_hwnd, &wr);
    const RECT& bar = m_rcSoftKeyBar;
    const int barH = bar.bottom - bar.top, half = (bar.right - bar.left) / 2;
    m_menu.Show(m_hwnd, m_module, 12, wr.left, wr.top, wr.right - wr.left, wr.bottom - wr.top - barH, bar.left, bar.top,
                half, barH, QOR_MENU_FIT_BOTTOM);
    Repaint(&m_rcSoftKeyBar, FALSE);
}

void CDlgCodeLookup::ShowCodeList()
{
    if (m_view != LOOKUP_VIEW_SEARCH) {
        m_view = LOOKUP_VIEW_SEARCH;
        m_input[0] = 0;
        Repaint(nullptr, FALSE);
        return;
    }
    if (!m_hwnd) return;
    m_list.DeleteAllItems();
    const int count = m_kind == ZONE_KIND_COUNTRY ? m_table.CountryCount() : m_table.AreaCount();
    WCHAR text[CZoneTable::kLineChars + 16];
    for (int i = 0; i < count && i <= IDM_LOOKUP_ENTRY_LAST - IDM_LOOKUP_ENTRY; ++i) {
        ZoneEntry* e = m_kind == ZONE_KIND_COUNTRY ? m_table.CountryAt(i) : m_table.AreaAt(i);
        if (!e) continue;
        // A line without a name still gets an item ("" rather than a null text).
        if (m_kind == ZONE_KIND_COUNTRY)
            swprintf(text, sizeof text / sizeof text[0], u"%s (%i)", e->country ? e->country : u"", e->countryCode);
        else
            swprintf(text, sizeof text / sizeof text[0], u"%s (%i)", e->region ? e->region : u"", e->areaCode);
        m_list.AddItem(text, IDM_LOOKUP_ENTRY + i, 0, 0, FALSE);
    }
    UpdateWindow(m_hwnd);  // the menu takes the screen below as it stands
    RECT wr;
    GetWindowRect(m_hwnd, &wr);
    const RECT& bar = m_rcSoftKeyBar;
    const int barH = bar.bottom - bar.top, half = (bar.right - bar.left) / 2;
    m_list.Show(m_hwnd, m_module, 15, wr.left, wr.top, wr.right - wr.left, wr.bottom - wr.top - barH, bar.left + half,
                bar.top, bar.right - bar.left - half, barH, QOR_MENU_FIT_NONE);
    Repaint(&m_rcSoftKeyBar, FALSE);
}

LRESULT CDlgCodeLookup::OnCommand(HWND, WPARAM wParam, LPARAM)
{
    const int id = LOWORD(wParam);
    if (id >= IDM_LOOKUP_ENTRY && id <= IDM_LOOKUP_ENTRY_LAST) {
        const int index = id - IDM_LOOKUP_ENTRY;
        ZoneEntry* e = m_kind == ZONE_KIND_COUNTRY ? m_table.CountryAt(index) : m_table.AreaAt(index);
        if (e) {
            const int code = m_kind == ZONE_KIND_COUNTRY ? e->countryCode : e->areaCode;
            swprintf(m_input, int(sizeof m_input / sizeof m_input[0]), u"%i", code);
            Repaint(&m_layout.input, FALSE);
            Locate();
        }
        Repaint(&m_rcSoftKeyBar, FALSE);
        return 1;
    }
    switch (id) {
    case IDM_LOOKUP_QUIT: PostQuitMessage(0); return 1;
    case IDM_LOOKUP_HELP: {
        WCHAR args[] = u"zonefinderhelp.htm";
        PROCESS_INFORMATION pi = {};
        if (CreateProcessW(u"peghelp", args, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi)) {
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        }
        Repaint(&m_rcSoftKeyBar, FALSE);
        return 1;
    }
    case IDM_LOOKUP_ABOUT:
        m_view = LOOKUP_VIEW_ABOUT;
        Repaint(nullptr, FALSE);
        return 1;
    default: return 0;
    }
}

// ---- Drawing ------------------------------------------------------------------------------------

void CDlgCodeLookup::DrawTitle(CQorBitmap*, const RECT&, const RECT&) {}

void CDlgCodeLookup::DrawSoftKeyBar(CQorBitmap* buffer, const RECT& client, const RECT& dirty)
{
    DrawSoftKeyLabels(buffer, client, dirty);
}

int CDlgCodeLookup::DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty)
{
    DrawPanels(buffer, client, dirty);
    DrawGlobe(buffer, dirty);
    DrawTexts(buffer, client, dirty);
    return 1;
}

void CDlgCodeLookup::DrawPanels(CQorBitmap* buffer, const RECT& client, const RECT& dirty)
{
    const CodeLookupLayout& l = m_layout;
    if (QorRectsIntersect(l.selector, dirty)) m_selectorFrame.Draw(buffer, l.selector.left, l.selector.top, 1);
    if (m_view == LOOKUP_VIEW_RESULT) {
        if (QorRectsIntersect(l.result, dirty)) m_resultPanel.Draw(buffer, l.result.left, l.result.top, 1);
    } else {
        DrawSearchPanel(buffer, dirty);
        if (m_view == LOOKUP_VIEW_ABOUT) DrawAbout(buffer, client, dirty);
    }
}

void CDlgCodeLookup::DrawSearchPanel(CQorBitmap* buffer, const RECT& dirty)
{
    const CodeLookupLayout& l = m_layout;
    HDC dc = buffer->GetDC();
    if (QorRectsIntersect(l.search, dirty)) m_searchPanel.Draw(buffer, l.search.left, l.search.top, 1);
    if (QorRectsIntersect(l.row, dirty)) QorOutlineRect(dc, l.row, 0x343434, 0x6C696B);
    if (QorRectsIntersect(l.input, dirty)) {
        if (!m_inputBoxMade) {
            m_inputBox.Create(l.input, RGB(151, 151, 151), RGB(210, 210, 210), RGB(151, 151, 151), RGB(51, 51, 51),
                              CQorFrameBox::StyleOutlineGradient, nullptr);
            m_inputBoxMade = 1;
        }
        m_inputBox.Draw(dc);
    }
    if (QorRectsIntersect(l.clear, dirty))
        (m_clearPressed ? m_buttonPressed : m_buttonFace).Draw(buffer, l.clear.left, l.clear.top, 1);
    if (QorRectsIntersect(l.locate, dirty))
        (m_locatePressed ? m_buttonPressed : m_buttonFace).Draw(buffer, l.locate.left, l.locate.top, 1);
    for (int d = 0; d < 10; ++d)
        if (QorRectsIntersect(l.keys[d], dirty))
            (m_keyPressedFlags[d] ? m_keyPressed : m_keyFace).Draw(buffer, l.keys[d].left, l.keys[d].top, 1);
}

void CDlgCodeLookup::DrawGlobe(CQorBitmap* buffer, const RECT& dirty)
{
    const RECT& G = m_layout.globe;
    if (m_view == LOOKUP_VIEW_ABOUT || m_globe.IsEmpty() || !QorRectsIntersect(G, dirty)) return;
    const int side = m_globe.Height();
    QorDrawImage(buffer, G.left, G.top, side, side, &m_globe, m_globeFrame * side, 0, 1, 255);
    if (m_view != LOOKUP_VIEW_RESULT) return;
    ZoneEntry* e = m_table.Selected();
    if (!e || e->globeFrame != m_globeFrame || e->markerX <= 0 || e->markerY <= 0) return;
    const bool high = IsHighRes();
    const int px = G.left + e->markerX * side / 100, py = G.top + e->markerY * side / 100;
    const int r = high ? 5 : 3, corner = high ? 11 : 7;
    RECT marker = {px - r, py - r, px + r, py + r};
    QorRoundRect(buffer->GetDC(), marker, 0x00FFFF, kBlack, corner, corner);
}

void CDlgCodeLookup::DrawTexts(CQorBitmap* buffer, const RECT& client, const RECT& dirty)
{
    HDC dc = buffer->GetDC();
    if (m_view == LOOKUP_VIEW_RESULT) {
        DrawResultTexts(dc, dirty);
    } else if (m_view == LOOKUP_VIEW_SEARCH) {
        DrawSearchTexts(buffer, dirty);
    } else {
        const int I = GetSystemMetrics(SM_CXICON);
        RECT r = client;
        r.top += 3 * I / 2;
        RECT shadow = r;
        QorDrawText(dc, kAboutText, &shadow, DT_CENTER, m_fonts[2], kBlack, TRANSPARENT);
        RECT front = {r.left - 2, r.top - 1, r.right - 2, r.bottom - 1};
        QorDrawText(dc, kAboutText, &front, DT_CENTER, m_fonts[2], kWhite, TRANSPARENT);
    }
}

void CDlgCodeLookup::DrawSearchTexts(CQorBitmap* buffer, const RECT& dirty)
{
    HDC dc = buffer->GetDC();
    const CodeLookupLayout& l = m_layout;
    if (QorRectsIntersect(l.heading, dirty)) ShadowText(dc, u"Search", l.heading, kLeft, m_fonts[1], 1, 2);
    if (QorRectsIntersect(l.clear, dirty)) PlainText(dc, u"Clear", l.clear, kCentred, m_fonts[2], kWhite);
    if (QorRectsIntersect(l.locate, dirty)) PlainText(dc, u"Locate", l.locate, kCentred, m_fonts[2], kWhite);
    if (QorRectsIntersect(l.input, dirty)) PlainText(dc, m_input, l.input, kCentred, m_fonts[4], kBlack);
    if (QorRectsIntersect(l.row, dirty)) {
        ShadowText(dc, u"Search By:", l.rowLabel, kLeft, m_fonts[1], 1, 2);
        RECT v = l.rowValue;
        if (!m_arrow.IsEmpty()) {
            const int aw = m_arrow.Width(), ah = m_arrow.Height();
            QorDrawImage(buffer, v.right - aw, v.bottom - ah, aw, ah, &m_arrow, 0, 0, 1, 255);
            v.right -= aw;
        }
        ShadowText(dc, m_kind == ZONE_KIND_COUNTRY ? u"Country Codes" : u"Area Codes", v,
                   DT_RIGHT | DT_VCENTER | DT_SINGLELINE, m_fonts[1], 1, 1, 0x222222, kValueShadow);
    }
    for (int d = 0; d < 10; ++d) {
        if (!QorRectsIntersect(l.keys[d], dirty)) continue;
        WCHAR digit[2] = {WCHAR(u'0' + d), 0};
        ShadowText(dc, digit, l.keys[d], kCentred, m_fonts[3], 2, 2);
    }
}

void CDlgCodeLookup::DrawResultTexts(HDC dc, const RECT& dirty)
{
    const CodeLookupLayout& l = m_layout;
    if (QorRectsIntersect(l.heading, dirty)) ShadowText(dc, u"Location", l.heading, kLeft, m_fonts[1], 1, 2);
    ZoneEntry* e = m_table.Selected();
    if (!e) return;
    WCHAR text[CZoneTable::kLineChars + 64];
    const int n = int(sizeof text / sizeof text[0]);
    auto line = [&](int k, const WCHAR* s, int font) {
        if (QorRectsIntersect(l.lines[k], dirty)) PlainText(dc, s, l.lines[k], kLeft, m_fonts[font], kWhite);
    };
    if (m_kind == ZONE_KIND_COUNTRY)
        swprintf(text, n, u"Country Code: %i", e->countryCode);
    else
        swprintf(text, n, u"Area Code: %i", e->areaCode);
    line(0, text, 1);
    if (Present(e->country)) line(1, e->country, 1);
    if (m_kind == ZONE_KIND_AREA && Present(e->region) && (!e->country || wcscmp(e->region, e->country) != 0))
        line(2, e->region, 0);
    SYSTEMTIME t;
    m_table.LocalTime(&t);
    FormatLookupTime(t, text, n);
    line(3, text, 0);
    if (Present(e->languages)) {
        swprintf(text, n, u"Language: %s", e->languages);
        line(4, text, 0);
    }
    if (Present(e->capital)) {
        swprintf(text, n, u"Capital: %s", e->capital);
        line(5, text, 0);
    }
    if (Present(e->currency)) {
        swprintf(text, n, u"Currency: %s", e->currency);
        line(6, text, 0);
    }
    if (e->population != 0) {
        WCHAR number[32];
        FormatPopulation(e->population, number, 32);
        swprintf(text, n, u"Population: %s (%i)", number, e->populationYear);
        line(7, text, 0);
    }
    if (Present(e->exitPrefix) && Present(e->trunkPrefix)) {
        swprintf(text, n, u"Exit Code: %s  Trunk Code: %s", e->exitPrefix, e->trunkPrefix);
        line(8, text, 0);
    } else if (Present(e->exitPrefix)) {
        swprintf(text, n, u"Exit Code: %s", e->exitPrefix);
        line(8, text, 0);
    }
}

void CDlgCodeLookup::DrawAbout(CQorBitmap* buffer, const RECT& client, const RECT& dirty)
{
    const int I = GetSystemMetrics(SM_CXICON);
    RECT dim = dirty;
    if (dim.bottom > client.bottom - 3 * I / 4) dim.bottom = client.bottom - 3 * I / 4;
    if (dim.right <= dim.left || dim.bottom <= dim.top) return;
    // The search view's globe and texts under the tint.
    m_view = LOOKUP_VIEW_SEARCH;
    DrawGlobe(buffer, dim);
    DrawSearchTexts(buffer, dim);
    m_view = LOOKUP_VIEW_ABOUT;
    QorTintRect(buffer, dim, kBlack, 164);
}

void CDlgCodeLookup::DrawSoftKeyLabels(CQorBitmap* buffer, const RECT&, const RECT& dirty)
{
    HDC dc = buffer->GetDC();
    const WCHAR* left = nullptr;
    const WCHAR* right = nullptr;
    if (MenuOpen(FALSE)) {
        right = u"Cancel";
    } else if (m_view == LOOKUP_VIEW_SEARCH) {
        left = u"Menu";
        right = u"List";
    } else if (m_view == LOOKUP_VIEW_RESULT) {
        right = u"Back";
    } else {
        right = u"Cancel";
    }
    if (left && QorRectsIntersect(m_layout.softLeft, dirty))
        ShadowText(dc, left, m_layout.softLeft, kCentred, m_fonts[2], 2, 2);
    if (right && QorRectsIntersect(m_layout.softRight, dirty))
        ShadowText(dc, right, m_layout.softRight, kCentred, m_fonts[2], 2, 2);
}

// ---- The program --------------------------------------------------------------------------------

int ZonefinderRun(HINSTANCE module)
{
    QorSetSkinProgram(&ZonefinderSkin);
    {
        CDlgCodeLookup screen;
        CQorSkinPainter* painter = new CQorSkinPainter();
        CQorBitmap* backBuffer = new CQorBitmap();
        screen.SetSkin(backBuffer, painter, 0, 1);
        screen.LoadImages(GetDesktopWindow(), module);
        screen.ShowModal(nullptr, module, 0);
        delete backBuffer;
        delete painter;
    }
    CQorStrings::ReleaseInstance();
    return 0;
}
