// Shared between the kernel's own source files.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <string>
#include <vector>

#include "windef.h"

namespace plat {

// Splits a device path into its names, resolving "." and ".." against the root (never above
// it). Sets the last error and answers false for an unusable name; '*' and '?' are allowed in
// the last name when wildcard_last is set.
bool SplitDevicePath(const WCHAR* device_path, std::vector<std::u16string>* parts, bool wildcard_last);
// Host path of the first `count` names, each matched case-insensitively while it exists. False
// with ERROR_ACCESS_DENIED when a symbolic link on the way leads out of fs/.
bool ResolveParts(const std::vector<std::u16string>& parts, size_t count, std::string* host);
std::string FsRoot();
// Whether a symbolic link under fs/ leads to a place inside fs/ (a dangling link leads nowhere).
bool LinkStaysInside(const std::string& link);

// Creates the temporary file of a save that is renamed over `path`: a new file beside it, named
// in *tmp, for the owner alone, opened for writing with O_EXCL and O_NOFOLLOW so that neither a
// link planted under its name nor a file already there is written through. -1 with errno.
int OpenSaveTemporary(const std::string& path, std::string* tmp);

std::condition_variable& WaitCondition();

// A number that changes whenever the device settings may read otherwise than before: the file
// is checked as by GetDeviceSetting, so a change by any process is seen by the next call.
uint64_t DeviceSettingsVersion();

}  // namespace plat
