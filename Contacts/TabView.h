// The base of the three views of the main window and of its tab bar: plain objects, not windows,
// that paint into the main window's back buffer and receive its pen, key, timer, command and
// notification messages through virtual operations.
#pragma once

#include <windows.h>

#include "ContactOptions.h"
#include "QorBitmap.h"

class CQorPopupMenu;
class CQorScrollList;
class CQorSkinPainter;
class CQorStrings;

class CTabView {
public:
    CTabView();
    virtual ~CTabView();
    CTabView(const CTabView&) = delete;
    CTabView& operator=(const CTabView&) = delete;

    // Stores the lent window, module, buffers, painter and options; 1.
    virtual int Init(HWND parent, HINSTANCE module, CQorBitmap* backBuffer, CQorBitmap* tabBarBuffer,
                     CQorSkinPainter* painter, ContactOptions* options);
    // The view's rectangle in the main window's client coordinates; 1.
    virtual int SetRect(int left, int top, int right, int bottom);
    // Draws the part of the view within `clip` into the back buffer's DC.
    virtual int OnDraw(HDC dc, const RECT& view, const RECT& clip);
    // Pen and keys: non-zero when the view took the press or the key.
    virtual LRESULT OnLButtonDown(int x, int y);
    virtual LRESULT OnLButtonUp(int x, int y);
    virtual LRESULT OnMouseMove(int x, int y);
    virtual LRESULT OnTimer(UINT_PTR id, LPARAM lParam);
    virtual LRESULT OnChar(WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnKeyDown(HWND window, UINT key, LPARAM lParam);
    virtual LRESULT OnKeyUp(HWND window, UINT key, LPARAM lParam);
    virtual LRESULT OnActivate(HWND window, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnUserMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnCommand(UINT id, LPARAM lParam);
    // Adds the view's items to the main menu before the main window adds its own.
    virtual int BuildMenu();
    // 0 and 4 VK_UP, 1 and 5 VK_DOWN, 2 VK_LEFT, 3 VK_RIGHT, anything else 0.
    virtual UINT DirectionToKey(int direction);
    // 1 when the screen is wider than high.
    virtual int IsLandscape();
    virtual LRESULT OnPoomNotify(UINT message, WPARAM wParam, LPARAM lParam);
    // The whole view is due at the next paint.
    virtual void InvalidateAll();
    // Called after the view became the current one.
    virtual void OnShow();
    // Called when another view becomes the current one: a view that is not shown runs no timer
    // and leaves no press, drag or animation under way.
    virtual void OnHide();
    virtual int HasFocus();
    virtual void KillFocus(int flag);

    // Unites the rectangle with the dirty rectangle, cut to the view.
    void AddDirtyRect(const RECT& rect);

    // Whether the main window shows this view; set by the main window, which calls OnHide when
    // the view stops being the current one.
    void SetCurrent(bool current);
    bool IsCurrent() const { return m_current; }

    const RECT& ViewRect() const { return m_rcView; }
    const RECT& DirtyRect() const { return m_rcDirty; }
    void SetDirtyRect(const RECT& rect) { m_rcDirty = rect; }
    void SetGlowImage(CQorBitmap* glow) { m_glow = glow; }
    void SetMenu(CQorPopupMenu* menu) { m_menu = menu; }
    CQorPopupMenu* Menu() const { return m_menu; }

protected:
    // For its lifetime, while the view is not shown, the list neither starts nor ends a timer
    // on the window (the window's list timers belong to the view shown); at its end the list is
    // brought to rest where its scrolling was heading.
    class HiddenListChange {
    public:
        HiddenListChange(const CTabView& view, CQorScrollList& list);
        ~HiddenListChange();
        HiddenListChange(const HiddenListChange&) = delete;
        HiddenListChange& operator=(const HiddenListChange&) = delete;

    private:
        CQorScrollList& m_list;
        HWND m_host;
        bool m_hidden;
    };

    // Brings a list at once to where its scrolling was heading: no inertia, animation or press
    // left. The list's timers are shared by the lists of the window and are left alone.
    static void StopListMotion(CQorScrollList& list);
    // Ends the timers that a list starts on the window (at the moment the view that had them
    // stops being shown, no other list can own them).
    void KillListTimers();

    // Copies the skin painter's background into `target` over the part of the view within
    // `clip`.
    void PaintSkinBackground(CQorBitmap* target, const RECT& clip);

    CQorStrings* m_strings;
    CQorSkinPainter* m_painter = nullptr;
    CQorBitmap* m_backBuffer = nullptr;
    CQorBitmap* m_tabBarBuffer = nullptr;
    CQorBitmap* m_glow = nullptr;
    ContactOptions* m_options = nullptr;
    HWND m_parent = nullptr;
    HINSTANCE m_module = nullptr;
    RECT m_rcView{0, 0, 0, 0};
    RECT m_rcDirty{0, 0, 0, 0};
    CQorPopupMenu* m_menu = nullptr;
    bool m_current = false;
};
