/*
 * Moves between the box's own fields and a Windows RECT, with FromRect as the one place that
 * stores a whole new rectangle. Nothing is normalised, so inverted edges stay inverted.
 */
#include "QorBox.h"

void CQorBox::Clear()
{
    RECT r;
    SetRectEmpty(&r);
    FromRect(r);
}

HRESULT CQorBox::Set(int l, int t, int r, int b)
{
    RECT rect;
    SetRect(&rect, l, t, r, b);
    FromRect(rect);
    return S_OK;
}

CQorBox& CQorBox::FromRect(const RECT& rect)
{
    left = rect.left;
    right = rect.right;
    top = rect.top;
    bottom = rect.bottom;
    return *this;
}

RECT* CQorBox::ToRect(RECT* rect) const
{
    if (rect) SetRect(rect, left, top, right, bottom);
    return rect;
}

HRESULT CQorBox::Union(int l, int t, int r, int b)
{
    if (l < left) left = l;
    if (t < top) top = t;
    if (r > right) right = r;
    if (b > bottom) bottom = b;
    return S_OK;
}

HRESULT CQorBox::MoveToOrigin()
{
    RECT rect;
    ToRect(&rect);
    // For example, (10, 20, 30, 50) becomes (0, 0, 20, 30).
    OffsetRect(&rect, -rect.left, -rect.top);
    FromRect(rect);
    return S_OK;
}
