/*
 * Wraps one Windows Media Player COM object in a lazily made singleton. The constructor starts COM
 * and creates the control. Load hands it a path without starting playback, and Play and Stop each
 * fetch the controls interface for a single call. When the control could not be made, all three do
 * nothing.
 */
#include "MediaPreviewPlayer.h"

#include <new>
#include <objbase.h>
#include <oleauto.h>
#include <wmp.h>

#include "QorUtils.h"
#include "WaitCursor.h"

namespace {

CMediaPreviewPlayer* g_player = nullptr;

}  // namespace

// A non-null result doesn't mean sound works: the object exists even when the control could not be
// created.
CMediaPreviewPlayer* CMediaPreviewPlayer::Instance()
{
    if (!g_player) g_player = new (std::nothrow) CMediaPreviewPlayer();
    return g_player;
}

void CMediaPreviewPlayer::DestroyInstance()
{
    // Deleting null is harmless, so this may be called without an instance. The next Instance()
    // makes a new one.
    delete g_player;
    g_player = nullptr;
}

CMediaPreviewPlayer::CMediaPreviewPlayer()
{
    WaitCursor wait;
    // Only a successful start is balanced by CoUninitialize. It fails when the thread already runs
    // COM in another mode, and creating the control is still tried.
    m_comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    if (FAILED(CoCreateInstance(CLSID_WindowsMediaPlayer, nullptr, CLSCTX_INPROC_SERVER, IID_IWMPPlayer,
                                reinterpret_cast<void**>(&m_player))) ||
        !m_player) {
        m_player = nullptr;
        return;
    }
    BSTR mode = SysAllocString(u"invisible");
    m_player->put_uiMode(mode);
    SysFreeString(mode);
}

CMediaPreviewPlayer::~CMediaPreviewPlayer()
{
    WaitCursor wait;
    if (m_player) {
        // The control goes before CoUninitialize, which may unload the code behind it.
        m_player->Release();
        m_player = nullptr;
    }
    if (m_comStarted) CoUninitialize();
}

int CMediaPreviewPlayer::Load(const WCHAR* path)
{
    if (!m_player) return 0;
    if (!path || GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) {
        Trace(TEXT("can't find file"));
        // Emptying the URL keeps a later Play from starting the previously loaded sound.
        m_player->put_URL(nullptr);
        return 0;
    }
    IWMPSettings* settings = nullptr;
    if (SUCCEEDED(m_player->get_settings(&settings)) && settings) {
        // Set before the URL, because the control by default starts playing as soon as it gets
        // one.
        settings->put_autoStart(VARIANT_FALSE);
        settings->put_volume(100);
        settings->Release();
    }
    BSTR url = SysAllocString(path);
    const HRESULT hr = m_player->put_URL(url);
    SysFreeString(url);
    if (hr != S_OK) {
        Trace(TEXT("can't load file"));
        return 0;
    }
    return 1;
}

void CMediaPreviewPlayer::Play()
{
    if (!m_player) return;
    Trace(TEXT("try to play"));
    IWMPControls* controls = nullptr;
    if (SUCCEEDED(m_player->get_controls(&controls)) && controls) {
        controls->play();
        controls->Release();
    }
}

void CMediaPreviewPlayer::Stop()
{
    if (!m_player) return;
    Trace(TEXT("try to stop"));
    IWMPControls* controls = nullptr;
    if (SUCCEEDED(m_player->get_controls(&controls)) && controls) {
        controls->stop();
        controls->Release();
    }
}
