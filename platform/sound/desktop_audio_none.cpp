// Builds without SDL2 have no desktop audio output: sounds are only recorded.
#include "sound_internal.h"

namespace plat::sound {

bool DesktopAudioEnabled() { return false; }

void StartDesktopPlayback(const SoundEvent&, const std::string&) {}

void StopDesktopPlayback(const std::u16string&) {}

size_t DesktopPlaybackCount() { return 0; }

}  // namespace plat::sound
