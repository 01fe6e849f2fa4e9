// Platform-internal: the in-process COM classes that CoCreateInstance can make.
// Each platform library that implements a class provides its creator; the COM runtime
// (platform/com) maps class ids onto them.
#pragma once

#include "../objbase.h"

namespace plat {

// Imaging factory (imaging.h's CLSID_ImagingFactory).
HRESULT CreateImagingFactory(REFIID riid, void** ppv);
// Contacts object model application (pimstore.h's CLSID_Application).
HRESULT CreatePimApplication(REFIID riid, void** ppv);
// Media player control, used for ringtone previews.
HRESULT CreateMediaPlayer(REFIID riid, void** ppv);

}  // namespace plat
