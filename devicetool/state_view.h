// The device's phone-state values as the device tool shows them.
#pragma once

namespace devicetool {

// Prints one line per state value ("  signal        80"), each line starting with indent.
void PrintStateValues(const char* indent);

}  // namespace devicetool
