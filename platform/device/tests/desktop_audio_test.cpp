// The desktop's audio output follows what the device's processes ring, as its sound log shows.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <string>

#include "desktop_window.h"
#include "plat/device.h"
#include "plat/sound.h"
#include "plat/text.h"
#include "registry_values.h"
#include "temp_device.h"
#include "wait.h"

extern char** environ;

namespace {

using plat::testing::SetRegistryText;
using plat::testing::WaitFor;

const WCHAR kRing[] = u"ControlPanel\\Sounds\\RingTone0";

class DesktopAudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_TRUE(plat::InstallSoundDefaults());
        // Rings again and again, so that it sounds until it is stopped.
        SetRegistryText(kRing, u"Sound", u"\\windows\\rings\\Chimes.wav");
        SetRegistryText(kRing, u"Script", u"pr");
        audio_ = std::make_unique<plat::device::DesktopAudio>();
    }
    void TearDown() override { audio_.reset(); }

    // Appends a line to the sound log as another process writes it.
    void Log(const std::string& line)
    {
        std::ofstream log(device_.dir() + "/sound.log", std::ios::app | std::ios::binary);
        log << line << '\n';
    }
    // Waits until the audio output has followed the log as it is now.
    bool Followed()
    {
        struct stat st = {};
        stat((device_.dir() + "/sound.log").c_str(), &st);
        const uint64_t size = uint64_t(st.st_size);
        return WaitFor([&] { return audio_->LogFollowed() >= size; });
    }
    bool Sounds(size_t n)
    {
        return WaitFor([&] { return audio_->Sounding() == n; });
    }

    plat::testing::TempDevice device_;
    std::unique_ptr<plat::device::DesktopAudio> audio_;
};

TEST_F(DesktopAudioTest, PlaysStartsAndEndsAtStopsOfAnyProcess)
{
    ASSERT_EQ(S_OK, plat::PlaySoundCategory(u"RingTone0", 0));
    EXPECT_TRUE(Sounds(1));
    ASSERT_EQ(S_OK, plat::StopSoundCategory(u"RingTone0"));
    EXPECT_TRUE(Sounds(0));

    // Another program stops the category.
    ASSERT_EQ(S_OK, plat::PlaySoundCategory(u"RingTone0", 0));
    EXPECT_TRUE(Sounds(1));
    Log("stop\t" + std::to_string(plat::SoundEvents().back().time_ms + 1) + "\t1\tRingTone0");
    EXPECT_TRUE(Sounds(0));

    // A file that is no WAV plays nothing, and nothing breaks.
    std::ofstream(device_.fs("windows/rings/Broken.wav"), std::ios::binary) << "RIFF\x10\0\0\0WAVEjunk";
    SetRegistryText(kRing, u"Sound", u"\\windows\\rings\\Broken.wav");
    ASSERT_EQ(S_OK, plat::PlaySoundCategory(u"RingTone0", 0));
    ASSERT_TRUE(Followed());
    EXPECT_TRUE(Sounds(0));
    plat::StopSoundCategory(u"RingTone0");
}

TEST_F(DesktopAudioTest, SilentStartsAreNotPlayed)
{
    struct Case {
        const char16_t* script;
        DWORD volume;  // the Ring category's InitVol
    } cases[] = {{u"a", 3}, {u"vr", 3}, {u"pr", 0}};
    for (const Case& c : cases) {
        SetRegistryText(kRing, u"Script", c.script);
        ASSERT_TRUE(plat::testing::SetRegistryDword(u"ControlPanel\\SoundCategories\\Ring", u"InitVol", c.volume));
        ASSERT_EQ(S_OK, plat::PlaySoundCategory(u"RingTone0", 0));
        ASSERT_TRUE(Followed());
        EXPECT_EQ(0u, audio_->Sounding()) << plat::WideToUtf8(c.script, std::char_traits<char16_t>::length(c.script));
        plat::StopSoundCategory(u"RingTone0");
    }
}

// A ring whose process has gone stops with it; one of a process that is gone is not started.
TEST_F(DesktopAudioTest, EndsWithTheProcessThatRang)
{
    auto spawn = [](const char* seconds) {
        pid_t pid = 0;
        char sleep_path[] = "/bin/sleep";
        char* argv[] = {sleep_path, const_cast<char*>(seconds), nullptr};
        return posix_spawn(&pid, sleep_path, nullptr, nullptr, argv, environ) == 0 ? pid : 0;
    };
    auto start = [&](pid_t pid, int64_t time_ms) {
        Log("play\t" + std::to_string(time_ms) + "\t" + std::to_string(pid) +
            "\tRingTone0\t\\windows\\rings\\Chimes.wav\tpr\t3\t1\t0");
    };
    const int64_t now = plat::SoundEvents().empty() ? 1 : plat::SoundEvents().back().time_ms + 1;

    const pid_t gone = spawn("0");
    ASSERT_NE(0, gone);
    ASSERT_EQ(gone, waitpid(gone, nullptr, 0));
    start(gone, now);
    ASSERT_TRUE(Followed());
    EXPECT_EQ(0u, audio_->Sounding());

    const pid_t ringer = spawn("60");
    ASSERT_NE(0, ringer);
    start(ringer, now + 1);
    EXPECT_TRUE(Sounds(1));
    kill(ringer, SIGKILL);
    ASSERT_EQ(ringer, waitpid(ringer, nullptr, 0));
    EXPECT_TRUE(Sounds(0));
}

}  // namespace
