// The telephony subset over the simulated radio: line devices from the device settings, the
// radio's equipment state kept in the phone "Status" value (bit 0x10 set = radio off), the own
// number as the cellular line's address, and line events delivered to the initialising
// thread through a hidden window or an event.
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "extapi.h"
#include "plat/device.h"
#include "plat/tapi.h"
#include "plat/text.h"
#include "regext.h"
#include "snapi.h"
#include "tapi.h"
#include "windows.h"

namespace {

// Versions are compared as whole numbers, the major part in the high word. Both ends of the range
// from here to kApiHigh are accepted.
constexpr DWORD kApiLow = 0x00010003;
constexpr DWORD kApiHigh = TAPI_CURRENT_VERSION;
constexpr DWORD kCellularExtVersion = 0x00010000;
// Posted as a bare wake-up without data; the messages themselves wait in App::queue.
constexpr UINT kWakeMessage = WM_USER + 0x100;
const WCHAR kHiddenClass[] = u"TapiHiddenWindow";

// One mask serves both lineGetDevCaps, which reports it, and lineSetStatusMessages, which refuses
// bits outside it, so the two agree. Messages are queued for the in-service and out-of-service
// states alone.
constexpr DWORD kLineStates = LINEDEVSTATE_OTHER | LINEDEVSTATE_RINGING | LINEDEVSTATE_CONNECTED |
                              LINEDEVSTATE_DISCONNECTED | LINEDEVSTATE_INSERVICE | LINEDEVSTATE_OUTOFSERVICE |
                              LINEDEVSTATE_OPEN | LINEDEVSTATE_CLOSE | LINEDEVSTATE_NUMCALLS | LINEDEVSTATE_ROAMMODE |
                              LINEDEVSTATE_SIGNAL | LINEDEVSTATE_DEVSPECIFIC | LINEDEVSTATE_REINIT |
                              LINEDEVSTATE_CAPSCHANGE | LINEDEVSTATE_REMOVED;
constexpr DWORD kCellularMedia = LINEMEDIAMODE_INTERACTIVEVOICE | LINEMEDIAMODE_DATAMODEM;

// One lineInitializeEx registration. Once it is in Tapi::apps, exactly one of `window` and `event`
// is set, which decides how Queue wakes the receiver and whether lineGetMessage may be used.
struct App {
    LINECALLBACK callback = nullptr;
    HINSTANCE instance = nullptr;
    DWORD options = 0;
    HWND window = nullptr;
    HANDLE event = nullptr;
    // Oldest first. Both ways of delivery take from the front, so the application sees messages in
    // the order of the Queue calls. What is left at lineShutdown goes with the App.
    std::deque<LINEMESSAGE> queue;
    std::vector<plat::TapiLineDevice> devices;  // the device list as it was at initialisation
};

// An open line. lineOpen checks `device` against the application's device list, which does not
// change afterwards, so it can index that list without another check. `instance` is handed back in
// the messages for this line.
struct Line {
    HLINEAPP app = 0;
    DWORD device = 0;
    DWORD_PTR instance = 0;
    DWORD line_states = 0;  // LINE_LINEDEVSTATE messages asked for
};

// The state of the whole process, guarded by `lock`. The mutex is not recursive, so code that
// holds it must not run an application's callback or anything else that takes it again.
struct Tapi {
    std::mutex lock;
    std::map<HLINEAPP, App> apps;
    std::map<HLINE, Line> lines;
    // Applications and lines draw from the same counter, so a line handle does not double as an
    // application handle. A failed initialisation just leaves a gap in the numbers.
    DWORD next_handle = 0x00010001;
    LONG next_request = 1;
    bool class_registered = false;
};
// Created on first use and never deleted, so it is still there for calls made while static objects
// are being destroyed at exit.
Tapi& State()
{
    static Tapi* t = new Tapi;
    return *t;
}

// Gives the id of an asynchronous request. The caller returns it and also puts it in the first
// parameter of the LINE_REPLY message, which is how an application pairs the two. Ids start at 1,
// so they differ from the 0 of a synchronous success and from the negative error codes. Needs the
// lock.
LONG NextRequest(Tapi& t)
{
    LONG id = t.next_request++;
    if (t.next_request <= 0) t.next_request = 1;
    return id;
}

// Queues a message for an application and wakes its receiver. Called with the lock held.
void Queue(Tapi& t, HLINEAPP app_handle, DWORD device, DWORD message, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2,
           DWORD_PTR p3)
{
    auto it = t.apps.find(app_handle);
    // A message for an application that has shut down is dropped.
    if (it == t.apps.end()) return;
    App& app = it->second;
    app.queue.push_back(LINEMESSAGE{device, message, instance, p1, p2, p3});
    // Posting returns at once. Sending instead could run HiddenWindowProc on this very thread, and
    // it would wait for the lock the caller already holds.
    if (app.window) PostMessageW(app.window, kWakeMessage, 0, 0);
    if (app.event) SetEvent(app.event);
}

// Runs the callback on the thread that created the window, when that thread dispatches messages.
// One wake message drains the whole queue, so later ones may find it empty and do nothing.
LRESULT CALLBACK HiddenWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg != kWakeMessage) return DefWindowProcW(hwnd, msg, wp, lp);
    // The window keeps the handle, not a pointer to the App. It is looked up anew on each turn
    // because the callback may have shut the application down, which ends the loop.
    const HLINEAPP app_handle = static_cast<HLINEAPP>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    for (;;) {
        LINEMESSAGE m;
        LINECALLBACK callback = nullptr;
        {
            // The lock covers just the copying out of one message. It is released before the
            // callback runs, so the callback can call line functions, which take the lock
            // themselves.
            Tapi& t = State();
            std::lock_guard<std::mutex> guard(t.lock);
            auto it = t.apps.find(app_handle);
            if (it == t.apps.end() || it->second.queue.empty()) break;
            m = it->second.queue.front();
            it->second.queue.pop_front();
            callback = it->second.callback;
        }
        if (callback) callback(m.hDevice, m.dwMessageID, m.dwCallbackInstance, m.dwParam1, m.dwParam2, m.dwParam3);
    }
    return 0;
}

