// Platform-internal: the device directory and the device's file system.
#pragma once

#include <string>

#include "../windef.h"

namespace plat {

// The device directory: $DORVANE_DEVICE, else ./device. Created on first use with its
// sub-folders (fs/, run/) and its format version file, for its owner alone (folders 0700,
// files 0600); an older device open to others is narrowed to its owner.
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

// Replaces a file's content whole: written beside it (for the owner alone) and renamed over
// it, so that readers see the old or the new content; `durable` syncs it first. False with a
// message on failure, the file as it was.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size, bool durable,
                         std::string* error = nullptr);

// Makes sure a file exists (empty when new) and is its owner's alone, without opening an
// existing one; a database opened next keeps those permissions for its journal files. False
// when it cannot be made.
bool EnsurePrivateFile(const std::string& path);

// Device settings (device.conf in the device directory, one "key = value" per line): facts
// of the simulated phone that are not registry values, such as "screen" (qvga or vga),
// "depth" (16, 24 or 32), "timezone", "clock_offset". Written atomically.
std::string GetDeviceSetting(const std::string& key, const std::string& fallback = "");
bool SetDeviceSetting(const std::string& key, const std::string& value);

}  // namespace plat
