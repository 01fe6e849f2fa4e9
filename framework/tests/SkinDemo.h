// A small demonstration screen on the skinned screen base, used by the tests: a title, "Back" and
// "Cancel" soft keys, and content that shows the scheme's pictures (selected settings row, list
// selection bar, icon strip cells and row arrow) and its accent colour.
#pragma once

#include <windows.h>

#include <functional>

#include "QorBitmap.h"
#include "QorBitmapLoad.h"
#include "QorColorScheme.h"
#include "QorDraw.h"
#include "QorFrameImage.h"
#include "QorSkinWnd.h"

// Paints a fixed sample page whose layout follows the system icon sizes, and counts paints,
// content draws and soft keys for the tests to read. The pictures are loaded once in OnCreate with
// the ids the scheme gives at that moment, while the accent colour is asked for at every draw. The
// drawing methods work in the buffer they are handed, using the base class's title, content and
// soft key rectangles. Timer ticks go to a callback that a test may set.
class CSkinDemoWnd : public CQorSkinWnd {
public:
    explicit CSkinDemoWnd(const WCHAR* title) : m_title(title)
    {
        // Multiplying before dividing keeps the fraction in integer arithmetic: an icon width of
        // 32 gives 13, and 64 gives 26.
        m_valueFont = QorCreateFont(GetSystemMetrics(SM_CXICON) * 13 / 32, FW_BOLD, TRUE, u"Tahoma", 0, 0, FALSE);
    }
    ~CSkinDemoWnd() override { QorDeleteObject(&m_valueFont); }

    // What the tests look at.
    int leftKeys = 0, rightKeys = 0, contentDraws = 0, paints = 0;
    // Changing this alters only the answer, as the content is drawn in full before it is returned.
    int contentResult = 1;  // what DrawContent answers
    int closeOnKeys = 1;    // the soft keys end the modal run: left with 1, right with 2
    std::function<void()> onTimer;

    LRESULT OnCreate(HWND hwnd, WPARAM, LPARAM) override
    {
        HINSTANCE module = GetModule();
        // Load results are not checked here. The drawing code tests the strip and arrow with
        // IsEmpty and draws the two frames only when SetSize succeeds.
        m_row.LoadGif(hwnd, module, GetSchemeImageId(149), FALSE);
        m_bar.LoadGif(hwnd, module, GetSchemeImageId(146), FALSE);
        QorBitmapLoadGif(&m_strip, GetSchemeImageId(144), hwnd, module, TRUE);
        QorBitmapLoadGif(&m_arrow, GetSchemeImageId(147), hwnd, module, TRUE);
        return 1;
    }
    LRESULT OnDraw(HWND hwnd, HDC dc, const RECT* client) override
    {
        ++paints;
        return CQorSkinWnd::OnDraw(hwnd, dc, client);
    }
    LRESULT OnTimer(HWND, WPARAM, LPARAM) override
    {
        // Calling an empty std::function throws, so a screen without a callback just answers the
        // tick.
        if (onTimer) onTimer();
        return 1;
    }
    void OnLeftSoftKey() override
    {
        // Counted before the check, so a test that clears closeOnKeys still sees the key.
        ++leftKeys;
        if (closeOnKeys) Close(1);
    }
    void OnRightSoftKey() override
    {
        ++rightKeys;
        if (closeOnKeys) Close(2);
    }

