// Text-mapping names; text is always wide on this platform.
#pragma once

#include "windows.h"

#define _tcslen wcslen
#define _tcscpy wcscpy
#define _tcsncpy wcsncpy
#define _tcscat wcscat
#define _tcscmp wcscmp
#define _tcsicmp _wcsicmp
#define _tcsstr wcsstr
#define _tcschr wcschr
#define _tcsrchr wcsrchr
#define _ttoi _wtoi
#define _stprintf swprintf