// Registers the window class once per process, with the lock held. If registration fails but a
// class of that name is already there, that one is used.
bool EnsureHiddenClass(Tapi& t)
{
    if (t.class_registered) return true;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = HiddenWindowProc;
    wc.lpszClassName = kHiddenClass;
    if (!RegisterClassW(&wc)) {
        WNDCLASSW existing = {};
        if (!GetClassInfoW(nullptr, kHiddenClass, &existing)) return false;
    }
    t.class_registered = true;
    return true;
}

// Null for an unknown handle. The pointer leads into the map, so it holds only while the lock is
// held and the entry is not erased.
App* FindApp(Tapi& t, HLINEAPP app)
{
    auto it = t.apps.find(app);
    return it == t.apps.end() ? nullptr : &it->second;
}

Line* FindLine(Tapi& t, HLINE line)
{
    auto it = t.lines.find(line);
    return it == t.lines.end() ? nullptr : &it->second;
}

// The checks every request about one device makes: application handle, output pointer,
// device id and API version. Sets app on success.
LONG CheckDeviceRequest(Tapi& t, HLINEAPP app_handle, const void* out, DWORD device, DWORD version, App** app)
{
    *app = FindApp(t, app_handle);
    // The order decides which error is reported when several arguments are bad. The application
    // must come before the device check, which needs its list.
    if (!*app) return LONG(LINEERR_INVALAPPHANDLE);
    if (!out) return LONG(LINEERR_INVALPOINTER);
    // Device ids are positions in the list, starting at 0: with one device, id 1 is refused.
    if (device >= (*app)->devices.size()) return LONG(LINEERR_BADDEVICEID);
    if (version < kApiLow || version > kApiHigh) return LONG(LINEERR_INCOMPATIBLEAPIVERSION);
    return 0;
}

// Copies a text as UTF-16 with its terminator behind the fixed part of a variable-sized
// structure when it fits; size and offset are set either way only when it fits, and the
// needed size grows by its bytes.
void PlaceText(BYTE* base, DWORD total, DWORD* needed, DWORD* used, const std::u16string& text, DWORD* size_field,
               DWORD* offset_field)
{
    *size_field = 0;
    *offset_field = 0;
    // An empty text takes no room and leaves size and offset at 0, which a reader takes as no
    // text.
    if (text.empty()) return;
    // The terminator counts: "Cellular Line" has 13 characters, so it takes 14 * 2 = 28 bytes.
    const DWORD bytes = DWORD((text.size() + 1) * sizeof(WCHAR));
    // The place follows from the needed size, not the used size. Once one text does not fit, those
    // after it do not fit either, so no shorter text slips into the gap and `needed` still grows
    // to the full amount.
    const DWORD offset = *needed;
    *needed += bytes;
    if (offset + bytes > total) return;
    std::memcpy(base + offset, text.c_str(), bytes);
    *size_field = bytes;
    *offset_field = offset;
    *used = offset + bytes;
}

