// Inside the sound library: recording what sounds.
#pragma once

#include "plat/sound.h"

namespace plat::sound {

// Appends a start (time and process are filled in) or a stop to the device's sound log and
// waits until it is written; the start as recorded.
SoundEvent RecordStart(SoundEvent event);
void RecordStop(const std::u16string& category);
// What sounds as the log says now, without waiting for this process's lines still to be
// written (for the threads that write them and play them).
std::vector<SoundEvent> RecordedPlaying();
// Whether a device path names an existing file inside the device's file system.
bool DeviceFileExists(const std::u16string& path);

// Playing through the desktop's audio output, when DORVANE_AUDIO=1 and the build has SDL2.
bool DesktopAudioEnabled();
// Plays the recorded start's file (a host path) until StopDesktopPlayback or a later stop of
// its category in the sound log.
void StartDesktopPlayback(const SoundEvent& event, const std::string& host_path);
void StopDesktopPlayback(const std::u16string& category);
// Playbacks of this process still sounding, once its starts and stops asked so far are written.
size_t DesktopPlaybackCount();
// Starts desktop playback of a recorded start when it is enabled and the start is audible.
void PlayOnDesktop(const SoundEvent& event);

}  // namespace plat::sound
