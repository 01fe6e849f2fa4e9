// The options of Contacts: one block of eight 32-bit values stored as the 32-byte binary
// "ContactOptions" under the program's key, lent by the main window to every view and screen.
#pragma once

#include <windows.h>

#include <cstddef>

#define CONTACTS_OPTIONS_KEY TEXT("SOFTWARE\\Quillmark\\Dorvane\\Contacts")
#define CONTACTS_OPTIONS_VALUE TEXT("ContactOptions")
#define CONTACTS_COLOR_SCHEME_VALUE TEXT("ColorScheme")

enum ContactSortOrder {
    SORT_FIRST_NAME = 0,
    SORT_LAST_NAME = 1,
    SORT_EMAIL = 2,
    SORT_COMPANY = 3,
};

enum ContactSmsHistory {
    SMS_HISTORY_ALL = 0,
    SMS_HISTORY_INCOMING = 1,
    SMS_HISTORY_OUTGOING = 2,
    SMS_HISTORY_OFF = 3,
};

enum ContactCallHistory {
    CALL_HISTORY_ALL = 0,
    CALL_HISTORY_INCOMING = 1,
    CALL_HISTORY_OUTGOING = 2,
    CALL_HISTORY_MISSED = 3,
    CALL_HISTORY_OFF = 4,
};

enum ContactHistoryRange {
    HISTORY_RANGE_ALL = 0,
    HISTORY_RANGE_LAST_MONTH = 1,
    HISTORY_RANGE_LAST_100 = 2,
    HISTORY_RANGE_LAST_200 = 3,
};

enum ContactPictureSize {
    PICTURE_SIZE_LARGE = 3,
    PICTURE_SIZE_NORMAL = 4,
    PICTURE_SIZE_SMALL = 5,
};

// The stored layout: eight little-endian DWORDs in this order.
struct ContactOptions {
    DWORD showSliderBar;   // 0 off, 1 on (kept, not shown)
    DWORD sortOrder;       // ContactSortOrder
    DWORD smsHistory;      // ContactSmsHistory
    DWORD callHistory;     // ContactCallHistory
    DWORD historyRange;    // ContactHistoryRange
    DWORD alwaysShowName;  // 0 off, 1 on
    DWORD pictureSize;     // ContactPictureSize: columns of the favourites grid
    DWORD detailMode;      // 0 off, 1 on
};
static_assert(sizeof(ContactOptions) == 32, "the stored block is 32 bytes");
static_assert(offsetof(ContactOptions, sortOrder) == 4 && offsetof(ContactOptions, pictureSize) == 24 &&
                  offsetof(ContactOptions, detailMode) == 28,
              "the fields keep their stored offsets");

// Sort order last name, picture size normal, the slider bar on, everything else 0.
void ContactOptionsSetDefaults(ContactOptions* options);
// Whether `value` is one of the choices of the field at byte `offset`.
bool ContactOptionsFieldValid(int offset, DWORD value);

// What ContactOptionsRead found in the registry.
enum ContactOptionsReadResult {
    OPTIONS_MISSING = 0,   // no value (or none that could be read): the defaults
    OPTIONS_SOUND = 1,     // 32 bytes, every field valid
    OPTIONS_REPAIRED = 2,  // of another size or type, or with fields out of range: the defaults stand in
};
// The block from the registry over the defaults: each whole field that the stored value holds
// within its first 32 bytes is taken when it is valid; every other field keeps its default.
ContactOptionsReadResult ContactOptionsRead(ContactOptions* options);
// Writes the 32-byte block; whether it was written and flushed.
bool ContactOptionsWrite(const ContactOptions& options);
