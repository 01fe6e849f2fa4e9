/*
 * Brings a device up and down around each test. SetUp lets the fixture prepare the device, then
 * StartDevice writes settings, starts the server and stores the requested data in that order.
 * Three flags record what was started or set, so TearDown undoes just that.
 */
#include "device_test.h"

#include <stdlib.h>

#include "pim_device.h"
#include "plat/device.h"
#include "plat/phone_standin.h"
#include "plat/server.h"
#include "plat/sound.h"
#include "plat/state.h"
#include "program_scenario.h"

namespace plat::testing {

DeviceTest::DeviceTest(DeviceOptions options, DeviceStart start) : options_(std::move(options)), start_(start) {}

void DeviceTest::SetUp()
{
    if (start_ != DeviceStart::InSetUp) return;
    PrepareDevice();
    // A fatal assertion returns only from the function it stands in, so a failure inside
    // PrepareDevice has to be looked for here.
    if (HasFatalFailure()) return;
    StartDevice(options_);
}

void DeviceTest::TearDown()
{
    StopDevice();
    if (programsSet_) unsetenv("DORVANE_PROGRAMS");
    programsSet_ = false;
}

void DeviceTest::StartDevice(const DeviceOptions& options)
{
    StopDevice();
    if (options.screen) {
        ASSERT_TRUE(plat::SetDeviceSetting("screen", options.screen));
    }
    if (options.orientation) {
        ASSERT_TRUE(plat::SetDeviceSetting("orientation", options.orientation));
    }
    for (const auto& [name, value] : options.settings) {
        ASSERT_TRUE(plat::SetDeviceSetting(name, value)) << name << " = " << value;
    }
    if (options.fixedClock) {
        ASSERT_TRUE(SetUtcClock(12, 34, 5));
    }
    std::string error;
    if (options.server) {
        ASSERT_TRUE(plat::StartInProcessServer(&error)) << error;
        // Set only after the start succeeded, so a failed start leaves StopDevice no server to
        // stop.
        serverStarted_ = true;
    }
    if (options.sampleContacts) {
        ASSERT_TRUE(plat::pim::SeedSampleContacts(&error)) << error;
    }
    if (options.soundDefaults) {
        ASSERT_TRUE(plat::InstallSoundDefaults(&error)) << error;
    }
    if (options.stateDefaults) {
        ASSERT_TRUE(plat::EnsureStateDefaults(&error)) << error;
    }
    if (options.phone) StartPhone();
}

void DeviceTest::StopDevice()
{
    // The phone goes before the server; clearing both flags makes a second call do nothing, as
    // when TearDown follows a test's own StopDevice.
    if (phoneStarted_) plat::phone::StopPhone();
    phoneStarted_ = false;
    if (serverStarted_) plat::StopInProcessServer();
    serverStarted_ = false;
}

void DeviceTest::StartPhone()
{
    std::string error;
    ASSERT_TRUE(plat::phone::EnsurePhoneRunning(&error)) << error;
    phoneStarted_ = true;
}

bool DeviceTest::UseProgramsIn(const std::string& dirs)
{
    programsSet_ = true;
    return setenv("DORVANE_PROGRAMS", dirs.c_str(), 1) == 0;
}

}  // namespace plat::testing
