// Platform-internal: the phone-state values the device publishes in the registry.
#pragma once

#include <cstddef>
#include <string>

#include "../windef.h"

namespace plat {

// Writes HKLM "System\State\DateTime" "Time" from the device clock when its minute has moved
// on (only a read otherwise), so calling it every second follows the minute closely.
void PublishClockState();

// Writes the state values of a new device (radio on, signal, operator, battery, clock, no
// call, not busy, no missed calls or unread messages); values that exist are left alone.
bool EnsureStateDefaults(std::string* error = nullptr);

// Battery: charge 0..100 (255 unknown), power line and charging. Keeps "Main" and
// GetSystemPowerStatusEx2 in agreement.
bool SetBatteryState(unsigned percent, bool on_ac_power, bool charging);

// Live broker registrations of this process on the current device.
size_t BrokerRegistrationCount();

}  // namespace plat
