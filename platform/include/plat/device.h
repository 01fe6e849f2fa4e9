// Platform-internal: the device directory and the device's file system.
#pragma once

#include <string>

#include "../windef.h"

namespace plat {

// The device directory: $DORVANE_DEVICE, else ./device. Created on first use with its
// sub-folders (fs/, run/) and its format version file.
const std::string& DeviceDir();
// Points this process at another device directory (tests). Every layer that caches state
// derived from the device (open databases, server connection) drops it on the next use.
void SetDeviceDir(const std::string& dir);
// Incremented by SetDeviceDir; layers compare it with the generation they opened under.
unsigned DeviceGeneration();
// Makes sure the device directory exists with its layout; false with a message on failure.
bool EnsureDevice(std::string* error = nullptr);

// Maps a device path ("\windows\x.dat", "windows/x.dat") to a host path under fs/, matching
// existing names case-insensitively. Never leaves fs/: ".." is resolved against the device
// root and clamped there; host paths are taken as device paths. False for an unusable name.
bool ResolveDevicePath(const WCHAR* device_path, std::string* host_path);

// Device settings (device.conf in the device directory, one "key = value" per line): facts
// of the simulated phone that are not registry values, such as "screen" (qvga or vga),
// "depth" (16, 24 or 32), "timezone", "clock_offset". Written atomically.
std::string GetDeviceSetting(const std::string& key, const std::string& fallback = "");
bool SetDeviceSetting(const std::string& key, const std::string& value);

}  // namespace plat
