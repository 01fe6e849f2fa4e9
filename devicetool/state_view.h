// The device's phone-state values as the device tool shows them.
#pragma once

namespace devicetool {

// Prints one line per state value ("  signal        80"), each line starting with indent; 1
// with an error printed (and nothing else) when the registry cannot be read.
int PrintStateValues(const char* indent);

}  // namespace devicetool
