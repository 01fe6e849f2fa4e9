// phone: the stand-in for the platform's phone program. It plays the network's side of calls
// (driven through its channel, plat/phone_standin.h) and the phone program's side (its windows,
// the TALK and END keys, the state values, the ring and the call log).
//
// Orders of state changes. Values are HKLM "System\State\Phone" unless said otherwise; every
// step is its own registry write, in this order.
//
// Incoming call, no other call active:
//   1. "Caller Number", "Caller Name", "Caller OID" deleted (they describe a call this phone
//      places).
//   2. "Incoming Caller Number"; "Incoming Caller Name" (deleted while unknown or late);
//      "Last Incoming Caller PropName" (deleted when no contact number matched, or while the
//      contact id is late); "Incoming Caller OID" (-1 while unknown or late).
//   3. "Active Call Count" + 1.
//   4. "Status" bit 0x10000 set.
//   5. The ring starts.
//   6. Once every program told of these values that has a top-most window has handled them
//      (at most 1 s), the window "Phone - Incoming" (class "Dialog") shown in the foreground.
// Incoming call while another is active (a waiting call): steps 2 to 6; "Caller ..." stay.
// Late name: "Incoming Caller Name" written after its delay. Late contact id: "Last Incoming
//   Caller PropName", then "Incoming Caller OID", after its delay. Nothing is written late once
//   the call stopped ringing.
// TALK (or Answer) while a call rings:
//   1. The ring stops. 2. "Status" bit 0x10000 cleared. 3. "Status" bit 0x20000000 set (it
//   stays set when another call was connected: that call is held). 4. "Phone - Incoming"
//   hidden, the window "Phone" shown in the foreground.
// TALK while no call rings: nothing.
// END (or Ignore) while a call rings (rejected):
//   1. The ring stops. 2. Logged as incoming, not connected, ended by the user.
//   3. "Active Call Count" - 1. 4. "Status" bit 0x10000 cleared. 5. "Phone - Incoming" hidden.
// END while a call is connected or dialled (the current call ends):
//   1. Logged. 2. "Active Call Count" - 1. 3. When no call is left: "Status" bits 0x20000000
//   and 0x20000 cleared (one write) and "Phone" hidden; else a held call becomes current and
//   the bits stay.
// The caller hangs up: a ringing call is missed (as END while ringing, logged as missed, with
//   HKCU "System\State\Phone" "Missed Call Count" + 1 before step 3); a connected or dialled
//   call ends as under END.
// So a program that sees the call end finds it in the call log already.
// Outgoing call (PhoneMakeCall, or the device tool):
//   1. When no other call is active: the "Incoming Caller ..." values deleted.
//   2. "Caller Number"; "Caller Name" (deleted when unknown); "Caller OID" (-1 when unknown).
//   3. "Active Call Count" + 1.
//   4. "Status" bit 0x20000 set.
//   5. "Phone" shown in the foreground ("Calling...").
//   On connection, one write of "Status" clears 0x20000 and sets 0x20000000, so that no
//   observer sees the outgoing bit clear after the connected bit is set, nor a moment without
//   either.
// "Active Call Count" is always lowered before a bit of "Status" is cleared. No call comes in
// or goes out while "Status" has the radio-off bit 0x10.
// Start and end: the phone starts with no call and its calls end with it (they are not
// logged): "Active Call Count" 0, then the bits 0x10000, 0x20000 and 0x20000000 of "Status"
// cleared, each written only when it is not so already. It ends when its device server goes
// away.
//
// Call log: every call is appended when it ends. Missed: IOM_MISSED. Rejected: IOM_INCOMING,
// not connected, fEnded. Answered: IOM_INCOMING, fConnected. Outgoing: IOM_OUTGOING, fOutgoing
// (fConnected once answered). fEnded marks a normal end, by either party (END or the other
// side hanging up); a missed call has none. A connected call's start time is the moment of
// connection, so that end - start is its duration; the others start when they rang or were
// dialled. A record that cannot be written is said in run/phone.log and in the answer to the
// request that ended the call.
//
// Ring: HKCU "ControlPanel\Sounds\RingTone0" "Sound" and "Script"; script "a" is silent.
// The sound category RingTone0 is played through \windows\ossvcs.dll (ordinals 84 and 86);
// without that library the ring is only recorded. Every ring start and stop is also written
// to run/phone.log.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "phone.h"
#include "pim_store.h"
#include "plat/device.h"
#include "plat/phone_standin.h"
#include "plat/registry.h"
#include "plat/server.h"
#include "plat/text.h"
#include "snapi.h"
#include "windows.h"

