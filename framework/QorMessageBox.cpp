/*
 * Shows a text with one or two answers as a modal skinned screen. Show stores copies of the
 * strings and enters ShowModal; while it runs, OnSize sets the font and text area that DrawContent
 * uses. Keys and soft keys end it through Close with the answer, and m_yesNo decides both the
 * labels and the values.
 */
#include "QorMessageBox.h"

#include "QorColorScheme.h"
#include "QorDraw.h"
#include "QorStrings.h"

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);

}  // namespace

CQorMessageBox::CQorMessageBox()
    : m_textFont(nullptr), m_rcText{0, 0, 0, 0}, m_text(nullptr), m_title(nullptr), m_yesNo(0)
{
}

CQorMessageBox::~CQorMessageBox()
{
    QorDeleteObject(&m_textFont);
    if (m_text || m_title) {
        if (CQorStrings* s = CQorStrings::Instance()) {
            s->Free(&m_text);
            s->Free(&m_title);
        }
    }
}

INT_PTR CQorMessageBox::Show(const WCHAR* text, const WCHAR* title, HWND parent, HINSTANCE module, int yesNo)
{
    if (!text) return 0;
    CQorStrings* s = CQorStrings::Instance();
    if (!s) return 0;
    // Copying before freeing keeps the old text if memory runs out. A title that cannot be copied
    // does not stop the box.
    WCHAR* copy = s->Duplicate(text);
    if (!copy) return 0;
    s->Free(&m_text);
    m_text = copy;
    s->Free(&m_title);
    if (title) m_title = s->Duplicate(title);
    m_yesNo = yesNo ? 1 : 0;
    return ShowModal(parent, module, 0);
}

LRESULT CQorMessageBox::OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    CQorSkinWnd::OnSize(hwnd, wParam, lParam);
    // The font is made anew at each size change, so the previous one must be deleted here.
    QorDeleteObject(&m_textFont);
    const int I = GetSystemMetrics(SM_CXICON), s = GetSystemMetrics(SM_CXSMICON);
    m_textFont = QorCreateFont(I * 3 / 6, FW_BOLD, TRUE, u"Tahoma", 0, 0, FALSE);
    RECT client{0, 0, 0, 0};
    GetClientRect(hwnd, &client);
    // With metrics of 32 and 16, a client area of 240 by 320 leaves the text 16, 32 to 224, 288.
    m_rcText = RECT{client.left + s, client.top + I, client.right - s, client.bottom - I};
    return 1;
}

LRESULT CQorMessageBox::OnKeyUp(HWND, WPARAM wParam, LPARAM)
{
    switch (wParam) {
    case VK_F1: Close(m_yesNo ? IDYES : 1); return 1;
    case VK_ESCAPE:
    // In an "Ok" box Escape and F2 also close with 1, whereas OnRightSoftKey ignores the press.
    case VK_F2: Close(m_yesNo ? IDNO : 1); return 1;
    default: return QorUnhandledDefault();
    }
}

LRESULT CQorMessageBox::OnUserMessage(HWND, UINT, WPARAM, LPARAM) { return 1; }

void CQorMessageBox::DrawTitle(CQorBitmap* buffer, const RECT&, const RECT&) { DrawTitleText(buffer, m_title); }

void CQorMessageBox::DrawSoftKeyBar(CQorBitmap* buffer, const RECT&, const RECT& dirty)
{
    DrawSoftKeyLabels(buffer, dirty, m_yesNo ? u"Yes" : u"Ok", m_yesNo ? u"No" : nullptr);
}

int CQorMessageBox::DrawContent(CQorBitmap* buffer, const RECT&, const RECT&)
{
    if (buffer && m_text) {
        // The drawing call gets a copy through a pointer, so m_rcText keeps the value from OnSize.
        RECT r = m_rcText;
        QorDrawShadowText(buffer->m_hDC, m_text, &r, DT_CENTER | DT_WORDBREAK, m_textFont, kWhite, kBlack, TRANSPARENT);
    }
    return 1;
}

void CQorMessageBox::OnLeftSoftKey() { Close(m_yesNo ? IDYES : 1); }

void CQorMessageBox::OnRightSoftKey()
{
    // An "Ok" box has no right label, so this key does nothing there.
    if (m_yesNo) Close(IDNO);
}
