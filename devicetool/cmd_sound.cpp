// sound: what rings on the device and the ring-tone files it has; a new device gets the
// built-in ring tones.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "command.h"
#include "json_writer.h"
#include "plat/sound.h"
#include "plat/text.h"
#include "plat/time.h"
#include "soundfile.h"
#include "tool_text.h"
#include "windows.h"

namespace devicetool {
namespace {

// Reports what the device plays, what it played and which ring tones it has, without changing any
// of it; the only write is the creation step at the end. Run sends the words to Status, Log or
// List, which check their arguments and require a device before they ask for anything. A
// SoundEvent is a beep, a start or a stop: test its beep flag first, since play only tells the
// other two apart. Text output is escaped with Printable, while JSON gets the plain UTF-8.
const char* kName = "sound";

// Device local time of a sound event, "YYYY-MM-DD HH:MM:SS".
std::string When(int64_t ms)
{
    // The zone offset is added by hand and gmtime_r adds none of its own, so the result follows
    // the device's zone and not the host's. For example, 1500 ms with an offset of 120 minutes is
    // 1 + 7200 seconds, shown as 1970-01-01 02:00:01.
    time_t t = time_t(ms / 1000) + time_t(plat::CurrentZoneOffsetMinutes()) * 60;
    struct tm tm = {};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

std::string Describe(const plat::SoundEvent& e)
{
    std::string heard = e.audible ? "audible" : "silent";
    // Vibration does not depend on the sound being heard, so "silent, vibrates" is a possible
    // result.
    if (e.vibrates) heard += ", vibrates";
    return Printable(e.category) + "  sound \"" + Printable(e.sound) + "\"  script \"" + Printable(e.script) +
           "\"  volume " + std::to_string(e.volume) + "  (" + heard + ")";
}

int Status(const std::vector<std::string>& a)
{
    if (a.size() != 1) return UsageError(kName, "sound status takes no arguments");
    if (!RequireDevice()) return 1;
    auto playing = plat::PlayingSounds();
    if (playing.empty()) std::printf("nothing is playing\n");
    for (const auto& e : playing) std::printf("playing since %s: %s\n", When(e.time_ms).c_str(), Describe(e).c_str());
    return 0;
}

// A beep's type by its name.
std::string BeepName(unsigned type)
{
    switch (type) {
    case MB_OK: return "MB_OK";
    case MB_ICONHAND: return "MB_ICONHAND";
    case MB_ICONQUESTION: return "MB_ICONQUESTION";
    case MB_ICONEXCLAMATION: return "MB_ICONEXCLAMATION";
    case MB_ICONASTERISK: return "MB_ICONASTERISK";
    // All bits set is the type MessageBeep takes for a simple beep. Types without a name here are
    // shown as their number.
    case 0xFFFFFFFF: return "simple";
    default: return std::to_string(type);
    }
}

void PrintLogJson(const std::vector<plat::SoundEvent>& events, size_t first)
{
    JsonWriter j;
    j.BeginArray();
    for (size_t i = first; i < events.size(); ++i) {
        const auto& e = events[i];
        // A beep is written with its type in place of a category, and the continue keeps it away
        // from the start and stop fields.
        if (e.beep) {
            j.BeginObject()
                .Field("time", When(e.time_ms))
                .Field("event", "beep")
                .Field("type", BeepName(e.beep_type))
                .Field("process", e.pid)
                .EndObject();
            continue;
        }
        j.BeginObject()
            .Field("time", When(e.time_ms))
            .Field("event", e.play ? "start" : "stop")
            .Field("category", plat::WideToUtf8(e.category.c_str()))
            .Field("process", e.pid);
        // A stop has only the time, event, category and process, so a reader of the JSON must not
        // expect the fields below in every object.
        if (e.play)
            j.Field("sound", plat::WideToUtf8(e.sound.c_str()))
                .Field("script", plat::WideToUtf8(e.script.c_str()))
                .Field("volume", int64_t(e.volume))
                .Field("audible", bool(e.audible))
                .Field("vibrates", bool(e.vibrates));
        j.EndObject();
    }
    j.EndArray().Print();
}

int Log(std::vector<std::string> a)
{
    // The flag has to be taken out before the words are counted, so that "log 50 --json" passes as
    // two words.
    const bool json = TakeJsonFlag(&a);
    if (a.size() > 2) return UsageError(kName, "sound log takes at most a COUNT and --json");
    size_t count = 20;
    if (a.size() == 2) {
        char* end = nullptr;
        unsigned long n = std::strtoul(a[1].c_str(), &end, 10);
        // *end refuses trailing characters, as in "20x". The upper limit also refuses numbers too
        // large for the type, for which strtoul returns its maximum.
        if (a[1].empty() || *end || n == 0 || n > 100000) return UsageError(kName, "sound log COUNT is 1 to 100000");
        count = n;
    }
    if (!RequireDevice()) return 1;
    auto events = plat::SoundEvents();
    // Skips all but the last count events: with 50 events and a count of 20, first is 30 and
    // entries 30 to 49 are shown. With fewer events than count the unsigned subtraction would wrap
    // round, so first is then 0.
    size_t first = events.size() > count ? events.size() - count : 0;
    if (json) {
        PrintLogJson(events, first);
        return 0;
    }
    for (size_t i = first; i < events.size(); ++i) {
        const auto& e = events[i];
        if (e.beep)
            std::printf("%s  beep   %s  (process %d)\n", When(e.time_ms).c_str(), BeepName(e.beep_type).c_str(), e.pid);
        else if (e.play)
            std::printf("%s  start  %s  (process %d)\n", When(e.time_ms).c_str(), Describe(e).c_str(), e.pid);
        else
            std::printf("%s  stop   %s  (process %d)\n", When(e.time_ms).c_str(), Printable(e.category).c_str(), e.pid);
    }
    return 0;
}

int List(std::vector<std::string> a)
{
    const bool json = TakeJsonFlag(&a);
    if (a.size() != 1) return UsageError(kName, "sound list takes no arguments but --json");
    if (!RequireDevice()) return 1;
    SNDFILEINFO current = {};
    // A failure here does not end the command: the files are still listed, with none of them
    // marked.
    const bool have_current = SUCCEEDED(SndGetSound(SND_EVENT_RINGTONELINE1, &current));
    SNDFILEINFO* list = nullptr;
    int count = 0;
    HRESULT hr = SndGetSoundFileList(SND_EVENT_RINGTONELINE1, SND_LOCATION_ALL, &list, &count);
    if (FAILED(hr)) return Fail("cannot list the sound files: " + HresultText(hr));
    struct File {
        std::u16string name, path;
        bool current;
    };
    std::vector<File> files;
    // Names and paths are copied because the array is freed after the loop. A file is marked only
    // when the ring tone is itself a file and the paths match, ignoring case as Windows file names
    // do.
    for (int i = 0; i < count; ++i)
        files.push_back({list[i].szDisplayName, list[i].szPathName,
                         have_current && current.sstType == SND_SOUNDTYPE_FILE &&
                             _wcsicmp(current.szPathName, list[i].szPathName) == 0});
    // SndGetSoundFileList leaves the array to its caller to free with LocalFree. Nothing below may
    // use list.
    if (list) LocalFree(list);
    // The ring tone: its file, the name of a sound without one, or none.
    std::u16string ring;
    if (have_current) ring = current.sstType == SND_SOUNDTYPE_FILE ? current.szPathName : current.szDisplayName;
    if (json) {
        JsonWriter j;
        j.BeginObject().Key("files").BeginArray();
        for (const File& f : files)
            j.BeginObject()
                .Field("name", plat::WideToUtf8(f.name.data(), f.name.size()))
                .Field("path", plat::WideToUtf8(f.path.data(), f.path.size()))
                .Field("ring_tone", f.current)
                .EndObject();
        // This ring_tone is the tone's path or name, or null, while the field of the same name in
        // each file object is true or false. It can name a tone that is not among the files.
        j.EndArray().Key("ring_tone");
        if (have_current)
            j.String(plat::WideToUtf8(ring.data(), ring.size()));
        else
            j.Null();
        j.EndObject().Print();
        return 0;
    }
    for (const File& f : files)
        std::printf("%s %-20s %s\n", f.current ? "*" : " ", Printable(f.name).c_str(), Printable(f.path).c_str());
    std::printf("ring tone: %s\n", have_current ? Printable(ring).c_str() : "(not set)");
    return 0;
}

int Run(const std::vector<std::string>& a)
{
    if (a.empty()) return UsageError(kName, "sound needs status, log or list");
    if (a[0] == "status") return Status(a);
    if (a[0] == "log") return Log(a);
    if (a[0] == "list") return List(a);
    return UsageError(kName, "unknown sound command '" + a[0] + "'");
}

Registrar reg({kName, "sound status | log [COUNT] [--json] | list [--json]",
               "show what is ringing now (category, sound file, script, volume, whether it is heard), the last "
               "COUNT starts, stops and beeps (20; --json: as a JSON array), or the ring-tone files with the phone's "
               "ring tone marked * (--json: as a JSON object)",
               Run});

// Adds the built-in tones while a device is being created, and passes on the result and error text
// of InstallSoundDefaults unchanged.
CreateStepRegistrar step({"ring tones", [](std::string* error) { return plat::InstallSoundDefaults(error); }});

}  // namespace
}  // namespace devicetool