namespace {

using plat::WideToUtf8;
using plat::phone::CallRecord;

constexpr UINT WM_PHONE_REQUEST = WM_APP + 1;
constexpr UINT WM_PROGRAM_ENDED = WM_APP + 2;  // a watched program's process has ended
constexpr UINT_PTR kTickTimer = 1;
constexpr UINT_PTR kIdleTimer = 2;
constexpr UINT_PTR kFirstEventTimer = 100;
constexpr DWORD kIdleExitMs = 10000;
constexpr DWORD kIdleCheckMaxMs = 10 * 60 * 1000;
constexpr DWORD kDefaultAnswerMs = 1500;
// How long an incoming call's window waits for the programs that may show the call first.
constexpr int kCallScreenWaitMs = 1000;

const WCHAR kRingKey[] = u"ControlPanel\\Sounds\\RingTone0";
const WCHAR kRingCategory[] = u"RingTone0";

enum class CallState {
    Ringing,
    Dialling,
    Connected,
    Held
};

struct Call {
    int id = 0;
    bool incoming = true;
    CallState state = CallState::Ringing;
    std::u16string number;
    std::u16string name;          // empty: unknown
    std::u16string name_type;     // "m", "w"...; empty: none
    uint32_t oid = 0;             // 0: no contact
    bool private_number = false;  // no number: withheld by the caller (else: not available)
    bool name_written = false, oid_written = false;
    uint64_t start_ft = 0;  // rang or dialled
    uint64_t connect_ft = 0;
    DWORD connect_tick = 0;
};

struct Request {
    std::vector<std::string> words;
    std::string answer;  // "ok..." or "error\t..."
};

struct Event {
    enum Kind {
        LateName,
        LateOid,
        Answer
    } kind;
    int call = 0;
};

HWND g_keys = nullptr, g_incoming = nullptr, g_call = nullptr;
std::vector<Call> g_calls;
int g_next_call = 1;
std::map<UINT_PTR, Event> g_events;
UINT_PTR g_next_event = kFirstEventTimer;
DWORD g_last_activity = 0;
DWORD g_idle_from = 0;  // the activity the idle timer counts from
DWORD g_idle_wait = kIdleExitMs;
bool g_idle_armed = false, g_ticking = false, g_ending = false;
// The processes of the other programs with windows, which keep the phone wanted: the listener
// watches them (pidfd) and tells the key window when one has ended. Without pidfds the phone
// looks at the windows again on the idle timer.
bool g_watching = false, g_can_watch = false;
std::mutex g_watch_mu;
std::vector<int> g_watch;  // guarded by g_watch_mu
bool g_ringing = false;
std::u16string g_ring_text;  // what the ring does, for `status`
std::atomic<bool> g_stop{false};
int g_wake = -1;  // eventfd: the listener ends, or takes the processes to watch again
HFONT g_big = nullptr, g_small = nullptr;

// ---- helpers ------------------------------------------------------------------------------

uint64_t NowFt()
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

std::string U8(const std::u16string& s) { return WideToUtf8(s.data(), s.size()); }

// run/phone.log, cut to its newer half when it grows past kLogLimit. The phone is the log's
// only writer: it keeps the file open and counts what it wrote. Lines of one message's handling
// go out in one write when the handling ends (Log inside WndProc), others at once.
constexpr off_t kLogLimit = 256 * 1024;
int g_log_fd = -1;
off_t g_log_size = 0;
int g_handling = 0;  // depth of WndProc
std::string g_log_pending;

void CutLog(const std::string& path)
{
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fseek(f, long(g_log_size / 2), SEEK_SET);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    size_t nl = text.find('\n');
    text = nl == std::string::npos ? std::string() : text.substr(nl + 1);
    plat::WriteFileAtomically(path, text.data(), text.size(), false);
}

void FlushLog()
{
    if (g_log_pending.empty()) return;
    const std::string path = plat::DeviceDir() + "/run/phone.log";
    if (g_log_fd >= 0 && g_log_size > kLogLimit) {
        close(g_log_fd);
        g_log_fd = -1;
        CutLog(path);
    }
    if (g_log_fd < 0) {
        g_log_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        struct stat st {};
        g_log_size = g_log_fd >= 0 && fstat(g_log_fd, &st) == 0 ? st.st_size : 0;
        if (g_log_fd >= 0 && g_log_size > kLogLimit) {
            close(g_log_fd);
            g_log_fd = -1;
            CutLog(path);
            g_log_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            g_log_size = g_log_fd >= 0 && fstat(g_log_fd, &st) == 0 ? st.st_size : 0;
        }
    }
    if (g_log_fd >= 0) {
        ssize_t n = write(g_log_fd, g_log_pending.data(), g_log_pending.size());
        if (n > 0) g_log_size += n;
        if (n < 0) {
            // The folder may have gone: open it again next time.
            close(g_log_fd);
            g_log_fd = -1;
        }
    }
    g_log_pending.clear();
}

// Ends the listener thread (any thread may call it).
void StopListening()
{
    g_stop = true;
    if (g_wake >= 0) {
        uint64_t one = 1;
        ssize_t n = write(g_wake, &one, sizeof one);
        (void)n;
    }
}

void Log(const std::string& line)
{
    g_log_pending += line;
    g_log_pending += '\n';
    if (g_handling == 0) FlushLog();
}

// The state keys stay open for the life of the program: closing a written key flushes the
// registry file, which this program does not need for values that describe the moment.
HKEY StateKey(HKEY root)
{
    static HKEY machine = nullptr, user = nullptr;
    HKEY& key = root == HKEY_LOCAL_MACHINE ? machine : user;
    if (!key) RegCreateKeyExW(root, SN_PHONE_PATH, 0, nullptr, 0, KEY_WRITE | KEY_READ, nullptr, &key, nullptr);
    return key;
}

void SetText(LPCWSTR name, const std::u16string& value)
{
    if (HKEY key = StateKey(SN_PHONE_ROOT))
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       DWORD((value.size() + 1) * sizeof(WCHAR)));
}

void SetDword(HKEY root, LPCWSTR name, DWORD value)
{
    if (HKEY key = StateKey(root)) RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
}

void SetNumber(LPCWSTR name, DWORD value) { SetDword(SN_PHONE_ROOT, name, value); }

void Delete(LPCWSTR name)
{
    if (HKEY key = StateKey(SN_PHONE_ROOT)) RegDeleteValueW(key, name);
}

DWORD ReadNumber(HKEY root, LPCWSTR path, LPCWSTR name)
{
    DWORD v = 0;
    if (FAILED(RegistryGetDWORD(root, path, name, &v))) return 0;
    return v;
}

// Read-modify-write: other bits of "Status" (radio, roaming) belong to the device.
void ChangeStatus(DWORD set, DWORD clear)
{
    DWORD status = ReadNumber(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONESTATUS_VALUE);
    DWORD next = (status & ~clear) | set;
    if (next != status) SetNumber(SN_PHONESTATUS_VALUE, next);
}

bool RadioOff() { return ReadNumber(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONESTATUS_VALUE) & SN_PHONERADIOOFF_BITMASK; }

void SetActiveCount() { SetNumber(SN_PHONEACTIVECALLCOUNT_VALUE, DWORD(g_calls.size())); }

// No call: what a phone that starts, or one that ends with its calls, leaves behind. A phone
// that died in a call left its bits set; a call bit that stayed set would hide the next
// call's change from every program.
void ClearCallState()
{
    if (ReadNumber(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONEACTIVECALLCOUNT_VALUE) != 0)
        SetNumber(SN_PHONEACTIVECALLCOUNT_VALUE, 0);
    ChangeStatus(0, SN_PHONEINCOMINGCALL_BITMASK | SN_PHONECALLCALLING_BITMASK | SN_PHONECALLTALKING_BITMASK);
}

Call* FindCall(int id)
{
    for (auto& c : g_calls)
        if (c.id == id) return &c;
    return nullptr;
}

Call* FindState(CallState s)
{
    for (auto& c : g_calls)
        if (c.state == s) return &c;
    return nullptr;
}

bool AnyState(CallState s) { return FindState(s) != nullptr; }

std::u16string NameTypeOf(plat::pim::Field f)
{
    using namespace plat::pim;
    switch (f) {
    case kMobile: return u"m";
    case kHome: return u"h";
    case kHome2: return u"h2";
    case kHomeFax: return u"hfx";
    case kBusiness: return u"w";
    case kBusiness2: return u"w2";
    case kBusinessFax: return u"wfx";
    case kPager: return u"pgr";
    case kCar: return u"car";
    default: return u"";
    }
}

