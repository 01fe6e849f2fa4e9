// The platform API as the programs see it.
#pragma once

#include "windef.h"
#include "winerror.h"
#include "wcrt.h"
#include "winbase.h"
#include "winnls.h"
#include "winreg.h"
#include "winuser.h"
#include "wingdi.h"
#include "winresource.h"
#include "powerstatus.h"
#include "objbase.h"
#include "oleauto.h"
