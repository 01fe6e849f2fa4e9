// The media player control: plays one local sound file at a time, asynchronously, and records
// its starts and stops in the device's sound log under the category "MediaPlayer".
#include <atomic>
#include <mutex>
#include <string>

#include "plat/com_classes.h"
#include "plat/sound.h"
#include "sound_internal.h"
#include "windows.h"
#include "wmp.h"

namespace {

const char16_t kCategory[] = u"MediaPlayer";

class MediaPlayer;

// The settings and controls are parts of the player object: they share its identity and its
// reference count.
template <typename Iface>
class PlayerPart : public Iface {
public:
    explicit PlayerPart(MediaPlayer* owner) : owner_(owner) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

protected:
    MediaPlayer* owner_;
};

class Settings : public PlayerPart<IWMPSettings> {
public:
    using PlayerPart::PlayerPart;
    STDMETHODIMP get_autoStart(VARIANT_BOOL* v) override;
    STDMETHODIMP put_autoStart(VARIANT_BOOL v) override;
    STDMETHODIMP get_mute(VARIANT_BOOL* v) override;
    STDMETHODIMP put_mute(VARIANT_BOOL v) override;
    STDMETHODIMP get_volume(long* v) override;
    STDMETHODIMP put_volume(long v) override;
};

class Controls : public PlayerPart<IWMPControls> {
public:
    using PlayerPart::PlayerPart;
    STDMETHODIMP play() override;
    STDMETHODIMP stop() override;
    STDMETHODIMP pause() override;
};

class MediaPlayer : public IWMPPlayer {
public:
    MediaPlayer() : settings_(this), controls_(this) {}
    ~MediaPlayer() override { Stop(); }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IWMPCore || riid == IID_IWMPPlayer)
            *ppv = static_cast<IWMPPlayer*>(this);
        else if (riid == IID_IWMPSettings)
            *ppv = static_cast<IWMPSettings*>(&settings_);
        else if (riid == IID_IWMPControls)
            *ppv = static_cast<IWMPControls*>(&controls_);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }

    STDMETHODIMP close() override
    {
        Stop();
        std::lock_guard<std::mutex> guard(lock_);
        url_.clear();
        return S_OK;
    }
    STDMETHODIMP get_URL(BSTR* url) override
    {
        if (!url) return E_POINTER;
        std::lock_guard<std::mutex> guard(lock_);
        *url = SysAllocString(url_.c_str());
        return *url ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHODIMP put_URL(BSTR url) override
    {
        std::u16string text = url ? std::u16string(url) : std::u16string();
        // Local files of the device only: nothing is fetched from a network address.
        if (text.find(u"://") != std::u16string::npos || text.size() >= MAX_PATH) return E_INVALIDARG;
        Stop();
        bool start;
        {
            std::lock_guard<std::mutex> guard(lock_);
            url_ = text;
            start = auto_start_ && !url_.empty();
        }
        if (start) Play();
        return S_OK;
    }
    STDMETHODIMP get_playState(WMPPlayState* state) override
    {
        if (!state) return E_POINTER;
        std::lock_guard<std::mutex> guard(lock_);
        *state = playing_ ? wmppsPlaying : url_.empty() ? wmppsUndefined : wmppsStopped;
        return S_OK;
    }
    STDMETHODIMP get_controls(IWMPControls** controls) override
    {
        if (!controls) return E_POINTER;
        AddRef();
        *controls = &controls_;
        return S_OK;
    }
    STDMETHODIMP get_settings(IWMPSettings** settings) override
    {
        if (!settings) return E_POINTER;
        AddRef();
        *settings = &settings_;
        return S_OK;
    }
    STDMETHODIMP get_uiMode(BSTR* mode) override
    {
        if (!mode) return E_POINTER;
        std::lock_guard<std::mutex> guard(lock_);
        *mode = SysAllocString(ui_mode_.c_str());
        return *mode ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHODIMP put_uiMode(BSTR mode) override
    {
        if (!mode) return E_INVALIDARG;
        const std::u16string m(mode);
        if (m != u"invisible" && m != u"none" && m != u"mini" && m != u"full") return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(lock_);
        ui_mode_ = m;
        return S_OK;
    }

    HRESULT Play()
    {
        plat::SoundEvent e;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (url_.empty()) return E_FAIL;
            if (!plat::sound::DeviceFileExists(url_)) return E_FAIL;
            if (playing_) return S_OK;
            playing_ = true;
            e.category = kCategory;
            e.sound = url_;
            e.script = u"p";
            e.volume = mute_ ? 0 : unsigned((volume_ * 5 + 50) / 100);
            e.audible = !mute_ && volume_ > 0;
        }
        plat::sound::PlayOnDesktop(plat::sound::RecordStart(std::move(e)));
        return S_OK;
    }
    HRESULT Stop()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (!playing_) return S_OK;
            playing_ = false;
        }
        plat::sound::RecordStop(kCategory);
        return S_OK;
    }

    std::mutex lock_;
    bool auto_start_ = true;
    bool mute_ = false;
    long volume_ = 50;

private:
    std::atomic<ULONG> refs_{1};
    Settings settings_;
    Controls controls_;
    std::u16string url_;
    std::u16string ui_mode_ = u"full";
    bool playing_ = false;
};

template <typename Iface>
STDMETHODIMP PlayerPart<Iface>::QueryInterface(REFIID riid, void** ppv)
{
    return owner_->QueryInterface(riid, ppv);
}
template <typename Iface>
STDMETHODIMP_(ULONG)
PlayerPart<Iface>::AddRef()
{
    return owner_->AddRef();
}
template <typename Iface>
STDMETHODIMP_(ULONG)
PlayerPart<Iface>::Release()
{
    return owner_->Release();
}

STDMETHODIMP Settings::get_autoStart(VARIANT_BOOL* v)
{
    if (!v) return E_POINTER;
    std::lock_guard<std::mutex> guard(owner_->lock_);
    *v = owner_->auto_start_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
STDMETHODIMP Settings::put_autoStart(VARIANT_BOOL v)
{
    std::lock_guard<std::mutex> guard(owner_->lock_);
    owner_->auto_start_ = v != VARIANT_FALSE;
    return S_OK;
}
STDMETHODIMP Settings::get_mute(VARIANT_BOOL* v)
{
    if (!v) return E_POINTER;
    std::lock_guard<std::mutex> guard(owner_->lock_);
    *v = owner_->mute_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
STDMETHODIMP Settings::put_mute(VARIANT_BOOL v)
{
    std::lock_guard<std::mutex> guard(owner_->lock_);
    owner_->mute_ = v != VARIANT_FALSE;
    return S_OK;
}
STDMETHODIMP Settings::get_volume(long* v)
{
    if (!v) return E_POINTER;
    std::lock_guard<std::mutex> guard(owner_->lock_);
    *v = owner_->volume_;
    return S_OK;
}
STDMETHODIMP Settings::put_volume(long v)
{
    if (v < 0 || v > 100) return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(owner_->lock_);
    owner_->volume_ = v;
    return S_OK;
}

STDMETHODIMP Controls::play() { return owner_->Play(); }
STDMETHODIMP Controls::stop() { return owner_->Stop(); }
STDMETHODIMP Controls::pause() { return owner_->Stop(); }

}  // namespace

namespace plat {

HRESULT CreateMediaPlayer(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    auto* player = new (std::nothrow) MediaPlayer;
    if (!player) return E_OUTOFMEMORY;
    HRESULT hr = player->QueryInterface(riid, ppv);
    player->Release();
    return hr;
}

}  // namespace plat