std::u16string DisplayName(const plat::pim::ContactRecord& r)
{
    using namespace plat::pim;
    std::u16string first = r.text[kFirstName], last = r.text[kLastName];
    if (!first.empty() || !last.empty()) return first.empty() ? last : last.empty() ? first : first + u" " + last;
    return r.text[kFileAs];
}

// Fills the contact match of a call: the number's contact, or the given contact id's.
void MatchContact(Call* c, bool name_given, uint32_t given_oid)
{
    auto store = plat::pim::Store::Current();
    if (!store) return;
    plat::pim::Field field = plat::pim::kMobile;
    uint32_t matched = c->number.empty() ? 0 : store->MatchNumber(c->number, &field);
    uint32_t oid = given_oid ? given_oid : matched;
    if (!oid) return;
    plat::pim::ContactRecord rec;
    if (FAILED(store->Load(oid, &rec))) {
        // An id from the network that is no contact is still passed on as it came.
        c->oid = given_oid;
        return;
    }
    c->oid = oid;
    if (!name_given) c->name = DisplayName(rec);
    if (matched == oid) c->name_type = NameTypeOf(field);
}

void Schedule(Event::Kind kind, int call, DWORD ms)
{
    UINT_PTR id = g_next_event++;
    g_events[id] = Event{kind, call};
    SetTimer(g_keys, id, ms == 0 ? 1 : ms, nullptr);
}

// ---- ring -----------------------------------------------------------------------------------

std::u16string ReadRingValue(LPCWSTR name)
{
    WCHAR buf[MAX_PATH + 1] = {};
    if (FAILED(RegistryGetString(HKEY_CURRENT_USER, kRingKey, name, buf, MAX_PATH + 1))) return u"";
    return buf;
}

using PlayFn = HRESULT (*)(LPCWSTR, DWORD);
using StopFn = HRESULT (*)(LPCWSTR);

template <typename Fn>
Fn SoundEntry(HMODULE lib, unsigned ordinal)
{
    FARPROC p = GetProcAddressW(lib, reinterpret_cast<LPCWSTR>(uintptr_t(ordinal)));
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(p));
}

void StartRing()
{
    if (g_ringing) return;
    std::u16string sound = ReadRingValue(u"Sound"), script = ReadRingValue(u"Script");
    g_ringing = true;
    if (script == u"a" || script == u"A") {
        g_ring_text = u"silent (script \"a\")";
        Log("ring\tsilent\t" + U8(sound) + "\t" + U8(script));
        return;
    }
    HMODULE lib = LoadLibraryW(u"\\windows\\ossvcs.dll");
    PlayFn play = lib ? SoundEntry<PlayFn>(lib, 84) : nullptr;
    if (play) play(kRingCategory, 0);
    if (lib) FreeLibrary(lib);
    g_ring_text = sound + u" (script \"" + script + u"\")" + (play ? u"" : u", recorded only");
    Log(std::string("ring\t") + (play ? "play" : "recorded") + "\t" + U8(sound) + "\t" + U8(script));
}

void StopRing()
{
    if (!g_ringing) return;
    g_ringing = false;
    g_ring_text.clear();
    HMODULE lib = LoadLibraryW(u"\\windows\\ossvcs.dll");
    StopFn stop = lib ? SoundEntry<StopFn>(lib, 86) : nullptr;
    if (stop) stop(kRingCategory);
    if (lib) FreeLibrary(lib);
    Log("ring\tstop");
}

// ---- windows --------------------------------------------------------------------------------

// Shown, raised and made the foreground window by one request (SW_SHOW activates): a program
// that takes the foreground back when this window takes it has one change to answer, not two.
void ShowFront(HWND w)
{
    ShowWindow(w, SW_SHOW);
    InvalidateRect(w, nullptr, FALSE);
}

// Waits, at most `limit_ms`, until every other program that is told of state changes and has
// a top-most window has handled what it was told: a program that shows the call on a screen of
// its own has put it up before the phone's window comes, which then stays behind it, never
// drawn over it.
void WaitForCallScreens(int limit_ms)
{
    std::vector<int> listeners;
    if (DIR* d = opendir(plat::RegistryNotifyDir().c_str())) {
        while (dirent* e = readdir(d)) {
            char* end = nullptr;
            const long pid = std::strtol(e->d_name, &end, 10);
            if (pid > 0 && end && *end == 0 && pid != getpid()) listeners.push_back(int(pid));
        }
        closedir(d);
    }
    if (listeners.empty()) return;
    std::vector<HWND> screens;
    for (const plat::WindowInfo& w : plat::ListWindows()) {
        if (!w.topmost || std::find(listeners.begin(), listeners.end(), w.pid) == listeners.end()) continue;
        listeners.erase(std::find(listeners.begin(), listeners.end(), w.pid));
        screens.push_back(w.hwnd);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    for (HWND w : screens) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || !plat::WaitInputIdle(w, int(left))) Log("incoming\tno answer from a call screen in time");
    }
}

void UpdateWindows()
{
    Call* ringing = FindState(CallState::Ringing);
    if (!ringing && IsWindowVisible(g_incoming)) ShowWindow(g_incoming, SW_HIDE);
    bool in_call = AnyState(CallState::Connected) || AnyState(CallState::Dialling) || AnyState(CallState::Held);
    if (!in_call && IsWindowVisible(g_call)) ShowWindow(g_call, SW_HIDE);
    InvalidateRect(g_incoming, nullptr, FALSE);
    InvalidateRect(g_call, nullptr, FALSE);
}

std::u16string Duration(const Call& c)
{
    DWORD s = (GetTickCount() - c.connect_tick) / 1000;
    char buf[32];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%u:%02u:%02u", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%02u:%02u", s / 60, s % 60);
    return plat::Utf8ToWide(buf);
}

std::u16string NumberTypeWord(const std::u16string& code)
{
    static const std::pair<const char16_t*, const char16_t*> kWords[] = {
        {u"m", u"Mobile"},  {u"h", u"Home"},       {u"h2", u"Home 2"}, {u"hfx", u"Home Fax"}, {u"w", u"Work"},
        {u"w2", u"Work 2"}, {u"wfx", u"Work Fax"}, {u"pgr", u"Pager"}, {u"car", u"Car"}};
    for (const auto& [c, word] : kWords)
        if (code == c) return word;
    return u"";
}

std::u16string Who(const Call& c) { return c.name.empty() || !c.name_written ? u"Unknown" : c.name; }

