// Favourites as the registry holds them, written by hand: one 12-byte value per tile.
#pragma once

#include <windows.h>

#include <string>

#include "FavoriteRecord.h"
#include "registry_values.h"

namespace contactstest {

// The bytes of a record: oid, column, row, each little-endian.
inline plat::testing::RegistryData FavoriteBytes(DWORD oid, INT32 column, INT32 row)
{
    plat::testing::RegistryData d;
    d.type = REG_BINARY;
    for (DWORD v : {oid, DWORD(column), DWORD(row)})
        for (int i = 0; i < 4; ++i) d.bytes.push_back(BYTE(v >> (8 * i)));
    return d;
}

// The name of the contact's value in a set's key.
inline std::u16string FavoriteName(LONG oid)
{
    WCHAR name[16];
    FavoriteValueName(DWORD(oid), name, 16);
    return name;
}

}  // namespace contactstest
