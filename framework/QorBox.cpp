#include "QorBox.h"

void CQorBox::Clear()
{
    RECT r;
    SetRectEmpty(&r);
    FromRect(r);
}

int CQorBox::Set(int l, int t, int r, int b)
{
    RECT rect;
    SetRect(&rect, l, t, r, b);
    FromRect(rect);
    return 0;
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

int CQorBox::Union(int l, int t, int r, int b)
{
    if (l < left) left = l;
    if (t < top) top = t;
    if (r > right) right = r;
    if (b > bottom) bottom = b;
    return 0;
}

int CQorBox::MoveToOrigin()
{
    RECT rect;
    ToRect(&rect);
    OffsetRect(&rect, -rect.left, -rect.top);
    FromRect(rect);
    return 0;
}
