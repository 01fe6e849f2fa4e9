// A skinned screen holding one scroll list over its content area, as the programs' screens hold
// theirs: pen, key and timer messages go to the list, and the commands it posts are recorded.
#pragma once

#include <windows.h>

#include <vector>

#include "QorColorScheme.h"
#include "QorScrollList.h"
#include "QorSkinWnd.h"

// Passes a window's input straight to one CQorScrollList and keeps counts of what comes back.
// OnCreate prepares the list, OnSize gives it its place, and DrawContent lets it paint into the
// screen's buffer. The list is initialised with this window's handle, so its commands arrive in
// OnCommand. The counters and the command record are not reset here, so a test that reuses a
// screen compares differences or clears them.
class CListDemoWnd : public CQorSkinWnd {
public:
    explicit CListDemoWnd(UINT style = QOR_LIST_ARROWS | QOR_LIST_SCROLLBAR) : m_style(style) {}

    CQorScrollList list;
    std::vector<UINT> commands;  // WM_COMMAND ids received, in order
    int paints = 0;
    int leftKeys = 0, rightKeys = 0;  // soft keys that reached the screen

    LRESULT OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam) override
    {
        CQorSkinWnd::OnCreate(hwnd, wParam, lParam);
        // Colours and picture ids go in before LoadImages, which is given no ids of its own.
        list.SetColors(RGB(255, 255, 255), RGB(255, 255, 255), GetSchemeColor());
        list.SetIconStripImage(GetSchemeImageId(144));
        list.SetSelectionImage(GetSchemeImageId(146));
        list.Initialize(hwnd, hwnd, GetModule(), m_style, TRUE);
        list.LoadImages(hwnd, GetModule());
        return 1;
    }
    LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) override
    {
        // The base runs first because ContentRect is read afterwards. SetRect takes a width and
        // height, so a content area from 20 to 300 is passed as 280.
        LRESULT r = CQorSkinWnd::OnSize(hwnd, wParam, lParam);
        const RECT& c = ContentRect();
        list.SetRect(c.left, c.top, c.right - c.left, c.bottom - c.top);
        return r;
    }
    LRESULT OnDraw(HWND hwnd, HDC dc, const RECT* client) override
    {
        ++paints;
        return CQorSkinWnd::OnDraw(hwnd, dc, client);
    }
    int DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override
    {
        return list.Draw(buffer, client, dirty);
    }
    LRESULT OnLButtonDown(HWND, const Position* pos) override
    {
        return list.OnLButtonDown(POINT{LONG(pos->x), LONG(pos->y)});
    }
    LRESULT OnMouseMove(HWND, const Position* pos) override
    {
        return list.OnMouseMove(POINT{LONG(pos->x), LONG(pos->y)});
    }
    LRESULT OnLButtonUp(HWND hwnd, const Position* pos) override
    {
        // A non-zero answer means the list used the release; otherwise the base class gets it.
        if (list.OnLButtonUp(POINT{LONG(pos->x), LONG(pos->y)})) return 1;
        return CQorSkinWnd::OnLButtonUp(hwnd, pos);
    }
    LRESULT OnKeyDown(HWND, WPARAM wParam, LPARAM) override { return list.OnKeyDown(UINT(wParam)); }
    LRESULT OnTimer(HWND, WPARAM wParam, LPARAM) override
    {
        const LRESULT r = list.OnTimer(UINT_PTR(wParam));
        return r == -1 ? 1 : r;
    }
    void OnLeftSoftKey() override { ++leftKeys; }
    void OnRightSoftKey() override { ++rightKeys; }
    LRESULT OnCommand(HWND, WPARAM wParam, LPARAM) override
    {
        // The high word of WM_COMMAND is no part of the id: 0x00010065 is recorded as 101.
        commands.push_back(UINT(LOWORD(wParam)));
        return 1;
    }

private:
    UINT m_style;
};
