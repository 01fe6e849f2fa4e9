// Platform-internal controls of the contacts store for the device tool and tests.
#pragma once

#include <string>
#include <vector>

#include "windef.h"

namespace plat::pim {

// Changes made by this process are reported as coming from outside the device
// (PIM_ITEM_*_REMOTE) instead of from the device (PIM_ITEM_*_LOCAL). The device tool, which
// plays the synchronisation partner, sets it.
void SetRemoteOrigin(bool remote);

// The contact card and contact editor stand-ins. Each call appends a line to
// run/contact-card.log: "display <oid>" or "edit <oid>". The answer is scripted by the device
// setting "contact_card": "ok" (default, S_OK), "cancel" (S_FALSE) or "fail" (E_FAIL).
HRESULT ShowContactCard(const char* what, DWORD oid, HWND owner);
std::vector<std::string> ContactCardLog();

}  // namespace plat::pim
