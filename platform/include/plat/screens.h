// Platform-internal: the look and the parts of the device's own screens (home screen, composer,
// help viewer, settings, camera, picture picker, contact card and editor). Every size follows
// from SM_CXICON, so the screens keep their proportions at QVGA and VGA.
//
// A screen is a full-screen window with a title bar at the top and a soft-key bar at the
// bottom. The soft keys are VK_F1 (left) and VK_F2 (right), or a tap on the left or right half
// of the bar; Escape means the right soft key where a screen says so.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../windows.h"

namespace plat::screens {

// Sizes of one resolution.
struct Metrics {
    int width = 0, height = 0;  // the screen
    int icon = 32;              // SM_CXICON
    int unit = 4;               // icon / 8: the spacing step
    int bar = 24;               // title and soft-key bar height
    int row = 28;               // list row height
    int title_font = 14, body_font = 13, small_font = 11;
    static Metrics Get();
};

// How a screen that a program opens in its own process (contact card and editor, camera,
// picture picker) answers: the scripted answer of $`env`, else of the device setting
// `setting`; "" when nothing is scripted.
std::string ScriptedAnswer(const char* env, const char* setting);
// Whether the real screen is shown for an answer: when it is "screen", or when nothing is
// scripted and the device is shown in a desktop window (someone is there to answer). Otherwise
// the screen answers at once as scripted (nothing scripted: its safe answer).
bool ShowsScreen(const std::string& answer);

// Colours of the device's screens.
constexpr COLORREF kTitleBack = RGB(16, 52, 100);
constexpr COLORREF kBarBack = RGB(32, 32, 36);
constexpr COLORREF kBarText = RGB(255, 255, 255);
constexpr COLORREF kPageBack = RGB(255, 255, 255);
constexpr COLORREF kText = RGB(0, 0, 0);
constexpr COLORREF kDimText = RGB(96, 96, 96);
constexpr COLORREF kSelectBack = RGB(0, 92, 184);
constexpr COLORREF kSelectText = RGB(255, 255, 255);
constexpr COLORREF kRule = RGB(214, 214, 214);
constexpr COLORREF kFieldBack = RGB(244, 246, 250);
constexpr COLORREF kFieldEdge = RGB(150, 160, 175);

// printf-style text (the platform's rules: %s is wide text), up to 512 characters.
std::u16string Format(const char16_t* format, ...);

// Tahoma at a pixel height; made once per size and weight, kept for the process.
HFONT Font(int pixels, bool bold = false);
void Fill(HDC dc, const RECT& r, COLORREF color);
void Frame(HDC dc, const RECT& r, COLORREF color);
// Text with a transparent background; DT_NOPREFIX is always added.
void Text(HDC dc, const std::u16string& text, RECT r, HFONT font, COLORREF color, UINT format);
// The height the text takes when word-wrapped to the width.
int TextHeight(HDC dc, const std::u16string& text, int width, HFONT font);

// A drawing surface for one area of a DC, so that nothing drawn lands outside the area: draw on
// dc() in the area's own coordinates ({0, 0, width, height} is local()); the destructor copies
// it into place.
class Offscreen {
public:
    Offscreen(HDC target, const RECT& area, COLORREF background);
    ~Offscreen();
    Offscreen(const Offscreen&) = delete;
    Offscreen& operator=(const Offscreen&) = delete;
    HDC dc() const { return dc_; }
    RECT local() const { return {0, 0, area_.right - area_.left, area_.bottom - area_.top}; }

private:
    HDC target_;
    RECT area_;
    HDC dc_ = nullptr;
    HBITMAP bmp_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

// A full-screen window of the device with its title and soft-key bars.
class Screen {
public:
    Screen(std::u16string window_class, std::u16string title);
    virtual ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // Makes the window, shown in front. False when it cannot be made.
    bool Create(HWND owner = nullptr);
    // Runs the screen until Close: a nested loop over this thread's messages. A WM_QUIT ends
    // it with `quit_result` and is posted again for the loop outside. The window is destroyed
    // at the end.
    INT_PTR Run(INT_PTR quit_result = IDCANCEL);
    void Close(INT_PTR result);
    bool closed() const { return closed_; }

