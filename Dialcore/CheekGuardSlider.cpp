// The in-call window's cheek guard: the slider that stands in for the ANSWER and IGNORE keys
// while a call is connected, drawn, dragged, and slid back when it is let go short of the end.
#include "CheekGuardWnd.h"

#include "DialcoreScreen.h"
#include "FullScreenWindow.h"
#include "QorDraw.h"

namespace {

const COLORREF kLabelColour = 0xEEEEEE;
const int kRightArrow = 2;  // the knob icons' cell drawn on the knob

}  // namespace

LRESULT CCheekGuardWnd::OnMouseMove(HWND hwnd, const Position* pos)
{
    if (!m_dragging) return -1;
    m_knobOffset = ClampKnobOffset((int)pos->x - m_dragStartX, m_layout.track);
    RepaintRectNow(hwnd, m_layout.track);
    return 1;
}

void CCheekGuardWnd::BeginKnobDrag(int x, int y)
{
    RECT knob = KnobRect(m_layout.track, m_knobOffset);
    POINT p = {x, y};
    if (!PtInRect(&knob, p)) return;
    m_dragging = TRUE;
    m_knobOffset = 0;
    m_dragStartX = x;
}

bool CCheekGuardWnd::EndKnobDrag(int x, int y)
{
    if (!m_dragging) return false;
    m_dragging = FALSE;
    if (KnobUnlocks(m_layout.track, m_knobOffset, SmallIcon())) {
        Unlock();
        return true;
    }
    AnimateSliderBack();
    Repaint(m_layout.track);
    return true;
}

void CCheekGuardWnd::AnimateSliderBack()
{
    const int o = m_knobOffset;
    if (o <= 0) return;
    SlideKnob(&m_knobOffset, o, -1, SlideBackDuration(o, m_layout.track),
              [this] { RepaintRectNow(m_hwnd, m_layout.track); });
    m_knobOffset = 0;
}

void CCheekGuardWnd::DrawCheekGuard(CQorBitmap* buffer, const RECT& dirty)
{
    const RECT& track = m_layout.track;
    if (!QorRectsIntersect(dirty, track)) return;
    DrawSliderTrack(buffer, &m_track, track, m_imageWindow, m_imageModule);
    RECT label = track;
    label.right -= 4 * (SmallIcon() / 4);
    QorDrawText(buffer->GetDC(), m_guardLabel, &label, DT_RIGHT | DT_VCENTER, m_nameFont, kLabelColour, TRANSPARENT);
    DrawSliderKnob(buffer, &m_knob, KnobRect(track, m_knobOffset), &m_knobIcons, kRightArrow, m_imageWindow,
                   m_imageModule);
}
