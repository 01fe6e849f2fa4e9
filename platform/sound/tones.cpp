// The device's own ring tones, synthesised: bell and mallet voices built from a few decaying
// partials, written as 16-bit mono PCM WAV files.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plat/device.h"
#include "plat/sound.h"
#include "plat/text.h"
#include "windows.h"

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// One sine of a voice, fading exponentially: a decay of 2.2 leaves about 11% of the level after
// one second.
struct Partial {
    double ratio;  // of the note's frequency
    double level;
    double decay;  // per second
};

// Adds one note to the buffer at start seconds.
void AddNote(std::vector<double>& out, double start, double length, double freq, const std::vector<Partial>& voice,
             double level, double vibrato = 0)
{
    const size_t first = size_t(start * kRate);
    const size_t n = size_t(length * kRate);
    // The buffer only grows, and the new part is silent, so notes may be added in any order.
    if (out.size() < first + n) out.resize(first + n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        const double attack = std::min(1.0, t / 0.004);             // no click at the start
        const double release = std::min(1.0, (length - t) / 0.02);  // nor at the end
        const double f = freq * (1.0 + vibrato * std::sin(2 * kPi * 5.5 * t));
        double v = 0;
        for (const Partial& p : voice) v += p.level * std::exp(-p.decay * t) * std::sin(2 * kPi * f * p.ratio * t);
        // Notes are summed where they overlap. The sum may exceed 1, because Wav scales the
        // finished tune.
        out[first + i] += level * attack * release * v;
    }
}

// Twelve semitones double the frequency: 3 gives about 523.25 Hz and -9 about 261.63 Hz.
double Note(int semitones_from_a4) { return 440.0 * std::pow(2.0, semitones_from_a4 / 12.0); }

// The bell and mallet voices have partials off the whole multiples, which makes them sound struck,
// while the soft and bright ones use whole multiples. In each voice the higher partials are weaker
// and fade sooner.
const std::vector<Partial> kBell = {{1.0, 1.0, 2.2}, {2.76, 0.45, 4.0}, {5.40, 0.22, 7.0}, {8.93, 0.08, 11.0}};
const std::vector<Partial> kMallet = {{1.0, 1.0, 6.0}, {3.99, 0.35, 18.0}, {10.7, 0.06, 40.0}};
const std::vector<Partial> kSoft = {{1.0, 1.0, 1.2}, {2.0, 0.25, 2.5}, {3.0, 0.08, 4.0}};
const std::vector<Partial> kBright = {{1.0, 1.0, 0.8}, {2.0, 0.5, 1.5}, {3.0, 0.3, 2.0}, {4.0, 0.12, 3.0}};

std::vector<double> Chimes()
{
    std::vector<double> s;
    const int tune[] = {7, 3, 5, -2, -2, 5, 7, 3};  // E5 C5 D5 G4, G4 D5 E5 C5
    // Notes last 1.4 s but start 0.36 s apart, so they ring into each other. The second group of
    // four comes 0.3 s later: its first note starts at 1.74 s.
    for (int i = 0; i < 8; ++i) AddNote(s, 0.36 * i + (i >= 4 ? 0.3 : 0), 1.4, Note(tune[i]), kBell, 0.5);
    return s;
}

std::vector<double> Classic()
{
    // Two bursts of a trilled bell, as an old telephone rings.
    std::vector<double> s;
    // Sixteen short notes 0.05 s apart alternate between two pitches. The second burst starts at
    // 1.2 s and its last note ends at 2.07 s.
    for (int burst = 0; burst < 2; ++burst)
        for (int k = 0; k < 16; ++k) AddNote(s, burst * 1.2 + k * 0.05, 0.12, k % 2 ? 1400.0 : 1175.0, kBright, 0.35);
    // Extends the tone with silence to 2.6 s, which leaves a pause when the file is repeated.
    s.resize(size_t(2.6 * kRate), 0.0);
    return s;
}

std::vector<double> Marimba()
{
    std::vector<double> s;
    const int tune[] = {-9, -7, -5, -2, 0, -2, -5, 0, 3, 0, -2, -5};  // a pentatonic run up and down
    for (int i = 0; i < 12; ++i) AddNote(s, 0.17 * i, 0.6, Note(tune[i]), kMallet, 0.6);
    return s;
}

std::vector<double> Sunrise()
{
    std::vector<double> s;
    const int tune[] = {-9, -5, -2, 3, 7, 10, 15};  // C major rising through two octaves
    // Each note is 0.1 s shorter than the one before, from 1.6 s down to 1.0 s, so the last ends
    // at 2.32 s.
    for (int i = 0; i < 7; ++i) AddNote(s, 0.22 * i, 1.6 - 0.1 * i, Note(tune[i]), kSoft, 0.45, 0.004);
    return s;
}

