// The shell's sound settings: the sound of a sound event and the sound files on the device.
#pragma once

#include <cstddef>

#include "windows.h"

typedef enum tagSND_SOUNDTYPE : DWORD {
    SND_SOUNDTYPE_ON = 0,
    SND_SOUNDTYPE_FILE = 1,
    SND_SOUNDTYPE_VIBRATE = 2,
    SND_SOUNDTYPE_NONE = 3,
    SND_SOUNDTYPE_DISABLE = 4,
    SND_SOUNDTYPE_LAST = SND_SOUNDTYPE_DISABLE
} SND_SOUNDTYPE;

typedef enum tagSND_EVENT : DWORD {
    SND_EVENT_ALL = 0,
    SND_EVENT_RINGTONELINE1 = 1,
    SND_EVENT_RINGTONELINE2 = 2,
    SND_EVENT_KNOWNCALLERRINGTONELINE1 = 3,
    SND_EVENT_ROAMINGRINGTONELINE1 = 4,
    SND_EVENT_RINGTONEVOIP = 5,
    SND_EVENT_LAST = SND_EVENT_RINGTONEVOIP
} SND_EVENT;

// Where SndGetSoundFileList looks (a mask; every bit set means everywhere).
#define SND_LOCATION_ROM 0x00000001          // \windows\rings
#define SND_LOCATION_USERDATA 0x00000002     // \my documents\my ringtones
#define SND_LOCATION_STORAGECARD 0x00000004  // \storage card\my ringtones
#define SND_LOCATION_ALL 0xFFFFFFFF

// One sound: its file (empty unless the type is a file), the name shown for it, its type.
typedef struct tagSNDFILEINFO {
    WCHAR szPathName[MAX_PATH];
    WCHAR szDisplayName[MAX_PATH];
    SND_SOUNDTYPE sstType;
} SNDFILEINFO;
static_assert(sizeof(SNDFILEINFO) == 1044);
static_assert(offsetof(SNDFILEINFO, szDisplayName) == 520);
static_assert(offsetof(SNDFILEINFO, sstType) == 1040);

// The sound the event plays now. E_INVALIDARG for a null output or an event without a sound
// setting; E_FAIL when the setting is missing.
HRESULT SndGetSound(SND_EVENT seSoundEvent, SNDFILEINFO* pSoundFileInfo);
// The sound files the event can take, in the locations asked for, sorted by display name.
// The array is allocated with LocalAlloc (the caller frees it with LocalFree), null when the
// count is 0.
HRESULT SndGetSoundFileList(SND_EVENT seSoundEvent, DWORD grfLocations, SNDFILEINFO** ppSoundFileList,
                            int* pcSoundFileList);
