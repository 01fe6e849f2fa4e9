/*
 * Makes contact pictures on a low-priority worker thread and keeps the latest one in a one-entry
 * cache. Drawing looks in the cache first; a miss goes to Request, which stores the contact's id
 * and sets an event. The worker wakes, makes the picture, publishes it under the lock and posts
 * UWM_PICTURE_READY to the window. Start must come before requests have an effect, and Stop ends
 * the worker before its handles are closed.
 */
#include "PictureLoader.h"

#include <new>

#include "ContactsAccess.h"
#include "PoomContacts.h"
#include "QorDraw.h"
#include "QorUtils.h"
#include "resource.h"

namespace {

// The ids -1, 0 and 1 count as no contact. An empty cache also carries id 0, so it never matches a
// real one.
bool NamesContact(LONG oid) { return oid != -1 && oid != 0 && oid != 1; }

// Holds the cache lock for the life of the object.
class Locked {
public:
    explicit Locked(CRITICAL_SECTION* lock) : m_lock(lock) { EnterCriticalSection(m_lock); }
    ~Locked() { LeaveCriticalSection(m_lock); }
    // A copy would leave the critical section a second time.
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    CRITICAL_SECTION* m_lock;
};

}  // namespace

CPictureLoader::CPictureLoader()
    : m_requested(0), m_store(nullptr), m_cachedOid(0), m_picture(nullptr), m_height(0), m_width(0), m_window(nullptr),
      m_lastTick(0), m_requestedOnce(false), m_event(nullptr), m_thread(nullptr), m_stop(false)
{
    InitializeCriticalSection(&m_lock);
}

CPictureLoader::~CPictureLoader()
{
    // Stop takes the lock itself, so it has to run before the critical section is deleted.
    Stop();
    DeleteCriticalSection(&m_lock);
    m_mask.Clear();
    m_border.Clear();
    ClearCache();
}

int CPictureLoader::Start(int width, int height, HWND window, HINSTANCE module)
{
    // A second Start first ends the old worker, which reads the size, window and store fields that
    // change below.
    Stop();
    const bool hi = IsHighRes() != 0;
    if (m_mask.Image()->IsEmpty() && m_mask.m_center.IsEmpty())
        m_mask.LoadGif(window, module, hi ? IDG_PICTURE_MASK_HI : IDG_PICTURE_MASK, FALSE);
    if (m_border.Image()->IsEmpty() && m_border.m_center.IsEmpty())
        m_border.LoadGif(window, module, hi ? IDG_PICTURE_FRAME_HI : IDG_PICTURE_FRAME, FALSE);
    // The images are loaded once and kept over restarts; only their size follows each Start.
    m_mask.SetSize(width, height);
    m_border.SetSize(width, height);
    m_width = width;
    m_height = height;
    m_window = window;
    m_store = CPoomContacts::Instance();
    m_requested = 0;
    m_requestedOnce = false;

    // An auto-reset event: each wake-up of the worker consumes it, and several requests made
    // before that merge into one.
    m_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_event) return 0;
    // Created suspended so that the lower priority holds from its first instruction. If creation
    // fails, the event stays open until the next Stop.
    m_thread = CreateThread(nullptr, 0, ThreadProc, this, CREATE_SUSPENDED, nullptr);
    if (!m_thread) return 0;
    SetThreadPriority(m_thread, THREAD_PRIORITY_BELOW_NORMAL);
    ResumeThread(m_thread);
    return 1;
}

void CPictureLoader::Stop()
{
    // The flag is set before the event. The other way round, the worker could wake, find the flag
    // still clear and go back to waiting, and the wait here would never end. The caller must not
    // hold the lock, since the worker may need it to finish.
    if (m_thread) {
        // The worker ends at its next look at the flag: after the picture it is making, or at
        // once when it waits. It is never killed, so no lock or heap is left half-changed.
        m_stop = true;
        if (m_event) SetEvent(m_event);
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        m_thread = nullptr;
    }
    if (m_event) {
        CloseHandle(m_event);
        m_event = nullptr;
    }
    // Cleared only once the worker has ended, so that the next Start's thread doesn't quit at
    // once.
    m_stop = false;
    Locked lock(&m_lock);
    ClearCache();
}

