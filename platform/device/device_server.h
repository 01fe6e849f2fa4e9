// The device server: the window system and shell of one simulated device.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol.h"
#include "startup_programs.h"

namespace plat::device {

// The user's input at a desktop window, in order.
struct PresenterInput {
    struct Item {
        enum Kind {
            kPen,
            kKey,
            kText
        } kind;
        int a = 0, b = 0, c = 0;  // pen: kind, x, y; key: vk, up
        std::u16string text;      // typed characters
    };
    bool quit = false;
    bool exposed = false;  // the window must be shown again
    bool lost = false;     // the window's picture was lost: all of it again
    std::vector<Item> items;
};

// A desktop window that presents the framebuffer. Every event the window takes writes a byte to
// the wake descriptor it was made with.
class Presenter {
public:
    virtual ~Presenter() = default;
    // The display connection to wait on for the window's events; -1 when its events only come
    // from this process.
    virtual int Fd() const = 0;
    virtual uint64_t FramesShown() const = 0;
    // The input since the last call; never waits.
    virtual void TakeInput(PresenterInput* input) = 0;
    // Shows the framebuffer: `damage` is the part that changed since the last frame (may be
    // empty); `flash` lights up the window's frame.
    virtual void Present(const wire::Rect& damage, bool flash) = 0;
};
// Makes a window for the framebuffer `pixels` described by `fb`; null when none can open.
using PresenterFactory = std::unique_ptr<Presenter> (*)(const wire::FramebufferHeader& fb, const uint8_t* pixels,
                                                        int wake_fd);

struct ServerOptions {
    std::string device_dir;
    // Exit once no process but the server's own start-up programs has been connected for this
    // long (0: never), ending those. Servers started on demand use it so that they do not
    // outlive the programs of a test.
    int idle_exit_seconds = 0;
    // Makes the desktop window that shows the screen (desktop_window.h: the server program's
    // SDL2 window); null, or a window that cannot open, leaves the server headless.
    PresenterFactory desktop = nullptr;
    // Keep the clock's state value current: written when the device's minute changes (the
    // server wakes for that alone). Servers inside a test process leave the clock to the test.
    bool publish_clock = false;
    // Start the programs of the device's start-up folder and start again those that end
    // without being asked to (startup_programs.h). The server program does; servers inside a
    // test process start nothing.
    bool start_programs = false;
};

class DeviceServer {
public:
    DeviceServer();
    ~DeviceServer();
    DeviceServer(const DeviceServer&) = delete;
    DeviceServer& operator=(const DeviceServer&) = delete;

    // Takes the device's server lock, creates the framebuffer and listens on the socket.
    // False with a message when another server holds the device or the device is unusable.
    bool Open(const ServerOptions& options, std::string* error);
    // Serves until Stop() or a kStop request (or the idle limit). Call after Open.
    void Run();
    // Thread-safe: makes Run return.
    void Stop();
    // Thread-safe: how often Run woke for its timer alone (nothing asked for it).
    uint64_t TimerWakes() const { return timer_wakes_; }
    // Thread-safe: frames shown in the desktop window, and beeps it flashed for.
    uint64_t PresentedFrames() const { return presented_frames_; }
    uint64_t FlashedBeeps() const { return flashed_beeps_; }
    // Thread-safe: the desktop window shows the framebuffer as it is and owes no frame.
    bool WindowAtRest() const { return window_at_rest_; }

private:
    struct Client {
        int fd = -1;
        int32_t pid = 0;
        int32_t peer_pid = 0;     // the process at the other end of the socket, as the kernel says
        uint64_t order = 0;       // connections are numbered as they come
        bool introduced = false;  // it said hello: a process's connection, which reads events
    };
    struct Window {
        wire::WindowRecord rec;
        int fd = -1;
        std::vector<wire::Rect> vis;  // visible region, screen coordinates
        wire::Rect last_rect;
        bool painted_once = false;
    };
    struct HotKey {
        uint64_t hwnd;
        int32_t id;
        uint32_t mods;
        uint32_t vk;
        uint64_t order;
    };
    struct PendingSend {
        int from_fd;
        uint32_t seq;
        int to_fd;
    };

    // One request being served: who asked, and whether the visible regions need computing
    // again once it is answered.
    struct Call {
        int fd;
        uint32_t seq;
        Client& client;
        bool changed = false;
    };

