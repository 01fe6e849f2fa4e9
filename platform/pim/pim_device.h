// Platform-internal controls of the contacts store for the device tool and tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "windef.h"

namespace plat::pim {

// Changes made by this process are reported as coming from outside the device
// (PIM_ITEM_*_REMOTE) instead of from the device (PIM_ITEM_*_LOCAL). The device tool, which
// plays the synchronisation partner, sets it.
void SetRemoteOrigin(bool remote);

// The contact card and contact editor stand-ins. Each call appends a line to
// run/contact-card.log: "display <oid>" or "edit <oid>". The answer is scripted by
// $DORVANE_CONTACT_CARD_ANSWER, else the device setting "contact_card": "ok" (default, S_OK),
// "cancel" (S_FALSE) or "fail" (E_FAIL).
HRESULT ShowContactCard(const char* what, DWORD oid, HWND owner);
std::vector<std::string> ContactCardLog();

// Seeds the sample contacts of a new device (about 40, with numbers across North America and
// other countries, e-mail, companies, birthdays, the "Personal" and "Business" categories, a
// few pictures and ringtones). A store that already holds contacts is left as it is.
bool SeedSampleContacts(std::string* error);
// A drawn head-and-shoulders avatar as a PNG file; colour 1 to 8.
std::vector<uint8_t> SampleAvatarPng(int width, int height, int colour);

}  // namespace plat::pim
