/*
 * Loads one contact's strings and picture from the contacts store and paints them as a tile. Init
 * stores the cell, the lent pitch and the oid, then calls Reload for the strings; LoadPicture is a
 * separate step that needs the oid and the pitch from Init. Draw works from what these calls left
 * in m_summary and does not go back to the store, so a change there shows after a new Reload or
 * LoadPicture.
 */
#include "FavoriteTile.h"

#include "PoomContacts.h"
#include "QorBitmap.h"
#include "QorBox.h"
#include "QorDraw.h"
#include "QorPaintExtras.h"
#include "QorStrings.h"

namespace {

const COLORREF kBoxGrey = RGB(0x7A, 0x7A, 0x7A);
const COLORREF kShadow = RGB(0x32, 0x32, 0x32);
const COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);

// The picture's middle part over the box, both centred on each other.
void CopyCentred(HDC dc, const CQorBox& box, const CQorBitmap& picture)
{
    // Half the difference in size is cut from either side: a picture 100 wide in a box 80 wide is
    // copied from x 10 on.
    const int w = box.Width(), h = box.Height();
    BitBlt(dc, box.left, box.top, w, h, picture.GetDC(), (picture.Width() - w) / 2, (picture.Height() - h) / 2,
           SRCCOPY);
}

}  // namespace

CFavoriteTile::CFavoriteTile() : m_pitch(nullptr), m_column(0), m_row(0), m_strings(CQorStrings::Instance()) {}

int CFavoriteTile::Init(LONG oid, int column, int row, int* pitch)
{
    m_column = 0;
    m_row = 0;
    m_summary.Free();
    m_column = column;
    m_pitch = pitch;
    m_row = row;
    // Reload looks the contact up by this oid, so it is set after the summary is freed and before
    // the call.
    m_summary.oid = oid;
    return Reload();
}

int CFavoriteTile::Reload()
{
    CPoomContacts* poom = CPoomContacts::Instance();
    if (!poom) return 0;
    IContact* contact = poom->GetItemByOid(m_summary.oid);
    if (!contact) return 0;
    const int filled = poom->FillSummary(contact, &m_summary, FALSE, 0, 0, 0);
    contact->Release();
    return filled ? 1 : 0;
}

int CFavoriteTile::LoadPicture()
{
    CPoomContacts* poom = CPoomContacts::Instance();
    if (!poom) return 0;
    delete m_summary.pPicture;
    m_summary.pPicture = nullptr;
    // Without a pitch there is no target size, so the tile stays without a picture and the answer
    // is still 1.
    if (m_pitch)
        m_summary.pPicture = poom->LoadPictureByOid(m_summary.oid, m_pitch[0] - 2, m_pitch[1] - 2, RGB(0, 0, 0), TRUE);
    return 1;
}

void CFavoriteTile::SetCell(int column, int row)
{
    m_column = column;
    m_row = row;
}

void CFavoriteTile::Clear()
{
    m_column = 0;
    m_row = 0;
    m_summary.Free();
}

int CFavoriteTile::Draw(HDC dc, int left, int top, int right, int bottom, CQorBitmap* defaultPicture, HFONT font,
                        int atOrigin, const POINT* position, int showName)
{
    CQorBox box;
    box.Set(left, top, right, bottom);
    if (position) box.Set(position->x, position->y, position->x + (right - left), position->y + (bottom - top));
    if (atOrigin) box.MoveToOrigin();

    CQorBitmap* picture = m_summary.pPicture;
    if (picture && !picture->IsEmpty()) {
        CopyCentred(dc, box, *picture);
    } else {
        picture = nullptr;
        RECT r;
        QorOutlineRect(dc, *box.ToRect(&r), kBoxGrey, kBoxGrey);
        if (defaultPicture && !defaultPicture->IsEmpty()) CopyCentred(dc, box, *defaultPicture);
    }

    if (!picture || showName) {
        // With an odd height the middle row belongs to neither half: a box 81 high gives the two
        // names 40 rows each.
        const int half = box.Height() / 2;
        const RECT upper{box.left, box.top, box.right, box.top + half};
        const RECT lower{box.left, box.bottom - half, box.right, box.bottom};
        if (!Empty(m_summary.pFirstName))
            DrawShadowText(dc, m_summary.pFirstName, font, upper, DT_WORD_ELLIPSIS | DT_BOTTOM | DT_CENTER);
        if (!Empty(m_summary.pLastName))
            DrawShadowText(dc, m_summary.pLastName, font, lower, DT_WORD_ELLIPSIS | DT_CENTER);
    }
    return 1;
}

bool CFavoriteTile::Empty(const WCHAR* text) const
{
    return m_strings ? m_strings->IsEmpty(text) != 0 : (!text || !*text);
}

void CFavoriteTile::DrawShadowText(HDC dc, const WCHAR* text, HFONT font, const RECT& rect, UINT format)
{
    // The icon size is a property of the screen; it is read at each call so that the offset
    // always fits the screen the tile is drawn for.
    const int s = GetSystemMetrics(SM_CXICON) / 16;
    // The shadow is drawn first so that the face covers it; an icon width of 32 gives an offset of
    // 2.
    RECT shadow{rect.left + s, rect.top + s, rect.right + s, rect.bottom + s};
    QorDrawText(dc, text, &shadow, format, font, kShadow, TRANSPARENT);
    RECT face = rect;
    QorDrawText(dc, text, &face, format, font, kWhite, TRANSPARENT);
}
