// The media player control, hosted invisibly to play a sound file (ringtone previews). The
// interfaces carry the methods that playing a local file needs; their scripting (dispatch)
// part is not offered.
#pragma once

#include "objbase.h"
#include "oleauto.h"

// {6BF52A52-394A-11D3-B153-00C04F79FAA6}
DEFINE_GUID(CLSID_WindowsMediaPlayer, 0x6BF52A52, 0x394A, 0x11D3, 0xB1, 0x53, 0x00, 0xC0, 0x4F, 0x79, 0xFA, 0xA6);
// {D84CCA99-CCE2-11D2-9ECC-0000F8085981}
DEFINE_GUID(IID_IWMPCore, 0xD84CCA99, 0xCCE2, 0x11D2, 0x9E, 0xCC, 0x00, 0x00, 0xF8, 0x08, 0x59, 0x81);
// {6BF52A4F-394A-11D3-B153-00C04F79FAA6}
DEFINE_GUID(IID_IWMPPlayer, 0x6BF52A4F, 0x394A, 0x11D3, 0xB1, 0x53, 0x00, 0xC0, 0x4F, 0x79, 0xFA, 0xA6);
// {9104D1AB-80C9-4FED-ABF0-2E6417A6DF14}
DEFINE_GUID(IID_IWMPSettings, 0x9104D1AB, 0x80C9, 0x4FED, 0xAB, 0xF0, 0x2E, 0x64, 0x17, 0xA6, 0xDF, 0x14);
// {74C09E02-F828-11D2-A74B-00A0C905F36E}
DEFINE_GUID(IID_IWMPControls, 0x74C09E02, 0xF828, 0x11D2, 0xA7, 0x4B, 0x00, 0xA0, 0xC9, 0x05, 0xF3, 0x6E);

typedef enum WMPPlayState {
    wmppsUndefined = 0,
    wmppsStopped = 1,
    wmppsPaused = 2,
    wmppsPlaying = 3,
    wmppsReady = 10,
} WMPPlayState;

interface IWMPSettings : public IUnknown {
    STDMETHOD(get_autoStart)(VARIANT_BOOL* autoStart) PURE;
    STDMETHOD(put_autoStart)(VARIANT_BOOL autoStart) PURE;
    STDMETHOD(get_mute)(VARIANT_BOOL* mute) PURE;
    STDMETHOD(put_mute)(VARIANT_BOOL mute) PURE;
    // 0 to 100.
    STDMETHOD(get_volume)(long* volume) PURE;
    STDMETHOD(put_volume)(long volume) PURE;
};
PLAT_DECLARE_IID(IWMPSettings, IID_IWMPSettings);

interface IWMPControls : public IUnknown {
    STDMETHOD(play)() PURE;
    STDMETHOD(stop)() PURE;
    STDMETHOD(pause)() PURE;
};
PLAT_DECLARE_IID(IWMPControls, IID_IWMPControls);

interface IWMPCore : public IUnknown {
    STDMETHOD(close)() PURE;
    STDMETHOD(get_URL)(BSTR* url) PURE;
    // A local sound file of the device; null or empty closes the current one.
    STDMETHOD(put_URL)(BSTR url) PURE;
    STDMETHOD(get_playState)(WMPPlayState* state) PURE;
    STDMETHOD(get_controls)(IWMPControls** controls) PURE;
    STDMETHOD(get_settings)(IWMPSettings** settings) PURE;
};
PLAT_DECLARE_IID(IWMPCore, IID_IWMPCore);

interface IWMPPlayer : public IWMPCore {
    STDMETHOD(get_uiMode)(BSTR* mode) PURE;
    // "invisible", "none", "mini" or "full"; the layer shows no player window in any mode.
    STDMETHOD(put_uiMode)(BSTR mode) PURE;
};
PLAT_DECLARE_IID(IWMPPlayer, IID_IWMPPlayer);
