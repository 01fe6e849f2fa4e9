/*
 * Takes a photo in the camera screen and hands its file to the contact store, deleting the file
 * once the store reports S_OK.
 */
#include "ContactCamera.h"

#include <aygshell.h>
#include <strsafe.h>

#include "PoomContacts.h"
#include "QorStrings.h"

HRESULT CaptureContactPicture(HWND owner, LONG oid, WCHAR* keptFile)
{
    if (keptFile) keptFile[0] = 0;
    CPoomContacts* store = CPoomContacts::Instance();
    WCHAR* title = store ? store->GetPropertyByOid(POOM_FILEAS, oid) : nullptr;
    if (!title) {
        MessageBeep(MB_ICONHAND);
        return E_ABORT;
    }
    SHCAMERACAPTURE capture{};
    capture.cbSize = sizeof(capture);
    capture.hwndOwner = owner;
    capture.pszTitle = title;
    capture.StillQuality = CAMERACAPTURE_STILLQUALITY_HIGH;
    capture.VideoTypes = CAMERACAPTURE_VIDEOTYPE_STANDARD;
    capture.Mode = CAMERACAPTURE_MODE_STILL;
    SHFullScreen(owner, SHFS_SHOWTASKBAR | SHFS_SHOWSIPBUTTON);
    const HRESULT taken = SHCameraCapture(&capture);
    if (CQorStrings* strings = CQorStrings::Instance()) strings->Free(&title);
    if (taken != S_OK || !capture.szFile[0]) return S_FALSE;
    // A refusal by the store must not cost the user the photo, so the file stays on disk and its
    // path goes back through keptFile, which is left empty for the other results.
    if (store->SetPictureFromFile(oid, capture.szFile) != S_OK) {
        if (keptFile) StringCchCopyW(keptFile, MAX_PATH, capture.szFile);
        return E_FAIL;
    }
    DeleteFileW(capture.szFile);
    return S_OK;
}
