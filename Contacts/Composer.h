// Starting the platform's message composer ("tmail.exe") for one recipient.
#pragma once

#include <windows.h>

// Whether the recipient can be put on the composer's command line as a quoted value: no quote
// character and no control character (an empty recipient is fine).
bool IsComposerSafe(const WCHAR* recipient);
// Starts the composer for the service ("SMS", "ActiveSync") with the recipient (null or empty
// for none): `-service "SERVICE" -to "RECIPIENT"`. Whether it started: false when the recipient
// was refused or the composer could not start. The process handles are closed.
bool StartComposer(const WCHAR* service, const WCHAR* recipient);