RECT ButtonRect(HWND w, int which)
{
    RECT rc;
    GetClientRect(w, &rc);
    int h = std::max(24, int(rc.bottom) / 8);
    int m = std::max(4, int(rc.right) / 30);
    int half = int(rc.right) / 2;
    RECT b{};
    b.top = rc.bottom - h - m;
    b.bottom = rc.bottom - m;
    if (which < 0) {
        b.left = m;
        b.right = rc.right - m;
    } else {
        b.left = which == 0 ? m : half + m / 2;
        b.right = which == 0 ? half - m / 2 : rc.right - m;
    }
    return b;
}

void Fill(HDC dc, const RECT& r, COLORREF color)
{
    HBRUSH b = CreateSolidBrush(color);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

void Text(HDC dc, const std::u16string& text, RECT r, HFONT font, COLORREF color, UINT format)
{
    SelectObject(dc, font);
    SetTextColor(dc, color);
    DrawTextW(dc, text.c_str(), int(text.size()), &r, format | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
}

void Button(HDC dc, const RECT& r, const std::u16string& label, COLORREF color)
{
    HBRUSH b = CreateSolidBrush(color);
    HGDIOBJ old_brush = SelectObject(dc, b);
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    RoundRect(dc, r.left, r.top, r.right, r.bottom, 10, 10);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(b);
    DeleteObject(pen);
    Text(dc, label, r, g_big, RGB(255, 255, 255), DT_CENTER);
}

void Paint(HWND w)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT rc;
    GetClientRect(w, &rc);
    Fill(dc, rc, RGB(244, 244, 244));
    int line = std::max(18, int(rc.bottom) / 12);
    RECT bar{0, 0, rc.right, line};
    Fill(dc, bar, RGB(40, 64, 96));
    SetBkMode(dc, TRANSPARENT);
    RECT title = bar;
    title.left += 6;
    Text(dc, w == g_incoming ? u"Phone - Incoming" : u"Phone", title, g_small, RGB(255, 255, 255), DT_LEFT);

    auto row = [&](int n) { return RECT{8, line * (n + 1), rc.right - 8, line * (n + 2)}; };
    if (w == g_incoming) {
        const Call* c = FindState(CallState::Ringing);
        if (c) {
            Text(dc, g_calls.size() > 1 ? u"Call waiting" : u"Incoming call", row(1), g_small, RGB(90, 90, 90),
                 DT_CENTER);
            Text(dc, Who(*c), row(2), g_big, RGB(0, 0, 0), DT_CENTER | DT_END_ELLIPSIS);
            Text(dc, c->number, row(3), g_small, RGB(0, 0, 0), DT_CENTER | DT_END_ELLIPSIS);
            if (c->oid_written && !NumberTypeWord(c->name_type).empty())
                Text(dc, NumberTypeWord(c->name_type), row(4), g_small, RGB(90, 90, 90), DT_CENTER);
        }
        Button(dc, ButtonRect(w, 0), u"Answer", RGB(0, 140, 60));
        Button(dc, ButtonRect(w, 1), u"Ignore", RGB(190, 30, 30));
    } else {
        const Call* c = FindState(CallState::Connected);
        if (!c) c = FindState(CallState::Dialling);
        if (c) {
            std::u16string state = c->state == CallState::Dialling ? u"Calling..." : u"Connected  " + Duration(*c);
            Text(dc, state, row(1), g_small, RGB(90, 90, 90), DT_CENTER);
            std::u16string who = c->name.empty() ? (c->incoming ? u"Unknown" : c->number) : c->name;
            Text(dc, who, row(2), g_big, RGB(0, 0, 0), DT_CENTER | DT_END_ELLIPSIS);
            Text(dc, c->number, row(3), g_small, RGB(0, 0, 0), DT_CENTER | DT_END_ELLIPSIS);
        }
        if (const Call* held = FindState(CallState::Held)) {
            std::u16string who = held->name.empty() ? held->number : held->name;
            Text(dc, u"On hold: " + who, row(5), g_small, RGB(90, 90, 90), DT_CENTER | DT_END_ELLIPSIS);
        }
        Button(dc, ButtonRect(w, -1), u"End", RGB(190, 30, 30));
    }
    EndPaint(w, &ps);
}

// ---- calls ----------------------------------------------------------------------------------

HRESULT LogCall(const Call& c, bool connected, bool ended, bool missed)
{
    CallRecord r;
    r.start = connected ? c.connect_ft : c.start_ft;
    r.end = NowFt();
    if (r.end < r.start) r.end = r.start;
    r.iom = uint32_t(c.incoming ? (missed ? IOM_MISSED : IOM_INCOMING) : IOM_OUTGOING);
    r.flags = (c.incoming ? 0u : uint32_t(plat::phone::kCallOutgoing)) |
              (connected ? uint32_t(plat::phone::kCallConnected) : 0u) |
              (ended ? uint32_t(plat::phone::kCallEnded) : 0u);
    if (ReadNumber(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONESTATUS_VALUE) & SN_PHONEROAMING_BITMASK)
        r.flags |= plat::phone::kCallRoam;
    r.cidt = uint32_t(!c.number.empty()  ? CALLERIDTYPE_AVAILABLE
                      : c.private_number ? CALLERIDTYPE_BLOCKED
                                         : CALLERIDTYPE_UNAVAILABLE);
    r.has_number = !c.number.empty();
    r.number = c.number;
    r.has_name = !c.name.empty();
    r.name = c.name;
    r.has_name_type = !c.name_type.empty();
    r.name_type = c.name_type;
    r.contact = c.oid;
    HRESULT hr = plat::phone::AppendCall(&r);
    Log("log\t" + std::to_string(r.iom) + "\t" + std::to_string(r.flags) + "\t" + U8(c.number) +
        (FAILED(hr) ? "\tfailed" : ""));
    return hr;
}

// The answer to a request that ended a call: "ok", or the error when its record was lost.
std::string EndAnswer(HRESULT logged)
{
    if (SUCCEEDED(logged)) return "ok";
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", unsigned(logged));
    const char* why = logged == HRESULT_FROM_WIN32(ERROR_DISK_FULL) ? "the disk is full" : "the store failed";
    return std::string("error\tthe call ended, but the call log did not take it: ") + why + " (" + code + ")";
}

void Remove(int id)
{
    g_calls.erase(std::remove_if(g_calls.begin(), g_calls.end(), [&](const Call& c) { return c.id == id; }),
                  g_calls.end());
}

// Ends a ringing call: rejected by the user, or missed when the caller gave up. The call log's
// answer.
HRESULT EndRinging(Call c, bool missed)
{
    StopRing();
    Remove(c.id);
    // The record and the missed-call count are there before the state says the call is over.
    HRESULT logged = LogCall(c, false, !missed, missed);
    if (missed) {
        DWORD missed_count = ReadNumber(SN_PHONEMISSEDCALLS_ROOT, SN_PHONEMISSEDCALLS_PATH, SN_PHONEMISSEDCALLS_VALUE);
        SetDword(SN_PHONEMISSEDCALLS_ROOT, SN_PHONEMISSEDCALLS_VALUE, missed_count + 1);
    }
    SetActiveCount();
    ChangeStatus(0, SN_PHONEINCOMINGCALL_BITMASK);
    UpdateWindows();
    return logged;
}

// Ends the connected or dialled call, by this phone's END or the other party: a normal end.
// The call log's answer.
HRESULT EndCurrent(Call c)
{
    bool connected = c.state == CallState::Connected || c.state == CallState::Held;
    Remove(c.id);
    HRESULT logged = LogCall(c, connected, true, false);
    SetActiveCount();
    Call* held = FindState(CallState::Held);
    bool other_connected = AnyState(CallState::Connected);
    if (held && !other_connected) {
        held->state = CallState::Connected;
        other_connected = true;
    }
    if (!other_connected && !AnyState(CallState::Dialling))
        ChangeStatus(0, SN_PHONECALLTALKING_BITMASK | SN_PHONECALLCALLING_BITMASK);
    else if (!AnyState(CallState::Dialling))
        ChangeStatus(0, SN_PHONECALLCALLING_BITMASK);
    UpdateWindows();
    return logged;
}

void Answer()
{
    Call* c = FindState(CallState::Ringing);
    if (!c) return;
    StopRing();
    if (Call* other = FindState(CallState::Connected)) other->state = CallState::Held;
    c->state = CallState::Connected;
    c->connect_ft = NowFt();
    c->connect_tick = GetTickCount();
    ChangeStatus(0, SN_PHONEINCOMINGCALL_BITMASK);
    ChangeStatus(SN_PHONECALLTALKING_BITMASK, 0);
    ShowWindow(g_incoming, SW_HIDE);
    ShowFront(g_call);
    Log("answer\t" + U8(c->number));
}

// The call log's answer for the call that ended; S_OK when none did.
HRESULT EndKey()
{
    if (Call* ringing = FindState(CallState::Ringing)) return EndRinging(*ringing, false);
    if (Call* c = FindState(CallState::Connected)) return EndCurrent(*c);
    if (Call* c = FindState(CallState::Dialling)) return EndCurrent(*c);
    return S_OK;
}

void WriteIncomingValues(const Call& c, bool name_now, bool oid_now)
{
    if (c.number.empty())
        Delete(SN_PHONEINCOMINGCALLERNUMBER_VALUE);  // a withheld number is no value at all
    else
        SetText(SN_PHONEINCOMINGCALLERNUMBER_VALUE, c.number);
    if (name_now && !c.name.empty())
        SetText(SN_PHONEINCOMINGCALLERNAME_VALUE, c.name);
    else
        Delete(SN_PHONEINCOMINGCALLERNAME_VALUE);
    if (oid_now && !c.name_type.empty())
        SetText(SN_PHONELASTINCOMINGCALLERPROPNAME_VALUE, c.name_type);
    else
        Delete(SN_PHONELASTINCOMINGCALLERPROPNAME_VALUE);
    SetNumber(SN_PHONEINCOMINGCALLERCONTACT_VALUE, oid_now && c.oid ? c.oid : 0xFFFFFFFF);
}

// The caller name word of a request: "-" for none, else "=" and the name. An error answer, or
// empty when the word is good.
std::string NameWord(const std::string& word, std::u16string* name)
{
    name->clear();
    if (word == "-") return "";
    if (word.empty() || word[0] != '=') return "error\tmalformed name";
    *name = plat::Utf8ToWide(word.substr(1));
    if (name->empty() || !plat::phone::IsValidText(*name, plat::phone::kMaxNameChars))
        return "error\tthe name is empty, too long or holds control characters";
    return "";
}

std::string Incoming(const std::vector<std::string>& w)
{
    // incoming NUMBER NAME OID LATE_NAME_MS LATE_OID_MS; NUMBER "-" is a caller whose number
    // the network does not give, "-private" one who withholds it.
    if (w.size() != 6) return "error\tincoming takes 5 arguments";
    const bool withheld = w[1] == "-" || w[1] == "-private";
    std::u16string number = withheld ? std::u16string() : plat::Utf8ToWide(w[1]);
    if (!withheld && !plat::phone::IsValidNumber(number)) return "error\tnot a phone number: " + w[1];
    const bool name_given = w[2] != "-";
    std::u16string name;
    if (std::string error = NameWord(w[2], &name); !error.empty()) return error;
    auto parse = [](const std::string& s, uint64_t max, int64_t* out) {
        if (s == "-") {
            *out = -1;
            return true;
        }
        if (s.empty() || s.size() > 10 || s.find_first_not_of("0123456789") != std::string::npos) return false;
        uint64_t v = std::stoull(s);
        if (v > max) return false;
        *out = int64_t(v);
        return true;
    };
    int64_t oid = -1, late_name = -1, late_oid = -1;
    if (!parse(w[3], 0xFFFFFFFEull, &oid) || oid == 0) return "error\tnot a contact id: " + w[3];
    if (!parse(w[4], 600000, &late_name)) return "error\tnot a delay in milliseconds: " + w[4];
    if (!parse(w[5], 600000, &late_oid)) return "error\tnot a delay in milliseconds: " + w[5];
    if (g_calls.size() >= 2 || AnyState(CallState::Ringing) || AnyState(CallState::Dialling))
        return "error\trefused: the phone cannot take another call now";
    if (RadioOff()) return "error\trefused: the radio is off";

    Call c;
    c.id = g_next_call++;
    c.incoming = true;
    c.state = CallState::Ringing;
    c.number = number;
    c.private_number = w[1] == "-private";
    c.name = name;
    c.start_ft = NowFt();
    MatchContact(&c, name_given, oid > 0 ? uint32_t(oid) : 0);
    c.name_written = late_name < 0;
    c.oid_written = late_oid < 0;
    bool first = g_calls.empty();
    g_calls.push_back(c);
    if (first) {
        Delete(SN_PHONECALLERNUMBER_VALUE);
        Delete(SN_PHONECALLERNAME_VALUE);
        Delete(SN_PHONECALLERCONTACT_VALUE);
    }
    WriteIncomingValues(c, c.name_written, c.oid_written);
    SetActiveCount();
    ChangeStatus(SN_PHONEINCOMINGCALL_BITMASK, 0);
    StartRing();
    WaitForCallScreens(kCallScreenWaitMs);
    ShowFront(g_incoming);
    if (late_name >= 0) Schedule(Event::LateName, c.id, DWORD(late_name));
    if (late_oid >= 0) Schedule(Event::LateOid, c.id, DWORD(late_oid));
    Log("incoming\t" + std::to_string(c.id) + "\t" + w[1]);
    return "ok\t" + std::to_string(c.id);
}

std::string Outgoing(const std::vector<std::string>& w)
{
    // outgoing NUMBER NAME ANSWER_AFTER_MS
    if (w.size() != 4) return "error\toutgoing takes 3 arguments";
    std::u16string number = plat::Utf8ToWide(w[1]);
    if (!plat::phone::IsValidNumber(number)) return "error\tnot a phone number: " + w[1];
    const bool name_given = w[2] != "-";
    std::u16string name;
    if (std::string error = NameWord(w[2], &name); !error.empty()) return error;
    int64_t answer_ms = -1;
    if (w[3] == "default") {
        std::string s = plat::GetDeviceSetting("phone_answer_ms", std::to_string(kDefaultAnswerMs));
        answer_ms = s.find_first_not_of("0123456789") == std::string::npos && !s.empty() && s.size() < 7
                        ? std::stoll(s)
                        : kDefaultAnswerMs;
    } else if (w[3] != "-") {
        if (w[3].empty() || w[3].size() > 6 || w[3].find_first_not_of("0123456789") != std::string::npos)
            return "error\tnot a delay in milliseconds: " + w[3];
        answer_ms = std::stoll(w[3]);
    }
    if (g_calls.size() >= 2 || AnyState(CallState::Ringing) || AnyState(CallState::Dialling))
        return "error\trefused: the phone cannot place another call now";
    if (RadioOff()) return "error\trefused: the radio is off";

    Call c;
    c.id = g_next_call++;
    c.incoming = false;
    c.state = CallState::Dialling;
    c.number = number;
    c.name = name;
    c.start_ft = NowFt();
    c.name_written = c.oid_written = true;
    MatchContact(&c, name_given, 0);
    bool first = g_calls.empty();
    if (Call* other = FindState(CallState::Connected)) other->state = CallState::Held;
    g_calls.push_back(c);
    if (first) {
        Delete(SN_PHONEINCOMINGCALLERNUMBER_VALUE);
        Delete(SN_PHONEINCOMINGCALLERNAME_VALUE);
        Delete(SN_PHONEINCOMINGCALLERCONTACT_VALUE);
        Delete(SN_PHONELASTINCOMINGCALLERPROPNAME_VALUE);
    }
    SetText(SN_PHONECALLERNUMBER_VALUE, c.number);
    if (!c.name.empty())
        SetText(SN_PHONECALLERNAME_VALUE, c.name);
    else
        Delete(SN_PHONECALLERNAME_VALUE);
    SetNumber(SN_PHONECALLERCONTACT_VALUE, c.oid ? c.oid : 0xFFFFFFFF);
    SetActiveCount();
    ChangeStatus(SN_PHONECALLCALLING_BITMASK, 0);
    ShowFront(g_call);
    if (answer_ms >= 0) Schedule(Event::Answer, c.id, DWORD(answer_ms));
    Log("outgoing\t" + std::to_string(c.id) + "\t" + w[1]);
    return "ok\t" + std::to_string(c.id);
}

const char* StateName(CallState s)
{
    switch (s) {
    case CallState::Ringing: return "ringing";
    case CallState::Dialling: return "dialling";
    case CallState::Connected: return "connected";
    case CallState::Held: return "held";
    }
    return "?";
}

std::string Status()
{
    std::string out = "calls " + std::to_string(g_calls.size()) + "\n";
    for (const Call& c : g_calls) {
        out +=
            "call " + std::to_string(c.id) + ": " + (c.incoming ? "incoming" : "outgoing") + ", " + StateName(c.state);
        if (c.state == CallState::Connected || c.state == CallState::Held) out += " " + U8(Duration(c));
        out += ", " + (!c.number.empty() ? U8(c.number) : c.private_number ? "private number" : "no number");
        if (!c.name.empty()) out += ", \"" + U8(c.name) + "\"" + (c.name_written ? "" : " (late)");
        if (c.oid) out += ", contact " + std::to_string(c.oid) + (c.oid_written ? "" : " (late)");
        if (!c.name_type.empty()) out += " (" + U8(c.name_type) + ")";
        out += "\n";
    }
    out += "ring " + (g_ringing ? U8(g_ring_text) : std::string("none")) + "\n";
    return out;
}

void HandleRequest(Request* req)
{
    g_last_activity = GetTickCount();
    const auto& w = req->words;
    const std::string& verb = w[0];
    auto no_args = [&]() { return w.size() == 1; };
    if (verb == "incoming")
        req->answer = Incoming(w);
    else if (verb == "outgoing")
        req->answer = Outgoing(w);
    else if (verb == "answer" && no_args()) {
        if (!AnyState(CallState::Ringing))
            req->answer = "error\tno call is ringing";
        else {
            Answer();
            req->answer = "ok";
        }
    } else if (verb == "end" && no_args()) {
        if (g_calls.empty())
            req->answer = "error\tthere is no call";
        else
            req->answer = EndAnswer(EndKey());
    } else if (verb == "hangup" && no_args()) {
        // The other party of the newest call gives up.
        if (g_calls.empty())
            req->answer = "error\tthere is no call";
        else {
            Call c = g_calls.back();
            req->answer = EndAnswer(c.state == CallState::Ringing ? EndRinging(c, true) : EndCurrent(c));
        }
    } else if (verb == "status" && no_args()) {
        req->answer = "ok\t" + Status();
    } else if (verb == "quit" && no_args()) {
        StopListening();
        PostQuitMessage(0);
        req->answer = "ok";
    } else {
        req->answer = "error\tunknown request: " + verb;
    }
}

void OnEvent(const Event& e)
{
    Call* c = FindCall(e.call);
    if (!c) return;
    switch (e.kind) {
    case Event::LateName:
        if (c->state != CallState::Ringing || c->name_written) return;
        c->name_written = true;
        if (!c->name.empty()) SetText(SN_PHONEINCOMINGCALLERNAME_VALUE, c->name);
        break;
    case Event::LateOid:
        if (c->state != CallState::Ringing || c->oid_written) return;
        c->oid_written = true;
        if (!c->name_type.empty()) SetText(SN_PHONELASTINCOMINGCALLERPROPNAME_VALUE, c->name_type);
        if (c->oid) SetNumber(SN_PHONEINCOMINGCALLERCONTACT_VALUE, c->oid);
        break;
    case Event::Answer:
        if (c->state != CallState::Dialling) return;
        c->state = CallState::Connected;
        c->connect_ft = NowFt();
        c->connect_tick = GetTickCount();
        ChangeStatus(SN_PHONECALLTALKING_BITMASK, SN_PHONECALLCALLING_BITMASK);
        Log("connected\t" + U8(c->number));
        break;
    }
    InvalidateRect(g_incoming, nullptr, FALSE);
    InvalidateRect(g_call, nullptr, FALSE);
}

// The phone wakes only for its deadlines: the duration line once a second while a call is
// connected, and the end of the program once nothing has needed it for kIdleExitMs. While
// other programs have windows the phone is still wanted: it waits for one of their processes
// to end and looks again then (or, without pidfds, after twice the last wait, up to
// kIdleCheckMaxMs).
void ArmIdle(DWORD ms)
{
    SetTimer(g_keys, kIdleTimer, ms, nullptr);
    g_idle_armed = true;
}

int OpenPidFd(int pid) { return int(syscall(SYS_pidfd_open, pid, 0)); }

// The processes of the other programs' windows.
std::vector<int> OtherPrograms()
{
    const int me = int(getpid());
    std::vector<int> pids;
    for (const auto& w : plat::ListWindows())
        if (w.pid != me && w.pid > 0 && std::find(pids.begin(), pids.end(), w.pid) == pids.end()) pids.push_back(w.pid);
    return pids;
}

void Watch(std::vector<int> pids)
{
    {
        std::lock_guard<std::mutex> lk(g_watch_mu);
        g_watch = std::move(pids);
    }
    g_watching = true;
    uint64_t one = 1;
    ssize_t n = write(g_wake, &one, sizeof one);
    (void)n;
}

// No call: the phone ends kIdleExitMs after the last request when no other program has a
// window; otherwise it is wanted until their processes have ended.
void LookAtPrograms()
{
    std::vector<int> pids = OtherPrograms();
    if (!pids.empty() && g_can_watch) {
        if (g_idle_armed) KillTimer(g_keys, kIdleTimer);
        g_idle_armed = false;
        Watch(std::move(pids));
        return;
    }
    g_watching = false;
    if (!pids.empty()) {
        ArmIdle(g_idle_wait);
        return;
    }
    g_idle_wait = kIdleExitMs;
    const DWORD since = GetTickCount() - g_last_activity;
    ArmIdle(since >= kIdleExitMs ? 1 : kIdleExitMs - since);
}

void ScheduleChecks()
{
    if (g_ending || !g_keys) return;
    const bool connected = AnyState(CallState::Connected) || AnyState(CallState::Held);
    if (connected != g_ticking) {
        if (connected)
            SetTimer(g_keys, kTickTimer, 1000, nullptr);
        else
            KillTimer(g_keys, kTickTimer);
        g_ticking = connected;
    }
    if (!g_calls.empty()) {
        if (g_idle_armed) KillTimer(g_keys, kIdleTimer);
        g_idle_armed = false;
        g_last_activity = GetTickCount();
        g_idle_wait = kIdleExitMs;
        return;
    }
    if ((g_idle_armed || g_watching) && g_idle_from == g_last_activity) return;
    g_idle_from = g_last_activity;
    LookAtPrograms();
}

void OnIdle()
{
    KillTimer(g_keys, kIdleTimer);
    g_idle_armed = false;
    if (!g_calls.empty()) return;
    if (OtherPrograms().empty()) {
        StopListening();
        PostQuitMessage(0);
        return;
    }
    g_idle_wait = std::min(g_idle_wait * 2, kIdleCheckMaxMs);
    LookAtPrograms();
}

// A watched program has ended: the others are looked at again.
void OnProgramEnded()
{
    g_watching = false;
    if (g_calls.empty()) LookAtPrograms();
}

LRESULT HandleMessage(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_PAINT: Paint(w); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_KEYDOWN:
        // TALK and END reach the key window, which sees every press; here they would count twice.
        if (w == g_keys && wp == VK_F3)
            Answer();
        else if (w == g_keys && wp == VK_F4)
            EndKey();
        else if (w == g_incoming && wp == VK_F1)
            Answer();
        else if (w == g_incoming && wp == VK_F2)
            EndKey();
        else if (w == g_call && (wp == VK_F1 || wp == VK_F2))
            EndKey();
        return 0;
    case WM_LBUTTONUP: {
        POINT p{short(LOWORD(lp)), short(HIWORD(lp))};
        if (w == g_incoming) {
            RECT a = ButtonRect(w, 0), b = ButtonRect(w, 1);
            if (PtInRect(&a, p))
                Answer();
            else if (PtInRect(&b, p))
                EndKey();
        } else if (w == g_call) {
            RECT e = ButtonRect(w, -1);
            if (PtInRect(&e, p) && (AnyState(CallState::Connected) || AnyState(CallState::Dialling))) EndKey();
        }
        return 0;
    }
    case WM_TIMER:
        if (w == g_keys && wp == kTickTimer)
            InvalidateRect(g_call, nullptr, FALSE);
        else if (w == g_keys && wp == kIdleTimer)
            OnIdle();
        else if (w == g_keys) {
            KillTimer(w, wp);
            auto it = g_events.find(wp);
            if (it != g_events.end()) {
                Event e = it->second;
                g_events.erase(it);
                OnEvent(e);
            }
        }
        return 0;
    case WM_PHONE_REQUEST: HandleRequest(reinterpret_cast<Request*>(lp)); return 1;
    case WM_PROGRAM_ENDED: OnProgramEnded(); return 0;
    case WM_CLOSE:
        // The phone program is not closed by other programs.
        return 0;
    default: return DefWindowProcW(w, msg, wp, lp);
    }
}

