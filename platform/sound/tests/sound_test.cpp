/*
 * Exercises the sound library against a temporary device with its own registry and file tree.
 * Tests set registry values, start and stop categories by name, then read back what the library
 * reports through PlayingSounds and SoundEvents. Both reports come from the log file sound.log,
 * which is the state shared between the library's writer, this process and the forked children.
 * Starts and beeps may reach that file after their call returns, so code that reads the file
 * directly or leaves by _exit flushes first, while a stop is expected in the file on return.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cwctype>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "plat/device.h"
#include "plat/sound.h"
#include "plat/text.h"
#include "plat/time.h"
#include "soundfile.h"
#include "sound_internal.h"
#include "registry_values.h"
#include "one_processor.h"
#include "temp_device.h"
#include "wait.h"
#include "windows.h"
#include "wmp.h"

namespace {

// The ordinals are looked up untyped, so these signatures are the only description of the
// arguments the calls below pass.
typedef HRESULT (*PlayFn)(LPCWSTR, DWORD);
typedef HRESULT (*StopFn)(LPCWSTR);

using plat::testing::SetRegistryDword;
using plat::testing::SetRegistryText;

// Reads a text value under HKEY_CURRENT_USER. A missing key, a missing value and a value too long
// for the buffer all give "(none)", so a test cannot tell them apart.
std::u16string Text(const WCHAR* key_path, const WCHAR* name)
{
    WCHAR buffer[300] = {};
    // The last WCHAR is kept out of the size: 598 of the 600 bytes may be filled. As the buffer
    // starts zeroed, text stored without a terminator still ends.
    DWORD size = sizeof(buffer) - 2, type = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key_path, 0, KEY_READ, &key) != ERROR_SUCCESS) return u"(none)";
    LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? std::u16string(buffer) : u"(none)";
}

// The device member is constructed before SetUp runs, so the defaults land in the temporary
// device. If installing them fails, the ASSERT keeps the test body from running.
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(plat::InstallSoundDefaults()); }
    plat::testing::TempDevice device_;
};

TEST_F(SoundTest, SoundServiceIsFoundByOrdinalAndRecordsWhatRings)
{
    HMODULE lib = LoadLibraryW(u"\\windows\\ossvcs.dll");
    ASSERT_NE(nullptr, lib);
    // The detour through void (*)() keeps compilers from warning about a cast between unlike
    // function types.
    auto play = reinterpret_cast<PlayFn>(reinterpret_cast<void (*)()>(GetProcAddressW(lib, MAKEINTRESOURCEW(84))));
    auto stop = reinterpret_cast<StopFn>(reinterpret_cast<void (*)()>(GetProcAddressW(lib, MAKEINTRESOURCEW(86))));
    ASSERT_NE(nullptr, play);
    ASSERT_NE(nullptr, stop);
    // The neighbouring ordinal and a lookup by name must both fail: callers can reach the service
    // by its known ordinals only.
    EXPECT_EQ(nullptr, GetProcAddressW(lib, MAKEINTRESOURCEW(85)));
    EXPECT_EQ(nullptr, GetProcAddressW(lib, u"PlayCategory"));

    const WCHAR* key = u"ControlPanel\\Sounds\\RingToneTest";
    SetRegistryText(key, u"Category", u"Ring");
    SetRegistryText(key, u"Sound", u"\\windows\\rings\\Marimba.wav");
    SetRegistryText(key, u"Script", u"f15apw3r");
    // The volume is stored with the category named by the Category value, not with the sound. It
    // is set to 4 because the installed default is 3, so the check below proves that this value
    // was read.
    SetRegistryDword(u"ControlPanel\\SoundCategories\\Ring", u"InitVol", 4);
    EXPECT_EQ(S_OK, play(u"RingToneTest", 0));
    auto playing = plat::PlayingSounds();
    ASSERT_EQ(1u, playing.size());
    EXPECT_EQ(u"RingToneTest", playing[0].category);
    EXPECT_EQ(u"\\windows\\rings\\Marimba.wav", playing[0].sound);
    EXPECT_EQ(u"f15apw3r", playing[0].script);
    EXPECT_EQ(4u, playing[0].volume);
    EXPECT_TRUE(playing[0].audible);
    EXPECT_FALSE(playing[0].vibrates);

    // Category names match without regard to case. The first stop ends the ring; the second finds
    // nothing ringing, answers S_FALSE and adds no event, which leaves one start and one stop in
    // the list.
    EXPECT_EQ(S_OK, stop(u"ringtonetest"));
    EXPECT_TRUE(plat::PlayingSounds().empty());
    EXPECT_EQ(S_FALSE, stop(u"RingToneTest"));
    auto events = plat::SoundEvents();
    ASSERT_EQ(2u, events.size());
    EXPECT_TRUE(events[0].play);
    EXPECT_FALSE(events[1].play);
    EXPECT_LE(events[0].time_ms, events[1].time_ms);

    // Refused starts are not logged: an unknown category, a name that climbs out of its registry
    // key and a null name leave the count of events at 2.
    EXPECT_EQ(E_FAIL, play(u"NoSuchCategory", 0));
    EXPECT_EQ(E_INVALIDARG, play(u"..\\RingTone0", 0));
    EXPECT_EQ(E_INVALIDARG, play(nullptr, 0));
    EXPECT_EQ(2u, plat::SoundEvents().size());
    EXPECT_TRUE(FreeLibrary(lib));
}

TEST_F(SoundTest, WhetherARingIsHeardFollowsSoundScriptAndVolume)
{
    // The rows vary one input at a time around the first. The second shows that the path's case
    // does not matter, the fourth changes only the script, and the fifth only sets the volume to
    // 0, which silences a ring that is otherwise heard. The last two name a file that does not
    // exist and a path leading out of the device.
    struct Case {
        const char16_t* sound;
        const char16_t* script;
        DWORD volume;
        bool audible, vibrates;
    } cases[] = {
        {u"\\windows\\rings\\Chimes.wav", u"f15apw3r", 3, true, false},
        {u"\\Windows\\RINGS\\chimes.WAV", u"f15c50apw1c100w1c150w2r", 5, true, false},
        {u"\\windows\\rings\\Chimes.wav", u"f15av0pw3r", 3, true, true},
        {u"\\windows\\rings\\Chimes.wav", u"a", 3, false, false},
        {u"\\windows\\rings\\Chimes.wav", u"f15apw3r", 0, false, false},
        {u"*none*", u"f15w3r", 3, false, false},
        {u"*vibrate*", u"f15av3w3r", 3, false, true},
        {u"\\windows\\rings\\Missing.wav", u"f15apw3r", 3, false, false},
        {u"..\\..\\..\\..\\etc\\hostname", u"f15apw3r", 3, false, false},
    };
    for (const Case& c : cases) {
        SetRegistryText(u"ControlPanel\\Sounds\\RingTone0", u"Sound", c.sound);
        SetRegistryText(u"ControlPanel\\Sounds\\RingTone0", u"Script", c.script);
        // InitVol is written under Ring because the installed defaults give RingTone0 the category
        // Ring.
        SetRegistryDword(u"ControlPanel\\SoundCategories\\Ring", u"InitVol", c.volume);
        ASSERT_EQ(S_OK, plat::PlaySoundCategory(u"RingTone0", 0));
        auto playing = plat::PlayingSounds();
        // A start is listed as playing even if nobody can hear or feel it; the two flags carry
        // that difference.
        ASSERT_EQ(1u, playing.size());
        // The message shows the first three characters of the sound, narrowed to char; each row's
        // sound is at least that long.
        EXPECT_EQ(c.audible, playing[0].audible) << std::string(c.sound, c.sound + 3);
        EXPECT_EQ(c.vibrates, playing[0].vibrates);
        plat::StopSoundCategory(u"RingTone0");
    }
}

TEST_F(SoundTest, RingToneOfTheLineAndTheListOfSoundFiles)
{
    SNDFILEINFO info = {};
    // The first line's ring tone is the Sound value of RingTone0, as the writes to that key below
    // show.
    ASSERT_EQ(S_OK, SndGetSound(SND_EVENT_RINGTONELINE1, &info));
    EXPECT_EQ(SND_SOUNDTYPE_FILE, info.sstType);
    EXPECT_EQ(u"\\windows\\rings\\Chimes.wav", std::u16string(info.szPathName));
    EXPECT_EQ(u"Chimes", std::u16string(info.szDisplayName));
    SetRegistryText(u"ControlPanel\\Sounds\\RingTone0", u"Sound", u"*vibrate*");
    // The same structure is passed again, still holding the Chimes path, so the empty path checked
    // below proves that the call cleared it.
    ASSERT_EQ(S_OK, SndGetSound(SND_EVENT_RINGTONELINE1, &info));
    EXPECT_EQ(SND_SOUNDTYPE_VIBRATE, info.sstType);
    EXPECT_EQ(0, info.szPathName[0]);
    SetRegistryText(u"ControlPanel\\Sounds\\RingTone0", u"Sound", u"*none*");
    ASSERT_EQ(S_OK, SndGetSound(SND_EVENT_RINGTONELINE1, &info));
    EXPECT_EQ(SND_SOUNDTYPE_NONE, info.sstType);
    // The defaults write a sound for RingTone0 alone, so the second line has none to report.
    // SND_EVENT_ALL names no single event and is refused as an argument.
    EXPECT_EQ(E_FAIL, SndGetSound(SND_EVENT_RINGTONELINE2, &info));
    EXPECT_EQ(E_INVALIDARG, SndGetSound(SND_EVENT_ALL, &info));
    EXPECT_EQ(E_INVALIDARG, SndGetSound(SND_EVENT_RINGTONELINE1, nullptr));

    // Other files in the folders are not sounds.
    std::ofstream(device_.fs("windows/rings/readme.txt")) << "x";
    std::filesystem::create_directories(device_.fs("storage card/my ringtones"));
    std::ofstream(device_.fs("storage card/my ringtones/Bell.mp3")) << "x";
    // Symbolic links: one to a file outside the device's file system (never playable), one to a
    // ring tone inside it, one to nothing.
    const std::string outside = device_.dir() + "/outside.wav";
    // The file lies beside the device's fs folder, not in it, so only a link can lead there.
    std::ofstream(outside) << "RIFF";
    std::filesystem::create_symlink(outside, device_.fs("storage card/my ringtones/Escape.wav"));
    // A relative target is resolved from the link's own folder: two levels up from "storage
    // card/my ringtones" is the root of the device's file system.
    std::filesystem::create_symlink("../../windows/rings/Chimes.wav",
                                    device_.fs("storage card/my ringtones/Inner.wav"));
    std::filesystem::create_symlink("nothing.wav", device_.fs("storage card/my ringtones/Gone.wav"));
    struct Case {
        DWORD locations;
        // Expected paths in the order of the list, which goes by file name across the folders:
        // Bell, Chimes, Classic, Inner, Marimba, Sunrise. The text file, the link leading outside
        // and the dangling link appear in no row.
        std::vector<std::u16string> paths;
    } cases[] = {
        {SND_LOCATION_ALL,
         {u"\\storage card\\my ringtones\\Bell.mp3", u"\\windows\\rings\\Chimes.wav", u"\\windows\\rings\\Classic.wav",
          u"\\storage card\\my ringtones\\Inner.wav", u"\\windows\\rings\\Marimba.wav",
          u"\\my documents\\my ringtones\\Sunrise.wav"}},
        {SND_LOCATION_STORAGECARD,
         {u"\\storage card\\my ringtones\\Bell.mp3", u"\\storage card\\my ringtones\\Inner.wav"}},
        {SND_LOCATION_ROM,
         {u"\\windows\\rings\\Chimes.wav", u"\\windows\\rings\\Classic.wav", u"\\windows\\rings\\Marimba.wav"}},
        {SND_LOCATION_USERDATA, {u"\\my documents\\my ringtones\\Sunrise.wav"}},
        {0, {}},
    };
    for (const Case& c : cases) {
        // Both outputs start with values that no correct answer has, so an empty result passes
        // only if the call itself writes a null list and a zero count.
        SNDFILEINFO* list = reinterpret_cast<SNDFILEINFO*>(1);
        int count = -1;
        ASSERT_EQ(S_OK, SndGetSoundFileList(SND_EVENT_RINGTONELINE1, c.locations, &list, &count));
        ASSERT_EQ(int(c.paths.size()), count) << c.locations;
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(c.paths[i], std::u16string(list[i].szPathName));
            EXPECT_EQ(SND_SOUNDTYPE_FILE, list[i].sstType);
        }
        if (count == 0) {
            EXPECT_EQ(nullptr, list);
        }
        // The caller owns the list and releases it as one block with LocalFree, which returns null
        // on success.
        if (list) {
            EXPECT_EQ(nullptr, LocalFree(list));
        }
    }
    EXPECT_EQ(E_INVALIDARG, SndGetSoundFileList(SND_EVENT_RINGTONELINE1, SND_LOCATION_ALL, nullptr, nullptr));
}

TEST_F(SoundTest, BuiltinTonesAreRealWavFilesAndDefaultsKeepTheUsersSettings)
{
    for (const auto& tone : plat::BuiltinTones()) {
        auto bytes = plat::SynthesizeTone(tone.file);
        // The header takes 44 bytes; without this check the copies from fixed offsets below could
        // read past the end.
        ASSERT_GT(bytes.size(), 44u) << tone.file;
        EXPECT_EQ(0, std::memcmp(bytes.data(), "RIFF", 4));
        EXPECT_EQ(0, std::memcmp(bytes.data() + 8, "WAVEfmt ", 8));
        uint32_t riff = 0, data = 0, rate = 0;
        std::memcpy(&riff, bytes.data() + 4, 4);
        std::memcpy(&rate, bytes.data() + 24, 4);
        std::memcpy(&data, bytes.data() + 40, 4);
        // The RIFF size leaves out the tag and the size field themselves, hence 8 less than the
        // file; the data size leaves out the whole header.
        EXPECT_EQ(bytes.size() - 8, riff);
        EXPECT_EQ(bytes.size() - 44, data);
        EXPECT_EQ(22050u, rate);
        // At least a second of sound, loud but never clipped.
        EXPECT_GE(data, 2u * 22050u);
        int peak = 0;
        // Samples are two bytes each from offset 44. Testing i + 1 keeps the copy inside the
        // buffer even if the length were odd.
        for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
            int16_t v;
            std::memcpy(&v, bytes.data() + i, 2);
            peak = std::max(peak, std::abs(int(v)));
        }
        // The generator scales the loudest sample to 0.7 of full scale, about 22937, which lies
        // between these bounds.
        EXPECT_GT(peak, 16000);
        EXPECT_LT(peak, 32767);
        // The expression knows two folders only; a tone placed in a third needs a branch here.
        std::ifstream in(
            device_.fs((tone.folder == "\\windows\\rings" ? "windows/rings/" : "my documents/my ringtones/") +
                       tone.file),
            std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration. The comparison needs synthesis to give the same bytes at each
        // call.
        std::vector<uint8_t> installed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes, installed) << tone.file;
    }
    EXPECT_TRUE(plat::SynthesizeTone("Unknown.wav").empty());

    SetRegistryText(u"ControlPanel\\Sounds\\RingTone0", u"Sound", u"*vibrate*");
    // Installing again must fill gaps only: the sound chosen above stays, and the script still has
    // its default.
    ASSERT_TRUE(plat::InstallSoundDefaults());
    EXPECT_EQ(u"*vibrate*", Text(u"ControlPanel\\Sounds\\RingTone0", u"Sound"));
    EXPECT_EQ(u"apw3r", Text(u"ControlPanel\\Sounds\\RingTone0", u"Script"));
}

TEST_F(SoundTest, DamagedLogLinesAreSkipped)
{
    ASSERT_EQ(S_OK, plat::PlaySoundCategory(u"RingTone0", 0));
    {
        std::ofstream log(device_.dir() + "/sound.log", std::ios::app | std::ios::binary);
        // Adds three lines: an unknown word, a start with too few fields and a line whose first
        // field is empty. The start above may not be written yet, so the checks rely on the count
        // and not on the order of lines.
        log << "garbage\nplay\t1\t2\n\tstop\n";
    }
    auto events = plat::SoundEvents();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(u"RingTone0", events[0].category);
}

// A beep is a line of the log of its own: it has a type and a process, and it neither starts
// nor stops what is ringing; a damaged beep line is skipped.
TEST_F(SoundTest, BeepsAreLoggedAndStopNothing)
{
    ASSERT_EQ(S_OK, plat::PlaySoundCategory(u"RingTone0", 0));
    plat::RecordBeep(MB_ICONHAND);
    {
        std::ofstream log(device_.dir() + "/sound.log", std::ios::app | std::ios::binary);
        log << "beep\t1\t2\n";
    }
    // The largest 32-bit type must come back unsigned and unchanged. With the start and the first
    // beep it makes three events, as the short beep line is dropped.
    plat::RecordBeep(0xFFFFFFFF);
    auto events = plat::SoundEvents();
    ASSERT_EQ(3u, events.size());
    EXPECT_TRUE(events[0].play);
    for (size_t i : {1u, 2u}) {
        EXPECT_TRUE(events[i].beep);
        EXPECT_FALSE(events[i].play);
        EXPECT_TRUE(events[i].category.empty());
        EXPECT_EQ(int(getpid()), events[i].pid);
        EXPECT_GE(events[i].time_ms, events[0].time_ms);
    }
    EXPECT_EQ(unsigned(MB_ICONHAND), events[1].beep_type);
    EXPECT_EQ(0xFFFFFFFFu, events[2].beep_type);
    // Beeps have an empty category, so they must not end or replace the ring when the log is read.
    auto playing = plat::PlayingSounds();
    ASSERT_EQ(1u, playing.size());
    EXPECT_EQ(u"RingTone0", playing[0].category);
}

// A ring starts at once even while the file system is slow (here: another writer holds the
// log's lock): the start, a beep and the stop are written later, in that order and with the
// times they were asked at.
TEST_F(SoundTest, StartsDoNotWaitForTheLogAndReachItInOrder)
{
    const std::string log = device_.dir() + "/sound.log";
    // Writers take turns through a separate lock file next to the log. Opening it here plays the
    // part of another writer.
    const int lock = open((log + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    // The lock is taken before the fork, so the child cannot write a line before it is held. The
    // child's library opens the lock file anew and has to wait even though it inherits this
    // descriptor.
    ASSERT_EQ(0, flock(lock, LOCK_EX));
    int answered[2];
    ASSERT_EQ(0, pipe(answered));
    // FILETIME counts in units of 100 ns; the check near the end brings it to milliseconds by
    // dividing by 10000 and allows one second of slack.
    const int64_t before = plat::DeviceNowFileTime();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(answered[0]);
        const bool played = plat::PlaySoundCategory(u"RingTone0", 0) == S_OK;
        plat::RecordBeep(MB_OK);
        const char done = played ? 'y' : 'n';
        // The answer must go out before the stop: the stop blocks until the parent lets go of the
        // lock, and the parent does so only after it has this byte or has given up waiting.
        bool ok = write(answered[1], &done, 1) == 1;
        // A stop asks what sounds, and so waits for the lines before it.
        ok = plat::StopSoundCategory(u"RingTone0") == S_OK && ok;
        plat::RecordBeep(MB_ICONHAND);
        plat::FlushSoundLog();  // _exit skips the writing at exit
        _exit(ok ? 0 : 1);
    }
    // With the parent's copy of the write end closed, a child that dies early ends the pipe. The
    // poll then returns at once and the read gives 0 bytes instead of waiting out the timeout.
    close(answered[1]);
    pollfd p{answered[0], POLLIN, 0};
    char done = 0;
    // Five seconds bound the wait, so a start that blocks on the log fails the test rather than
    // hanging it.
    const bool returned = poll(&p, 1, 5000) == 1 && read(answered[0], &done, 1) == 1;
    EXPECT_TRUE(returned) << "the start waited for the log";
    EXPECT_EQ('y', done);
    // While the lock is held nothing may have reached the log, which shows that the start returned
    // early and did not simply write past the lock.
    EXPECT_TRUE(!std::filesystem::exists(log) || std::filesystem::file_size(log) == 0);
    // The explicit unlock is needed: the child inherited the descriptor, and closing only this
    // copy would leave the lock held. It also has to come before waitpid, since the child cannot
    // finish until it can write.
    flock(lock, LOCK_UN);
    close(lock);
    close(answered[0]);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto events = plat::SoundEvents();
    ASSERT_EQ(4u, events.size());
    EXPECT_TRUE(events[0].play);
    EXPECT_EQ(u"RingTone0", events[0].category);
    EXPECT_TRUE(events[0].audible);
    EXPECT_TRUE(events[1].beep);
    EXPECT_EQ(unsigned(MB_OK), events[1].beep_type);
    EXPECT_FALSE(events[2].play);
    EXPECT_FALSE(events[2].beep);
    EXPECT_TRUE(events[3].beep);
    EXPECT_EQ(unsigned(MB_ICONHAND), events[3].beep_type);
    // The lines carry the process that asked for the sound, not the one that reads the log.
    for (const auto& e : events) EXPECT_EQ(child, e.pid);
    // Asked before the lock was let go, not when the lines could be written.
    EXPECT_GE(events[0].time_ms, (before - 116444736000000000LL) / 10000 - 1000);
    EXPECT_LE(events[0].time_ms, events[2].time_ms);
    EXPECT_TRUE(plat::PlayingSounds().empty());
}

// A stop is in the log when it returns: another process that reads the log (the device's
// audio, the device tool) hears the ring end with the call, however late the library's writer
// thread runs. The writer shares this thread's one processor, so it runs only when this thread
// waits.
TEST_F(SoundTest, AStopIsInTheLogWhenItReturns)
{
    // The pinning must be in place before the first start and last through the loop, so the object
    // lives to the end of the test.
    plat::testing::OneProcessor pinned(getpid(), sched_getcpu());
    const std::string log = device_.dir() + "/sound.log";
    // One round could succeed by lucky scheduling; a hundred make a late write likely to show.
    for (int round = 0; round < 100; ++round) {
        ASSERT_EQ(S_OK, plat::PlaySoundCategory(u"RingTone0", 0));
        ASSERT_EQ(S_OK, plat::StopSoundCategory(u"RingTone0"));
        // Read as another process reads it: this process's lines still to be written are not
        // waited for.
        std::ifstream in(log, std::ios::binary);
        std::string line, last;
        while (std::getline(in, line)) last = line;
        // Searching backwards from position 0 can match only at the start of the line, so this
        // tests for a prefix.
        ASSERT_EQ(0u, last.rfind("stop\t", 0)) << "round " << round << ": the log ends in " << last;
    }
}

// The device is laid out once, not at every line; a device whose folder went is laid out
// again and its line is kept.
TEST_F(SoundTest, LogLinesOutliveTheDevicesFolder)
{
    // The first record lays out the device and creates the log, so the second meets a library that
    // has already done this once.
    plat::sound::RecordStop(u"First");
    std::filesystem::remove_all(device_.dir());
    plat::sound::RecordStop(u"Second");
    auto events = plat::SoundEvents();
    // The first line went with the removed folder; only the line recorded afterwards can be there.
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(u"Second", events[0].category);
    EXPECT_TRUE(std::filesystem::is_directory(device_.dir() + "/fs/windows"));
}

TEST_F(SoundTest, LongLogKeepsItsNewerHalf)
{
    const std::string path = device_.dir() + "/sound.log";
    {
        std::ofstream log(path, std::ios::binary | std::ios::trunc);
        // With numbers of one to four digits the 9000 lines come to 322,890 bytes, above the limit
        // of 262,144. The number in the time field marks each line's place.
        for (int i = 0; i < 9000; ++i) log << "play\t" << i << "\t1\tOld\t*none*\tf15w3r\t3\t0\t0\n";
    }
    ASSERT_GT(std::filesystem::file_size(path), 256u * 1024u);
    ASSERT_EQ(S_OK, plat::PlaySoundCategory(u"RingTone0", 0));
    // The start returns before its line is written, and the cut goes with writing; the size on
    // disk is meaningful only after the flush.
    plat::FlushSoundLog();
    EXPECT_LT(std::filesystem::file_size(path), 256u * 1024u);
    auto events = plat::SoundEvents();
    // Half of the old log is about 4480 lines of 36 bytes, so 2000 leaves ample room for where
    // exactly the cut falls.
    ASSERT_GT(events.size(), 2000u);
    // The last event is the new start, so the one before it is the newest old line, number 8999.
    EXPECT_EQ(8999, events[events.size() - 2].time_ms) << "the newest old lines are kept";
    EXPECT_EQ(u"RingTone0", events.back().category);
}

// Programs writing the log while it is cut lose none of their lines: what is left of each
// writer's lines is an unbroken run up to its last one.
TEST_F(SoundTest, LogCutWhileOtherProcessesWriteLosesNoLine)
{
    // The padding makes each line longer than 100 bytes, so 6000 of them pass 600,000 bytes. That
    // is well over 256 KiB, and the log gets cut while the writers run.
    constexpr int kWriters = 4, kLines = 1500;
    const std::u16string padding(100, u'x');
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        // All writers are forked before the first wait, so that they compete for the log.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0; i < kLines; ++i)
                plat::sound::RecordStop(u"W" + plat::Utf8ToWide(std::to_string(w) + "_" + std::to_string(i)) + u"_" +
                                        padding);
            // The child leaves without a flush, so the later check for its last line also relies
            // on RecordStop having written before it returns.
            _exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::map<int, std::vector<int>> seen;  // writer -> its line numbers in log order
    for (const plat::SoundEvent& e : plat::SoundEvents()) {
        const std::string name = plat::WideToUtf8(e.category.data(), e.category.size());
        int w = -1, i = -1;
        // The name gives back writer and line: "W2_37_xxx" reads as w = 2 and i = 37.
        ASSERT_EQ(2, std::sscanf(name.c_str(), "W%d_%d_", &w, &i)) << name;
        seen[w].push_back(i);
    }
    ASSERT_FALSE(seen.empty());
    // Only writers still present are checked. One that finished early may have had all its lines
    // cut away as old, which is no loss in the sense of this test.
    for (const auto& [writer, lines] : seen) {
        SCOPED_TRACE("writer " + std::to_string(writer));
        EXPECT_EQ(kLines - 1, lines.back()) << "the last line is missing";
        for (size_t k = 1; k < lines.size(); ++k) ASSERT_EQ(lines[k - 1] + 1, lines[k]) << "a line was lost";
    }
}

// Turns events into text so that two lists compare as a whole and a failure prints readably. The
// play and beep fields are left out, as the lists passed in hold starts only.
std::vector<std::string> Described(const std::vector<plat::SoundEvent>& playing)
{
    std::vector<std::string> out;
    for (const plat::SoundEvent& e : playing)
        out.push_back(plat::WideToUtf8(e.category.data(), e.category.size()) + " " + std::to_string(e.time_ms) + " " +
                      std::to_string(e.pid) + " " + plat::WideToUtf8(e.sound.data(), e.sound.size()) + " " +
                      plat::WideToUtf8(e.script.data(), e.script.size()) + " " + std::to_string(e.volume) +
                      (e.audible ? " audible" : "") + (e.vibrates ? " vibrates" : ""));
    return out;
}

// What sounds, found by reading the whole log: the last start of each category (names folded)
// with no stop after it, in the order of the categories' first starts.
std::vector<std::string> PlayingByWholeLog()
{
    std::vector<std::u16string> order;
    std::map<std::u16string, plat::SoundEvent> last;
    for (const plat::SoundEvent& e : plat::SoundEvents()) {
        std::u16string k = e.category;
        // Only the key is folded; the stored event keeps the name as it was written, and that
        // spelling is compared.
        for (auto& c : k) c = towlower(c);
        if (e.play && std::find(order.begin(), order.end(), k) == order.end()) order.push_back(k);
        // A later start replaces the event but not the place in the order. With A, B, stop A, A
        // the result is A, B, the first one holding A's second start. A beep takes the other
        // branch, where its empty category removes no named ring.
        if (e.play)
            last[k] = e;
        else
            last.erase(k);
    }
    std::vector<plat::SoundEvent> playing;
    for (const auto& k : order)
        if (last.count(k)) playing.push_back(last[k]);
    return Described(playing);
}

// PlayingSounds reads on from where it stopped; over random logs that grow, get cut, are
// replaced or rewritten in place, and are written by other processes, it sees what a reading of
// the whole log sees. A line half written counts once its line break is there.
TEST_F(SoundTest, PlayingSoundsReadOnIsThatOfReadingTheWholeLog)
{
    const std::string path = device_.dir() + "/sound.log";
    // The fixed seed repeats the same choices at each run, so a failing step can be reproduced.
    std::mt19937 random(20261216);
    auto below = [&](int n) { return int(random() % unsigned(n)); };
    // Three spellings of one category test the folding. The name with a non-ASCII letter takes
    // more than one byte for it, so a half-written line can end inside a character.
    const char* categories[] = {"Ring", "RING", "ring", "Alarm", "Mail", "Rïng"};
    // Makes a random line: one in six is a stop, one in six is damaged and the rest are starts.
    auto line = [&] {
        const std::string category = categories[below(6)];
        const std::string time = std::to_string(below(1000000)), pid = std::to_string(1 + below(50));
        switch (below(6)) {
        case 0: return "stop\t" + time + "\t" + pid + "\t" + category + "\n";
        case 1: return std::string(below(2) ? "garbage\n" : "play\t1\t2\n");
        default:
            return "play\t" + time + "\t" + pid + "\t" + category + "\t\\windows\\rings\\T" + std::to_string(below(9)) +
                   ".wav\tapw3r\t" + std::to_string(below(6)) + "\t" + std::to_string(below(2)) + "\t" +
                   std::to_string(below(2)) + "\n";
        }
    };
    // The temporary stream closes at the end of the statement, so the text is in the file when the
    // lambda returns.
    auto append = [&](const std::string& text) { std::ofstream(path, std::ios::app | std::ios::binary) << text; };
    auto lines = [&](int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += line();
        return text;
    };
    for (int step = 0; step < 600; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        // The five special cases come up once in twelve each; the remaining seven numbers append
        // whole lines, so the log tends to grow.
        switch (below(12)) {
        case 0: {
            // Cut as a writer cuts it: the newer part written aside and renamed over the log.
            std::ifstream in(path, std::ios::binary);
            std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // Looks for the first line break from the middle on, so that what is kept starts with
            // a whole line. With no break there, or no log at all, the new log is empty.
            const size_t cut = all.find('\n', all.size() / 2);
            std::ofstream(path + ".new", std::ios::binary) << (cut == std::string::npos ? "" : all.substr(cut + 1));
            std::filesystem::rename(path + ".new", path);
            break;
        }
        // Truncating keeps the same file but changes its content, and the new text may be shorter
        // or longer than what was read before. A reader cannot rely on the size alone to notice.
        case 1: std::ofstream(path, std::ios::binary | std::ios::trunc) << lines(below(40)); break;
        // Removing a log that is already gone is not an error, so this case may come up twice in a
        // row.
        case 2: std::filesystem::remove(path); break;
        case 3: {
            // Another process starts and stops a sound.
            pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // The child draws from its own copy of the generator, so the draw does not move
                // the parent's sequence.
                const bool ok = plat::PlaySoundCategory(u"RingTone0", 0) == S_OK &&
                                (random() % 2 || plat::StopSoundCategory(u"RingTone0") == S_OK);
                plat::FlushSoundLog();  // _exit skips the writing at exit
                _exit(ok ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(child, waitpid(child, &status, 0));
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            break;
        }
        case 4: {
            // A line caught half written.
            const std::vector<std::string> before = Described(plat::PlayingSounds());
            const std::string text = line();
            // The first part is at most one byte short of the line, so it never includes the line
            // break; it may also be empty.
            const size_t part = size_t(below(int(text.size())));
            append(text.substr(0, part));
            EXPECT_EQ(Described(plat::PlayingSounds()), before);
            append(text.substr(part));
            break;
        }
        default: append(lines(1 + below(8))); break;
        }
        // PlayingSounds goes first and must reach by reading on what the second call derives from
        // all lines. Checking after each step shows which kind of change broke it.
        ASSERT_EQ(Described(plat::PlayingSounds()), PlayingByWholeLog());
    }
}

TEST_F(SoundTest, MediaPlayerPlaysLocalFilesOnly)
{
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    IWMPPlayer* player = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_WindowsMediaPlayer, nullptr, CLSCTX_INPROC_SERVER, IID_IWMPPlayer,
                                     reinterpret_cast<void**>(&player)));
    BSTR mode = SysAllocString(u"invisible");
    // The test keeps ownership of each BSTR it passes and frees it right after the call.
    EXPECT_EQ(S_OK, player->put_uiMode(mode));
    SysFreeString(mode);
    IWMPSettings* settings = nullptr;
    ASSERT_EQ(S_OK, player->get_settings(&settings));
    // Auto start has to be off before the URL is set, otherwise the check that nothing plays yet
    // would not hold.
    EXPECT_EQ(S_OK, settings->put_autoStart(VARIANT_FALSE));
    EXPECT_EQ(S_OK, settings->put_volume(100));
    EXPECT_EQ(E_INVALIDARG, settings->put_volume(101));
    settings->Release();

    BSTR remote = SysAllocString(u"http://example.com/ring.wav");
    // A remote address is refused when it is set, before anything is asked to play.
    EXPECT_EQ(E_INVALIDARG, player->put_URL(remote));
    SysFreeString(remote);
    BSTR url = SysAllocString(u"\\my documents\\my ringtones\\Sunrise.wav");
    ASSERT_EQ(S_OK, player->put_URL(url));
    SysFreeString(url);
    EXPECT_TRUE(plat::PlayingSounds().empty()) << "no auto start";

    IWMPControls* controls = nullptr;
    ASSERT_EQ(S_OK, player->get_controls(&controls));
    ASSERT_EQ(S_OK, controls->play());
    auto playing = plat::PlayingSounds();
    ASSERT_EQ(1u, playing.size());
    EXPECT_EQ(u"MediaPlayer", playing[0].category);
    EXPECT_EQ(u"\\my documents\\my ringtones\\Sunrise.wav", playing[0].sound);
    // The player's volume of 100 appears in the event as 5.
    EXPECT_EQ(5u, playing[0].volume);
    WMPPlayState state = wmppsUndefined;
    EXPECT_EQ(S_OK, player->get_playState(&state));
    EXPECT_EQ(wmppsPlaying, state);
    EXPECT_EQ(S_OK, controls->stop());
    EXPECT_TRUE(plat::PlayingSounds().empty());

    // A missing file does not play; releasing a playing player stops it.
    BSTR missing = SysAllocString(u"\\windows\\rings\\Gone.wav");
    // Setting the URL succeeds for a missing local file; the failure shows only when play is
    // called.
    EXPECT_EQ(S_OK, player->put_URL(missing));
    SysFreeString(missing);
    EXPECT_EQ(E_FAIL, controls->play());
    BSTR chimes = SysAllocString(u"\\windows\\rings\\Chimes.wav");
    EXPECT_EQ(S_OK, player->put_URL(chimes));
    SysFreeString(chimes);
    EXPECT_EQ(S_OK, controls->play());
    EXPECT_EQ(1u, plat::PlayingSounds().size());
    controls->Release();
    // The controls are released first, so this drops the last reference the test holds while a
    // sound still plays. COM is closed only after that.
    player->Release();
    EXPECT_TRUE(plat::PlayingSounds().empty());
    CoUninitialize();
}

}  // namespace
