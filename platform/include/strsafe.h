// The platform's bounded text copies: the one way a program copies a wide text into a buffer.
//
// Layer notes:
// - A null source copies as an empty text (the platform's Ex calls call that ignoring nulls).
// - On every error but a null or zero-sized buffer the destination ends terminated.
#pragma once

#include <cstddef>

#include "windef.h"
#include "winerror.h"

#define STRSAFE_MAX_CCH 2147483647
#define STRSAFE_E_INSUFFICIENT_BUFFER _HRESULT_TYPEDEF_(0x8007007AL)
#define STRSAFE_E_INVALID_PARAMETER _HRESULT_TYPEDEF_(0x80070057L)

// Copies source into destination, a buffer of cchDest characters, always terminated. S_OK when
// the whole text fitted; STRSAFE_E_INSUFFICIENT_BUFFER when it was cut to cchDest - 1
// characters; STRSAFE_E_INVALID_PARAMETER, with nothing written, for a null destination or a
// cchDest of 0 or above STRSAFE_MAX_CCH.
HRESULT StringCchCopyW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc);

#define StringCchCopy StringCchCopyW
