// The device's desktop presentation, built with SDL2 into the library plat_device_desktop that
// only the device server program (and tests of the window) link: the window that shows the
// framebuffer, and the desktop's audio output for the device's ring sounds.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "device_server.h"

namespace plat::device {

// The desktop window (a PresenterFactory for ServerOptions::desktop): shows the framebuffer
// scaled to a comfortable size; null when no window can open.
std::unique_ptr<Presenter> OpenDesktopWindow(const wire::FramebufferHeader& fb, const uint8_t* pixels, int wake_fd);

// Whether ring sounds are to be played on the desktop's audio output: DORVANE_AUDIO=1.
bool DesktopAudioEnabled();

// Plays the current device's ring sounds on the desktop's audio output. It follows the device's
// sound log on a thread of its own: an audible start of any process plays its WAV file at the
// start's volume, again and again while its script repeats ('r'), until a later stop of its
// category is logged or the process that started it has ended.
class DesktopAudio {
public:
    DesktopAudio();
    ~DesktopAudio();
    DesktopAudio(const DesktopAudio&) = delete;
    DesktopAudio& operator=(const DesktopAudio&) = delete;

    // Playbacks still sounding.
    size_t Sounding() const;
    // How much of the sound log has been followed (its size when last read), in bytes.
    uint64_t LogFollowed() const { return followed_; }

    struct Playback;

private:
    void Follow();
    void TakeLog();

    std::string log_path_;
    int stop_pipe_[2] = {-1, -1};
    mutable std::mutex lock_;
    std::map<std::u16string, std::unique_ptr<Playback>> playing_;  // by folded category (under lock_)
    std::atomic<uint64_t> followed_{0};
    std::thread thread_;
};

}  // namespace plat::device