void CPictureLoader::Request(LONG oid)
{
    // Repeated paints of the contact already asked for don't wake the worker again.
    if (!m_window || oid == m_requested) return;
    const DWORD now = GetTickCount();
    if (m_requestedOnce) {
        // The signed difference stays right when the tick count wraps. With the last request at
        // tick 1000 and now at 1100, the interval less 100 ms remains. The postponed id isn't
        // stored: the timer only wakes the window, and the picture is made once Request is called
        // again.
        const LONG remaining = LONG(m_lastTick + PICTURE_REQUEST_INTERVAL - now);
        if (remaining > 0) {
            KillTimer(m_window, IDT_PICTURE_REQUEST);
            SetTimer(m_window, IDT_PICTURE_REQUEST, UINT(remaining), nullptr);
            return;
        }
    }
    m_lastTick = now;
    m_requestedOnce = true;
    m_requested = oid;
    // The event stays set until the worker takes it: a request made while the worker is busy is
    // served as soon as it is free, never lost.
    if (m_event) SetEvent(m_event);
}

void CPictureLoader::DrawCached(CQorBitmap* target, LONG oid, int x, int y)
{
    {
        // The lock is held while drawing so that the worker can't delete the picture meanwhile. It
        // is released before the request.
        Locked lock(&m_lock);
        if (m_picture && m_cachedOid == oid && NamesContact(oid)) {
            QorDrawImage(target, x, y, m_width, m_height, m_picture, 0, 0, 1, 255);
            return;
        }
    }
    Request(oid);
}

bool CPictureLoader::HasPicture(LONG oid)
{
    Locked lock(&m_lock);
    return m_picture && m_cachedOid == oid && NamesContact(oid);
}

HRESULT CPictureLoader::FadeIn(LONG oid, HDC dc, int x, int y, DWORD duration)
{
    // Held for the whole fade: a paint dispatched meanwhile takes it again on this thread, and
    // the worker waits to publish its next picture.
    Locked lock(&m_lock);
    if (!NamesContact(oid) || !m_picture || m_cachedOid != oid || !dc) return E_INVALIDARG;
    const int w = m_picture->Width(), h = m_picture->Height();
    CQorBitmap background, frame;
    if (FAILED(background.CreateSized(dc, w, h, FALSE, TRUE, FALSE, -1)) ||
        FAILED(frame.CreateSized(dc, w, h, FALSE, TRUE, FALSE, -1)))
        return E_OUTOFMEMORY;
    // The screen content is saved once and each frame is blended from it anew; blending onto the
    // previous frame would add up the opacity.
    BitBlt(background.m_hDC, 0, 0, w, h, dc, x, y, SRCCOPY);
    const DWORD t0 = GetTickCount();
    DWORD alpha = 0;
    while (alpha < 256) {
        QorDrawImage(&frame, 0, 0, w, h, &background, 0, 0, 1, 255);
        QorDrawImageRect(&frame, 0, 0, w, h, m_picture, 0, 0, 1, int(alpha > 255 ? 255 : alpha));
        BitBlt(dc, x, y, w, h, frame.m_hDC, 0, 0, SRCCOPY);
        if (alpha >= 255) break;
        const DWORD elapsed = GetTickCount() - t0;
        alpha = duration ? elapsed * 255 / duration : 255;
        // The last frame is always drawn; input only cuts the fade short before it.
        if (alpha < 255 && IsInputPending(m_window)) break;
    }
    return S_OK;
}

// The worker and the drawing code share these fields, so the lock must be held while the worker
// runs.
void CPictureLoader::ClearCache()
{
    delete m_picture;
    m_picture = nullptr;
    m_cachedOid = 0;
}

void CPictureLoader::Forget(LONG oid)
{
    {
        Locked lock(&m_lock);
        if (m_cachedOid == oid) ClearCache();
    }
    // Forgetting the request lets the same contact be asked for again, for example after its
    // picture changed. The exchange happens only if that id is still the requested one, so a newer
    // request survives.
    LONG expected = oid;
    m_requested.compare_exchange_strong(expected, 0);
}

