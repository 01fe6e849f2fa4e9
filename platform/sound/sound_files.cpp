// The shell's sound settings: the ring tone of a line and the ring-tone files of the device.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "plat/device.h"
#include "plat/text.h"
#include "soundfile.h"
#include "strsafe.h"
#include "windows.h"

namespace {

// Answers two questions about ring tones: which sound the registry sets for a line, and which
// sound files lie in the device's ring-tone folders. Both fill SNDFILEINFO records and share the
// rule that derives a shown name from a path. The list is built by walking a fixed folder table,
// filtering by extension and by whether the path resolves to a regular file, then sorting and
// copying into one block for the caller.
struct Folder {
    DWORD location;
    const WCHAR* device_path;
};
// Each location is a bit in the caller's mask, so one call can gather several folders. Paths have
// no trailing backslash; the listing adds it.
const Folder kFolders[] = {
    {SND_LOCATION_ROM, u"\\windows\\rings"},
    {SND_LOCATION_USERDATA, u"\\my documents\\my ringtones"},
    {SND_LOCATION_STORAGECARD, u"\\storage card\\my ringtones"},
};

// Only the last extension counts, in any case: "a.b.MP3" passes, while ".wav" fails because
// nothing stands before its dot.
bool IsSoundFile(const std::u16string& name)
{
    size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos || dot == 0) return false;
    std::u16string ext = name.substr(dot + 1);
    for (auto& c : ext) c = towlower(c);
    return ext == u"wav" || ext == u"mid" || ext == u"mp3" || ext == u"wma";
}

// The shown name of a sound file: its file name without directory and extension.
std::u16string DisplayName(const std::u16string& path)
{
    // "\windows\rings\Old.Phone.wav" gives "Old.Phone": only the last extension goes, and a name
    // whose only dot comes first stays whole.
    size_t slash = path.find_last_of(u"\\/");
    std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind(u'.');
    if (dot != std::u16string::npos && dot > 0) name.resize(dot);
    return name;
}

// Events other than the two lines give null, which SndGetSound turns into E_INVALIDARG.
const WCHAR* RingToneKey(SND_EVENT event)
{
    switch (event) {
    case SND_EVENT_RINGTONELINE1: return u"ControlPanel\\Sounds\\RingTone0";
    case SND_EVENT_RINGTONELINE2: return u"ControlPanel\\Sounds\\RingTone1";
    default: return nullptr;
    }
}

}  // namespace

HRESULT SndGetSound(SND_EVENT seSoundEvent, SNDFILEINFO* info)
{
    const WCHAR* key_path = RingToneKey(seSoundEvent);
    if (!info || !key_path) return E_INVALIDARG;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key_path, 0, KEY_READ, &key) != ERROR_SUCCESS) return E_FAIL;
    WCHAR sound[MAX_PATH + 1] = {};
    // The size offered leaves out the last element, which stays zero, because registry strings may
    // be stored without a terminator. A longer value makes the query fail, and so gives E_FAIL.
    DWORD type = 0, size = sizeof(sound) - sizeof(WCHAR);
    LONG rc = RegQueryValueExW(key, u"Sound", nullptr, &type, reinterpret_cast<BYTE*>(sound), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return E_FAIL;
    sound[MAX_PATH] = 0;
    // Cleared only after the value has been read, so a failed call leaves the caller's record
    // untouched. For vibrate and none the path stays empty.
    std::memset(info, 0, sizeof(*info));
    const std::u16string text(sound);
    if (text == u"*vibrate*") {
        info->sstType = SND_SOUNDTYPE_VIBRATE;
        StringCchCopyW(info->szDisplayName, MAX_PATH, u"Vibrate");
    } else if (text == u"*none*" || text.empty()) {
        info->sstType = SND_SOUNDTYPE_NONE;
        StringCchCopyW(info->szDisplayName, MAX_PATH, u"None");
    } else {
        info->sstType = SND_SOUNDTYPE_FILE;
        StringCchCopyW(info->szPathName, MAX_PATH, text.c_str());
        StringCchCopyW(info->szDisplayName, MAX_PATH, DisplayName(text).c_str());
    }
    return S_OK;
}

HRESULT SndGetSoundFileList(SND_EVENT seSoundEvent, DWORD grfLocations, SNDFILEINFO** list, int* count)
{
    if (!list || !count) return E_INVALIDARG;
    *list = nullptr;
    *count = 0;
    // The event is only checked for range; it does not affect which files are listed.
    if (seSoundEvent > SND_EVENT_LAST) return E_INVALIDARG;
    std::vector<SNDFILEINFO> found;
    for (const Folder& folder : kFolders) {
        if (!(grfLocations & folder.location)) continue;
        std::string host;
        if (!plat::ResolveDevicePath(folder.device_path, &host)) continue;
        // The error_code overloads report a missing or unreadable folder without throwing, so it
        // adds nothing and the other folders are still listed.
        std::error_code ec;
        if (!std::filesystem::is_directory(host, ec)) continue;
        for (auto it = std::filesystem::directory_iterator(host, ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
            std::u16string name = plat::Utf8ToWide(it->path().filename().string());
            if (!IsSoundFile(name)) continue;
            std::u16string path = std::u16string(folder.device_path) + u"\\" + name;
            // Leaves room for the terminator in szPathName, so the copies below never cut a path
            // into one that names another file.
            if (path.size() >= MAX_PATH) continue;
            // Only what can be played: a file inside the device's file system, also through a
            // symbolic link that stays there.
            std::string file;
            if (!plat::ResolveDevicePath(path.c_str(), &file) || !std::filesystem::is_regular_file(file, ec)) continue;
            SNDFILEINFO info = {};
            StringCchCopyW(info.szPathName, MAX_PATH, path.c_str());
            StringCchCopyW(info.szDisplayName, MAX_PATH, DisplayName(path).c_str());
            info.sstType = SND_SOUNDTYPE_FILE;
            found.push_back(info);
        }
    }
    // Directory order is unspecified, so the list is sorted by shown name, ignoring case. The path
    // breaks ties: "ring.mp3" comes before "ring.wav" in the same folder, though both show as
    // "ring".
    std::stable_sort(found.begin(), found.end(), [](const SNDFILEINFO& a, const SNDFILEINFO& b) {
        int c = _wcsicmp(a.szDisplayName, b.szDisplayName);
        return c != 0 ? c < 0 : _wcsicmp(a.szPathName, b.szPathName) < 0;
    });
    // Finding nothing is a success: the caller gets a null list and a count of 0, and has nothing
    // to free.
    if (found.empty()) return S_OK;
    // All records share one LocalAlloc block, so the caller frees the whole list with a single
    // LocalFree.
    auto* out = static_cast<SNDFILEINFO*>(LocalAlloc(LPTR, found.size() * sizeof(SNDFILEINFO)));
    if (!out) return E_OUTOFMEMORY;
    std::memcpy(out, found.data(), found.size() * sizeof(SNDFILEINFO));
    *list = out;
    *count = int(found.size());
    return S_OK;
}