    void DrawTitle(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override
    {
        // A copy, so that the inset does not move the base class's rectangle further at each
        // paint.
        RECT r = m_rcTitle;
        r.left += GetSystemMetrics(SM_CXSMICON) / 4;
        QorDrawText(buffer->m_hDC, m_title, &r, DT_NOPREFIX | DT_VCENTER, m_titleFont, RGB(0x33, 0x33, 0x33),
                    TRANSPARENT);
    }
    void DrawSoftKeyBar(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override
    {
        RECT left = m_rcSoftKeyBar, right = m_rcSoftKeyBar;
        // The two labels are centred in halves that meet at the middle of the client area, at 120
        // for a width of 240.
        left.right = right.left = client.right / 2;
        QorDrawShadowText(buffer->m_hDC, u"Back", &left, DT_CENTER | DT_VCENTER, m_titleFont, RGB(255, 255, 255),
                          RGB(0, 0, 0), TRANSPARENT);
        if (!m_arrow.IsEmpty()) {
            // The arrow's right edge lands on an eighth of the bar's width: 240 wide with a 16
            // pixel arrow gives x = 30 - 16 = 14.
            const int x = (m_rcSoftKeyBar.right - m_rcSoftKeyBar.left) / 8 - m_arrow.Width();
            const int y = (m_rcSoftKeyBar.top + m_rcSoftKeyBar.bottom - m_arrow.Height()) / 2;
            QorDrawImage(buffer, x, y, m_arrow.Width(), m_arrow.Height(), &m_arrow, 0, 0, 1, 255);
        }
        QorDrawShadowText(buffer->m_hDC, u"Cancel", &right, DT_CENTER | DT_VCENTER, m_titleFont, RGB(255, 255, 255),
                          RGB(0, 0, 0), TRANSPARENT);
    }
    int DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override
    {
        ++contentDraws;
        const int I = GetSystemMetrics(SM_CXICON), s = GetSystemMetrics(SM_CXSMICON);
        // The strip holds square cells side by side, so its height is also the cell width. Without
        // a strip a quarter icon keeps the layout in place.
        const int c = m_strip.IsEmpty() ? I / 4 : m_strip.Height();
        const RECT& C = m_rcContent;
        // An icon width of 32 gives rows of 24 + 4 = 28 and a gap of 2, so y moves on by 30 per
        // row.
        const int rowH = I * 3 / 4 + I / 8, gap = I / 16;
        const int right = C.right - c - gap;  // a scroll column at the right
        HDC dc = buffer->m_hDC;
        int y = C.top + QorScreenMargin();

        auto text = [&](const WCHAR* t, int left, int top, int rightEdge, UINT format, HFONT font, COLORREF colour) {
            RECT r{left, top, rightEdge, top + rowH};
            QorDrawShadowText(dc, t, &r, format | DT_NOPREFIX | DT_VCENTER, font, colour, RGB(0, 0, 0), TRANSPARENT);
        };
        // Cell n starts n cell widths into the strip: with 16 pixel cells, cell 2 is copied from x
        // = 32.
        auto cell = [&](int index, int x, int top) {
            if (!m_strip.IsEmpty()) QorDrawImage(buffer, x, top, c, c, &m_strip, index * c, 0, 1, 255);
        };

        // A selected settings row with its value and the value arrow.
        if (SUCCEEDED(m_row.SetSize(right - C.left, rowH))) m_row.Draw(buffer, C.left, y, 1);
        text(u"Ringtone", C.left + s / 2, y, right, 0, m_titleFont, RGB(255, 255, 255));
        // The value ends s / 4 before the arrow column and the arrow starts s / 8 before it. With
        // right = 222 and both sizes 16, the text stops at 202 and the cell covers 204 to 220.
        text(u"Chimes", C.left, y, right - c - s / 4, DT_RIGHT, m_valueFont, RGB(0, 0, 0));
        cell(2, right - c - s / 8, y + (rowH - c) / 2);
        y += rowH + gap;
        // A plain row with its value.
        text(u"Vibrate", C.left + s / 2, y, right, 0, m_titleFont, RGB(255, 255, 255));
        text(u"Off", C.left, y, right - c - s / 4, DT_RIGHT, m_valueFont, RGB(0xA7, 0xA7, 0xA7));
        cell(3, right - c - s / 8, y + (rowH - c) / 2);
        y += rowH + gap;
        // The list's selection bar, a current choice in the accent colour and a checked item.
        if (SUCCEEDED(m_bar.SetSize(right - C.left, I * 3 / 4)))
            m_bar.Draw(buffer, C.left, y + (rowH - I * 3 / 4) / 2, 1);
        text(u"Selected item", C.left + c, y, right, 0, m_titleFont, RGB(255, 255, 255));
        y += rowH + gap;
        cell(0, C.left, y + (rowH - c) / 2);
        text(u"Current choice", C.left + c + s / 4, y, right, 0, m_titleFont, GetSchemeColor());
        y += rowH + gap;
        cell(1, C.left, y + (rowH - c) / 2);
        text(u"Checked item", C.left + c + s / 4, y, right, 0, m_titleFont, RGB(255, 255, 255));
        // The last row adds no gap, so this is the true bottom edge of the rows.
        const int listBottom = y + rowH;

        // The scroll column: arrows, track and thumb.
        const int x = C.right - c;
        const int top = C.top + QorScreenMargin();
        cell(4, x, top);
        // The last track cell may run into the bottom arrow's place, so the thumb and that arrow
        // are drawn after the track. The cell size must be positive for the loop to advance.
        for (int t = top + c; t < listBottom - c; t += c) cell(6, x, t);
        cell(7, x, top + c + c / 2);
        cell(3, x, listBottom - c);

        // The scheme's accent.
        static const WCHAR* const names[6] = {u"Green", u"Blue", u"Orange", u"Pink", u"Purple", u"Red"};
        // Keeps the index inside the six names; any other scheme number shows the first one.
        const int scheme = QorColorScheme >= 0 && QorColorScheme <= 5 ? QorColorScheme : 0;
        RECT r{C.left, listBottom + gap * 4, C.right, listBottom + gap * 4 + rowH};
        QorDrawShadowText(dc, names[scheme], &r, DT_CENTER | DT_VCENTER | DT_NOPREFIX, m_titleFont, GetSchemeColor(),
                          RGB(0, 0, 0), TRANSPARENT);
        return contentResult;
    }

    CQorBitmap* BackBuffer() { return m_backBuffer; }

private:
    // Only the pointer is kept, so the string must outlive the screen.
    const WCHAR* m_title;
    HFONT m_valueFont = nullptr;
    CQorFrameImage m_row;
    CQorFrameImage m_bar;
    CQorBitmap m_strip;
    CQorBitmap m_arrow;
};
