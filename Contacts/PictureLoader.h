// Contact pictures for the contact list, read, scaled and framed on a worker thread: a one-entry
// cache {contact, framed picture}, at most one request handed to the worker every 600 ms (later
// ones deferred by timer 1000 of the main window), UWM_PICTURE_READY posted to the main window
// when a picture is cached, and the fade that shows it.
#pragma once

#include <windows.h>

#include <atomic>

#include "QorBitmap.h"
#include "QorFrameImage.h"

class CPoomContacts;

// Timer of the main window that asks again for the selected contact's picture.
#define IDT_PICTURE_REQUEST 1000
// Shortest time between two requests handed to the worker (ms).
#define PICTURE_REQUEST_INTERVAL 600

class CPictureLoader {
public:
    CPictureLoader();
    ~CPictureLoader();
    CPictureLoader(const CPictureLoader&) = delete;
    CPictureLoader& operator=(const CPictureLoader&) = delete;

    // Ends a running worker, composes the frames at width x height and starts the worker; 1, or
    // 0 when the worker could not be started (requests then do nothing).
    int Start(int width, int height, HWND window, HINSTANCE module);
    // Asks the worker to end and waits for it; the cache is emptied.
    void Stop();
    // Asks for the contact's picture. A request inside the interval after the last one arms
    // timer 1000 instead; its owner asks again for the then-selected contact.
    void Request(LONG oid);
    // Draws the cached picture of the contact at (x, y) into target, or asks for it.
    void DrawCached(CQorBitmap* target, LONG oid, int x, int y);
    // Fades the cached picture of the contact in on the DC at (x, y) over `duration` ms, ending
    // early at the first input; 0, or E_INVALIDARG when the cache holds no picture for it.
    HRESULT FadeIn(LONG oid, HDC dc, int x, int y, DWORD duration);
    // Empties the cache.
    void ClearCache();
    // The contact changed: its cached picture is dropped and its next request read afresh.
    void Forget(LONG oid);

    // Whether the cache holds the contact's picture.
    bool HasPicture(LONG oid);
    bool IsRunning() const { return m_thread != nullptr; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // Waits up to 5 ms for input and dispatches one message of the window; 1 when it was a paint,
    // key, timer or pen press.
    static int IsInputPending(HWND window);

private:
    static DWORD WINAPI ThreadProc(LPVOID self);
    DWORD ThreadLoop();
    // The contact's picture covered, centre-cropped, masked and framed; null without one.
    CQorBitmap* MakePicture(LONG oid);

    std::atomic<LONG> m_requested;
    CPoomContacts* m_store;
    LONG m_cachedOid;
    CQorBitmap* m_picture;
    int m_height;
    int m_width;
    HWND m_window;
    DWORD m_lastTick;
    bool m_requestedOnce;
    CQorFrameImage m_mask;
    CQorFrameImage m_border;
    HANDLE m_event;
    CRITICAL_SECTION m_lock;
    HANDLE m_thread;
    std::atomic<bool> m_stop;
};
