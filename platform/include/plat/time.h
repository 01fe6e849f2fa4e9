// Platform-internal: the device clock.
#pragma once

#include <cstdint>

namespace plat {

// The device's UTC clock now, in 100 ns units since 1601 (host clock plus "clock_offset").
int64_t DeviceNowFileTime();
// Minutes east of UTC in force now in the device's zone (daylight time included).
int CurrentZoneOffsetMinutes();

}  // namespace plat
