/*
 * Stacks a page's blocks in one column of wrapped text and paints those in view, or only the
 * message when there is an error. Painting works out the positions, as measuring needs its device
 * context and width, and keeps them until the width changes. Keys and drags scroll within the page
 * height that painting stored; before the first paint it is zero, so the page stays at its top.
 */
#include "help_screen.h"

#include <algorithm>

namespace peghelp {

using namespace plat::screens;

// The base is initialised before the members, so the title is chosen before doc and error are
// moved from.
HelpScreen::HelpScreen(Document doc, std::u16string error)
    : Screen(u"HelpViewerWindow", error.empty() ? (doc.title.empty() ? u"Help" : doc.title) : u"Help not available"),
      doc_(std::move(doc)), error_(std::move(error))
{
    SetSoftKeys(u"", u"Close");
}

HFONT HelpScreen::FontOf(Block::Kind kind) const
{
    const Metrics& m = metrics();
    switch (kind) {
    case Block::kHeading1: return Font(m.title_font * 5 / 4, true);
    case Block::kHeading2: return Font(m.title_font, true);
    case Block::kHeading3: return Font(m.body_font, true);
    default: return Font(m.body_font);
    }
}

void HelpScreen::Layout(HDC dc, int width)
{
    const Metrics& m = metrics();
    placed_.clear();
    int y = m.unit * 2;
    for (const Block& b : doc_.blocks) {
        bool heading = b.kind != Block::kParagraph && b.kind != Block::kItem;
        // Headings get a wider gap above, except at the page's top: with unit 4, a paragraph 20
        // high at y 8 leaves y at 36, and a heading then starts at 44.
        if (heading && y > m.unit * 2) y += m.unit * 2;
        int indent = b.kind == Block::kItem ? m.unit * 4 : 0;
        // Width, indent and font must match those in PaintContent, or the text would not fit this
        // height.
        int h = TextHeight(dc, b.text, width - indent, FontOf(b.kind));
        placed_.push_back({y, h});
        y += h + (b.kind == Block::kItem ? m.unit : m.unit * 2);
    }
    total_ = y;
    laid_out_width_ = width;
}

void HelpScreen::PaintContent(HDC dc, const RECT& c)
{
    const Metrics& m = metrics();
    int margin = m.unit * 3;
    RECT area{c.left + margin, c.top, c.right - margin, c.bottom};
    int width = area.right - area.left;
    if (!error_.empty()) {
        RECT r{area.left, area.top + m.row, area.right, area.bottom};
        Text(dc, error_, r, Font(m.body_font), kText, DT_CENTER | DT_WORDBREAK);
        return;
    }
    if (laid_out_width_ != width) Layout(dc, width);
    int view = area.bottom - area.top;
    // A new layout may have shortened the page; when it is shorter than the view, the inner bound
    // is negative and the result 0.
    scroll_ = std::max(0, std::min(scroll_, total_ - view));
    Offscreen off(dc, area, kPageBack);
    for (size_t i = 0; i < doc_.blocks.size(); ++i) {
        const Block& b = doc_.blocks[i];
        int top = placed_[i].top - scroll_;
        if (top + placed_[i].height < 0 || top > view) continue;
        int indent = b.kind == Block::kItem ? m.unit * 4 : 0;
        COLORREF color = b.kind == Block::kHeading1 || b.kind == Block::kHeading2 ? kTitleBack : kText;
        if (b.kind == Block::kItem) {
            int dot = std::max(2, m.unit);
            int cy = top + m.body_font / 2 + 1;
            Fill(off.dc(), {m.unit, cy - dot / 2, m.unit + dot, cy - dot / 2 + dot}, kText);
        }
        Text(off.dc(), b.text, {indent, top, width, top + placed_[i].height}, FontOf(b.kind), color,
             DT_LEFT | DT_WORDBREAK);
    }
    if (total_ > view) {
        // Where the view is in the page.
        int bar = std::max(m.unit * 3, view * view / total_);
        // With view 200, total_ 800 and bar 50, scroll_ 300 gives y 75; the largest scroll_, 600,
        // gives 150, the bar touching the bottom.
        int y = (view - bar) * scroll_ / std::max(1, total_ - view);
        Fill(dc, {c.right - m.unit, c.top + y, c.right - m.unit / 2, c.top + y + bar}, kFieldEdge);
    }
}

void HelpScreen::ScrollBy(int dy)
{
    RECT c = Content();
    int view = c.bottom - c.top;
    int next = std::max(0, std::min(scroll_ + dy, total_ - view));
    if (next != scroll_) {
        scroll_ = next;
        Invalidate();
    }
}

void HelpScreen::OnSoftKey(bool left)
{
    if (!left) Close(IDOK);
}

bool HelpScreen::OnKeyDown(UINT vk)
{
    RECT c = Content();
    // A row less than the view, so some text stays in sight across a page step.
    int page = c.bottom - c.top - metrics().row;
    switch (vk) {
    case VK_UP: ScrollBy(-metrics().row); return true;
    case VK_DOWN: ScrollBy(metrics().row); return true;
    case VK_LEFT: ScrollBy(-page); return true;
    case VK_RIGHT: ScrollBy(page); return true;
    case VK_ESCAPE: Close(IDOK); return true;
    default: return false;
    }
}

void HelpScreen::OnPenDown(POINT p) { drag_y_ = p.y; }

void HelpScreen::OnPenMove(POINT p)
{
    ScrollBy(drag_y_ - p.y);
    // Updated even when scrolling hit a limit, so reversing the drag scrolls at once.
    drag_y_ = p.y;
}

}  // namespace peghelp
