// Ring sounds through the desktop's audio output (SDL2), when DORVANE_AUDIO=1: a WAV file is
// played at the category's volume, again and again while the script repeats ('r'), until the
// category is stopped by this process or, as the sound log shows, by another one.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sound_internal.h"

namespace {

struct Playback {
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::thread thread;
};

struct Desktop {
    std::mutex lock;
    std::map<std::u16string, std::unique_ptr<Playback>> playing;  // by folded category
    int sdl_users = 0;
};
Desktop& State()
{
    static Desktop* d = new Desktop;  // threads may outlive static destruction
    return *d;
}

std::u16string Fold(const std::u16string& s)
{
    std::u16string f = s;
    for (auto& c : f)
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return f;
}

bool OpenAudio()
{
    Desktop& d = State();
    std::lock_guard<std::mutex> guard(d.lock);
    if (d.sdl_users == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    ++d.sdl_users;
    return true;
}

void CloseAudio()
{
    Desktop& d = State();
    std::lock_guard<std::mutex> guard(d.lock);
    if (--d.sdl_users == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Whether the category is still playing in the sound log with this start.
bool StillPlaying(const std::u16string& category, int64_t start_ms, int pid)
{
    for (const auto& e : plat::sound::RecordedPlaying())
        if (Fold(e.category) == Fold(category)) return e.time_ms == start_ms && e.pid == pid;
    return false;
}

void Run(Playback* p, plat::SoundEvent event, std::string host_path)
{
    SDL_AudioSpec spec;
    Uint8* wav = nullptr;
    Uint32 length = 0;
    if (OpenAudio()) {
        if (SDL_LoadWAV(host_path.c_str(), &spec, &wav, &length)) {
            SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &spec, nullptr, 0);
            if (device) {
                std::vector<Uint8> scaled(length, spec.silence);
                SDL_MixAudioFormat(scaled.data(), wav, spec.format, length,
                                   int(SDL_MIX_MAXVOLUME * std::min(event.volume, 5u) / 5));
                SDL_PauseAudioDevice(device, 0);
                const bool repeat = event.script.find(u'r') != std::u16string::npos;
                auto last_check = std::chrono::steady_clock::now();
                bool first = true;
                while (!p->stop && (first || repeat)) {
                    first = false;
                    SDL_QueueAudio(device, scaled.data(), length);
                    // The sound, then a pause of a second between repeats.
                    auto pause_end = std::chrono::steady_clock::time_point::max();
                    while (!p->stop) {
                        const auto now = std::chrono::steady_clock::now();
                        if (SDL_GetQueuedAudioSize(device) == 0 &&
                            pause_end == std::chrono::steady_clock::time_point::max())
                            pause_end = now + std::chrono::seconds(1);
                        if (now >= pause_end) break;
                        if (now - last_check > std::chrono::milliseconds(250)) {
                            last_check = now;
                            if (!StillPlaying(event.category, event.time_ms, event.pid)) p->stop = true;
                        }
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
    p->done = true;
}

// Stops every playback before the process's static objects go away at exit.
void StopAll()
{
    std::vector<std::u16string> categories;
    {
        Desktop& d = State();
        std::lock_guard<std::mutex> guard(d.lock);
        for (const auto& [key, p] : d.playing) categories.push_back(key);
    }
    for (const auto& c : categories) plat::sound::StopDesktopPlayback(c);
}

}  // namespace

namespace plat::sound {

bool DesktopAudioEnabled()
{
    const char* v = std::getenv("DORVANE_AUDIO");
    return v && std::strcmp(v, "1") == 0;
}

void StartDesktopPlayback(const SoundEvent& event, const std::string& host_path)
{
    StopDesktopPlayback(event.category);
    static const int at_exit = std::atexit(StopAll);
    (void)at_exit;
    auto p = std::make_unique<Playback>();
    Playback* raw = p.get();
    Desktop& d = State();
    std::lock_guard<std::mutex> guard(d.lock);
    raw->thread = std::thread(Run, raw, event, host_path);
    d.playing[Fold(event.category)] = std::move(p);
}

void StopDesktopPlayback(const std::u16string& category)
{
    std::unique_ptr<Playback> p;
    {
        Desktop& d = State();
        std::lock_guard<std::mutex> guard(d.lock);
        auto it = d.playing.find(Fold(category));
        if (it == d.playing.end()) return;
        p = std::move(it->second);
        d.playing.erase(it);
    }
    p->stop = true;
    if (p->thread.joinable()) p->thread.join();
}

size_t DesktopPlaybackCount()
{
    plat::FlushSoundLog();  // the playbacks of starts still to be written start with them
    Desktop& d = State();
    std::lock_guard<std::mutex> guard(d.lock);
    size_t n = 0;
    for (const auto& [key, p] : d.playing)
        if (!p->done) ++n;
    return n;
}

}  // namespace plat::sound