// Radio: Status bit 0x10 in HKLM "System\State\Phone".
bool RadioOff()
{
    DWORD status = 0;
    // A status that cannot be read counts as radio on.
    if (FAILED(RegistryGetDWORD(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONESTATUS_VALUE, &status))) return false;
    return (status & SN_PHONERADIOOFF_BITMASK) != 0;
}

// Changes the radio bit and keeps the others: switching off turns a status of 0x01 into 0x11,
// switching on turns it back.
bool SetRadioOff(bool off)
{
    DWORD status = 0;
    RegistryGetDWORD(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONESTATUS_VALUE, &status);
    const DWORD next = off ? (status | SN_PHONERADIOOFF_BITMASK) : (status & ~DWORD(SN_PHONERADIOOFF_BITMASK));
    HKEY key = nullptr;
    if (RegCreateKeyExW(SN_PHONE_ROOT, SN_PHONE_PATH, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    LONG rc = ERROR_SUCCESS;
    // An unchanged status is not written again, but a missing value is created even if it is 0, so
    // that it exists afterwards.
    if (next != status ||
        RegQueryValueExW(key, SN_PHONESTATUS_VALUE, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        rc =
            RegSetValueExW(key, SN_PHONESTATUS_VALUE, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&next), sizeof(next));
    RegFlushKey(key);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

}  // namespace

namespace plat {

// Builds the device list from "tapi_lines", items separated by ';', each a name or name=address.
// "Data Line; Cellular Line=+14255550100; Cellular Line" gives three devices: no address, the
// given one, and the own number. An item without a name is skipped and uses up no device id.
std::vector<TapiLineDevice> TapiLineDevices()
{
    std::vector<TapiLineDevice> devices;
    const std::string own = GetDeviceSetting("own_number");
    const std::string list = GetDeviceSetting("tapi_lines", "Cellular Line");
    size_t start = 0;
    // With <=, an empty list or a ';' at the end gives one more turn with an empty item, which the
    // name check drops. After the last item `start` is size + 1, which ends the loop.
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        std::string item = list.substr(start, end - start);
        start = end + 1;
        auto trim = [](std::string s) {
            while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
            size_t i = 0;
            while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
            return s.substr(i);
        };
        TapiLineDevice d;
        size_t eq = item.find('=');
        d.name = Utf8ToWide(trim(eq == std::string::npos ? item : item.substr(0, eq)));
        if (d.name.empty()) continue;
        // An exact match, case included; this flag opens the extension version and the voice media
        // mode to the line.
        d.cellular = d.name == u"Cellular Line";
        // A text after '=' wins over the own number, even an empty one. Other lines without '='
        // keep an empty address.
        if (eq != std::string::npos)
            d.address = Utf8ToWide(trim(item.substr(eq + 1)));
        else if (d.cellular)
            d.address = Utf8ToWide(own);
        if (d.name.size() > 128) d.name.resize(128);
        if (d.address.size() > 64) d.address.resize(64);
        devices.push_back(std::move(d));
        // Items after the sixteenth device are ignored.
        if (devices.size() >= 16) break;
    }
    return devices;
}

std::string TapiAppPriority() { return GetDeviceSetting("tapi_app_priority"); }

}  // namespace plat

// Registers an application. The arguments are checked first, then the window or event is made, and
// the entry in the map and the returned handle come last, after the final step that can fail.
LONG lineInitializeEx(LPHLINEAPP lphLineApp, HINSTANCE hInstance, LINECALLBACK lpfnCallback,
                      LPCWSTR lpszFriendlyAppName, LPDWORD lpdwNumDevs, LPDWORD lpdwAPIVersion,
                      LPLINEINITIALIZEEXPARAMS params)
{
    if (!lphLineApp || !lpdwNumDevs || !lpdwAPIVersion || !params) return LONG(LINEERR_INVALPOINTER);
    if (params->dwTotalSize < sizeof(LINEINITIALIZEEXPARAMS)) return LONG(LINEERR_STRUCTURETOOSMALL);
    if (*lpdwAPIVersion < kApiLow) return LONG(LINEERR_INCOMPATIBLEAPIVERSION);
    const DWORD option = params->dwOptions;
    // A known option that is not offered here, so it gets a different error from an unknown one.
    if (option == LINEINITIALIZEEXOPTION_USECOMPLETIONPORT) return LONG(LINEERR_OPERATIONUNAVAIL);
    if (option != LINEINITIALIZEEXOPTION_USEHIDDENWINDOW && option != LINEINITIALIZEEXOPTION_USEEVENT)
        return LONG(LINEERR_INVALPARAM);
    // The hidden window can deliver through the callback alone; with the event option the callback
    // may be null.
    if (option == LINEINITIALIZEEXOPTION_USEHIDDENWINDOW && !lpfnCallback) return LONG(LINEERR_INVALPOINTER);

    App app;
    app.callback = lpfnCallback;
    app.instance = hInstance;
    app.options = option;
    // The list is fixed from here on. A changed "tapi_lines" setting shows only after another
    // lineInitializeEx.
    app.devices = plat::TapiLineDevices();

    Tapi& t = State();
    std::unique_lock<std::mutex> guard(t.lock);
    const HLINEAPP handle = t.next_handle++;
    if (option == LINEINITIALIZEEXOPTION_USEHIDDENWINDOW) {
        if (!EnsureHiddenClass(t)) return LONG(LINEERR_OPERATIONFAILED);
        guard.unlock();  // window creation sends messages
        HWND hwnd = CreateWindowExW(0, kHiddenClass, u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, hInstance, nullptr);
        if (!hwnd) return LONG(LINEERR_OPERATIONFAILED);
        // HiddenWindowProc reads the handle back from here. Queue posts no wake message before
        // this, since it finds the application only after the emplace below.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, LONG_PTR(handle));
        app.window = hwnd;
        guard.lock();
    } else {
        // Auto-reset and initially unset: a successful wait clears it again. The event belongs to
        // this layer, and lineShutdown closes it, so the application must not.
        app.event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!app.event) return LONG(LINEERR_NOMEM);
        params->Handles.hEvent = app.event;
    }
    *lpdwNumDevs = DWORD(app.devices.size());
    *lpdwAPIVersion = std::min<DWORD>(*lpdwAPIVersion, kApiHigh);
    params->dwNeededSize = sizeof(LINEINITIALIZEEXPARAMS);
    params->dwUsedSize = sizeof(LINEINITIALIZEEXPARAMS);
    t.apps.emplace(handle, std::move(app));
    *lphLineApp = handle;
    return 0;
}

// Ends a registration together with its open lines and unread messages; a second call finds no
// handle and fails. DestroyWindow works only on the thread that created the window, so with the
// hidden window this belongs on the initialising thread.
LONG lineShutdown(HLINEAPP hLineApp)
{
    HWND window = nullptr;
    HANDLE event = nullptr;
    {
        Tapi& t = State();
        std::lock_guard<std::mutex> guard(t.lock);
        App* app = FindApp(t, hLineApp);
        if (!app) return LONG(LINEERR_INVALAPPHANDLE);
        window = app->window;
        event = app->event;
        for (auto it = t.lines.begin(); it != t.lines.end();)
            it = it->second.app == hLineApp ? t.lines.erase(it) : std::next(it);
        t.apps.erase(hLineApp);
    }
    // Done after the lock is released, because destroying a window sends messages to its
    // procedure.
    if (window) DestroyWindow(window);
    if (event) CloseHandle(event);
    return 0;
}

// Takes the oldest message of an application that chose the event option. The first pass looks in
// the queue and, if it is empty, waits; the second looks once more without waiting.
LONG lineGetMessage(HLINEAPP hLineApp, LPLINEMESSAGE lpMessage, DWORD dwTimeout)
{
    if (!lpMessage) return LONG(LINEERR_INVALPOINTER);
    HANDLE event = nullptr;
    for (int pass = 0; pass < 2; ++pass) {
        {
            Tapi& t = State();
            std::lock_guard<std::mutex> guard(t.lock);
            App* app = FindApp(t, hLineApp);
            if (!app) return LONG(LINEERR_INVALAPPHANDLE);
            // With the hidden window the messages go to the callback, so there is nothing to fetch
            // here.
            if (!app->event) return LONG(LINEERR_OPERATIONUNAVAIL);
            if (!app->queue.empty()) {
                *lpMessage = app->queue.front();
                app->queue.pop_front();
                // The event holds one signal however many messages were queued, so it is set again
                // while some are left. Otherwise a later wait could sleep with messages in the
                // queue.
                if (!app->queue.empty()) SetEvent(app->event);
                return 0;
            }
            event = app->event;
        }
        // The wait runs without the lock, which Queue's callers need in order to add the awaited
        // message.
        if (pass == 0 && WaitForSingleObject(event, dwTimeout) != WAIT_OBJECT_0) break;
    }
    return LONG(LINEERR_OPERATIONFAILED);
}

LONG lineNegotiateAPIVersion(HLINEAPP hLineApp, DWORD dwDeviceID, DWORD dwAPILowVersion, DWORD dwAPIHighVersion,
                             LPDWORD lpdwAPIVersion, LPLINEEXTENSIONID lpExtensionID)
{
    Tapi& t = State();
    std::lock_guard<std::mutex> guard(t.lock);
    App* app = FindApp(t, hLineApp);
    if (!app) return LONG(LINEERR_INVALAPPHANDLE);
    if (!lpdwAPIVersion || !lpExtensionID) return LONG(LINEERR_INVALPOINTER);
    if (dwDeviceID >= app->devices.size()) return LONG(LINEERR_BADDEVICEID);
    // The asked range must overlap the accepted one, and the highest common version is chosen:
    // 0x20000 to 0x20000 gives 0x20000, while a range that starts above kApiHigh is refused.
    if (dwAPILowVersion > dwAPIHighVersion || dwAPIHighVersion < kApiLow || dwAPILowVersion > kApiHigh)
        return LONG(LINEERR_INCOMPATIBLEAPIVERSION);
    *lpdwAPIVersion = std::min(dwAPIHighVersion, kApiHigh);
    std::memset(lpExtensionID, 0, sizeof(*lpExtensionID));
    if (app->devices[dwDeviceID].cellular) lpExtensionID->dwExtensionID0 = 0x43454C4C;  // "CELL"
    return 0;
}

LONG lineNegotiateExtVersion(HLINEAPP hLineApp, DWORD dwDeviceID, DWORD dwAPIVersion, DWORD dwExtLowVersion,
                             DWORD dwExtHighVersion, LPDWORD lpdwExtVersion)
{
    Tapi& t = State();
    std::lock_guard<std::mutex> guard(t.lock);
    App* app = nullptr;
    if (LONG rc = CheckDeviceRequest(t, hLineApp, lpdwExtVersion, dwDeviceID, dwAPIVersion, &app)) return rc;
    if (!app->devices[dwDeviceID].cellular) return LONG(LINEERR_OPERATIONUNAVAIL);
    // There is a single extension version, so the asked range has to include it: 0x10000 to
    // 0x10000 does.
    if (dwExtLowVersion > kCellularExtVersion || dwExtHighVersion < kCellularExtVersion)
        return LONG(LINEERR_INCOMPATIBLEEXTVERSION);
    *lpdwExtVersion = kCellularExtVersion;
    return 0;
}

// A caller may pass the fixed part alone, read dwNeededSize and call again with that much. For the
// cellular line the texts add 26 bytes for "Cellular TSP" and 28 for "Cellular Line", 54 in all.
LONG lineGetDevCaps(HLINEAPP hLineApp, DWORD dwDeviceID, DWORD dwAPIVersion, DWORD dwExtVersion, LPLINEDEVCAPS caps)
{
    Tapi& t = State();
    std::lock_guard<std::mutex> guard(t.lock);
    App* app = nullptr;
    if (LONG rc = CheckDeviceRequest(t, hLineApp, caps, dwDeviceID, dwAPIVersion, &app)) return rc;
    const plat::TapiLineDevice& d = app->devices[dwDeviceID];
    // Version 0 means no extensions and is accepted for every line.
    if (dwExtVersion != 0 && (!d.cellular || dwExtVersion != kCellularExtVersion)) return LONG(LINEERR_INVALEXTVERSION);
    const DWORD total = caps->dwTotalSize;
    if (total < sizeof(LINEDEVCAPS)) return LONG(LINEERR_STRUCTURETOOSMALL);
    // Clears the fixed part except its first field, dwTotalSize, which the caller set. It must
    // come before PlaceText, which fills size and offset fields in this part.
    std::memset(reinterpret_cast<BYTE*>(caps) + sizeof(DWORD), 0, sizeof(LINEDEVCAPS) - sizeof(DWORD));
    DWORD needed = sizeof(LINEDEVCAPS), used = sizeof(LINEDEVCAPS);
    BYTE* base = reinterpret_cast<BYTE*>(caps);
    PlaceText(base, total, &needed, &used, d.cellular ? u"Cellular TSP" : u"Line TSP", &caps->dwProviderInfoSize,
              &caps->dwProviderInfoOffset);
    PlaceText(base, total, &needed, &used, d.name, &caps->dwLineNameSize, &caps->dwLineNameOffset);
    caps->dwNeededSize = needed;
    caps->dwUsedSize = used;
    // Derived from the position in the list, so reordering "tapi_lines" changes it: device 0 has
    // 0x1000, device 1 has 0x1001.
    caps->dwPermanentLineID = 0x1000 + dwDeviceID;
    caps->dwStringFormat = STRINGFORMAT_UNICODE;
    caps->dwAddressModes = LINEADDRESSMODE_ADDRESSID;
    caps->dwNumAddresses = 1;
    caps->dwBearerModes = LINEBEARERMODE_VOICE;
    caps->dwMaxRate = 9600;
    caps->dwMediaModes = d.cellular ? kCellularMedia : LINEMEDIAMODE_DATAMODEM;
    caps->dwMaxNumActiveCalls = 1;
    caps->dwLineStates = kLineStates;
    return 0;
}

LONG lineGetAddressCaps(HLINEAPP hLineApp, DWORD dwDeviceID, DWORD dwAddressID, DWORD dwAPIVersion, DWORD dwExtVersion,
                        LPLINEADDRESSCAPS caps)
{
    Tapi& t = State();
    std::lock_guard<std::mutex> guard(t.lock);
    App* app = nullptr;
    if (LONG rc = CheckDeviceRequest(t, hLineApp, caps, dwDeviceID, dwAPIVersion, &app)) return rc;
    // A line has one address, so 0 is the only valid id.
    if (dwAddressID != 0) return LONG(LINEERR_INVALADDRESSID);
    const DWORD total = caps->dwTotalSize;
    if (total < sizeof(LINEADDRESSCAPS)) return LONG(LINEERR_STRUCTURETOOSMALL);
    std::memset(reinterpret_cast<BYTE*>(caps) + sizeof(DWORD), 0, sizeof(LINEADDRESSCAPS) - sizeof(DWORD));
    DWORD needed = sizeof(LINEADDRESSCAPS), used = sizeof(LINEADDRESSCAPS);
    PlaceText(reinterpret_cast<BYTE*>(caps), total, &needed, &used, app->devices[dwDeviceID].address,
              &caps->dwAddressSize, &caps->dwAddressOffset);
    caps->dwNeededSize = needed;
    caps->dwUsedSize = used;
    caps->dwLineDeviceID = dwDeviceID;
    caps->dwAddressSharing = LINEADDRSHARING_PRIVATE;
    caps->dwCallerIDFlags = LINECALLPARTYID_NAME | LINECALLPARTYID_ADDRESS | LINECALLPARTYID_BLOCKED |
                            LINECALLPARTYID_UNKNOWN | LINECALLPARTYID_UNAVAIL;
    caps->dwCallStates = LINECALLSTATE_IDLE | LINECALLSTATE_OFFERING | LINECALLSTATE_ACCEPTED |
                         LINECALLSTATE_CONNECTED | LINECALLSTATE_DISCONNECTED;
    caps->dwMaxNumActiveCalls = 1;
    return 0;
}

LONG lineOpen(HLINEAPP hLineApp, DWORD dwDeviceID, LPHLINE lphLine, DWORD dwAPIVersion, DWORD dwExtVersion,
              DWORD_PTR dwCallbackInstance, DWORD dwPrivileges, DWORD dwMediaModes, LPLINECALLPARAMS const)
{
    Tapi& t = State();
    std::lock_guard<std::mutex> guard(t.lock);
    App* app = nullptr;
    if (LONG rc = CheckDeviceRequest(t, hLineApp, lphLine, dwDeviceID, dwAPIVersion, &app)) return rc;
    const plat::TapiLineDevice& d = app->devices[dwDeviceID];
    if (dwExtVersion != 0 && (!d.cellular || dwExtVersion != kCellularExtVersion)) return LONG(LINEERR_INVALEXTVERSION);
    const DWORD known = LINECALLPRIVILEGE_NONE | LINECALLPRIVILEGE_MONITOR | LINECALLPRIVILEGE_OWNER;
    // The "none" privilege must stand alone, while monitor and owner may be combined. Asking for
    // nothing at all is refused too.
    if (dwPrivileges == 0 || (dwPrivileges & ~known) ||
        ((dwPrivileges & LINECALLPRIVILEGE_NONE) && dwPrivileges != LINECALLPRIVILEGE_NONE))
        return LONG(LINEERR_INVALPRIVSELECT);
    const DWORD device_media = d.cellular ? kCellularMedia : DWORD(LINEMEDIAMODE_DATAMODEM);
    // Media modes matter to an owner only: it must name at least one, and none the device lacks. A
    // monitor may pass 0.
    if ((dwPrivileges & LINECALLPRIVILEGE_OWNER) && (dwMediaModes == 0 || (dwMediaModes & ~device_media)))
        return LONG(LINEERR_INVALMEDIAMODE);
    const HLINE handle = t.next_handle++;
    // The state mask starts at 0, so the line gets no state messages until lineSetStatusMessages
    // asks for them.
    t.lines.emplace(handle, Line{hLineApp, dwDeviceID, dwCallbackInstance, 0});
    *lphLine = handle;
    return 0;
}

// Messages already queued for the line still reach the application, since the queue belongs to it
// and not to the line.
LONG lineClose(HLINE hLine)
{
    Tapi& t = State();
    std::lock_guard<std::mutex> guard(t.lock);
    if (!t.lines.erase(hLine)) return LONG(LINEERR_INVALLINEHANDLE);
    return 0;
}

LONG lineSetStatusMessages(HLINE hLine, DWORD dwLineStates, DWORD dwAddressStates)
{
    Tapi& t = State();
    std::lock_guard<std::mutex> guard(t.lock);
    Line* line = FindLine(t, hLine);
    if (!line) return LONG(LINEERR_INVALLINEHANDLE);
    if (dwLineStates & ~kLineStates) return LONG(LINEERR_INVALLINESTATE);
    if (dwAddressStates) return LONG(LINEERR_INVALPARAM);
    // Replaces the earlier mask instead of adding to it, so 0 turns the messages off.
    line->line_states = dwLineStates;
    return 0;
}

LONG lineSetAppPriority(LPCWSTR lpszAppFilename, DWORD dwMediaMode, LPLINEEXTENSIONID, DWORD dwRequestMode, LPCWSTR,
                        DWORD dwPriority)
{
    if (!lpszAppFilename || !*lpszAppFilename) return LONG(LINEERR_INVALAPPNAME);
    if (dwPriority > 1) return LONG(LINEERR_INVALPARAM);
    // Kept as a device setting, as the platform keeps it across restarts.
    const WCHAR* name = lpszAppFilename;
    // Keeps the part after the last separator, so the same program under two paths shares one
    // entry.
    for (const WCHAR* p = lpszAppFilename; *p; ++p)
        if (*p == u'\\' || *p == u'/') name = p + 1;
    std::string entry = plat::WideToUtf8(name);
    // These characters separate fields and entries in the stored text, so a file name must not
    // bring them in.
    for (char& c : entry)
        if (c == ';' || c == ',' || c == '\n' || c == '\r') c = '_';
    entry.append(1, ',').append(std::to_string(dwMediaMode));
    // The comma at the end makes the prefix test exact: a key for media mode 8 does not match an
    // entry for mode 80.
    const std::string key = entry + ',';
    entry.append(1, ',').append(std::to_string(dwRequestMode)).append(1, ',').append(std::to_string(dwPriority));
    std::string all = plat::GetDeviceSetting("tapi_app_priority");
    // One entry per program and media mode: a new one replaces the old.
    std::string kept;
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find(';', start);
        if (end == std::string::npos) end = all.size();
        std::string item = all.substr(start, end - start);
        start = end + 1;
        if (!item.empty() && item.rfind(key, 0) != 0) kept += item + ";";
    }
    if (!plat::SetDeviceSetting("tapi_app_priority", kept + entry)) return LONG(LINEERR_OPERATIONFAILED);
    return 0;
}

