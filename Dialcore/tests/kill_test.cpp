// Dialcore and the device server killed with SIGKILL at random moments of calls, seeded: after
// each kill the device starts what died again, the next call from a blocked number is rejected
// and the next call from a contact rings that contact's own ring tone.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <windows.h>

#include "dialcore_scenario.h"
#include "pim_device.h"
#include "plat/device.h"
#include "plat/phone_standin.h"
#include "plat/server.h"
#include "plat/sound.h"
#include "plat/state.h"
#include "program_scenario.h"
#include "device_test.h"

namespace {

using namespace dialcore_scenario;
using plat::testing::WaitExit;
using plat::testing::WaitFor;
using plat::testing::WaitIdle;

struct Caller {
    const char* number;
    const char16_t* tone;  // the contact's own ring tone
};
// Sample contacts with ring tones of their own.
const Caller kContacts[] = {
    {"+1 (617) 555-0155", u"Chimes.wav"},
    {"+1 (404) 555-0116", u"Marimba.wav"},
};
const char kBlockedNumber[] = "+1 (212) 555-0199";

// When, in a call from a contact, the kill comes.
enum class Moment {
    Arriving,      // the moment the phone has told of the call, while Dialcore screens it
    Ringing,       // as soon as the suite rings
    Answered,      // once the call is connected
    JustEnded,     // right after the caller hung up
    AfterPostCall  // once the post-call screen is up
};

// A process that is gone (or a zombie nobody reaps).
bool Gone(int pid)
{
    if (kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// One seeded round of kills; the long rounds run when DORVANE_LONG_KILL_TEST is set.
struct Round {
    unsigned seed;
    int dialcoreKills;
    int serverKills;
    bool longRun;
};

void PrintTo(const Round& r, std::ostream* os)
{
    *os << "seed " << r.seed << ": " << r.dialcoreKills << " kills of Dialcore, " << r.serverKills << " of the server";
}

// The device server runs as a program of its own, so that it can be killed.
class KilledDevice : public plat::testing::DeviceTest, public ::testing::WithParamInterface<Round> {
protected:
    KilledDevice() : DeviceTest({.server = false, .sampleContacts = true, .soundDefaults = true, .stateDefaults = true})
    {
    }
    void PrepareDevice() override
    {
        std::string dir = DIALCORE_PROGRAM;
        UseProgramsIn(dir.substr(0, dir.rfind('/')));
        setenv("DORVANE_PHONE", DORVANE_PHONE_PROGRAM, 1);
    }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DeviceTest::SetUp());
        std::string error;
        ASSERT_TRUE(plat::AddStartupProgram("Dialcore", u"\\windows\\Dialcore.exe", &error)) << error;
        ASSERT_TRUE(BlockNumber(u"2125550199"));
        StartServer();
    }

    void TearDown() override
    {
        if (server_) {
            kill(server_, SIGTERM);
            WaitExit(server_);
        }
        WaitFor([&] { return !dialcore_ || Gone(dialcore_); });
        DeviceTest::TearDown();
        unsetenv("DORVANE_PHONE");
    }

    // The device starts: its server, which starts Dialcore.
    void StartServer()
    {
        server_ = plat::testing::SpawnProgram(DORVANE_DEVICE_SERVER);
        ASSERT_NE(server_, 0);
        ASSERT_TRUE(WaitFor([] { return plat::IsServerRunning(); })) << "the device server did not start";
        WaitForDialcore(0);
    }

    void WaitForDialcore(int old) { ASSERT_TRUE(DialcoreStarted(old, &dialcore_)); }

    void Phone(const std::vector<std::string>& words)
    {
        std::string error, answer;
        ASSERT_TRUE(plat::phone::EnsurePhoneRunning(&error)) << error;
        ASSERT_TRUE(plat::phone::PhoneRequest(words, &answer)) << words[0] << ": " << answer;
    }

    bool RingsToneOfTheRunningCopy(const Caller& caller)
    {
        for (const plat::SoundEvent& e : plat::PlayingSounds())
            if (e.category == u"RingToneKuvo" && e.pid == dialcore_ &&
                e.sound.find(caller.tone) != std::u16string::npos)
                return true;
        return false;
    }

    bool Idle() { return (PhoneStatus() & (0x10000 | 0x20000 | 0x20000000)) == 0; }

    // A call from a contact rings the contact's own tone (when it is killed on arrival, the
    // copy started again rings it); the kill comes at `moment`.
    void ContactCallKilledAt(const Caller& caller, Moment moment, bool killServer)
    {
        size_t logged = LoggedCalls().size();
        Phone({"incoming", caller.number, "-", "-", "-", "-"});
        if (moment != Moment::Arriving) {
            ASSERT_TRUE(WaitFor([&] { return RingsToneOfTheRunningCopy(caller); }))
                << "the contact's call does not ring the contact's tone";
        }
        if (moment == Moment::Answered) {
            Phone({"answer"});
            ASSERT_TRUE(WaitFor([] { return (PhoneStatus() & 0x20000000) != 0; }));
        }
        if (moment == Moment::JustEnded || moment == Moment::AfterPostCall) {
            Phone({"hangup"});
            ASSERT_TRUE(WaitFor([&] { return LoggedCalls().size() > logged; }));
        }
        if (moment == Moment::AfterPostCall) {
            ASSERT_TRUE(WaitFor([] { return WindowShown(u"ClassPostCall"); }));
        }
        if (killServer)
            KillServer();
        else
            KillDialcore(caller);
    }

    // Dialcore dies; the device starts it again, and the new copy takes up a call that still
    // rings with the caller's tone. The call is then put to an end.
    void KillDialcore(const Caller& caller)
    {
        const int old = dialcore_;
        ASSERT_EQ(kill(old, SIGKILL), 0);
        WaitForDialcore(old);
        if (PhoneStatus() & 0x10000) {
            EXPECT_TRUE(WaitFor([&] { return RingsToneOfTheRunningCopy(caller); }))
                << "the copy started again does not ring the call that rings with the caller's tone";
        }
        if (!Idle()) Phone({"hangup"});
        ASSERT_TRUE(WaitFor([&] { return Idle(); }));
    }

    // The server dies: its programs end, the device starts again.
    void KillServer()
    {
        ASSERT_EQ(kill(server_, SIGKILL), 0);
        WaitExit(server_);
        server_ = 0;
        ASSERT_TRUE(WaitFor([&] { return Gone(dialcore_); })) << "Dialcore outlived the device server";
        ASSERT_TRUE(WaitFor([&] { return !plat::phone::IsPhoneRunning(); })) << "the phone outlived the device server";
        EXPECT_TRUE(Idle()) << "the phone left its call in the state values";
        StartServer();
    }

    // A call from the blocked number is rejected unrung.
    void BlockedCallIsRejected()
    {
        size_t logged = LoggedCalls().size();
        int rings = SuiteRingStarts();
        Phone({"incoming", kBlockedNumber, "-", "-", "-", "-"});
        ASSERT_TRUE(WaitFor([&] { return LoggedCalls().size() > logged && Idle(); }))
            << "the blocked call was not rejected";
        auto call = LoggedCalls()[0];
        EXPECT_EQ(call.number, u"+1 (212) 555-0199");
        EXPECT_FALSE(call.flags & plat::phone::kCallConnected);
        EXPECT_TRUE(call.flags & plat::phone::kCallEnded) << "missed instead of rejected";
        EXPECT_EQ(SuiteRingStarts(), rings) << "the blocked call rang";
    }

    // `dialcoreKills` kills of Dialcore and `serverKills` of the server, mixed, at seeded moments.
    void Run(unsigned seed, int dialcoreKills, int serverKills)
    {
        std::mt19937 random(seed);
        std::vector<bool> kinds(size_t(dialcoreKills), false);
        kinds.insert(kinds.end(), size_t(serverKills), true);
        std::shuffle(kinds.begin(), kinds.end(), random);
        for (size_t i = 0; i < kinds.size() && !HasFatalFailure(); ++i) {
            const Caller& caller = kContacts[random() % 2];
            Moment moment = Moment(random() % 5);
            SCOPED_TRACE("seed " + std::to_string(seed) + ", kill " + std::to_string(i) +
                         (kinds[i] ? " (server)" : "") + ", moment " + std::to_string(int(moment)));
            ContactCallKilledAt(caller, moment, kinds[i]);
            if (HasFatalFailure()) return;
            BlockedCallIsRejected();
        }
        // The last kill's next contact call.
        Phone({"incoming", kContacts[0].number, "-", "-", "-", "-"});
        EXPECT_TRUE(WaitFor([&] { return RingsToneOfTheRunningCopy(kContacts[0]); }));
        Phone({"hangup"});
        EXPECT_TRUE(WaitFor([&] { return Idle(); }));
    }

    pid_t server_ = 0;
    int dialcore_ = 0;
};

}  // namespace

// Each round is a test of its own (they run side by side): 24 kills of Dialcore and 6 of the
// server in every run of the suite; 200 and 50 more in the long rounds.
std::vector<Round> Rounds()
{
    std::vector<Round> rounds;
    for (unsigned seed = 1; seed <= 6; ++seed) rounds.push_back({seed, 4, 1, false});
    for (unsigned seed = 101; seed <= 125; ++seed) rounds.push_back({seed, 8, 2, true});
    return rounds;
}

TEST_P(KilledDevice, TheNextCallsAreScreenedAndRung)
{
    const Round& round = GetParam();
    if (round.longRun && !std::getenv("DORVANE_LONG_KILL_TEST"))
        GTEST_SKIP() << "a long round: set DORVANE_LONG_KILL_TEST=1 to run it";
    Run(round.seed, round.dialcoreKills, round.serverKills);
}

INSTANTIATE_TEST_SUITE_P(Seeded, KilledDevice, ::testing::ValuesIn(Rounds()),
                         [](const ::testing::TestParamInfo<Round>& info) {
                             return std::string(info.param.longRun ? "Long" : "") + "Seed" +
                                    std::to_string(info.param.seed);
                         });
