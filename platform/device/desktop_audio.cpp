// Ring sounds through the desktop's audio output (SDL2), when DORVANE_AUDIO=1: the device
// server follows the device's sound log, where every process records what it rings, and plays
// each audible start until the log stops it or its process is gone.
#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "desktop_window.h"
#include "plat/device.h"
#include "plat/sound.h"

namespace plat::device {

// One sound with the thread that plays it. The thread holds a raw pointer to this object, so it
// must stay at its address and may be destroyed only after the thread is joined, which Finish sees
// to. The thread watches stop and sets done when it ends.
struct DesktopAudio::Playback {
    plat::SoundEvent event;  // the start it plays
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::thread thread;
};

namespace {

// Guards the count of playbacks using SDL audio: the first starts the subsystem and the last shuts
// it down.
std::mutex g_sdl_lock;
int g_sdl_users = 0;

// Lower-cases ASCII letters only. The result is the key under which a category is kept.
std::u16string Fold(const std::u16string& s)
{
    std::u16string f = s;
    for (auto& c : f)
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return f;
}

bool OpenAudio()
{
    std::lock_guard<std::mutex> guard(g_sdl_lock);
    // A failed start leaves the count alone, so CloseAudio must be called only after success.
    if (g_sdl_users == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    ++g_sdl_users;
    return true;
}

void CloseAudio()
{
    std::lock_guard<std::mutex> guard(g_sdl_lock);
    if (--g_sdl_users == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Signal 0 just tests whether the process exists; EPERM means it does but may not be signalled.
// Zero and negative ids are excluded because kill would take them for process groups.
bool Alive(int pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

bool SameStart(const plat::SoundEvent& a, const plat::SoundEvent& b)
{
    return a.time_ms == b.time_ms && a.pid == b.pid && Fold(a.category) == Fold(b.category);
}

void Run(DesktopAudio::Playback* p, std::string host_path)
{
    SDL_AudioSpec spec;
    Uint8* wav = nullptr;
    Uint32 length = 0;
    if (OpenAudio()) {
        if (SDL_LoadWAV(host_path.c_str(), &spec, &wav, &length)) {
            SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &spec, nullptr, 0);
            if (device) {
                // SDL mixes into what the buffer already holds, so it has to start as silence.
                std::vector<Uint8> scaled(length, spec.silence);
                // Volume runs from 0 to 5, and larger values count as 5: 3 gives 128 * 3 / 5 = 76.
                SDL_MixAudioFormat(scaled.data(), wav, spec.format, length,
                                   int(SDL_MIX_MAXVOLUME * std::min(p->event.volume, 5u) / 5));
                // SDL opens a device paused.
                SDL_PauseAudioDevice(device, 0);
                const bool repeat = p->event.script.find(u'r') != std::u16string::npos;
                bool first = true;
                while (!p->stop && (first || repeat)) {
                    first = false;
                    SDL_QueueAudio(device, scaled.data(), length);
                    // The sound, then a pause of a second between repeats.
                    auto pause_end = std::chrono::steady_clock::time_point::max();
                    // Waking every 20 ms lets a stop request take effect soon. The one-second
                    // pause begins once the queue is empty, and also follows a sound that plays
                    // just once, before its device is closed.
                    while (!p->stop) {
                        const auto now = std::chrono::steady_clock::now();
                        if (SDL_GetQueuedAudioSize(device) == 0 &&
                            pause_end == std::chrono::steady_clock::time_point::max())
                            pause_end = now + std::chrono::seconds(1);
                        if (now >= pause_end) break;
                        SDL_Delay(20);
                    }
                }
                SDL_ClearQueuedAudio(device);
                SDL_CloseAudioDevice(device);
            }
            SDL_FreeWAV(wav);
        }
        CloseAudio();
    }
    SDL_TLSCleanup();  // this thread's error text
    // Also reached when the audio, file or device could not be opened, so a failed playback does
    // not count as sounding.
    p->done = true;
}

// Waits for the thread, so call it without lock_ held.
void Finish(std::unique_ptr<DesktopAudio::Playback> p)
{
    p->stop = true;
    if (p->thread.joinable()) p->thread.join();
}

}  // namespace

bool DesktopAudioEnabled()
{
    const char* v = std::getenv("DORVANE_AUDIO");
    return v && std::strcmp(v, "1") == 0;
}

DesktopAudio::DesktopAudio() : log_path_(plat::DeviceDir() + "/sound.log")
{
    if (pipe2(stop_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    thread_ = std::thread([this] { Follow(); });
}

// The following thread ends first, so that no new playback can start while the rest are stopped.
DesktopAudio::~DesktopAudio()
{
    if (thread_.joinable()) {
        char c = 1;
        ssize_t r = write(stop_pipe_[1], &c, 1);
        (void)r;
        thread_.join();
    }
    // Taken out under the lock but joined outside it.
    std::map<std::u16string, std::unique_ptr<Playback>> playing;
    {
        std::lock_guard<std::mutex> guard(lock_);
        playing.swap(playing_);
    }
    for (auto& [category, p] : playing) Finish(std::move(p));
    for (int fd : stop_pipe_)
        if (fd >= 0) close(fd);
}

// Playbacks that have ended stay in the map until the log drops them, so they are left out by
// their done flag.
size_t DesktopAudio::Sounding() const
{
    std::lock_guard<std::mutex> guard(lock_);
    size_t n = 0;
    for (const auto& [category, p] : playing_)
        if (!p->done) ++n;
    return n;
}

// Waits for changes of the log (written in place, or replaced when it is cut), and while
// something sounds looks once a second whether its process is still there.
void DesktopAudio::Follow()
{
    // The directory is watched rather than the log, because a watch on the file would stay with
    // the old one after a replacement.
    const std::string dir = log_path_.substr(0, log_path_.rfind('/'));
    int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch >= 0 && inotify_add_watch(watch, dir.c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE) < 0) {
        close(watch);
        watch = -1;
    }
    for (;;) {
        // Read after the watch is set up: a change made during the reading stays queued and wakes
        // the poll below.
        TakeLog();
        pollfd fds[2] = {{stop_pipe_[0], POLLIN, 0}, {watch, POLLIN, 0}};
        // Without a watch the log is looked at every quarter of a second.
        const int timeout = watch < 0 ? 250 : Sounding() > 0 ? 1000 : -1;
        if (poll(fds, 2, timeout) < 0 && errno != EINTR) break;
        if (fds[0].revents) break;
        if (fds[1].revents) {
            alignas(inotify_event) char buf[4096];
            // The events' contents do not matter, as TakeLog reads the whole state again. The
            // descriptor is non-blocking, so the loop ends once the queue is empty.
            while (read(watch, buf, sizeof buf) > 0) {}
        }
    }
    if (watch >= 0) close(watch);
}

// Starts what the log newly rings and stops what it no longer rings.
void DesktopAudio::TakeLog()
{
    struct stat st = {};
    // Taken before the log is read, so anything appended in between is not counted as followed. A
    // missing log counts as zero.
    const uint64_t size = stat(log_path_.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
    std::map<std::u16string, plat::SoundEvent> wanted;
    for (auto& e : plat::PlayingSounds())
        if (e.audible && Alive(e.pid)) wanted[Fold(e.category)] = std::move(e);
    std::vector<std::unique_ptr<Playback>> ended;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (auto it = playing_.begin(); it != playing_.end();) {
            auto w = wanted.find(it->first);
            // A newer start in the same category also ends the old playback, and the loop below
            // then starts the new one.
            if (w == wanted.end() || !SameStart(w->second, it->second->event)) {
                ended.push_back(std::move(it->second));
                it = playing_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& p : ended) Finish(std::move(p));
    for (auto& [category, e] : wanted) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (playing_.count(category)) continue;  // sounding, or played out
        }
        std::string host;
        // Nothing is recorded for a path that cannot be resolved, so it is tried again on the next
        // pass.
        if (!plat::ResolveDevicePath(e.sound.c_str(), &host)) continue;
        auto p = std::make_unique<Playback>();
        // Must be filled in before the thread starts, because Run reads it without a lock.
        p->event = e;
        p->thread = std::thread(Run, p.get(), host);
        std::lock_guard<std::mutex> guard(lock_);
        playing_[category] = std::move(p);
    }
    // Set last, after the changes up to that size have been acted on.
    followed_ = size;
}

}  // namespace plat::device
