/*
 * Holds the one set of drawing objects the Dialrules screens share, from first use until release.
 * InitSharedResources fills it with pictures chosen by colour scheme and resolution, and sets up
 * the framework's main list the same way. ReleaseSharedResources frees it, then the framework's
 * own shared objects.
 */
#include "DialrulesShared.h"

#include "QorBitmapLoad.h"
#include "QorColorScheme.h"
#include "QorDetailsWnd.h"
#include "QorUtils.h"
#include "resource.h"

namespace {

const COLORREF kWhite = RGB(255, 255, 255);

DialrulesShared* g_shared = nullptr;

}  // namespace

DialrulesShared& DialrulesResources()
{
    if (!g_shared) g_shared = new DialrulesShared;
    return *g_shared;
}

CQorScrollList& DialrulesList() { return QorDetailsList(); }

bool InitSharedResources(HWND window, HINSTANCE module)
{
    DialrulesShared& s = DialrulesResources();
    const BOOL hi = IsHighRes();

    s.menu.SetColors(kWhite, kWhite, GetSchemeColor());
    s.menu.SetIconStripImage(GetSchemeImageId(IDG_ICON_STRIP));
    s.menu.SetSelectionImage(GetSchemeImageId(IDG_SELECTION_BAR));
    s.menu.SetFrameImage(IDG_MENU_FRAME);
    s.menu.LoadImages(window, module);

    CQorScrollList& list = DialrulesList();
    list.SetColors(kWhite, kWhite, GetSchemeColor());
    list.SetIconStripImage(GetSchemeImageId(IDG_ICON_STRIP));
    list.LoadImages(window, module);

    s.selectedRow.LoadGif(window, module, GetSchemeImageId(IDG_SELECTED_ROW_FRAME), FALSE);
    s.normalRow.LoadGif(window, module, hi ? IDG_ROW_FRAME_HI : IDG_ROW_FRAME, FALSE);
    QorBitmapLoadGif(&s.backArrow, GetSchemeImageId(IDG_BACK_ARROW), window, module, TRUE);
    // The arrow has to point right, so the loaded picture is mirrored; after a failed load there
    // is no picture to turn.
    if (SUCCEEDED(QorBitmapLoadGif(&s.rowArrow, hi ? IDG_MENU_ROW_ARROW_HI : IDG_MENU_ROW_ARROW, window, module, TRUE)))
        s.rowArrow.FlipHorizontal();

    s.painter.SetWindow(GetDesktopWindow(), module);
    s.painter.Build();
    return true;
}

void ReleaseSharedResources()
{
    // The menu's window and items go while the menu object still exists. When nothing was ever
    // made, this block is skipped and the delete does nothing, but the framework's objects are
    // still released.
    if (g_shared) {
        g_shared->menu.CQorWindow::Destroy();
        g_shared->menu.DeleteAllItems();
    }
    delete g_shared;
    g_shared = nullptr;
    QorDetailsReleaseShared();
    QorScrollListReleaseShared();
}
