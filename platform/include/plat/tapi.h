// Platform-internal: the simulated phone's telephony line devices.
#pragma once

#include <string>
#include <vector>

namespace plat {

// One line device as the telephony interface offers it.
struct TapiLineDevice {
    std::u16string name;     // "Cellular Line" for the phone's radio
    std::u16string address;  // the line's own number ("" when unknown)
    bool cellular = false;   // takes the cellular extensions (equipment state, registration)
};

// The line devices of the current device, from the device setting "tapi_lines": entries
// separated by ';', each "NAME" or "NAME=NUMBER". Missing setting: one "Cellular Line".
// A cellular line without its own NUMBER takes the device setting "own_number".
std::vector<TapiLineDevice> TapiLineDevices();

// What lineSetAppPriority recorded: "program,mediamode,requestmode,priority" entries
// separated by ';'.
std::string TapiAppPriority();

}  // namespace plat