// The suite follows calls through the state broker: this layer offers no calls through the
// telephony interface, so every call handle is unknown.
LONG lineGetCallInfo(HCALL, LPLINECALLINFO lpCallInfo)
{
    if (!lpCallInfo) return LONG(LINEERR_INVALPOINTER);
    return LONG(LINEERR_INVALCALLHANDLE);
}

LONG lineGetCallStatus(HCALL, LPLINECALLSTATUS lpCallStatus)
{
    if (!lpCallStatus) return LONG(LINEERR_INVALPOINTER);
    return LONG(LINEERR_INVALCALLHANDLE);
}

LONG lineAccept(HCALL, LPCSTR, DWORD) { return LONG(LINEERR_INVALCALLHANDLE); }

LONG lineDrop(HCALL, LPCSTR, DWORD) { return LONG(LINEERR_INVALCALLHANDLE); }

LONG lineDeallocateCall(HCALL) { return LONG(LINEERR_INVALCALLHANDLE); }

// Switches the radio at once but reports the outcome by message: the return value is the request
// id, and the LINE_REPLY carries 0 or an error.
LONG lineSetEquipmentState(HLINE hLine, DWORD dwState)
{
    if (dwState < LINEEQUIPSTATE_MINIMUM || dwState > LINEEQUIPSTATE_FULL) return LONG(LINEERR_INVALPARAM);
    Tapi& t = State();
    std::lock_guard<std::mutex> guard(t.lock);
    Line* line = FindLine(t, hLine);
    if (!line) return LONG(LINEERR_INVALLINEHANDLE);
    App* app = FindApp(t, line->app);
    if (!app || !app->devices[line->device].cellular) return LONG(LINEERR_OPERATIONUNAVAIL);
    // One bit is stored, so the remaining states in the range all count as radio on and read back
    // as full.
    const bool off = dwState == LINEEQUIPSTATE_MINIMUM || dwState == LINEEQUIPSTATE_NOTXRX;
    // Must be read before the switch, since it tells a real change from a repeated request.
    const bool was_off = RadioOff();
    const LONG request = NextRequest(t);
    const bool ok = SetRadioOff(off);
    // The reply is queued ahead of the state messages, so the requester sees its answer first.
    Queue(t, line->app, hLine, LINE_REPLY, line->instance, DWORD_PTR(request), ok ? 0 : LINEERR_OPERATIONFAILED, 0);
    if (ok && off != was_off) {
        const DWORD state = off ? LINEDEVSTATE_OUTOFSERVICE : LINEDEVSTATE_INSERVICE;
        // Goes through the lines of every application, the requester's included, and picks those
        // that asked for this state.
        for (auto& [handle, other] : t.lines)
            if (other.line_states & state) Queue(t, other.app, handle, LINE_LINEDEVSTATE, other.instance, state, 0, 0);
    }
    return request;
}

