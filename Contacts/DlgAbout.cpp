/*
 * Draws a fixed title, text and soft-key caption, each into a rectangle held by the base class,
 * and closes with 1 on either key.
 */
#include "DlgAbout.h"

#include "QorDraw.h"

namespace {

const COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);
const COLORREF kBlack = RGB(0, 0, 0);

}  // namespace

void CDlgAbout::DrawTitle(CQorBitmap* buffer, const RECT&, const RECT&)
{
    RECT r = m_rcTitle;
    r.left += GetSystemMetrics(SM_CXSMICON) / 4;
    QorDrawText(buffer->m_hDC, TEXT("About Rostera"), &r, DT_VCENTER, m_titleFont, RGB(0x33, 0x33, 0x33), TRANSPARENT);
}

void CDlgAbout::DrawSoftKeyBar(CQorBitmap* buffer, const RECT&, const RECT&)
{
    RECT left = m_rcSoftKeyBar;
    // The caption is centred over the left key: a bar from 0 to 240 gives it 0 to 120.
    left.right = m_rcSoftKeyBar.right / 2;
    QorDrawShadowText(buffer->m_hDC, TEXT("Close"), &left, DT_CENTER | DT_VCENTER, m_titleFont, kWhite, kBlack,
                      TRANSPARENT);
}

int CDlgAbout::DrawContent(CQorBitmap* buffer, const RECT&, const RECT&)
{
    RECT r = m_rcContent;
    // Leaves half an icon's height above the text, 16 pixels for a 32-pixel icon.
    r.top += GetSystemMetrics(SM_CXICON) / 2;
    QorDrawShadowText(buffer->m_hDC, TEXT("Dorvane\n1.4.5\n\nRostera\n1.4.5"), &r, DT_CENTER, m_titleFont, kWhite,
                      kBlack, TRANSPARENT);
    return 1;
}

void CDlgAbout::OnLeftSoftKey() { Close(1); }

void CDlgAbout::OnRightSoftKey() { Close(1); }
