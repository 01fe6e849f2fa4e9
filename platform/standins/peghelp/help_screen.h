// The help viewer's screen: a help page as word-wrapped text with its headings, scrolled by the
// arrow keys and by dragging; or the reason why no page can be shown.
#pragma once

#include "help_document.h"
#include "plat/screens.h"

namespace peghelp {

class HelpScreen : public plat::screens::Screen {
public:
    // A page, or (when error is not empty) the message shown instead.
    HelpScreen(Document doc, std::u16string error);
    int scroll() const { return scroll_; }

protected:
    void PaintContent(HDC dc, const RECT& content) override;
    void OnSoftKey(bool left) override;
    bool OnKeyDown(UINT vk) override;
    void OnPenDown(POINT p) override;
    void OnPenMove(POINT p) override;

private:
    struct Placed {
        int top, height;
    };
    void Layout(HDC dc, int width);
    HFONT FontOf(Block::Kind kind) const;
    void ScrollBy(int dy);

    Document doc_;
    std::u16string error_;
    std::vector<Placed> placed_;
    int laid_out_width_ = -1;
    int total_ = 0;
    int scroll_ = 0;
    int drag_y_ = 0;
};

}  // namespace peghelp
