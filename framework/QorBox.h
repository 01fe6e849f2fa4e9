// A rectangle value kept as left, right, top, bottom (not in RECT order); right and bottom are
// exclusive.
#pragma once

#include <windows.h>

class CQorBox {
public:
    void Clear();
    HRESULT Set(int left, int top, int right, int bottom);  // S_OK
    CQorBox& FromRect(const RECT& rect);
    RECT* ToRect(RECT* rect) const;
    // Left and top become the smaller, right and bottom the larger of both edges. Unlike
    // UnionRect, an empty box takes part like any other. S_OK.
    HRESULT Union(int left, int top, int right, int bottom);
    // The box keeps its size with its top-left corner at (0, 0). S_OK.
    HRESULT MoveToOrigin();

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }

    INT32 left = 0;
    INT32 right = 0;
    INT32 top = 0;
    INT32 bottom = 0;
};