// Builds the whole file in memory: a 44-byte header, then the samples scaled so that the loudest
// reaches 0.7 of full scale.
std::vector<uint8_t> Wav(std::vector<double> samples)
{
    double peak = 0;
    for (double v : samples) peak = std::max(peak, std::fabs(v));
    // Silence or an empty buffer has no peak to divide by and gets a gain of 0. A peak of 2.0
    // gives 0.35, and that sample becomes 22937.
    const double gain = peak > 0 ? 0.7 / peak : 0;
    const uint32_t data_bytes = uint32_t(samples.size() * 2);
    std::vector<uint8_t> out;
    out.reserve(44 + data_bytes);
    // Writes the low byte first whatever the machine's byte order: 22050 becomes 22 56 00 00 in
    // hex.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    // Takes exactly four characters without a terminator, so "fmt " needs its trailing space.
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(t[i]));
    };
    tag("RIFF");
    // The size counts what follows this field: the other 36 header bytes and the samples.
    u32(36 + data_bytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(kRate);
    // Bytes per second, then bytes per sample frame and bits per sample. These must change
    // together with the format written below.
    u32(kRate * 2);
    u16(2);
    u16(16);
    tag("data");
    u32(data_bytes);
    for (double v : samples) {
        long q = std::lround(v * gain * 32767.0);
        // The gain already keeps values within range; the clamp guards the narrowing to 16 bits
        // should the gain be raised.
        q = std::clamp(q, -32768L, 32767L);
        u16(uint16_t(int16_t(q)));
    }
    return out;
}

// Asks only whether the value exists, so no buffer is passed. A key that cannot be opened counts
// as missing.
bool ValueMissing(const WCHAR* key_path, const WCHAR* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key_path, 0, KEY_READ, &key) != ERROR_SUCCESS) return true;
    LONG rc = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return rc != ERROR_SUCCESS;
}

bool SetDefault(const WCHAR* key_path, const WCHAR* name, DWORD type, const void* data, DWORD size, std::string* error)
{
    // A value that exists is kept whatever its type or content, which preserves the user's
    // settings when defaults are installed again.
    if (!ValueMissing(key_path, name)) return true;
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, key_path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc == ERROR_SUCCESS) {
        rc = RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
        RegFlushKey(key);
        RegCloseKey(key);
    }
    if (rc != ERROR_SUCCESS && error) *error = "cannot write the sound settings to the registry";
    return rc == ERROR_SUCCESS;
}

bool SetDefaultText(const WCHAR* key_path, const WCHAR* name, const std::u16string& text, std::string* error)
{
    // The size is in bytes and includes the terminator: "Ring" takes (4 + 1) * 2 = 10.
    return SetDefault(key_path, name, REG_SZ, text.c_str(), DWORD((text.size() + 1) * sizeof(WCHAR)), error);
}

bool SetDefaultDword(const WCHAR* key_path, const WCHAR* name, DWORD value, std::string* error)
{
    return SetDefault(key_path, name, REG_DWORD, &value, sizeof(value), error);
}

}  // namespace

namespace plat {

// Each name here needs a matching branch in SynthesizeTone, or installing the defaults would write
// an empty file for it.
std::vector<BuiltinTone> BuiltinTones()
{
    return {
        {"Chimes.wav", "\\windows\\rings"},
        {"Classic.wav", "\\windows\\rings"},
        {"Marimba.wav", "\\windows\\rings"},
        {"Sunrise.wav", "\\my documents\\my ringtones"},
    };
}

// Names are compared exactly, including case, and an unknown one gives an empty result. The tone
// is computed anew at each call.
std::vector<uint8_t> SynthesizeTone(const std::string& file)
{
    if (file == "Chimes.wav") return Wav(Chimes());
    if (file == "Classic.wav") return Wav(Classic());
    if (file == "Marimba.wav") return Wav(Marimba());
    if (file == "Sunrise.wav") return Wav(Sunrise());
    return {};
}

bool InstallSoundDefaults(std::string* error)
{
    // The device must exist before folders, files and registry values can be placed on it.
    if (!EnsureDevice(error)) return false;
    for (const BuiltinTone& tone : BuiltinTones()) {
        // Each folder on the way is made through the device's own calls (for its owner alone).
        for (size_t end = tone.folder.find('\\', 1);; end = tone.folder.find('\\', end + 1)) {
            // For "\my documents\my ringtones" the first prefix ends at position 13 and gives "\my
            // documents". The next search finds no separator, and substr then yields the full
            // path.
            const std::u16string part = Utf8ToWide(tone.folder.substr(0, end));
            if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
                if (error) *error = "cannot place " + tone.folder;
                return false;
            }
            // The test comes after the folder is made, so the full path is created before the loop
            // ends.
            if (end == std::string::npos) break;
        }
        std::error_code ec;
        std::string path;
        if (!ResolveDevicePath(Utf8ToWide(tone.folder + "\\" + tone.file).c_str(), &path)) return false;
        // A file already there is left alone, even if its content differs, and its tone is not
        // synthesised.
        if (std::filesystem::exists(path, ec)) continue;
        const std::vector<uint8_t> bytes = SynthesizeTone(tone.file);
        if (!WriteFileAtomically(path, bytes.data(), bytes.size(), false, error)) return false;
    }
    const WCHAR* ring = u"ControlPanel\\Sounds\\RingTone0";
    // Each value is checked on its own, so one the user has set stays while missing ones beside it
    // are filled. The chain stops at the first failed write; the defaults written before it
    // remain.
    return SetDefaultText(ring, u"Sound", u"\\windows\\rings\\Chimes.wav", error) &&
           SetDefaultText(ring, u"Script", u"apw3r", error) && SetDefaultText(ring, u"Category", u"Ring", error) &&
           SetDefaultDword(u"ControlPanel\\SoundCategories\\Ring", u"InitVol", 3, error) &&
           SetDefaultDword(u"ControlPanel\\Volume", u"Volume", 0x99999999, error) &&
           SetDefaultDword(u"ControlPanel\\Volume", u"Ringer", 0x99999999, error);
}

}  // namespace plat
