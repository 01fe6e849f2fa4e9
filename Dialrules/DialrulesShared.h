// The objects every Dialrules screen shares for the whole run: the pop-up menu of the value
// choosers, the settings-row frames, the back and row arrows, the skin painter and the back
// buffer. The shared main list is the framework's program-wide list (QorDetailsList).
#pragma once

#include <windows.h>

#include "QorBitmap.h"
#include "QorFrameImage.h"
#include "QorPopupMenu.h"
#include "QorScrollList.h"
#include "QorSkinPainter.h"

struct DialrulesShared {
    CQorPopupMenu menu;
    CQorFrameImage selectedRow;
    CQorFrameImage normalRow;
    CQorBitmap backArrow;
    CQorBitmap rowArrow;  // of the main menu, pointing right
    CQorSkinPainter painter;
    CQorBitmap backBuffer;
};

// The program's shared objects (made on first use).
DialrulesShared& DialrulesResources();
// The shared main list every settings screen fills when it opens.
CQorScrollList& DialrulesList();

// Loads the shared pictures in the current colour scheme and builds the painter on `window`
// (the desktop window). A picture that does not load is simply not drawn. Answers true.
bool InitSharedResources(HWND window, HINSTANCE module);
// Releases every shared object, the list's and the menu's items included.
void ReleaseSharedResources();
