// The fixture of tests that run on a device: a fresh temporary device per test with its own
// in-process device server, started in SetUp or when the test asks, and everything the fixture
// started (the server, the phone stand-in, the programs' folder) undone in TearDown.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "temp_device.h"

namespace plat::testing {

// What the device is and what runs on it.
struct DeviceOptions {
    // Written before the server starts: the screen ("qvga", "vga") and orientation ("portrait",
    // "landscape") when given, then the other device settings as name and value.
    const char* screen = nullptr;
    const char* orientation = nullptr;
    std::vector<std::pair<std::string, std::string>> settings = {};
    // The device in UTC at 12:34:05 on 15 January 2026 (SetUtcClock).
    bool fixedClock = false;
    // The in-process server; false when the test runs the server program itself.
    bool server = true;
    // Stored once the server runs: the sample contacts, the ring tones of a new device and its
    // state values (battery, signal, operator).
    bool sampleContacts = false;
    bool soundDefaults = false;
    bool stateDefaults = false;
    // The phone stand-in running for the device (it is ended again with the device).
    bool phone = false;
};

// When the device starts: in SetUp, or when the test calls StartDevice (with a screen it
// chooses, say, or again per case of a table).
enum class DeviceStart {
    InSetUp,
    ByTest,
};

class DeviceTest : public ::testing::Test {
protected:
    explicit DeviceTest(DeviceOptions options = {}, DeviceStart start = DeviceStart::InSetUp);

    // PrepareDevice and StartDevice with the fixture's options, unless the test starts it.
    void SetUp() override;
    // StopDevice. A fixture's own TearDown ends what it made first, then calls this one.
    void TearDown() override;

    // What the fixture adds to the device before its server starts (files, settings, the
    // environment); runs in SetUp. A failed assertion in it ends SetUp.
    virtual void PrepareDevice() {}

    // Writes the options' settings, starts the server and stores what they ask for. Stops first
    // what an earlier start left running, so a test can start a device per case.
    void StartDevice(const DeviceOptions& options);
    // Ends the phone stand-in and the server where this fixture started them; the device's
    // files stay until the test ends.
    void StopDevice();
    // The phone stand-in running for the device, ended again with it.
    void StartPhone();
    // Programs started by name are looked up in `dirs` (folders separated by ':', as
    // $DORVANE_PROGRAMS holds them) until the test ends; false when it could not be set.
    bool UseProgramsIn(const std::string& dirs);
    bool ServerStarted() const { return serverStarted_; }

    TempDevice device_;

private:
    DeviceOptions options_;
    DeviceStart start_;
    bool serverStarted_ = false;
    bool phoneStarted_ = false;
    bool programsSet_ = false;
};

}  // namespace plat::testing