LONG lineGetEquipmentState(HLINE hLine, LPDWORD lpdwState, LPDWORD lpdwRadioSupport)
{
    if (!lpdwState || !lpdwRadioSupport) return LONG(LINEERR_INVALPOINTER);
    Tapi& t = State();
    std::lock_guard<std::mutex> guard(t.lock);
    if (!FindLine(t, hLine)) return LONG(LINEERR_INVALLINEHANDLE);
    // Read from the registry on each call, so a change made elsewhere shows here too, though it
    // queues no line message.
    const bool off = RadioOff();
    *lpdwState = off ? LINEEQUIPSTATE_MINIMUM : LINEEQUIPSTATE_FULL;
    *lpdwRadioSupport = off ? LINERADIOSUPPORT_OFF : LINERADIOSUPPORT_ON;
    return 0;
}

LONG lineRegister(HLINE hLine, DWORD dwRegisterMode, LPCWSTR lpszOperator, DWORD dwOperatorFormat)
{
    if (dwRegisterMode < LINEREGMODE_AUTOMATIC || dwRegisterMode > LINEREGMODE_MANAUTO) return LONG(LINEERR_INVALPARAM);
    // Automatic mode chooses the network itself; the other modes need an operator name.
    if (dwRegisterMode != LINEREGMODE_AUTOMATIC && (!lpszOperator || !*lpszOperator)) return LONG(LINEERR_INVALPARAM);
    Tapi& t = State();
    std::lock_guard<std::mutex> guard(t.lock);
    Line* line = FindLine(t, hLine);
    if (!line) return LONG(LINEERR_INVALLINEHANDLE);
    // Registration needs the radio; with it on, the simulated network accepts at once.
    const LONG request = NextRequest(t);
    // The radio is judged now, not when the message is read. With it off the call still returns a
    // request id, and the failure arrives in the reply.
    Queue(t, line->app, hLine, LINE_REPLY, line->instance, DWORD_PTR(request), RadioOff() ? LINEERR_OPERATIONFAILED : 0,
          0);
    return request;
}
