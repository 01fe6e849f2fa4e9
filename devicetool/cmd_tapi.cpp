// tapi: the phone's telephony lines, its own number and the radio's equipment state.
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "extapi.h"
#include "plat/device.h"
#include "plat/tapi.h"
#include "plat/text.h"
#include "regext.h"
#include "snapi.h"
#include "tool_text.h"
#include "windows.h"

namespace devicetool {
namespace {

// Reports the phone's telephony set-up and stores its own number. Run sends "show" to Show, which
// gathers registry, device settings and telephony data, and "own-number" to OwnNumber, which
// checks the number before writing it. Both meet in the own_number setting, which the create step
// at the end fills with a default when it is empty.
const char* kName = "tapi";
// Used only by the create step below; a number set by hand does not pass through here.
const char* kDefaultOwnNumber = "+14255550100";

// Prints in a fixed order: own number, radio, lines, application priority. Stored text goes
// through Printable before it reaches the terminal.
int Show(const std::vector<std::string>& a)
{
    if (a.size() != 1) return UsageError(kName, "tapi show takes no arguments");
    if (!RequireDevice() || !RequireRegistry()) return 1;
    RegistryReader reader;
    const auto status = reader.Dword(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONESTATUS_VALUE);
    // Tested before the first printf, so a failed registry read gives an error and not half a
    // report.
    if (reader.failed()) return reader.Done();
    const std::string own = plat::GetDeviceSetting("own_number");
    std::printf("own number: %s\n", own.empty() ? "(not set)" : Printable(own).c_str());
    std::printf("radio: %s\n", !status ? "(not set)" : (*status & SN_PHONERADIOOFF_BITMASK) ? "off" : "on");
    auto lines = plat::TapiLineDevices();
    // The number shown for a line is its position in the list, from 0. The address part is left
    // out when the line has none.
    for (size_t i = 0; i < lines.size(); ++i)
        std::printf("line %zu: %s%s%s\n", i, Printable(lines[i].name).c_str(),
                    lines[i].address.empty() ? "" : "  address ", Printable(lines[i].address).c_str());
    const std::string priority = plat::TapiAppPriority();
    std::printf("application priority: %s\n", priority.empty() ? "(none)" : Printable(priority).c_str());
    return 0;
}

// A phone number as a network gives it: an optional leading '+', then digits, '*' or '#'.
bool ValidNumber(const std::string& n)
{
    // The limit of 32 counts the leading '+' as well.
    if (n.empty() || n.size() > 32) return false;
    for (size_t i = 0; i < n.size(); ++i) {
        const char c = n[i];
        // '+' is accepted at index 0 only: "+123" passes and "1+23" is refused at its second
        // character.
        if (!((c >= '0' && c <= '9') || c == '*' || c == '#' || (c == '+' && i == 0))) return false;
    }
    // A lone '+' gets through the loop, so it is refused here.
    return n != "+";
}

// The word "none" is let past the number check because it clears the setting.
int OwnNumber(const std::vector<std::string>& a)
{
    if (a.size() != 2) return UsageError(kName, "tapi own-number needs a NUMBER or none");
    if (a[1] != "none" && !ValidNumber(a[1]))
        return UsageError(kName, "tapi own-number: '" + a[1] + "' is not a phone number (digits, a leading +)");
    if (!RequireDevice()) return 1;
    if (!plat::SetDeviceSetting("own_number", a[1] == "none" ? "" : a[1]))
        return Fail("cannot write the device settings");
    return 0;
}

// Unlike "state", a bare "tapi" does not fall back to show; it is a usage error.
int Run(const std::vector<std::string>& a)
{
    if (a.empty()) return UsageError(kName, "tapi needs show or own-number");
    if (a[0] == "show") return Show(a);
    if (a[0] == "own-number") return OwnNumber(a);
    return UsageError(kName, "unknown tapi command '" + a[0] + "'");
}

// Names the command and ties it to Run when the program starts.
Registrar reg({kName, "tapi show | own-number NUMBER|none",
               "show the telephony lines, the own number, the radio and the recorded application priority, or set "
               "the phone's own number (the address of its \"Cellular Line\")",
               Run});

// A number already there is left alone, so running the step again does not replace it. error may
// be null and is tested before it is written.
CreateStepRegistrar step({"own number", [](std::string* error) {
                              if (!plat::GetDeviceSetting("own_number").empty()) return true;
                              if (plat::SetDeviceSetting("own_number", kDefaultOwnNumber)) return true;
                              if (error) *error = "cannot write the device settings";
                              return false;
                          }});

}  // namespace
}  // namespace devicetool
