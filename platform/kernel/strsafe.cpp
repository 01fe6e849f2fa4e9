// The bounded text copies of strsafe.h.
#include "strsafe.h"

// Copies text into a bounded buffer, cutting what does not fit but still terminating it; a null
// source gives empty text.
HRESULT StringCchCopyW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc)
{
    if (!pszDest || cchDest == 0 || cchDest > STRSAFE_MAX_CCH) return STRSAFE_E_INVALID_PARAMETER;
    size_t i = 0;
    if (pszSrc)
        for (; i + 1 < cchDest && pszSrc[i]; ++i) pszDest[i] = pszSrc[i];
    pszDest[i] = 0;
    return pszSrc && pszSrc[i] ? STRSAFE_E_INSUFFICIENT_BUFFER : S_OK;
}