// What one message's handling logged goes out in one write, and the timers follow the calls.
LRESULT CALLBACK WndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    ++g_handling;
    LRESULT result = HandleMessage(w, msg, wp, lp);
    if (--g_handling == 0) {
        ScheduleChecks();
        FlushLog();
    }
    return result;
}

// ---- channel --------------------------------------------------------------------------------

void Reply(int fd, const std::string& text)
{
    std::string out = text + "\n";
    size_t done = 0;
    while (done < out.size()) {
        ssize_t n = send(fd, out.data() + done, out.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

void Serve(int client)
{
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid()) {
        Reply(client, "error\tnot the device's user");
        return;
    }
    std::string line;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    char buf[512];
    while (line.find('\n') == std::string::npos && line.size() <= plat::phone::kMaxPhoneRequest) {
        int left =
            int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        if (left <= 0) return;
        pollfd p{client, POLLIN, 0};
        int rc = poll(&p, 1, left);
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) return;
        ssize_t n = recv(client, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        line.append(buf, size_t(n));
    }
    size_t nl = line.find('\n');
    if (nl == std::string::npos || nl + 1 != line.size()) {
        Reply(client, line.size() > plat::phone::kMaxPhoneRequest
                          ? "error\trequest too long"
                          : "error\ta request is one line ending with a newline");
        return;
    }
    line.pop_back();
    Request req;
    std::string error;
    if (!plat::phone::ParsePhoneRequest(line, &req.words, &error)) {
        Reply(client, "error\t" + error);
        return;
    }
    if (req.words[0] == "ping" && req.words.size() == 1) {
        Reply(client, "ok");
        return;
    }
    if (!SendMessageW(g_keys, WM_PHONE_REQUEST, 0, reinterpret_cast<LPARAM>(&req))) req.answer = "error\tphone busy";
    Reply(client, req.answer);
}

// Sleeps until a request comes or the program ends.
// The listener: requests on the channel, the end of watched programs, and the end of the
// phone.
void Listen(int server)
{
    std::map<int, int> watched;  // pid -> pidfd
    auto sync = [&] {
        std::vector<int> want;
        {
            std::lock_guard<std::mutex> lk(g_watch_mu);
            want = g_watch;
        }
        bool ended = false;
        for (auto it = watched.begin(); it != watched.end();) {
            if (std::find(want.begin(), want.end(), it->first) == want.end()) {
                close(it->second);
                it = watched.erase(it);
            } else {
                ++it;
            }
        }
        for (int pid : want) {
            if (watched.count(pid)) continue;
            int fd = OpenPidFd(pid);
            if (fd >= 0)
                watched[pid] = fd;
            else
                ended = true;  // gone already
        }
        return ended;
    };
    std::vector<pollfd> p;
    while (!g_stop) {
        p.assign({{server, POLLIN, 0}, {g_wake, POLLIN, 0}});
        for (const auto& [pid, fd] : watched) p.push_back({fd, POLLIN, 0});
        int rc = poll(p.data(), nfds_t(p.size()), -1);
        if (rc < 0 && errno != EINTR) break;
        if (rc <= 0 || g_stop) continue;
        bool ended = false;
        for (size_t i = 2; i < p.size(); ++i) {
            if (!p[i].revents) continue;
            for (auto it = watched.begin(); it != watched.end(); ++it)
                if (it->second == p[i].fd) {
                    close(it->second);
                    watched.erase(it);
                    break;
                }
            ended = true;
        }
        if (p[1].revents & POLLIN) {
            uint64_t count = 0;
            ssize_t n = read(g_wake, &count, sizeof count);
            (void)n;
            if (g_stop) break;
            ended = sync() || ended;
        }
        if (ended) {
            // Not watched again until the key window has looked at the programs anew.
            {
                std::lock_guard<std::mutex> lk(g_watch_mu);
                g_watch.clear();
            }
            for (const auto& [pid, fd] : watched) close(fd);
            watched.clear();
            PostMessageW(g_keys, WM_PROGRAM_ENDED, 0, 0);
        }
        if (!(p[0].revents & POLLIN)) continue;
        int client = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        Serve(client);
        close(client);
    }
    for (const auto& [pid, fd] : watched) close(fd);
}

int OpenChannel(std::string* error)
{
    std::string path = plat::phone::PhoneSocketPath();
    sockaddr_un addr{};
    if (path.size() >= sizeof(addr.sun_path)) {
        *error = "the device path is too long for the phone's socket";
        return -1;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    unlink(path.c_str());
    mode_t old = umask(077);
    int rc = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    umask(old);
    if (rc != 0 || listen(fd, 16) != 0) {
        *error = "cannot listen on " + path + ": " + std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

HWND MakeWindow(LPCWSTR cls, LPCWSTR title, int w, int h)
{
    return CreateWindowExW(0, cls, title, 0, 0, 0, w, h, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

HFONT Font(int height, int weight)
{
    LOGFONTW lf{};
    lf.lfHeight = -height;
    lf.lfWeight = weight;
    lf.lfQuality = CLEARTYPE_QUALITY;
    const char16_t face[] = u"Tahoma";
    std::memcpy(lf.lfFaceName, face, sizeof(face));
    return CreateFontIndirectW(&lf);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    // One phone per device: the lock lives as long as the process.
    std::string lock_path = plat::DeviceDir() + "/run/phone.lock";
    int lock = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0) return 0;

    std::string error;
    if (!plat::EnsureServer(&error)) {
        std::fprintf(stderr, "phone: %s\n", error.c_str());
        return 1;
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = instance;
    wc.lpszClassName = u"Dialog";
    WNDCLASSW keys = wc;
    keys.lpszClassName = u"PhoneKeys";
    if (!RegisterClassW(&wc) || !RegisterClassW(&keys)) {
        std::fprintf(stderr, "phone: cannot register the window classes\n");
        return 1;
    }
    int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    int icon = GetSystemMetrics(SM_CXICON);
    g_big = Font(icon * 5 / 8, FW_BOLD);
    g_small = Font(icon * 7 / 16, FW_NORMAL);
    g_keys = MakeWindow(u"PhoneKeys", u"Phone Keys", 0, 0);
    g_incoming = MakeWindow(u"Dialog", u"Phone - Incoming", w, h);
    g_call = MakeWindow(u"Dialog", u"Phone", w, h);
    if (!g_keys || !g_incoming || !g_call || !plat::WatchSystemKeys(g_keys)) {
        std::fprintf(stderr, "phone: cannot create its windows\n");
        return 1;
    }
    int channel = OpenChannel(&error);
    if (channel < 0) {
        std::fprintf(stderr, "phone: %s\n", error.c_str());
        return 1;
    }
    ClearCallState();
    g_wake = eventfd(0, EFD_CLOEXEC);
    if (g_wake < 0) {
        std::fprintf(stderr, "phone: %s\n", std::strerror(errno));
        return 1;
    }
    if (int self = OpenPidFd(int(getpid())); self >= 0) {
        g_can_watch = true;
        close(self);
    }
    g_last_activity = GetTickCount();
    ScheduleChecks();
    Log("started\t" + std::to_string(getpid()));
    std::thread listener(Listen, channel);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    g_ending = true;
    StopListening();
    if (!plat::IsServerRunning()) Log("server gone");
    StopRing();
    // Calls do not outlive the phone.
    g_calls.clear();
    ClearCallState();
    // Gone windows end a request that the listener is still handing over.
    DestroyWindow(g_incoming);
    DestroyWindow(g_call);
    DestroyWindow(g_keys);
    listener.join();
    close(g_wake);
    close(channel);
    unlink(plat::phone::PhoneSocketPath().c_str());
    Log("stopped");
    return 0;
}
