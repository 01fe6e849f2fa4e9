// The device's list and text field.
#include <algorithm>
#include <cstdlib>

#include "plat/screens.h"

namespace plat::screens {

// The selected index survives new items where it can: with index 7 and 3 new rows it becomes 2, an
// empty list gives -1, and -1 with rows present becomes 0. Scrolling goes back to the top, since
// no area is known here to bring the selected row into view.
void List::SetItems(std::vector<Item> items)
{
    items_ = std::move(items);
    if (selected_ >= int(items_.size())) selected_ = int(items_.size()) - 1;
    if (selected_ < 0 && !items_.empty()) selected_ = 0;
    top_ = 0;
}

// Keeps top_, the pixels scrolled off above the view, between 0 and the overflow. Ten rows of 28
// in a view of 200 allow at most 80. When all rows fit, the difference is negative and the outer
// max brings it to 0.
void List::Clamp(const RECT& area)
{
    int visible = area.bottom - area.top;
    int total = int(items_.size()) * row_;
    top_ = std::max(0, std::min(top_, total - visible));
}

// Selects the nearest existing row and scrolls just far enough to show it whole. With rows of 28,
// a view of 200 and top_ at 0, row 9 ends at 280, so top_ becomes 80.
void List::Select(int i, const RECT& area)
{
    if (items_.empty()) {
        selected_ = -1;
        return;
    }
    selected_ = std::max(0, std::min(i, int(items_.size()) - 1));
    int visible = area.bottom - area.top;
    int y = selected_ * row_;
    if (y < top_) top_ = y;
    if (y + row_ > top_ + visible) top_ = y + row_ - visible;
    Clamp(area);
}

// Rows are drawn into an Offscreen whose destructor copies them to the target on return, so rows
// cut off at the edges stay within the area. The picture callback, if given, draws between check
// box and text and gets context back unchanged.
void List::Paint(HDC dc, const RECT& area, const Metrics& m, void (*picture)(HDC, const RECT&, const Item&, void*),
                 void* context, int picture_size) const
{
    Offscreen off(dc, area, kPageBack);
    const RECT local = off.local();
    // From here on dc is the bitmap's, and coordinates start at the list's own corner, not the
    // screen's.
    dc = off.dc();
    HFONT text_font = Font(m.body_font, true), detail_font = Font(m.small_font);
    // Starts at the row that contains the top edge, which may be partly scrolled off. The max
    // guards the division against a row height of 0.
    int first = top_ / std::max(1, row_);
    for (int i = first; i < int(items_.size()); ++i) {
        RECT r{local.left, i * row_ - top_, local.right, (i + 1) * row_ - top_};
        if (r.top >= local.bottom) break;
        const Item& it = items_[size_t(i)];
        bool sel = i == selected_;
        if (sel) Fill(dc, r, kSelectBack);
        Fill(dc, {r.left, r.bottom - 1, r.right, r.bottom}, kRule);
        // The last pixel line of the row belongs to the rule, so the contents are centred above
        // it.
        RECT inner{r.left + m.unit * 2, r.top, r.right - m.unit * 2, r.bottom - 1};
        // A negative check means a row without a box, 0 an empty box and 1 a ticked one.
        if (it.check >= 0) {
            int box = m.icon * 3 / 8;
            RECT b{inner.left, (inner.top + inner.bottom - box) / 2, inner.left + box,
                   (inner.top + inner.bottom + box) / 2};
            Fill(dc, b, it.check == 1 ? kSelectBack : kPageBack);
            Frame(dc, b, sel ? kSelectText : kFieldEdge);
            if (it.check == 1) {
                // A tick: down from the left third, then up to the top right.
                HPEN pen = CreatePen(PS_SOLID, std::max(2, box / 6), kSelectText);
                HGDIOBJ old = SelectObject(dc, pen);
                // With a box of 12 the points lie at (2,6), (4,9) and (10,3) from its corner.
                POINT tick[3] = {{b.left + box / 5, b.top + box / 2},
                                 {b.left + box * 2 / 5, b.bottom - box / 4},
                                 {b.right - box / 5, b.top + box / 4}};
                Polyline(dc, tick, 3);
                // GDI objects must be out of the device context before they are deleted.
                SelectObject(dc, old);
                DeleteObject(pen);
            }
            // Each part moves inner.left past itself, so rows without a box or picture start their
            // text further left.
            inner.left = b.right + m.unit * 2;
        }
        if (picture && picture_size > 0) {
            RECT pr{inner.left, (inner.top + inner.bottom - picture_size) / 2, inner.left + picture_size,
                    (inner.top + inner.bottom + picture_size) / 2};
            picture(dc, pr, it, context);
            inner.left = pr.right + m.unit * 2;
        }
        COLORREF main = sel ? kSelectText : kText, dim = sel ? kSelectText : kDimText;
        if (it.detail.empty()) {
            Text(dc, it.text, inner, text_font, main, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        } else {
            int half = (inner.top + inner.bottom) / 2;
            // The two boxes overlap by half a unit around the middle; this works because Text
            // draws without a background.
            RECT a{inner.left, inner.top, inner.right, half + m.unit / 2};
            RECT b{inner.left, half, inner.right, inner.bottom};
            Text(dc, it.text, a, text_font, main, DT_LEFT | DT_BOTTOM | DT_SINGLELINE | DT_END_ELLIPSIS);
            Text(dc, it.detail, b, detail_font, dim, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_END_ELLIPSIS);
        }
    }
}

// Returns whether the key was used, which tells the caller to repaint. Up on the first row and
// down on the last count as used, as Select holds the index in range.
bool List::Key(UINT vk, const RECT& area)
{
    if (items_.empty()) return false;
    if (selected_ < 0 && (vk == VK_UP || vk == VK_DOWN)) {
        // A list without a selection scrolls by a row.
        top_ += vk == VK_UP ? -row_ : row_;
        Clamp(area);
        return true;
    }
    if (vk == VK_UP) {
        Select(selected_ - 1, area);
        return true;
    }
    if (vk == VK_DOWN) {
        Select(selected_ + 1, area);
        return true;
    }
    return false;
}

// Turns a point into a row index, or -1 outside the area or below the last row. At 50 pixels into
// the area with top_ at 80 and rows of 28, 130 / 28 gives row 4.
int List::RowAt(POINT p, const RECT& area) const
{
    if (p.x < area.left || p.x >= area.right || p.y < area.top || p.y >= area.bottom) return -1;
    int i = (p.y - area.top + top_) / std::max(1, row_);
    return i < int(items_.size()) ? i : -1;
}

void List::PenDown(POINT p, const RECT& area)
{
    // A press below the last row also counts, so a drag can begin there.
    pen_ = RowAt(p, area) >= 0 || (p.y >= area.top && p.y < area.bottom);
    dragged_ = false;
    down_ = last_ = p;
}

void List::PenMove(POINT p, const RECT& area)
{
    if (!pen_) return;
    // Small movements still count as a tap: with rows of 28 the limit is 7 pixels, and the eighth
    // starts a drag. It then stays a drag until the next PenDown, even if the pen comes back.
    int slop = std::max(4, row_ / 4);
    if (!dragged_ && std::abs(p.y - down_.y) > slop) dragged_ = true;
    if (dragged_) {
        top_ -= p.y - last_.y;
        Clamp(area);
    }
    // Updated before a drag begins too, so the list doesn't jump by the distance already covered
    // when it starts.
    last_ = p;
}

// True only for a tap, where press and release fall on the same row; selected_ is then that row. A
// drag ends here without changing the selection.
bool List::PenUp(POINT p, const RECT& area)
{
    if (!pen_) return false;
    pen_ = false;
    if (dragged_) return false;
    int i = RowAt(p, area);
    if (i < 0 || i != RowAt(down_, area)) return false;
    selected_ = i;
    return true;
}

// ---- CheckListScreen ----

CheckListScreen::CheckListScreen(std::u16string window_class, std::u16string title, std::vector<List::Item> rows,
                                 int heading_height)
    : Screen(std::move(window_class), std::move(title)), heading_height_(heading_height)
{
    list_.SetRowHeight(metrics().row);
    list_.SetItems(std::move(rows));
    SetSoftKeys(u"Done", u"Cancel");
}

// Painting, keys and pen all use this one rectangle, so a tap hits the row that is drawn there.
RECT CheckListScreen::ListArea() const
{
    RECT c = Content();
    c.top += heading_height_;
    return c;
}

void CheckListScreen::PaintContent(HDC dc, const RECT& c)
{
    PaintHeading(dc, {c.left, c.top, c.right, c.top + heading_height_});
    list_.Paint(dc, ListArea(), metrics());
}

void CheckListScreen::Toggle(int row)
{
    if (auto* it = list_.item(row)) it->check = it->check ? 0 : 1;
    Invalidate();
}

// Ticks change only the rows inside list_. The left key passes them to Keep before closing; the
// right key closes without that call, as Escape does.
void CheckListScreen::OnSoftKey(bool left)
{
    if (left) Keep(list_.items());
    Close(left ? IDOK : IDCANCEL);
}

bool CheckListScreen::OnKeyDown(UINT vk)
{
    if (vk == VK_RETURN)
        Toggle(list_.selected());
    else if (vk == VK_ESCAPE)
        Close(IDCANCEL);
    else if (list_.Key(vk, ListArea()))
        Invalidate();
    return true;
}

void CheckListScreen::OnPenDown(POINT p) { list_.PenDown(p, ListArea()); }

void CheckListScreen::OnPenMove(POINT p)
{
    list_.PenMove(p, ListArea());
    Invalidate();
}

void CheckListScreen::OnPenUp(POINT p)
{
    // PenUp has already moved the selection to the tapped row, so selected() is the row to toggle.
    if (list_.PenUp(p, ListArea())) Toggle(list_.selected());
}

// ---- TextField ----

void TextField::SetText(std::u16string t)
{
    if (t.size() > max_) t.resize(max_);
    if (!multiline_) std::replace(t.begin(), t.end(), u'\n', u' ');
    text_ = std::move(t);
}

// Returns whether the key was taken. Backspace is taken even on empty text, while Enter is refused
// in a single-line or full field, and both of its codes are stored as a line feed.
bool TextField::Char(char16_t c)
{
    if (c == 8) {
        if (!text_.empty()) text_.pop_back();
        return true;
    }
    if (c == 13 || c == 10) {
        if (!multiline_ || text_.size() >= max_) return false;
        text_.push_back(u'\n');
        return true;
    }
    if (c < 0x20 || c == 0x7F) return false;
    if (text_.size() >= max_) return true;  // full: the key is taken and nothing is added
    text_.push_back(c);
    return true;
}

void TextField::Paint(HDC dc, const RECT& r, const Metrics& m, bool focused) const
{
    Fill(dc, r, kFieldBack);
    Frame(dc, r, focused ? kSelectBack : kFieldEdge);
    RECT in{r.left + m.unit * 2, r.top + m.unit, r.right - m.unit * 2, r.bottom - m.unit};
    HFONT f = Font(m.body_font);
    std::u16string shown = text_;
    // The cursor bar goes into the copy only, and is measured with the text so that it stays in
    // view as well.
    if (focused) shown += u"|";
    if (multiline_) {
        // The end of the text stays in view: lines above scroll out of the box.
        int width = in.right - in.left, height = in.bottom - in.top;
        size_t start = 0;
        // Drops a word at a time from the front until the rest fits: "one two three" is tried from
        // 0, 4 and 8. Once no space or line break is left, it drops single characters.
        while (start < shown.size() && TextHeight(dc, shown.substr(start), width, f) > height) {
            size_t next = shown.find_first_of(u" \n", start);
            start = next == std::u16string::npos ? start + 1 : next + 1;
        }
        Offscreen off(dc, in, kFieldBack);
        Text(off.dc(), shown.substr(start), off.local(), f, kText, DT_LEFT | DT_TOP | DT_WORDBREAK);
    } else {
        // The end of a long line stays in view.
        HGDIOBJ old = SelectObject(dc, f);
        size_t start = 0;
        SIZE size{};
        while (start < shown.size()) {
            GetTextExtentPoint32W(dc, shown.c_str() + start, int(shown.size() - start), &size);
            if (size.cx <= in.right - in.left) break;
            ++start;
        }
        SelectObject(dc, old);
        Text(dc, shown.substr(start), in, f, kText, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
}

}  // namespace plat::screens
