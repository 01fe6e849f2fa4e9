// The media player control: plays one local sound file at a time, asynchronously, and records
// its starts and stops in the device's sound log under the category "MediaPlayer".
#include <mutex>
#include <string>

#include "plat/com_classes.h"
#include "plat/com_object.h"
#include "plat/sound.h"
#include "sound_internal.h"
#include "windows.h"
#include "wmp.h"

namespace {

// Keeps the state of a single sound and turns changes to it into start and stop lines in the sound
// log. Setting a URL stops the current sound, stores the path and, with auto-start on, goes on to
// Play; the control methods and the destructor end in the same Play and Stop. One mutex guards the
// fields, and it is released before a log line is written because that call waits for the writer
// thread.
const char16_t kCategory[] = u"MediaPlayer";

// The player, its settings and its controls are one object.
class MediaPlayer final : public plat::ComObject<plat::Exposes<IWMPPlayer, IWMPCore>, IWMPSettings, IWMPControls> {
public:
    // Releasing the last reference while a sound is on still logs its stop; otherwise the category
    // would go on counting as playing.
    ~MediaPlayer() override { Stop(); }

    STDMETHODIMP close() override
    {
        // Stop takes lock_ itself and std::mutex is not recursive, so it must run before the guard
        // below.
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
        // A null BSTR counts as an empty path: it stops the current sound and leaves no URL. A
        // rejected path returns before Stop, so the current sound and URL stay as they were.
        std::u16string text = url ? std::u16string(url) : std::u16string();
        // Local files of the device only: nothing is fetched from a network address.
        if (text.find(u"://") != std::u16string::npos || text.size() >= MAX_PATH) return E_INVALIDARG;
        Stop();
        bool start;
        {
            std::lock_guard<std::mutex> guard(lock_);
            url_ = text;
            // The decision is taken under the lock but acted on after it, since Play locks again.
            // The result of Play is dropped: a missing file still gives S_OK here, and
            // get_playState then reports stopped.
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
        // The caller receives its own reference to this same object and must release it, just as
        // with a separate controls object.
        AddRef();
        *controls = this;
        return S_OK;
    }
    STDMETHODIMP get_settings(IWMPSettings** settings) override
    {
        if (!settings) return E_POINTER;
        AddRef();
        *settings = this;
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
        // The comparison is case-sensitive, and the mode is only stored for get_uiMode; it does
        // not affect playing.
        if (m != u"invisible" && m != u"none" && m != u"mini" && m != u"full") return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(lock_);
        ui_mode_ = m;
        return S_OK;
    }

    STDMETHODIMP get_autoStart(VARIANT_BOOL* v) override { return GetFlag(auto_start_, v); }
    STDMETHODIMP put_autoStart(VARIANT_BOOL v) override { return PutFlag(&auto_start_, v); }
    STDMETHODIMP get_mute(VARIANT_BOOL* v) override { return GetFlag(mute_, v); }
    STDMETHODIMP put_mute(VARIANT_BOOL v) override { return PutFlag(&mute_, v); }
    STDMETHODIMP get_volume(long* v) override
    {
        if (!v) return E_POINTER;
        std::lock_guard<std::mutex> guard(lock_);
        *v = volume_;
        return S_OK;
    }
    STDMETHODIMP put_volume(long v) override
    {
        // The new volume counts from the next start, because Play copies it into the event; a
        // sound already started keeps its recorded volume.
        if (v < 0 || v > 100) return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(lock_);
        volume_ = v;
        return S_OK;
    }

    STDMETHODIMP play() override { return Play(); }
    STDMETHODIMP stop() override { return Stop(); }
    // No position is kept, so a pause is a full stop: the state becomes stopped, and a later
    // play() logs a new start.
    STDMETHODIMP pause() override { return Stop(); }

private:
    // The flag comes by reference so that it is read under the lock, not earlier when the caller
    // passes it.
    HRESULT GetFlag(const bool& flag, VARIANT_BOOL* v)
    {
        if (!v) return E_POINTER;
        std::lock_guard<std::mutex> guard(lock_);
        *v = flag ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    // Any nonzero value is stored as true, so a caller that puts 1 reads back VARIANT_TRUE, which
    // is -1.
    HRESULT PutFlag(bool* flag, VARIANT_BOOL v)
    {
        std::lock_guard<std::mutex> guard(lock_);
        *flag = v != VARIANT_FALSE;
        return S_OK;
    }

    HRESULT Play()
    {
        plat::SoundEvent e;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (url_.empty()) return E_FAIL;
            // The file is checked before playing_, so play() fails once the file is gone, even
            // while its start still counts as playing.
            if (!plat::sound::DeviceFileExists(url_)) return E_FAIL;
            if (playing_) return S_OK;
            // Set in the same locked section as the test above, so two threads calling Play at
            // once log one start, not two.
            playing_ = true;
            e.category = kCategory;
            e.sound = url_;
            e.script = u"p";
            // Maps 0 to 100 onto the log's steps 0 to 5, rounded to nearest: the default 50 gives
            // 300 / 100 = 3, and 100 gives 550 / 100 = 5.
            e.volume = mute_ ? 0 : unsigned((volume_ * 5 + 50) / 100);
            e.audible = !mute_ && volume_ > 0;
        }
        plat::sound::RecordStart(std::move(e));
        return S_OK;
    }
    HRESULT Stop()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Stopping an idle player succeeds without a log line, which lets close, put_URL and
            // the destructor call this unconditionally.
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
    std::u16string url_;
    std::u16string ui_mode_ = u"full";
    bool playing_ = false;
};

}  // namespace

namespace plat {

HRESULT CreateMediaPlayer(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    return HandOut(new (std::nothrow) MediaPlayer, riid, ppv);
}

}  // namespace plat