    HWND hwnd() const { return hwnd_; }
    const Metrics& metrics() const { return m_; }
    void Invalidate();
    void SetTitle(std::u16string title);
    void SetSoftKeys(std::u16string left, std::u16string right);
    // Between the bars.
    RECT Content() const;

protected:
    virtual void PaintContent(HDC dc, const RECT& content) = 0;
    // The title bar's own drawing (default: the title on the left).
    virtual void PaintTitle(HDC dc, const RECT& bar);
    virtual void OnSoftKey(bool left) {}
    virtual bool OnKeyDown(UINT vk) { return false; }
    virtual bool OnChar(char16_t c) { return false; }
    // Pen in client coordinates, inside the content area (down) and anywhere (move, up).
    virtual void OnPenDown(POINT p) {}
    virtual void OnPenMove(POINT p) {}
    virtual void OnPenUp(POINT p) {}
    virtual void OnTimer(UINT_PTR id) {}
    // Any other message; true when handled (then *result is the answer).
    virtual bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) { return false; }
    virtual void OnCreated() {}

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
    void Paint();

    std::u16string class_, title_, left_, right_;
    HWND hwnd_ = nullptr;
    Metrics m_;
    bool closed_ = false;
    INT_PTR result_ = IDCANCEL;
    bool pen_in_bar_ = false;
};

// A vertical list of rows with a selection, moved by the arrow keys and the pen; the pen drags
// it when it holds more rows than fit.
class List {
public:
    struct Item {
        std::u16string text;
        std::u16string detail;  // a second, dimmer line; empty for none
        int check = -1;         // -1 no check box, 0 clear, 1 ticked
        intptr_t data = 0;
    };
    void SetItems(std::vector<Item> items);
    const std::vector<Item>& items() const { return items_; }
    Item* item(int i) { return i >= 0 && i < int(items_.size()) ? &items_[size_t(i)] : nullptr; }
    void SetRowHeight(int h) { row_ = h; }
    int selected() const { return selected_; }
    void Select(int i, const RECT& area);
    // No row selected (a list only to look at), scrolled to its top.
    void ClearSelection()
    {
        selected_ = -1;
        top_ = 0;
    }
    // Draws the rows that fit into area; `picture` draws a row's picture into its square
    // (optional).
    void Paint(HDC dc, const RECT& area, const Metrics& m,
               void (*picture)(HDC, const RECT&, const Item&, void*) = nullptr, void* context = nullptr,
               int picture_size = 0) const;
    // VK_UP / VK_DOWN move the selection; true when the key was the list's.
    bool Key(UINT vk, const RECT& area);
    // Pen handling: true from PenUp when the pen tapped a row (now selected) without dragging.
    void PenDown(POINT p, const RECT& area);
    void PenMove(POINT p, const RECT& area);
    bool PenUp(POINT p, const RECT& area);

private:
    int RowAt(POINT p, const RECT& area) const;
    void Clamp(const RECT& area);
    std::vector<Item> items_;
    int row_ = 28;
    int selected_ = -1;
    int top_ = 0;  // pixels scrolled
    bool pen_ = false, dragged_ = false;
    POINT down_{}, last_{};
};

// A screen of rows with check boxes under a heading: Enter or a tap ticks or clears a row,
// Done (the left soft key) hands the rows to Keep and closes with IDOK, Cancel (the right one)
// or Escape closes with IDCANCEL and keeps nothing.
class CheckListScreen : public Screen {
public:
    CheckListScreen(std::u16string window_class, std::u16string title, std::vector<List::Item> rows,
                    int heading_height);

protected:
    virtual void Keep(const std::vector<List::Item>& rows) = 0;
    // Draws the heading above the rows (in its own height).
    virtual void PaintHeading(HDC dc, const RECT& heading) = 0;
    void PaintContent(HDC dc, const RECT& content) override;
    void OnSoftKey(bool left) override;
    bool OnKeyDown(UINT vk) override;
    void OnPenDown(POINT p) override;
    void OnPenMove(POINT p) override;
    void OnPenUp(POINT p) override;

private:
    RECT ListArea() const;
    void Toggle(int row);
    List list_;
    int heading_height_;
};

// An editable text: characters append, backspace removes the last one. Drawn in a framed box
// with a caret when focused; multi-line fields wrap words.
class TextField {
public:
    TextField(size_t max_chars, bool multiline) : max_(max_chars), multiline_(multiline) {}
    const std::u16string& text() const { return text_; }
    void SetText(std::u16string t);
    // True when the character was taken (printable text, 8 backspace, 13 a line break in a
    // multi-line field).
    bool Char(char16_t c);
    void Paint(HDC dc, const RECT& r, const Metrics& m, bool focused) const;

private:
    std::u16string text_;
    size_t max_;
    bool multiline_;
};

}  // namespace plat::screens
