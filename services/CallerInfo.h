// The caller of one call as the screening engine and the rule lists see it.
#pragma once

#include <windows.h>

#define CALLER_TEXT_CHARS 256

struct CallerInfo {
    WCHAR number[CALLER_TEXT_CHARS];
    WCHAR name[CALLER_TEXT_CHARS];
    LONG oid;  // contact object id; -1 when the caller is not a contact
};

// The contact object id of a caller whose contact is not known (yet).
constexpr LONG UNKNOWN_CONTACT_OID = -1;

// A contact object id names a contact unless it is -1, 0 or 1.
inline bool IsValidContactOid(LONG oid) { return oid != -1 && oid != 0 && oid != 1; }

// Cuts the next category name out of a contact's comma-separated categories text: pieces are
// trimmed of white space and empty pieces are skipped. Answers false when none is left. The
// piece buffer holds CALLER_TEXT_CHARS characters; a longer piece is cut to fit.
bool NextCategoryName(const WCHAR*& cursor, WCHAR (&piece)[CALLER_TEXT_CHARS]);

// True when name is one of the whole category names of the categories text (exact, case-sensitive).
bool CategoriesContain(const WCHAR* categories, const WCHAR* name);
