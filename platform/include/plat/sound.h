// Platform-internal: the device's sounds. What rings is recorded in the device directory
// ("sound.log", one line per start, stop or beep) so that every process, the device tool and
// tests can see it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../windef.h"

namespace plat {

struct SoundEvent {
    bool play = false;        // a start, else a stop or a beep
    bool beep = false;        // a MessageBeep: no category, its type in beep_type
    unsigned beep_type = 0;   // MB_OK, MB_ICONHAND... (beeps only)
    int64_t time_ms = 0;      // device clock, milliseconds since 1970 (UTC)
    int pid = 0;              // process that asked
    std::u16string category;  // sound key under HKCU "ControlPanel\Sounds\"
    std::u16string sound;     // file path, "*vibrate*" or "*none*" (starts only)
    std::u16string script;    // ring script (starts only)
    unsigned volume = 0;      // 0..5 (starts only)
    bool audible = false;     // a sound file that exists is played at a volume above 0
    bool vibrates = false;    // the script or the sound vibrates
};

// Starts the sound category: reads its "Sound", "Script" and "Category" values and the volume
// of its category ("ControlPanel\SoundCategories\<Category>" "InitVol", 3 when missing),
// and answers at once: the start is written to the log by a thread of the sound library, in
// the order of this process's other starts, stops and beeps (SoundEvents, PlayingSounds and
// FlushSoundLog wait for it; a process writes what it asked for before it exits). E_INVALIDARG for an empty name, E_FAIL when the
// category key does not exist. Ordinal 84 of \windows\ossvcs.dll.
HRESULT PlaySoundCategory(const WCHAR* category, DWORD flags);
// Stops it (ordinal 86): the stop is in the log when this returns. S_FALSE when it was not
// playing.
HRESULT StopSoundCategory(const WCHAR* category);

// Waits until every start, stop and beep this process asked for is in the log.
void FlushSoundLog();
// Every recorded start, stop and beep, oldest first.
std::vector<SoundEvent> SoundEvents();
// Records a MessageBeep of the type (MB_OK, MB_ICONHAND...): it sounds nothing that lasts.
void RecordBeep(unsigned type);
// The starts that are still sounding: the last start of each category with no stop after it.
// The log is read on from where the process's last call stopped; a line counts once its line
// break is written.
std::vector<SoundEvent> PlayingSounds();

// What a ring script does: 'p' plays the sound, 'v' vibrates, "a" alone is the silent
// script that leaves the ringing to another category.
bool ScriptPlaysSound(const std::u16string& script);
bool ScriptVibrates(const std::u16string& script);

// Ring tones of a new device: synthesised WAV files written into \windows\rings and
// \my documents\my ringtones, and the phone's ring sound, script and volume when unset.
// Existing files and values are left alone. False with a message on failure.
bool InstallSoundDefaults(std::string* error = nullptr);
// The built-in tones: file name (without directory) and the WAV bytes.
struct BuiltinTone {
    std::string file;
    std::string folder;  // device folder it belongs in
};
std::vector<BuiltinTone> BuiltinTones();
std::vector<uint8_t> SynthesizeTone(const std::string& file);

}  // namespace plat
