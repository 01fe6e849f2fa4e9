// The device server at rest: it sleeps until something asks for it.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include <windows.h>

#include "device_server.h"
#include "plat/device.h"
#include "plat/time.h"
#include "program_scenario.h"
#include "temp_device.h"

namespace {

constexpr int64_t kTicksPerMs = 10000;

// The minute of the clock's state value, -1 while there is none.
int PublishedMinute()
{
    SYSTEMTIME t{};
    DWORD size = sizeof(t), type = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\State\\DateTime", 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
    LONG rc = RegQueryValueExW(key, u"Time", nullptr, &type, reinterpret_cast<BYTE*>(&t), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS && size == sizeof(t) ? t.wMinute : -1;
}

}  // namespace

// Idle, with no program connected, the server publishes the clock and wakes for nothing else:
// across the start of a minute it wakes once, for that minute.
TEST(IdleServer, WakesOnlyWhenTheMinuteChanges)
{
    plat::testing::TempDevice device;
    // The device's clock two and a half seconds before a minute starts.
    int64_t host_ms = plat::DeviceNowFileTime() / kTicksPerMs;
    int64_t to_minute = 60000 - host_ms % 60000;
    ASSERT_TRUE(plat::SetDeviceSetting("clock_offset", std::to_string(double(to_minute - 2500) / 1000.0)));

    plat::device::DeviceServer server;
    plat::device::ServerOptions options;
    options.device_dir = device.dir();
    options.publish_clock = true;
    std::string error;
    ASSERT_TRUE(server.Open(options, &error)) << error;
    std::thread run([&] { server.Run(); });
    ASSERT_TRUE(plat::testing::WaitFor([] { return PublishedMinute() >= 0; })) << "no clock value at the start";
    const int first = PublishedMinute();
    EXPECT_TRUE(plat::testing::WaitFor([&] { return PublishedMinute() == (first + 1) % 60; }))
        << "the next minute was not published";
    server.Stop();
    run.join();
    EXPECT_LE(server.TimerWakes(), 1u) << "the server woke for nothing";
}
