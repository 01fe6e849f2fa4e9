// The registry form of the favourites: one 12-byte REG_BINARY value per tile, named "c%X" of the
// contact's object id, under one key per set. A save goes through a staging key, so that a save
// cut short leaves the old set or the new one, never a mix.
#pragma once

#include <windows.h>

#include <vector>

// The stored form of one tile, little-endian.
struct FavoriteRecord {
    DWORD oid;
    INT32 column;  // -1 when the tile has no cell
    INT32 row;     // -1 when the tile has no cell
    bool operator==(const FavoriteRecord&) const = default;
};
static_assert(sizeof(FavoriteRecord) == 12);

enum FavoriteSet {
    FAVSET_PERSONAL = 0,
    FAVSET_BUSINESS = 1,
};

#define FAVORITES_PERSONAL_KEY TEXT("SOFTWARE\\Quillmark\\Dorvane\\Favs\\Personal")
#define FAVORITES_BUSINESS_KEY TEXT("SOFTWARE\\Quillmark\\Dorvane\\Favs\\Business")

// The set's key under HKEY_CURRENT_USER; null for a set other than 0 and 1.
const WCHAR* FavoriteSetKey(int set);
// The value name of a record: "c" and the oid in upper-case hexadecimal digits.
void FavoriteValueName(DWORD oid, WCHAR* name, int chars);

// Reads the set stored under `key` in enumeration order, after finishing a save that was cut
// short. Only a REG_BINARY value of exactly 12 bytes is a record; any other value is skipped and
// the values after it are still read. A second record of an oid already read is dropped. ERROR_SUCCESS, or the code of a key that cannot be opened
// (the set then reads as empty).
LONG ReadFavoriteSet(const WCHAR* key, std::vector<FavoriteRecord>* records);
// Stores exactly these records under `key`: first whole into the staging key, marked complete
// and flushed; then written over the key's values, stale values removed afterwards; then the
// staging key is dropped. ERROR_SUCCESS, or the first failure (the key then keeps its old set or
// the staging key the new one, which the next read applies).
LONG WriteFavoriteSet(const WCHAR* key, const FavoriteRecord* records, int count);
