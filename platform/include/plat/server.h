// Platform-internal: the client side of the device server, for platform code, the device
// tool and tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../windef.h"

namespace plat {

// Starts a device server inside this process, on a thread, for the current device (tests).
// False with a message when a server already runs for the device or it cannot start.
bool StartInProcessServer(std::string* error = nullptr);
// Stops the in-process server and drops this process's connection (its windows go away).
void StopInProcessServer();

// Starts the device server in its own process: on demand (exits once no program has been
// connected for a few seconds) or to stay until asked to stop (the device tool's `server
// start`). True when a server runs afterwards. The program is `dorvane-device-server`, found
// through $DORVANE_DEVICE_SERVER, beside the running program or in the build tree.
bool StartServerProcess(bool persistent, std::string* error = nullptr);
// Makes sure a server runs for the current device: connects, else starts one on demand (in
// this process when the server program is not available). Every USER call does this itself.
bool EnsureServer(std::string* error = nullptr);
// Whether a server answers on the current device's socket (no start).
bool IsServerRunning();
// A program that StopServer ended, and how.
struct EndedProgram {
    int pid = 0;
    std::string name;  // its command name
    enum class How {
        Itself,      // it ended on WM_QUIT
        Terminated,  // it did not within the limit: SIGTERM ended it
        Killed,      // nor then: SIGKILL
    } how = How::Itself;
};
// Asks the device's server to exit; true when one was running. With end_programs_ms, the
// server first ends every other process that has windows, the newest first, one after the
// other: each is posted WM_CLOSE and WM_QUIT on its top-level windows and has that long to end
// before it is terminated. The programs it ended, in order, go to *ended.
bool StopServer(int end_programs_ms = 0, std::vector<EndedProgram>* ended = nullptr);

// Puts the shortcut NAME.lnk for `program` (a device path such as "\windows\Dialcore.exe")
// into the current device's start-up folder, \windows\startup: the device server program
// starts it when the device starts and again whenever it ends without being asked to
// (platform/device/startup_programs.h). False with a message when it cannot be written.
bool AddStartupProgram(const std::string& name, const std::u16string& program, std::string* error = nullptr);

// One window of the device's directory.
struct WindowInfo {
    HWND hwnd = nullptr;
    HWND owner = nullptr;
    int pid = 0;
    std::u16string class_name;
    std::u16string title;
    RECT rect{};
    bool visible = false;
    bool topmost = false;
    bool enabled = true;
    bool foreground = false;
    int z = 0;             // 0 is the front-most
    DWORD fullscreen = 0;  // last SHFullScreen state asked for
};
std::vector<WindowInfo> ListWindows();

// A source of work for the threads of this process that wait in a message loop: while such a
// thread waits, it also waits for `fd` to become readable and then calls `ready` with it, on
// that thread (a notice is then handled by the thread it is for, with no other thread in
// between). One source per process; fd -1 removes it. `ready` must not block for long. A
// thread with an input-idle probe to answer calls it too, readable or not: it returns once
// what another thread of the process took from the source is delivered.
void SetMessageWaitSource(int fd, void (*ready)(int fd));
// Whether a thread waits on the source now.
bool MessageWaitSourceWatched();

// Waits until the thread that owns `hwnd` (of this process or another) is input-idle: it has
// handled every message and input sent or posted to it before this call, has no timer due and
// has painted its visible windows, and waits for more. False when it is not idle within the
// time-out or the window is gone. On the caller's own window, this thread's messages are
// dispatched meanwhile.
bool WaitInputIdle(HWND hwnd, int timeout_ms);

// Waits until the screen has settled: no program of the device has a window waiting to be
// repainted, a message waiting to be handled or an animation timer about to fire, and nothing
// changed meanwhile. True once it has; false when timeout_ms pass first (or no server answers),
// with the processes that were still busy in *busy. This process's own windows are not waited
// for.
bool WaitScreenSettled(int timeout_ms, std::vector<int>* busy = nullptr);

// The user's input, routed by the server as if it came from the screen and keys. When a call
// returns, the input has been sent on to the process of the window it goes to: a window of the
// calling process has it in its queue, and what is sent to that process afterwards comes after it.
enum class PenAction {
    Down,
    Move,
    Up
};
bool InjectPen(PenAction action, int x, int y);
bool InjectTap(int x, int y);
bool InjectKey(UINT vk, bool up);
// A press and release of a key; characters ('a', 'Q', '5', '*', '#', ' ') press the key with
// shift where needed.
bool InjectKeyPress(UINT vk);
bool InjectChar(char16_t c);
// Types any text: each character reaches the foreground window as WM_CHAR (as typed on the
// desktop window), a line break as a press of Enter. All of it or, when it holds a control
// character other than tab and line break, an unpaired surrogate or more than 4096 units, none
// of it (false). With no window in front the text goes nowhere, as typing does.
bool InjectText(const std::u16string& text);

// The phone program sees every TALK and END press on this window (WM_KEYDOWN/WM_KEYUP).
bool WatchSystemKeys(HWND hwnd);

// Writes the framebuffer as a PNG file (24-bit RGB).
bool Screenshot(const std::string& png_path, std::string* error = nullptr);
// Framebuffer geometry of the running server: the device settings "screen" (qvga 240x320,
// vga 480x640), "orientation" (portrait, landscape: width and height swapped) and "depth" (16,
// 24, 32) when it started.
struct ScreenInfo {
    int width = 0, height = 0, bpp = 0;
    bool desktop = false;  // shown in a desktop window
};
bool GetScreenInfo(ScreenInfo* info);
// Reads one framebuffer pixel as 0x00RRGGBB (tests).
bool ReadScreenPixel(int x, int y, uint32_t* rgb);

// Message boxes in headless runs: the answer comes from $DORVANE_MESSAGEBOX_ANSWER or the
// device setting "messagebox_answer" (ok, cancel, yes, no, abort, retry, ignore or a number),
// else the box's safe default (IDOK for MB_OK, IDNO for MB_YESNO, IDCANCEL otherwise). With
// "screen", or with a desktop window and nothing scripted, the box is shown and the user answers.
// Each box asked for is appended to run/messageboxes.log as "type<TAB>caption<TAB>text<TAB>answer".
// Each MessageBeep is recorded in the device's sound log (plat/sound.h) and flashes the desktop
// window's frame; RecordedBeeps answers their types, oldest first.
struct MessageBoxRecord {
    UINT type = 0;
    std::u16string caption;
    std::u16string text;
    int answer = 0;
};
std::vector<MessageBoxRecord> RecordedMessageBoxes();
std::vector<UINT> RecordedBeeps();

}  // namespace plat
