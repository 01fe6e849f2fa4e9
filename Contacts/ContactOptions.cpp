/*
 * Checks, loads and saves the options block with one table of ranges, indexed by field position.
 * Reading first fills the caller's block with the defaults and then lays over it each stored field
 * that passes the check, so the block is usable whatever the registry held. The result tells the
 * caller whether to write it back.
 */
#include "ContactOptions.h"

#include <cstring>

#include "QorRegistry.h"

namespace {

struct FieldRange {
    DWORD low, high, fallback;
};

// In field order; the fallback is the field's default.
const FieldRange kFields[8] = {
    {0, 1, 1},  // showSliderBar
    {SORT_FIRST_NAME, SORT_COMPANY, SORT_LAST_NAME},
    {SMS_HISTORY_ALL, SMS_HISTORY_OFF, SMS_HISTORY_ALL},
    {CALL_HISTORY_ALL, CALL_HISTORY_OFF, CALL_HISTORY_ALL},
    {HISTORY_RANGE_ALL, HISTORY_RANGE_LAST_200, HISTORY_RANGE_ALL},
    {0, 1, 0},  // alwaysShowName
    {PICTURE_SIZE_LARGE, PICTURE_SIZE_SMALL, PICTURE_SIZE_NORMAL},
    {0, 1, 0},  // detailMode
};

// Indexing works because the struct is eight DWORDs without padding; a new field needs a row in
// kFields and new loop bounds.
DWORD* Fields(ContactOptions* options) { return reinterpret_cast<DWORD*>(options); }

}  // namespace

void ContactOptionsSetDefaults(ContactOptions* options)
{
    if (!options) return;
    DWORD* f = Fields(options);
    for (int i = 0; i < 8; ++i) f[i] = kFields[i].fallback;
}

bool ContactOptionsFieldValid(int offset, DWORD value)
{
    // Offset 24 picks row 6, which accepts 3 to 5; offset 26 or 32 is refused before the table is
    // touched.
    if (offset < 0 || offset % 4 || offset >= 32) return false;
    const FieldRange& r = kFields[offset / 4];
    return value >= r.low && value <= r.high;
}

ContactOptionsReadResult ContactOptionsRead(ContactOptions* options)
{
    ContactOptionsSetDefaults(options);
    if (!options) return OPTIONS_MISSING;
    BYTE stored[sizeof(ContactOptions)] = {};
    DWORD size = sizeof stored, type = REG_NONE;
    const HRESULT hr = QorRegGetBinary(CONTACTS_OPTIONS_KEY, CONTACTS_OPTIONS_VALUE, stored, &size, &type);
    // A value that cannot be read is left alone: only one that was read and found wanting is
    // written again.
    if (FAILED(hr)) return OPTIONS_MISSING;
    if (type != REG_BINARY) return OPTIONS_REPAIRED;
    bool sound = size == sizeof(ContactOptions);
    // A stored value of 18 bytes holds four whole fields; its last two bytes are ignored.
    const DWORD held = size < sizeof stored ? size / 4 : 8;
    DWORD* f = Fields(options);
    for (DWORD i = 0; i < held; ++i) {
        DWORD value;
        memcpy(&value, stored + i * 4, 4);
        if (ContactOptionsFieldValid(int(i * 4), value))
            f[i] = value;
        else
            sound = false;
    }
    return sound ? OPTIONS_SOUND : OPTIONS_REPAIRED;
}

bool ContactOptionsWrite(const ContactOptions& options)
{
    return SUCCEEDED(QorRegSetBinary(CONTACTS_OPTIONS_KEY, CONTACTS_OPTIONS_VALUE, &options, sizeof options));
}
