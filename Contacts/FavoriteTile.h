// One contact on the favourites grid: its cell, its display strings and picture as read from the
// contacts store, and the drawing of the tile (the picture, or a grey box with the default
// picture, and the first and last name in white over a dark shadow).
#pragma once

#include <windows.h>

#include "ContactSummary.h"

class CQorBitmap;
class CQorStrings;

class CFavoriteTile {
public:
    CFavoriteTile();
    CFavoriteTile(const CFavoriteTile&) = delete;
    CFavoriteTile& operator=(const CFavoriteTile&) = delete;

    // Starts afresh for the contact at that cell; `pitch` is the view's pair of cell pitches
    // (horizontal, vertical), shared by every tile and not owned. Answers Reload's answer.
    int Init(LONG oid, int column, int row, int* pitch);
    // Reads the contact's strings anew (without its picture): 1, or 0 without a store
    // connection, without a contact of this oid or when the strings cannot be read.
    int Reload();
    // The contact's picture scaled to cover the pitch less 2 pixels each way, in place of the
    // previous one (null when the contact has none): 0 without a store connection, else 1.
    int LoadPicture();
    void SetCell(int column, int row);
    // Cell 0, 0 and the summary freed; the owner deletes the tile afterwards.
    void Clear();

    // Draws the tile into (left, top, right, bottom), moved to `position` when one is given
    // and then to (0, 0) with `atOrigin`. The picture shows its middle part; without one the
    // box is #7A7A7A with the default picture's middle. The names are drawn in `font` when
    // there is no picture or `showName` is set. 1.
    int Draw(HDC dc, int left, int top, int right, int bottom, CQorBitmap* defaultPicture, HFONT font, int atOrigin,
             const POINT* position, int showName);
    // White text over its #323232 shadow, offset by SM_CXICON / 16 right and down.
    void DrawShadowText(HDC dc, const WCHAR* text, HFONT font, const RECT& rect, UINT format);

    LONG Oid() const { return m_summary.oid; }
    int Column() const { return m_column; }
    int Row() const { return m_row; }
    ContactSummary& Summary() { return m_summary; }
    const ContactSummary& Summary() const { return m_summary; }
    CQorBitmap* Picture() const { return m_summary.pPicture; }

private:
    bool Empty(const WCHAR* text) const;

    int* m_pitch;  // lent: the view's horizontal and vertical cell pitch
    int m_column;  // -1 without a cell
    int m_row;
    ContactSummary m_summary;
    CQorStrings* m_strings;
};
