// The About screen of Contacts: the product family and the program with their version, and one
// soft key, "Close".
#pragma once

#include "QorSkinWnd.h"

class CDlgAbout : public CQorSkinWnd {
public:
    void DrawTitle(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    void DrawSoftKeyBar(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    int DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty) override;
    // Either soft key closes the screen.
    void OnLeftSoftKey() override;
    void OnRightSoftKey() override;
};