    void Accept();
    void ReadClient(int fd);
    void DropClient(int fd);
    void SendPacket(int fd, const wire::Writer& w);
    // Sends an event of protocol.h to a process.
    template <class Ev>
    void Notify(int fd, const Ev& ev)
    {
        SendPacket(fd, wire::Pack(wire::kTypeOf<Ev>, 0, ev));
    }

    // Requests (device_requests.cpp): Dispatch finds the request's type in the list of
    // protocol.h, Serve reads it, hands it to its Handle and sends the reply Handle gives (none
    // when it answered itself or answers later). Each request of the list has its Handle there.
    void Dispatch(int fd, const std::vector<uint8_t>& packet);
    template <class Request>
    void Serve(Call& call, const std::vector<uint8_t>& packet);
    template <class Request>
    std::optional<typename Request::Reply> Handle(Call& call, const Request& req);
    template <class Request>
    void Answer(Call& call, const typename Request::Reply& reply)
    {
        SendPacket(call.fd, wire::Pack(wire::kTypeOf<Request>, call.seq, reply));
    }

    // Waiting for the screen to settle (device_settle.cpp): rounds of kEvSettledQuery to every
    // process but the waiters', until two rounds in a row find every process settled and no
    // request changed anything meanwhile.
    using Clock = std::chrono::steady_clock;
    // A wait of kWaitSettled, answered later; a process's answer to the round that is out.
    void BeginSettleWait(Call& call, uint32_t timeout_ms);
    void TakeSettledAnswer(Call& call, uint32_t token, bool settled);
    void StartSettleRound();
    void FinishSettleRound();
    // Answers the waits whose time is over and starts a round that is due.
    void ServiceSettle(Clock::time_point now);
    // Milliseconds until ServiceSettle has something to do; -1 when nothing waits.
    int SettleTimeoutMs(Clock::time_point now) const;
    void DropFromSettle(int fd);

    // Ending the programs before a stop (device_stop.cpp): one at a time, the newest first.
    void BeginEnding(Call& call, uint32_t limit_ms);
    // Asks the next program to end, or answers the stop and stops when none is left.
    void EndNextProgram();
    // Terminates or kills the program being ended once its time is over.
    void ServiceEnding(Clock::time_point now);
    int EndingTimeoutMs(Clock::time_point now) const;
    void DropFromEnding(int fd);
    // After the last request: the socket goes, then the device's lock, and only then are the
    // connections that asked for the stop closed, so that an asker that sees its connection end
    // knows that a new server can take the device.
    void LetGo();

    // Window bookkeeping.
    Window* Find(uint64_t hwnd);
    // The window's entry in the directory, with its foreground flag and place in the order.
    wire::WindowRecord Record(uint64_t hwnd);
    // Removes the window's hot key `id`; false when it had none.
    bool DropHotKey(uint64_t hwnd, int32_t id);
    void RemoveWindow(uint64_t hwnd, int requester_fd, wire::ActChange* act);
    void Raise(uint64_t hwnd);
    // Raises the window with the windows it owns; answers the front-most of those that can
    // take input (the window itself when none can).
    uint64_t RaiseWithOwned(uint64_t hwnd);
    void PlaceInBand(uint64_t hwnd, bool front);
    int BandOf(uint64_t hwnd);
    static bool IsHomeScreen(const Window& w);
    wire::ActChange SetForeground(uint64_t hwnd, int requester_fd);
    wire::ActChange ForegroundLost(uint64_t hwnd, int requester_fd);
    void NotifyActivation(const wire::ActChange& act, int requester_fd);
    // No change of the foreground window.
    wire::ActChange Unchanged() const { return wire::ActChange{foreground_, 0, foreground_, 0}; }
    void Recompute();
    // The count of region computations so far (FramebufferHeader::regions).
    uint32_t RegionCount() const;
    uint64_t WindowAt(int x, int y);

    // Input.
    void RoutePen(int kind, int x, int y);
    void RouteKey(uint32_t vk, bool up, bool synthesised);
    // Typed characters for the foreground window; a line break is a press of Enter.
    void RouteText(const std::u16string& text);

