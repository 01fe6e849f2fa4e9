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

}  // namespace plat::sound