int CPictureLoader::IsInputPending(HWND window)
{
    // Waits up to 5 ms for a message, which also paces the fade. A message found is dispatched
    // here before it is reported, so the input still reaches its window.
    if (MsgWaitForMultipleObjectsEx(0, nullptr, 5, QS_ALLINPUT, 0) == WAIT_TIMEOUT) return 0;
    MSG msg;
    if (!PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) return 0;
    if (msg.message == WM_QUIT) {
        // Posted to the window: taken out here, it must still end the program's loop.
        PostQuitMessage(int(msg.wParam));
        return 1;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    switch (msg.message) {
    case WM_PAINT:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_TIMER:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: return 1;
    default: return 0;
    }
}

DWORD WINAPI CPictureLoader::ThreadProc(LPVOID self)
{
    return self ? static_cast<CPictureLoader*>(self)->ThreadLoop() : 0;
}

DWORD CPictureLoader::ThreadLoop()
{
    if (!m_store) return 0;
    if (m_stop) return 1;
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    while (!m_stop) {
        WaitForSingleObject(m_event, INFINITE);
        if (m_stop) break;
        {
            Locked lock(&m_lock);
            ClearCache();
        }
        // Only the latest request is served: if 5 and then 7 are asked for while the worker is
        // busy, 5 is skipped. The local copy keeps picture and id together even if the request
        // changes during the making.
        const LONG oid = m_requested;
        if (!NamesContact(oid)) continue;
        CQorBitmap* picture = MakePicture(oid);
        if (!picture) continue;
        {
            Locked lock(&m_lock);
            ClearCache();
            m_cachedOid = oid;
            m_picture = picture;
        }
        // Posted rather than sent, so the worker never waits for the window's thread, which may
        // itself be waiting in Stop.
        PostMessageW(m_window, UWM_PICTURE_READY, 0, 0);
    }
    if (com) CoUninitialize();
    return 1;
}

// Runs on the worker without the lock, so drawing isn't held up by the store. The caller owns the
// returned picture; null means there was no contact, no picture or no memory.
CQorBitmap* CPictureLoader::MakePicture(LONG oid)
{
    IContact* item = m_store->GetItemByOid(oid);
    if (!item) return nullptr;
    CQorBitmap* read = m_store->LoadPicture(item, m_width, m_height, RGB(0, 0, 0), TRUE);
    item->Release();
    if (!read) return nullptr;
    CQorBitmap* picture = new (std::nothrow) CQorBitmap();
    if (!picture || FAILED(picture->CreateSized(read->m_hDC, m_width, m_height, FALSE, TRUE, FALSE, -1))) {
        delete picture;
        delete read;
        return nullptr;
    }
    picture->FillRect(RECT{0, 0, m_width, m_height}, RGB(0, 0, 0));
    // The centre of the covering picture; a side shorter than the box stays centred on black.
    const int dx = (read->Width() - m_width) / 2, dy = (read->Height() - m_height) / 2;
    // For a box of 100 by 100 and a picture of 120 by 80, dx is 10 and dy is -10: 100 by 80 pixels
    // are copied from (10, 0) to (0, 10), leaving black bands of 10 above and below.
    const int srcX = dx > 0 ? dx : 0, srcY = dy > 0 ? dy : 0;
    const int dstX = dx < 0 ? -dx : 0, dstY = dy < 0 ? -dy : 0;
    BitBlt(picture->m_hDC, dstX, dstY, m_width - 2 * dstX, m_height - 2 * dstY, read->m_hDC, srcX, srcY, SRCCOPY);
    delete read;
    // The mask shapes the finished picture first, then the frame is drawn over it and isn't cut by
    // the mask.
    if (!m_mask.Image()->IsEmpty()) picture->SetAlphaFromMask(*m_mask.Image());
    if (!m_border.Image()->IsEmpty()) m_border.Draw(picture, 0, 0, 3);
    return picture;
}
