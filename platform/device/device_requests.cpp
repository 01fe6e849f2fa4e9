// The device server's requests: one Handle per request of protocol.h.
#include <algorithm>

#include "device_server.h"
#include "winuser.h"

namespace plat::device {

using namespace plat::wire;

namespace {

// Turns a client's packet into a change of the server's window state and, for most requests, an
// answer. Dispatch reads the type and sequence number, Serve unpacks and checks the request, runs
// its Handle, recomputes the visible regions if call.changed was set, and then sends the returned
// reply. A Handle that returns nullopt has no answer to give, has already sent it through Answer,
// or leaves it until later, as a sent message waits for its target. The handlers work on the same
// windows, front-to-back order, foreground and capture as the server's input routing, so a change
// here decides where the next key or pen event goes.
uint64_t Untagged(uint64_t hwnd) { return hwnd & ~uint64_t(1); }

// Text that can be typed: no control characters but tab and line break, every surrogate in
// its pair.
bool Typeable(const std::u16string& text)
{
    // The length counts UTF-16 units, so a surrogate pair counts as two.
    if (text.size() > kMaxTypedText) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // A carriage return is refused too, so text with \r\n line ends is rejected whole;
        // RouteText splits at \n alone.
        if ((c < 0x20 && c != u'\t' && c != u'\n') || (c >= 0x7F && c < 0xA0)) return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            // Steps over the low half just checked, which the branch below would otherwise refuse
            // as unpaired: D83D DE00 passes, DE00 alone does not.
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Each request's Handle is one of the specialisations below; a request of the list without one
// stops the build here, where Dispatch asks for it.
template <class Request>
std::optional<typename Request::Reply> DeviceServer::Handle(Call& call, const Request& req)
{
    // The condition depends on Request, so it fails only when this general template is
    // instantiated; a plain false could stop the build even with every specialisation present.
    static_assert(sizeof(Request) == 0, "a request of DORVANE_DEVICE_REQUESTS has no Handle");
    return std::nullopt;
}

template <>
std::optional<HelloRequest::Reply> DeviceServer::Handle(Call& call, const HelloRequest& req)
{
    // Windows created from now on carry this pid. Zero or less keeps the one Accept took from the
    // socket, and peer_pid, by which OthersConnected judges, is left alone.
    if (req.pid > 0) call.client.pid = req.pid;
    call.client.introduced = true;
    return HelloRequest::Reply{fb_.width, fb_.height, fb_.bpp, fb_.stride, presenter_ != nullptr};
}

template <>
std::optional<Done> DeviceServer::Handle(Call& call, const PingRequest& req)
{
    return Done{};
}

template <>
std::optional<StopRequest::Reply> DeviceServer::Handle(Call& call, const StopRequest& req)
{
    if (req.end_programs_ms) {
        BeginEnding(call, req.end_programs_ms);
        return std::nullopt;  // answered once the programs have ended
    }
    // Sent here, so the nullopt below keeps Serve from answering twice. Stop only sets stop_ and
    // wakes the poll; Run leaves its loop when it next checks the flag.
    Answer<StopRequest>(call, {});
    stop_askers_.push_back(call.fd);
    Stop();
    return std::nullopt;
}

template <>
std::optional<CreateWindowRequest::Reply> DeviceServer::Handle(Call& call, const CreateWindowRequest& req)
{
    Window w;
    w.fd = call.fd;
    w.rec.tid = req.tid;
    w.rec.owner = Untagged(req.owner);
    w.rec.cls = req.cls;
    w.rec.title = req.title;
    w.rec.rect = req.rect;
    w.rec.style = req.style;
    w.rec.exstyle = req.exstyle;
    w.rec.pid = call.client.pid;
    // A new window starts hidden and so covers nothing, which is why call.changed is not set;
    // ShowRequest brings the regions up to date.
    w.rec.visible = 0;
    w.rec.topmost = (w.rec.exstyle & WS_EX_TOPMOST) && !IsHomeScreen(w) ? 1 : 0;
    w.rec.enabled = (w.rec.style & WS_DISABLED) ? 0 : 1;
    w.last_rect = w.rec.rect;
    uint64_t h = next_handle_;
    // Steps of 2 keep bit 0 out of the numbering. Find and Untagged clear that bit, so with steps
    // of 1 two neighbouring handles would name the same window.
    next_handle_ += 2;
    w.rec.hwnd = h;
    // Must come before Raise: BandOf looks the window up, and one it cannot find counts as an
    // ordinary window, which would put a home screen or top-most window in the wrong band.
    windows_[h] = std::move(w);
    Raise(h);
    return CreateWindowRequest::Reply{h, Unchanged()};
}

template <>
std::optional<DestroyWindowRequest::Reply> DeviceServer::Handle(Call& call, const DestroyWindowRequest& req)
{
    ActChange act = Unchanged();
    Window* w = Find(req.hwnd);
    // Only the connection that created the window can destroy it; for others the reply reports no
    // activation change. RemoveWindow erases the entry, so w must not be used afterwards.
    if (w && w->fd == call.fd) RemoveWindow(w->rec.hwnd, call.fd, &act);
    call.changed = true;
    return DestroyWindowRequest::Reply{act};
}

template <>
std::optional<Found> DeviceServer::Handle(Call& call, const SetTextRequest& req)
{
    Window* w = Find(req.hwnd);
    if (w) w->rec.title = req.title;
    return Found{w != nullptr};
}

template <>
std::optional<Found> DeviceServer::Handle(Call& call, const SetRectRequest& req)
{
    Window* w = Find(req.hwnd);
    if (w) w->rec.rect = req.rect;
    // Serve then runs Recompute, which compares the rectangle with last_rect and, after a move,
    // invalidates all of the window's visible part, not just what was newly uncovered.
    call.changed = true;
    return Found{w != nullptr};
}

template <>
std::optional<ShowRequest::Reply> DeviceServer::Handle(Call& call, const ShowRequest& req)
{
    call.changed = true;
    Window* w = Find(req.hwnd);
    if (!w) return ShowRequest::Reply{false, false, Unchanged(), {}, 0};
    const uint64_t h = w->rec.hwnd;
    const bool was = w->rec.visible;
    w->rec.visible = req.visible;
    // The owner keeps its own copy of the state.
    if (w->fd != call.fd) Notify(w->fd, ShownEvent{h, req.visible});
    ActChange act = Unchanged();
    if (!req.visible) {
        // Hiding the foreground window hands activation to the next suitable one in z-order;
        // hiding another window changes no activation.
        act = ForegroundLost(h, call.fd);
    } else if (req.activate && !(w->rec.exstyle & WS_EX_NOACTIVATE)) {
        Raise(h);
        act = SetForeground(h, call.fd);
    }
    // The regions now, so that the answer can carry the window's own.
    Recompute();
    // Keeps Serve from recomputing again. If the count was 7, the call above made it 8 and the
    // reply carries 8 with the matching region; a second run would make it 9, and the process
    // would take its fresh region for an old one.
    call.changed = false;
    ShowRequest::Reply reply{true, was, act, {}, RegionCount()};
    reply.vis = w->vis;
    return reply;
}

template <>
std::optional<Found> DeviceServer::Handle(Call& call, const SetZOrderRequest& req)
{
    Window* w = Find(req.hwnd);
    if (w) {
        if (req.mode == kZTopMost && !IsHomeScreen(*w)) w->rec.topmost = 1;
        if (req.mode == kZNotTopMost) w->rec.topmost = 0;
        // The topmost flag is set first because the band follows from it. Bottom means the end of
        // the window's own band: with T1 and T2 top-most over A and B, sending T1 to the bottom
        // gives T2, T1, A, B.
        PlaceInBand(w->rec.hwnd, req.mode != kZBottom);
    }
    call.changed = true;
    return Found{w != nullptr};
}

template <>
std::optional<SetForegroundRequest::Reply> DeviceServer::Handle(Call& call, const SetForegroundRequest& req)
{
    call.changed = true;
    Window* w = Find(req.hwnd);
    if (!w) return SetForegroundRequest::Reply{false, Unchanged()};
    uint64_t target = w->rec.hwnd;
    // The window that becomes foreground may differ from the one asked for: if it owns a visible,
    // enabled dialog, the dialog is returned as the target.
    if (req.raise_owned)
        target = RaiseWithOwned(w->rec.hwnd);
    else
        Raise(w->rec.hwnd);
    return SetForegroundRequest::Reply{true, SetForeground(target, call.fd)};
}

template <>
std::optional<WindowReply> DeviceServer::Handle(Call& call, const GetForegroundRequest& req)
{
    return WindowReply{foreground_};
}

template <>
std::optional<WindowReply> DeviceServer::Handle(Call& call, const FindWindowRequest& req)
{
    // Front to back, as the platform searches.
    for (uint64_t h : z_) {
        Window* w = Find(h);
        if (!w) continue;
        // A criterion not given matches anything, so with neither the front-most window is found.
        // Hidden windows match too.
        if (req.has_class && w->rec.cls != req.cls) continue;
        if (req.has_title && w->rec.title != req.title) continue;
        return WindowReply{h};
    }
    return WindowReply{0};
}

template <>
std::optional<GetWindowInfoRequest::Reply> DeviceServer::Handle(Call& call, const GetWindowInfoRequest& req)
{
    Window* w = Find(req.hwnd);
    if (!w) return GetWindowInfoRequest::Reply{};
    // Record fills in foreground and z at the moment of asking, z being the place in the
    // front-to-back order with 0 in front.
    return GetWindowInfoRequest::Reply{true, Record(w->rec.hwnd)};
}

template <>
std::optional<ListWindowsRequest::Reply> DeviceServer::Handle(Call& call, const ListWindowsRequest& req)
{
    ListWindowsRequest::Reply reply;
    for (uint64_t h : z_) reply.windows.push_back(Record(h));
    return reply;
}

template <>
std::optional<Found> DeviceServer::Handle(Call& call, const PostRequest& req)
{
    Window* w = Find(req.hwnd);
    // The desktop takes messages and answers 0.
    if (!w) return Found{req.hwnd == kDesktopHandle};
    PostEvent ev;
    static_cast<MessageFields&>(ev) = req;
    // The copied fields hold the handle as the caller gave it; the event carries the window's own,
    // with bit 0 cleared.
    ev.hwnd = w->rec.hwnd;
    Notify(w->fd, ev);
    return Found{true};
}

template <>
std::optional<SendRequest::Reply> DeviceServer::Handle(Call& call, const SendRequest& req)
{
    Window* w = Find(req.hwnd);
    if (!w) return SendRequest::Reply{req.hwnd == kDesktopHandle, 0};
    uint32_t token = next_token_++;
    // Token 0 is skipped when the counter wraps: after 0xFFFFFFFF comes 1.
    if (next_token_ == 0) next_token_ = 1;
    // Keeps what the late answer needs: the asker's connection and the sequence number it waits
    // for. The target's connection is kept so that DropClient can answer in its place if it goes
    // away first.
    sends_[token] = PendingSend{call.fd, call.seq, w->fd};
    Notify(w->fd, wire::SendEvent{token, req});
    return std::nullopt;  // answered when the target replies
}

template <>
std::optional<NoReply> DeviceServer::Handle(Call& call, const SendReplyRequest& req)
{
    auto it = sends_.find(req.token);
    if (it == sends_.end()) return std::nullopt;
    if (clients_.count(it->second.from_fd))
        SendPacket(it->second.from_fd, Pack(kSend, it->second.seq, SendRequest::Reply{true, req.result}));
    // Each token is good for one reply; a second one finds no entry and is ignored.
    sends_.erase(it);
    return std::nullopt;
}

template <>
std::optional<CaptureReply> DeviceServer::Handle(Call& call, const SetCaptureRequest& req)
{
    const uint64_t h = Untagged(req.hwnd);
    const uint64_t prev = capture_;
    Window* w = Find(h);
    // An unknown handle leaves the capture where it is, though the reply still names the holder.
    if (w) capture_ = h;
    if (w && prev && prev != h) {
        Window* p = Find(prev);
        // A holder in the requesting process gets no event; that process learns of it from the
        // previous handle in the reply.
        if (p && p->fd != call.fd) Notify(p->fd, CaptureChangedEvent{prev, h});
    }
    return CaptureReply{prev};
}

template <>
std::optional<CaptureReply> DeviceServer::Handle(Call& call, const ReleaseCaptureRequest& req)
{
    // Only the process that holds the capture can release it.
    Window* w = Find(capture_);
    uint64_t prev = 0;
    if (w && w->fd == call.fd) {
        prev = capture_;
        capture_ = 0;
    } else if (!w) {
        capture_ = 0;
    }
    return CaptureReply{prev};
}

template <>
std::optional<WindowReply> DeviceServer::Handle(Call& call, const GetCaptureRequest& req)
{
    return WindowReply{capture_};
}

template <>
std::optional<GetVisibleRegionRequest::Reply> DeviceServer::Handle(Call& call, const GetVisibleRegionRequest& req)
{
    Window* w = Find(req.hwnd);
    if (!w) return GetVisibleRegionRequest::Reply{};
    // In screen coordinates as the last Recompute left them, unlike the areas of InvalidateEvent,
    // which are relative to the window.
    return GetVisibleRegionRequest::Reply{true, w->vis};
}

template <>
std::optional<Found> DeviceServer::Handle(Call& call, const RegisterHotKeyRequest& req)
{
    const uint64_t h = Untagged(req.hwnd);
    if (!Find(h)) return Found{false};
    // One window and id make one registration, even when the key differs. The new entry takes a
    // higher order, and RouteKey picks the highest for a key.
    DropHotKey(h, req.id);
    hotkeys_.push_back(HotKey{h, req.id, req.mods, req.vk, ++hotkey_order_});
    return Found{true};
}

template <>
std::optional<Found> DeviceServer::Handle(Call& call, const UnregisterHotKeyRequest& req)
{
    return Found{DropHotKey(Untagged(req.hwnd), req.id)};
}

template <>
std::optional<Done> DeviceServer::Handle(Call& call, const KeybdEventRequest& req)
{
    // Answer first: the key may come straight back to the requester.
    Answer<KeybdEventRequest>(call, Done{});
    RouteKey(req.vk, req.up, true);
    return std::nullopt;
}

template <>
std::optional<Done> DeviceServer::Handle(Call& call, const InjectKeyRequest& req)
{
    Answer<InjectKeyRequest>(call, Done{});
    // Counts as the user's own key, so unlike KeybdEventRequest it can trigger a hot key.
    RouteKey(req.vk, req.up, false);
    return std::nullopt;
}

template <>
std::optional<InjectTextRequest::Reply> DeviceServer::Handle(Call& call, const InjectTextRequest& req)
{
    // All of the text or, when something in it cannot be typed, none of it.
    const bool accepted = Typeable(req.text);
    Answer<InjectTextRequest>(call, {accepted});
    // Line breaks become key presses: "ab\ncd" arrives as the characters "ab", Return down and up,
    // then "cd".
    if (accepted) RouteText(req.text);
    return std::nullopt;
}

template <>
std::optional<NoReply> DeviceServer::Handle(Call& call, const DrawingRequest& req)
{
    NoteDrawing(call.fd, req.bounds, req.done);
    return std::nullopt;
}

template <>
std::optional<NoReply> DeviceServer::Handle(Call& call, const BeepRequest& req)
{
    NoteBeep();
    return std::nullopt;
}

template <>
std::optional<Done> DeviceServer::Handle(Call& call, const InjectPenRequest& req)
{
    Answer<InjectPenRequest>(call, Done{});
    // Kind 0 is pen down, 1 a move and 2 pen up. The position is on the screen; RoutePen makes it
    // relative to the window.
    RoutePen(req.kind, req.x, req.y);
    return std::nullopt;
}

template <>
std::optional<Found> DeviceServer::Handle(Call& call, const WatchKeysRequest& req)
{
    Window* w = Find(req.hwnd);
    // A window is listed once, as a second entry would bring it each phone key twice.
    if (w && std::find(key_watchers_.begin(), key_watchers_.end(), w->rec.hwnd) == key_watchers_.end())
        key_watchers_.push_back(w->rec.hwnd);
    return Found{w != nullptr};
}

template <>
std::optional<Found> DeviceServer::Handle(Call& call, const SetFullScreenRequest& req)
{
    Window* w = Find(req.hwnd);
    if (w) w->rec.fullscreen = req.state;
    return Found{w != nullptr};
}

template <>
std::optional<SetEnabledRequest::Reply> DeviceServer::Handle(Call& call, const SetEnabledRequest& req)
{
    Window* w = Find(req.hwnd);
    if (!w) return SetEnabledRequest::Reply{};
    const bool was = w->rec.enabled;
    // Only the flag changes. RoutePen drops pen input for a disabled window, but one in the
    // foreground stays there and still receives keys.
    w->rec.enabled = req.enabled;
    return SetEnabledRequest::Reply{true, was};
}

template <>
std::optional<WaitSettledRequest::Reply> DeviceServer::Handle(Call& call, const WaitSettledRequest& req)
{
    BeginSettleWait(call, req.timeout_ms);
    return std::nullopt;  // answered when the screen has settled or the time is over
}

template <>
std::optional<NoReply> DeviceServer::Handle(Call& call, const SettledAnswerRequest& req)
{
    TakeSettledAnswer(call, req.token, req.settled);
    return std::nullopt;
}

template <class Request>
void DeviceServer::Serve(Call& call, const std::vector<uint8_t>& packet)
{
    Request req;
    // A damaged request, or one with a value beyond its range, is ignored: nothing is done and
    // nothing answered.
    if (!Unpack(packet, &req) || !Valid(req)) return;
    if constexpr (Listed<Request>::kEffect == kChanges) ++activity_;
    auto reply = Handle(call, req);
    // The regions first: the answer tells of a change the process may paint for at once.
    if (call.changed) Recompute();
    // Requests without an answer skip this at compile time; for the others an empty reply means it
    // was sent already, comes later or is not given.
    if constexpr (kAnswered<Request>)
        if (reply) Answer<Request>(call, *reply);
}

void DeviceServer::Dispatch(int fd, const std::vector<uint8_t>& packet)
{
    Reader head(packet);
    if (!head.ok()) return;
    Call call{fd, head.seq(), clients_[fd]};
    switch (head.type()) {
// Makes one case for each entry of the request list: Ping becomes case kPing, which calls
// Serve<PingRequest>. The number and effect are not used here.
#define DORVANE_SERVE(name, number, effect) \
    case k##name: Serve<name##Request>(call, packet); break;
        DORVANE_DEVICE_REQUESTS(DORVANE_SERVE)
#undef DORVANE_SERVE
    default: break;  // unknown requests are ignored
    }
}

}  // namespace plat::device
