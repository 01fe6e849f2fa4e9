// The telephony wrapper and the own-number reader over the device's lines.
#include <gtest/gtest.h>

#include <windows.h>

#include <plat/device.h>
#include <plat/server.h>
#include <plat/tapi.h>

#include <vector>

#include "QorTapi.h"
#include "device_test.h"
#include "tests/ring_testing.h"

using namespace ring_testing;

namespace {

// Keeps one value from each event in arrival order. The tests compare whole vectors, so a missing,
// extra or reordered event fails them.
class RecordingTapi : public CQorTapi {
public:
    void OnLineDevState(DWORD device, DWORD_PTR param1, DWORD_PTR, DWORD_PTR) override
    {
        states.push_back(DWORD(param1));
    }
    // The request id is dropped, so a reply can be told from another only by its place in the
    // vector.
    void OnReply(DWORD, DWORD_PTR request, DWORD_PTR result, DWORD_PTR) override { replies.push_back(DWORD(result)); }
    std::vector<DWORD> states;
    std::vector<DWORD> replies;
};

// Dispatches what is queued for this thread and returns once the queue is empty; GetMessageW would
// block there instead.
void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

class QorTapiTest : public plat::testing::DeviceTest {};

TEST_F(QorTapiTest, RadioSwitchesThroughTheCellularLineAndEventsReachTheHandlers)
{
    RecordingTapi tapi;
    EXPECT_EQ(&tapi, CQorTapi::LastConstructed());
    ASSERT_EQ(0, tapi.Initialize(nullptr, 0));
    EXPECT_TRUE(tapi.HasLine());
    EXPECT_FALSE(tapi.IsClosed());
    // The argument 1 means off and 0 means on; the result is 1 when the switch was made and 0 when
    // there was no line to switch.
    EXPECT_EQ(1, tapi.SetRadio(1));
    EXPECT_TRUE(RadioOff());
    EXPECT_EQ(1, tapi.SetRadio(0));
    EXPECT_FALSE(RadioOff());
    // The radio state is checked before this, but the recorded events only after the queue has
    // been drained.
    Pump();
    // Both switches were announced, and registering on the network worked with the radio on.
    EXPECT_EQ((std::vector<DWORD>{LINEDEVSTATE_OUTOFSERVICE, LINEDEVSTATE_INSERVICE}), tapi.states);
    EXPECT_EQ((std::vector<DWORD>{0, 0, 0}), tapi.replies);
    // The program's priority for the media mode is kept as the platform keeps it.
    EXPECT_NE(std::string::npos, plat::TapiAppPriority().find(",8,0,1"));
    EXPECT_EQ(0, tapi.Shutdown());
    EXPECT_TRUE(tapi.IsClosed());
    // The radio was left on above, so a switch that still got through after the shutdown would
    // show in RadioOff.
    EXPECT_EQ(0, tapi.SetRadio(1));
    EXPECT_FALSE(RadioOff());
}

TEST_F(QorTapiTest, WithoutACellularLineNothingIsSwitched)
{
    // The lower-case name must not count: the match on "Cellular Line" is case-sensitive. The
    // setting has to be in place before Initialize looks for the line.
    ASSERT_TRUE(plat::SetDeviceSetting("tapi_lines", "Data Line; cellular line"));
    CQorTapi tapi;
    EXPECT_EQ(E_INVALIDARG, tapi.Initialize(nullptr, 0));
    EXPECT_FALSE(tapi.HasLine());
    EXPECT_EQ(0, tapi.SetRadio(1));
    EXPECT_FALSE(RadioOff());
}

TEST_F(QorTapiTest, TheLastCellularLineIsSwitchedAndTheFirstGivesTheOwnNumber)
{
    ASSERT_TRUE(
        plat::SetDeviceSetting("tapi_lines", "Cellular Line=+14255550101; Data Line; Cellular Line=+14255550102"));
    CQorTapi tapi;
    ASSERT_EQ(0, tapi.Initialize(nullptr, 0));
    // Ids count from 0 in the order of the setting, so the cellular lines are 0 and 2, and the
    // later one wins.
    EXPECT_EQ(2u, tapi.GetDeviceId());
    WCHAR number[64];
    ASSERT_EQ(S_OK, QorGetOwnNumber(number, 64, 1));
    EXPECT_EQ(u"+14255550101", std::u16string(number));
}

TEST_F(QorTapiTest, OwnNumberCases)
{
    struct Case {
        const char* lines;
        const char* own;
        // In characters, terminator included: 6 leaves room for the five of "+1425", and the cut
        // still gives S_OK.
        int size;
        int address;
        HRESULT result;
        const char16_t* number;
    } cases[] = {
        {"Cellular Line", "+14255550100", 64, 1, S_OK, u"+14255550100"},
        {"Cellular Line", "+14255550100", 6, 1, S_OK, u"+1425"},
        {"Cellular Line", "", 64, 1, E_FAIL, u""},
        {"Cellular Line", "+14255550100", 64, 2, E_FAIL, u""},
        {"Cellular Line", "+14255550100", 64, 0, E_FAIL, u""},
        {"Data Line", "+14255550100", 64, 1, E_FAIL, u""},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(plat::SetDeviceSetting("tapi_lines", c.lines));
        ASSERT_TRUE(plat::SetDeviceSetting("own_number", c.own));
        WCHAR number[64];
        // A failing call must empty the buffer itself; the x shows if it was left untouched.
        number[0] = u'x';
        EXPECT_EQ(c.result, QorGetOwnNumber(number, c.size, c.address)) << c.lines << " " << c.size;
        EXPECT_EQ(std::u16string(c.number), std::u16string(number)) << c.lines << " " << c.size;
    }
    EXPECT_EQ(E_FAIL, QorGetOwnNumber(nullptr, 0, 1));
}

TEST_F(QorTapiTest, CallsUnknownToTheLineAreTracedAndLeftAlone)
{
    CQorTapi tapi;
    ASSERT_EQ(0, tapi.Initialize(nullptr, 0));
    tapi.GetCallerId(1234);
    EXPECT_EQ(0, tapi.Caller().number[0]);
    tapi.DropCall(1234);
    tapi.AcceptLine();
    EXPECT_TRUE(tapi.HasLine());
    EXPECT_EQ(std::u16string(u"LINEERR_INVALCALLHANDLE"), QorTapiErrorName(LONG(LINEERR_INVALCALLHANDLE)));
    // 5 is no LINEERR code, so the lookup falls back to a fixed name rather than null.
    EXPECT_EQ(std::u16string(u"LINEERR_UNKNOWN"), QorTapiErrorName(5));
}

}  // namespace