    // The desktop window (presenter_sdl.cpp): its input, and the frame shown again where a
    // process drew, at most once a frame time.
    // False when the window was closed.
    bool ServicePresenter(Clock::time_point now);
    bool TakeWindowInput();
    void NoteDrawing(int fd, const wire::Rect& bounds, bool done);
    // A process whose windows lost visible area while it may have been drawing there (a DC held,
    // or one asked for and not yet read): the windows now shown there are repainted once it
    // holds no DC and has nothing more to read.
    bool MayBeDrawing(int fd) const;
    void RepairDrawnOver(int fd);
    void ServiceDrawnOver();
    // Where DCs still held may draw.
    wire::Rect HeldDrawing() const;
    // The part of `r` whose pixels differ from the frame last shown; the shown copy takes them.
    wire::Rect ChangedPart(const wire::Rect& r);
    void NoteBeep();
    int PresenterTimeoutMs(Clock::time_point now) const;
    void PostTo(uint64_t hwnd, uint32_t msg, uint64_t w, int64_t l);

    int TimeoutMs(std::chrono::steady_clock::time_point now, std::chrono::steady_clock::time_point idle_since) const;
    bool OthersConnected() const;
    static int64_t MsToNextMinute();
    void ClockTick();
    bool ReadWatch();

    ServerOptions options_;
    int lock_fd_ = -1;
    int listen_fd_ = -1;
    int wake_pipe_[2] = {-1, -1};
    int watch_fd_ = -1;  // inotify on the device directory
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> timer_wakes_{0};
    int64_t published_minute_ = -1;
    std::string socket_path_;
    wire::FramebufferHeader fb_{};
    uint8_t* fb_map_ = nullptr;
    size_t fb_size_ = 0;

    std::map<int, Client> clients_;
    std::map<uint64_t, Window> windows_;
    std::vector<uint64_t> z_;  // front first
    uint64_t next_handle_ = wire::kFirstHandle;
    uint64_t foreground_ = 0;
    uint64_t capture_ = 0;
    uint64_t pen_target_ = 0;
    std::vector<HotKey> hotkeys_;
    uint64_t hotkey_order_ = 0;
    std::vector<uint64_t> key_watchers_;
    std::map<uint32_t, PendingSend> sends_;
    uint32_t next_token_ = 1;
    std::unique_ptr<Presenter> presenter_;
    wire::Rect damage_{};  // drawn since the last frame, screen coordinates
    bool present_due_ = false;
    bool reshow_all_ = false;           // the window lost its picture
    Clock::time_point last_present_{};  // the last frame shown or looked for
    struct HeldDCs {
        int count = 0;
        wire::Rect bounds;
    };
    std::map<int, HeldDCs> held_;  // by connection
    // By connection: screen areas other windows took from its windows while it may have drawn.
    std::map<int, std::vector<wire::Rect>> drawn_over_;
    std::vector<uint8_t> shown_;  // the framebuffer as last shown
    std::optional<Clock::time_point> flash_until_;
    bool flash_shown_ = false;
    std::atomic<uint64_t> presented_frames_{0};
    std::atomic<uint64_t> flashed_beeps_{0};
    std::atomic<bool> window_at_rest_{false};
    StartupPrograms programs_;
    std::vector<uint8_t> read_buffer_;

    struct SettleWait {
        int fd;
        uint32_t seq;
        int32_t pid;
        Clock::time_point deadline;
    };
    struct SettleRound {
        uint32_t token = 0;  // 0: no round is out
        std::vector<int> awaiting;
        std::vector<int32_t> busy;
        uint64_t activity = 0;  // activity_ when it began
    };
    std::vector<SettleWait> settle_waits_;
    SettleRound settle_round_;
    uint32_t next_settle_token_ = 1;
    int settled_rounds_ = 0;  // settled rounds in a row
    std::optional<Clock::time_point> next_settle_round_;
    std::vector<int32_t> last_busy_;
    // Counts the requests that change something on the device.
    uint64_t activity_ = 0;

    uint64_t next_client_order_ = 0;
    struct Ending {
        int fd = -1;  // who asked for the stop; -1 once gone
        uint32_t seq = 0;
        int32_t pid = 0;
        std::chrono::milliseconds limit{0};
        std::vector<int> asked;  // the programs asked so far, by connection
        int current = -1;        // the connection of the program being ended
        wire::EndedProgram program;
        Clock::time_point deadline;
        std::vector<wire::EndedProgram> ended;
    };
    std::optional<Ending> ending_;
    // Connections answered for a stop, closed by LetGo.
    std::vector<int> stop_askers_;
};

}  // namespace plat::device
