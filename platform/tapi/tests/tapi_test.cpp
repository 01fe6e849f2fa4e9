/*
 * Runs the telephony functions against a simulated device and checks return codes, filled
 * structures, stored settings and delivered messages. With the hidden window, messages reach the
 * Record callback only while Pump dispatches, and Record collects them in g_events, which SetUp
 * empties before each test. With the event option a test fetches them itself through
 * lineGetMessage. Init opens the application handle, and the tests that use it end with
 * lineShutdown.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "extapi.h"
#include "plat/device.h"
#include "plat/server.h"
#include "plat/tapi.h"
#include "regext.h"
#include "snapi.h"
#include "tapi.h"
#include "device_test.h"
#include "windows.h"

namespace {

// One callback call with its arguments, plus the thread it ran on, so that a test can check where
// delivery happened.
struct Event {
    DWORD device, message;
    DWORD_PTR instance, p1, p2, p3;
    DWORD thread;
};
std::vector<Event> g_events;

void CALLBACK Record(DWORD device, DWORD message, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2, DWORD_PTR p3)
{
    g_events.push_back({device, message, instance, p1, p2, p3, GetCurrentThreadId()});
}

// Dispatches what is waiting and returns when the queue is empty, without blocking.
// HiddenWindowProc runs inside DispatchMessageW.
void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Reads the registry directly, so the tests see what was stored and not what the line functions
// report. A missing value gives 0, radio on.
DWORD PhoneStatus()
{
    DWORD status = 0;
    RegistryGetDWORD(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONESTATUS_VALUE, &status);
    return status;
}

std::u16string LineName(const LINEDEVCAPS* caps)
{
    // Size 0 means the name was not placed; its offset is then 0 and would point at the structure
    // itself.
    if (!caps->dwLineNameSize) return u"";
    const WCHAR* p = reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(caps) + caps->dwLineNameOffset);
    // The size is in bytes and includes the terminator: 28 / 2 - 1 = 13 characters for "Cellular
    // Line".
    return std::u16string(p, caps->dwLineNameSize / sizeof(WCHAR) - 1);
}

class TapiTest : public plat::testing::DeviceTest {
protected:
    void SetUp() override
    {
        g_events.clear();
        DeviceTest::SetUp();
    }

    HLINEAPP Init(DWORD option, LINECALLBACK callback, DWORD* devices, HANDLE* event = nullptr)
    {
        LINEINITIALIZEEXPARAMS params = {};
        params.dwTotalSize = sizeof(params);
        params.dwOptions = option;
        HLINEAPP app = 0;
        DWORD version = TAPI_CURRENT_VERSION;
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
        // method returns a handle.
        EXPECT_EQ(0, lineInitializeEx(&app, nullptr, callback, u"Test", devices, &version, &params));
        EXPECT_EQ(DWORD(TAPI_CURRENT_VERSION), version);
        if (event) *event = params.Handles.hEvent;
        return app;
    }
};

TEST_F(TapiTest, CapsFollowTheNeededSizeProtocol)
{
    DWORD count = 0;
    HLINEAPP app = Init(LINEINITIALIZEEXOPTION_USEHIDDENWINDOW, Record, &count);
    // One device is what the default list, "Cellular Line", gives.
    ASSERT_EQ(1u, count);
    DWORD version = 0;
    LINEEXTENSIONID ext;
    ASSERT_EQ(0, lineNegotiateAPIVersion(app, 0, 0x20000, 0x20000, &version, &ext));
    EXPECT_EQ(0x20000u, version);
    EXPECT_EQ(LONG(LINEERR_BADDEVICEID), lineNegotiateAPIVersion(app, 1, 0x20000, 0x20000, &version, &ext));
    EXPECT_EQ(LONG(LINEERR_INCOMPATIBLEAPIVERSION), lineNegotiateAPIVersion(app, 0, 0x30000, 0x30001, &version, &ext));

    // Four bytes short of the fixed part, which is refused before anything is written.
    std::vector<BYTE> buffer(sizeof(LINEDEVCAPS) - 4);
    auto* caps = reinterpret_cast<LINEDEVCAPS*>(buffer.data());
    caps->dwTotalSize = DWORD(buffer.size());
    EXPECT_EQ(LONG(LINEERR_STRUCTURETOOSMALL), lineGetDevCaps(app, 0, version, 0, caps));

    // The fixed part alone: the answer says how much the texts need and places none.
    buffer.assign(sizeof(LINEDEVCAPS), 0);
    // assign may move the storage, so the pointer is taken again each time.
    caps = reinterpret_cast<LINEDEVCAPS*>(buffer.data());
    caps->dwTotalSize = DWORD(buffer.size());
    ASSERT_EQ(0, lineGetDevCaps(app, 0, version, 0, caps));
    // Both texts are counted though neither was placed: needed is the fixed part plus 26 + 28
    // bytes.
    EXPECT_GT(caps->dwNeededSize, caps->dwTotalSize);
    EXPECT_EQ(0u, caps->dwLineNameSize);
    const DWORD needed = caps->dwNeededSize;
    buffer.assign(needed, 0);
    caps = reinterpret_cast<LINEDEVCAPS*>(buffer.data());
    caps->dwTotalSize = needed;
    ASSERT_EQ(0, lineGetDevCaps(app, 0, version, 0, caps));
    EXPECT_EQ(needed, caps->dwUsedSize);
    EXPECT_EQ(u"Cellular Line", LineName(caps));
    EXPECT_EQ(DWORD(STRINGFORMAT_UNICODE), caps->dwStringFormat);
    EXPECT_NE(0u, caps->dwLineStates);
    EXPECT_EQ(0, lineShutdown(app));
    EXPECT_EQ(LONG(LINEERR_INVALAPPHANDLE), lineShutdown(app));
}

TEST_F(TapiTest, EquipmentStateSwitchesTheRadioAndEventsArriveThroughTheMessageLoop)
{
    DWORD count = 0;
    HLINEAPP app = Init(LINEINITIALIZEEXOPTION_USEHIDDENWINDOW, Record, &count);
    HLINE line = 0;
    // The 77 is the callback instance, expected back in the messages for this line.
    ASSERT_EQ(0, lineOpen(app, 0, &line, 0x20000, 0, 77, LINECALLPRIVILEGE_MONITOR | LINECALLPRIVILEGE_OWNER,
                          LINEMEDIAMODE_INTERACTIVEVOICE | LINEMEDIAMODE_DATAMODEM, nullptr));
    DWORD ext = 0;
    EXPECT_EQ(0, lineNegotiateExtVersion(app, 0, 0x20000, 0x10000, 0x10000, &ext));
    EXPECT_EQ(0x10000u, ext);
    ASSERT_EQ(0, lineSetStatusMessages(line, LINEDEVSTATE_INSERVICE | LINEDEVSTATE_OUTOFSERVICE, 0));

    const LONG off = lineSetEquipmentState(line, LINEEQUIPSTATE_MINIMUM);
    ASSERT_GT(off, 0);
    // The registry changes within the call itself; only the messages wait.
    EXPECT_TRUE(PhoneStatus() & SN_PHONERADIOOFF_BITMASK);
    EXPECT_TRUE(g_events.empty()) << "events wait for the message loop";
    Pump();
    // The reply and one state message, as the line asked for out-of-service and the radio really
    // changed.
    ASSERT_EQ(2u, g_events.size());
    EXPECT_EQ(DWORD(LINE_REPLY), g_events[0].message);
    EXPECT_EQ(DWORD_PTR(off), g_events[0].p1);
    EXPECT_EQ(0u, g_events[0].p2);
    EXPECT_EQ(77u, g_events[0].instance);
    EXPECT_EQ(DWORD(LINE_LINEDEVSTATE), g_events[1].message);
    EXPECT_EQ(DWORD_PTR(LINEDEVSTATE_OUTOFSERVICE), g_events[1].p1);
    EXPECT_EQ(GetCurrentThreadId(), g_events[1].thread);

    // Registration fails while the radio is off, and works once it is on again.
    g_events.clear();
    // Issued with the radio off and judged at that moment, so it fails although the radio is on
    // again before its reply is read.
    const LONG reg_off = lineRegister(line, LINEREGMODE_AUTOMATIC, nullptr, 0);
    ASSERT_GT(lineSetEquipmentState(line, LINEEQUIPSTATE_FULL), 0);
    EXPECT_FALSE(PhoneStatus() & SN_PHONERADIOOFF_BITMASK);
    const LONG reg_on = lineRegister(line, LINEREGMODE_AUTOMATIC, nullptr, 0);
    Pump();
    // In order: the failed registration, the reply to the switch, the in-service message, and the
    // successful registration.
    ASSERT_EQ(4u, g_events.size());
    EXPECT_EQ(DWORD_PTR(reg_off), g_events[0].p1);
    EXPECT_EQ(DWORD_PTR(LINEERR_OPERATIONFAILED), g_events[0].p2);
    EXPECT_EQ(DWORD_PTR(LINEDEVSTATE_INSERVICE), g_events[2].p1);
    EXPECT_EQ(DWORD_PTR(reg_on), g_events[3].p1);
    EXPECT_EQ(0u, g_events[3].p2);

    // 9 lies above the full state, and the range is checked before the line handle.
    EXPECT_EQ(LONG(LINEERR_INVALPARAM), lineSetEquipmentState(line, 9));
    EXPECT_EQ(0, lineClose(line));
    EXPECT_EQ(LONG(LINEERR_INVALLINEHANDLE), lineSetEquipmentState(line, LINEEQUIPSTATE_FULL));
    // Events queued for a shut-down application are dropped.
    EXPECT_EQ(0, lineShutdown(app));
    Pump();
}

TEST_F(TapiTest, OwnNumberIsTheCellularAddressAndTheEventOptionQueuesMessages)
{
    // Covers the three ways to an address: none, one given after '=', and the own number as the
    // fallback.
    ASSERT_TRUE(plat::SetDeviceSetting("tapi_lines", "Data Line; Cellular Line=+14255550100; Cellular Line"));
    ASSERT_TRUE(plat::SetDeviceSetting("own_number", "+14255550199"));
    DWORD count = 0;
    HANDLE event = nullptr;
    HLINEAPP app = Init(LINEINITIALIZEEXOPTION_USEEVENT, nullptr, &count, &event);
    ASSERT_EQ(3u, count);
    ASSERT_NE(nullptr, event);
    const char16_t* expected[] = {u"", u"+14255550100", u"+14255550199"};
    for (DWORD d = 0; d < count; ++d) {
        std::vector<BYTE> buffer(512, 0);
        auto* caps = reinterpret_cast<LINEADDRESSCAPS*>(buffer.data());
        caps->dwTotalSize = 512;
        ASSERT_EQ(0, lineGetAddressCaps(app, d, 0, 0x20000, 0, caps));
        std::u16string address;
        if (caps->dwAddressSize)
            address.assign(reinterpret_cast<const WCHAR*>(buffer.data() + caps->dwAddressOffset),
                           caps->dwAddressSize / 2 - 1);
        EXPECT_EQ(std::u16string(expected[d]), address) << d;
        EXPECT_EQ(LONG(LINEERR_INVALADDRESSID), lineGetAddressCaps(app, d, 1, 0x20000, 0, caps));
    }
    DWORD ext = 0;
    EXPECT_EQ(LONG(LINEERR_OPERATIONUNAVAIL), lineNegotiateExtVersion(app, 0, 0x20000, 0x10000, 0x10000, &ext));

    HLINE line = 0;
    // A monitor may pass media mode 0. Device 1 is the first cellular line in the list.
    ASSERT_EQ(0, lineOpen(app, 1, &line, 0x20000, 0, 5, LINECALLPRIVILEGE_MONITOR, 0, nullptr));
    // The data line has no voice mode. The refused call leaves `line` untouched, so it still names
    // the line opened above.
    EXPECT_EQ(LONG(LINEERR_INVALMEDIAMODE),
              lineOpen(app, 0, &line, 0x20000, 0, 5, LINECALLPRIVILEGE_OWNER, LINEMEDIAMODE_INTERACTIVEVOICE, nullptr));
    const LONG request = lineSetEquipmentState(line, LINEEQUIPSTATE_MINIMUM);
    // This wait uses up the signal, but lineGetMessage looks in the queue first and still finds
    // the message.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, 0));
    LINEMESSAGE message = {};
    ASSERT_EQ(0, lineGetMessage(app, &message, 0));
    EXPECT_EQ(DWORD(LINE_REPLY), message.dwMessageID);
    EXPECT_EQ(DWORD_PTR(request), message.dwParam1);
    // The line never asked for state messages, so the reply was the only one queued.
    EXPECT_NE(0, lineGetMessage(app, &message, 0));
    EXPECT_EQ(0, lineShutdown(app));
}

TEST_F(TapiTest, BadArgumentsAreRefused)
{
    LINEINITIALIZEEXPARAMS params = {};
    params.dwTotalSize = sizeof(params);
    HLINEAPP app = 0;
    DWORD count = 0, version = 0x20000;
    params.dwOptions = LINEINITIALIZEEXOPTION_USEHIDDENWINDOW;
    EXPECT_EQ(LONG(LINEERR_INVALPOINTER), lineInitializeEx(&app, nullptr, nullptr, u"x", &count, &version, &params));
    params.dwOptions = 9;
    EXPECT_EQ(LONG(LINEERR_INVALPARAM), lineInitializeEx(&app, nullptr, Record, u"x", &count, &version, &params));
    // The size is checked before the options, so the bad option set above does not matter here.
    params.dwTotalSize = 4;
    EXPECT_EQ(LONG(LINEERR_STRUCTURETOOSMALL),
              lineInitializeEx(&app, nullptr, Record, u"x", &count, &version, &params));
    EXPECT_EQ(LONG(LINEERR_INVALPOINTER), lineInitializeEx(&app, nullptr, Record, u"x", &count, &version, nullptr));

    LINECALLINFO info = {};
    info.dwTotalSize = sizeof(info);
    // The handle's value plays no part; a valid pointer is needed to get past the first check.
    EXPECT_EQ(LONG(LINEERR_INVALCALLHANDLE), lineGetCallInfo(1234, &info));
    EXPECT_EQ(LONG(LINEERR_INVALCALLHANDLE), lineDrop(1234, nullptr, 0));
    EXPECT_EQ(LONG(LINEERR_INVALAPPNAME), lineSetAppPriority(nullptr, 8, nullptr, 0, nullptr, 1));

    // The priority is kept as the platform keeps it, one entry per program and media mode.
    EXPECT_EQ(0, lineSetAppPriority(u"\\windows\\Dialrules.exe", 8, nullptr, 0, nullptr, 1));
    EXPECT_EQ(0, lineSetAppPriority(u"\\windows\\Dialrules.exe", 8, nullptr, 0, nullptr, 0));
    // The path is dropped and the second call replaced the first. The fields are name, media mode,
    // request mode and priority, so the last 0 is the new priority.
    EXPECT_EQ("Dialrules.exe,8,0,0", plat::TapiAppPriority());
}

}  // namespace
