// The device tool's sound and telephony commands, run as the user runs them.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "plat/device.h"
#include "plat/sound.h"
#include "device_tool.h"
#include "temp_device.h"
#include "windows.h"

namespace {

using plat::testing::RunDeviceToolLine;

using Result = plat::testing::ProgramResult;

// Runs the tool as a separate process while the test itself plays the part of a program on the
// same device. SetDeviceDir points this process at the folder the tool is given, and sounds
// started here reach the tool through the device's log. FlushSoundLog therefore has to come
// between a sound call and the command that looks for it. The tests that play sounds run `create`
// first; the one for command-line errors leaves the device unmade on purpose.
class SoundToolTest : public ::testing::Test {
protected:
    plat::testing::TempDevice scratch_;
    // Members are initialized in the order of their declaration, so `scratch_` has to stand before
    // this one.
    std::string dir_ = scratch_.dir() + "/phone";
};

TEST_F(SoundToolTest, NewDeviceHasRingTonesAndAnOwnNumberAndShowsWhatRings)
{
    ASSERT_EQ(0, RunDeviceToolLine(dir_, "create").code);
    Result list = RunDeviceToolLine(dir_, "sound list");
    ASSERT_EQ(0, list.code) << list.out;
    EXPECT_NE(std::string::npos, list.out.find("* Chimes               \\windows\\rings\\Chimes.wav")) << list.out;
    EXPECT_NE(std::string::npos, list.out.find("\\my documents\\my ringtones\\Sunrise.wav")) << list.out;
    EXPECT_NE(std::string::npos, list.out.find("ring tone: \\windows\\rings\\Chimes.wav")) << list.out;
    Result files = plat::testing::RunDeviceToolJson(
        dir_, "sound list --json",
        "d['ring_tone'], [(f['name'], f['path'], f['ring_tone']) for f in d['files'] if f['name'] == 'Chimes']");
    // The first value is printed as plain text, with single backslashes. Those in the list are
    // printed in Python's quoted form, which doubles each backslash, so the C++ literal needs
    // four.
    EXPECT_EQ(files.out, "\\windows\\rings\\Chimes.wav [('Chimes', '\\\\windows\\\\rings\\\\Chimes.wav', True)]\n");
    EXPECT_EQ("nothing is playing\n", RunDeviceToolLine(dir_, "sound status").out);

    // A program of the device rings the phone's own category. Its start reaches the device's
    // log from a thread of this process, which the tool sees once it is written.
    plat::SetDeviceDir(dir_);
    // The call names just the category. The sound, script and volume that the status shows are
    // found by the device, not passed here.
    ASSERT_EQ(S_OK, plat::PlaySoundCategory(u"RingTone0", 0));
    plat::FlushSoundLog();
    // The status is asked for before the category is stopped, while there is still something to
    // show.
    Result status = RunDeviceToolLine(dir_, "sound status");
    EXPECT_NE(
        std::string::npos,
        status.out.find("RingTone0  sound \"\\windows\\rings\\Chimes.wav\"  script \"apw3r\"  volume 3  (audible)"))
        << status.out;
    ASSERT_EQ(S_OK, plat::StopSoundCategory(u"RingTone0"));
    plat::FlushSoundLog();
    Result log = RunDeviceToolLine(dir_, "sound log 5");
    EXPECT_NE(std::string::npos, log.out.find("start  RingTone0")) << log.out;
    EXPECT_NE(std::string::npos, log.out.find("stop   RingTone0")) << log.out;
    // A count of 2 gives the newest two entries, the older first. `get` yields None for a key that
    // an entry lacks, as a stop lacks sound, volume and audible.
    Result json = plat::testing::RunDeviceToolJson(dir_, "sound log 2 --json",
                                                   "[(e['event'], e['category'], e.get('sound'), e.get('volume'), "
                                                   "e.get('audible'), e['process'] > 0) for e in d]");
    EXPECT_EQ(json.out,
              "[('start', 'RingTone0', '\\\\windows\\\\rings\\\\Chimes.wav', 3, True, True), "
              "('stop', 'RingTone0', None, None, None, True)]\n");

    Result show = RunDeviceToolLine(dir_, "tapi show");
    EXPECT_NE(std::string::npos, show.out.find("line 0: Cellular Line  address +14255550100")) << show.out;
    EXPECT_EQ(0, RunDeviceToolLine(dir_, "tapi own-number +33123456789").code);
    // Read in this process, so it shows that the tool's process stored the number in the device's
    // settings and did not merely accept it.
    EXPECT_EQ("+33123456789", plat::GetDeviceSetting("own_number"));
    EXPECT_EQ(0, RunDeviceToolLine(dir_, "tapi own-number none").code);
    EXPECT_NE(std::string::npos, RunDeviceToolLine(dir_, "tapi show").out.find("own number: (not set)"));
}

TEST_F(SoundToolTest, CommandLineErrors)
{
    // No device exists here, so "sound status" ends with 1, but "sound status now" ends with 2:
    // the arguments are checked before the device is looked for. Of the refused numbers, one has a
    // hyphen and the other a plus sign after digits.
    struct Case {
        const char* args;
        int code;
        const char* says;
    } cases[] = {
        {"sound", 2, "sound needs status, log or list"},
        {"sound play", 2, "unknown sound command 'play'"},
        {"sound status now", 2, "takes no arguments"},
        {"sound log zero", 2, "COUNT is 1 to 100000"},
        {"sound status", 1, "no device at"},
        {"tapi", 2, "tapi needs show or own-number"},
        {"tapi own-number", 2, "needs a NUMBER or none"},
        {"tapi own-number 555-0100", 2, "is not a phone number"},
        {"tapi own-number 12+3", 2, "is not a phone number"},
    };
    for (const Case& c : cases) {
        Result r = RunDeviceToolLine(dir_, c.args);
        EXPECT_EQ(c.code, r.code) << c.args << ": " << r.out;
        EXPECT_NE(std::string::npos, r.out.find(c.says)) << c.args << ": " << r.out;
    }
}

}  // namespace

// A program's beep shows in the log between the starts and stops, by its type.
TEST_F(SoundToolTest, TheLogShowsBeeps)
{
    ASSERT_EQ(0, RunDeviceToolLine(dir_, "create").code);
    plat::SetDeviceDir(dir_);
    ASSERT_EQ(S_OK, plat::PlaySoundCategory(u"RingTone0", 0));
    ASSERT_TRUE(MessageBeep(MB_ICONHAND));
    ASSERT_EQ(S_OK, plat::StopSoundCategory(u"RingTone0"));
    plat::FlushSoundLog();
    // Three entries are enough for the start, the beep and the stop.
    Result log = RunDeviceToolLine(dir_, "sound log 3");
    EXPECT_EQ(0, log.code) << log.out;
    const size_t start = log.out.find("start  RingTone0"), beep = log.out.find("beep   MB_ICONHAND  (process "),
                 stop = log.out.find("stop   RingTone0");
    // This has to hold before the positions are compared: a missing beep gives npos, the largest
    // size_t, and any start found would count as before it.
    ASSERT_NE(std::string::npos, beep) << log.out;
    EXPECT_LT(start, beep) << log.out;
    EXPECT_LT(beep, stop) << log.out;
    // With a count of 2 the start drops out, leaving the beep and then the stop, which has no
    // type.
    Result json = plat::testing::RunDeviceToolJson(dir_, "sound log 2 --json",
                                                   "[(e['event'], e.get('type'), e['process'] > 0) for e in d]");
    EXPECT_EQ(json.out, "[('beep', 'MB_ICONHAND', True), ('stop', None, True)]\n");
}
