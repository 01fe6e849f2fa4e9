/*
 * Start notes the newest log entry, watches the notify file and starts a thread; Run sleeps in
 * poll on that thread and calls Deliver when the file is touched. The file only wakes the thread:
 * what changed is read from the store. Once the thread runs, only it uses last_, so no lock is
 * needed, and the destructor signals stop_fd_ and joins before it closes the descriptors.
 */
#include "pim_notify.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <vector>

#include "pim_store.h"
#include "pimstore.h"
#include "winuser.h"

namespace plat::pim {

std::unique_ptr<Listener> Listener::Start(const std::string& db_path, HWND hwnd, DWORD flags, HRESULT* hr)
{
    std::unique_ptr<Listener> l(new Listener());
    l->db_path_ = db_path;
    l->hwnd_ = hwnd;
    l->flags_ = flags;
    size_t slash = db_path.rfind('/');
    l->notify_path_ = NotifyPathFor(slash == std::string::npos ? "." : db_path.substr(0, slash));
    l->store_ = Store::Open(db_path, hr);
    if (!l->store_) return nullptr;
    l->last_ = l->store_->LastChange();

    // inotify can only watch a file that exists; opening without O_TRUNC leaves its content alone.
    int fd = ::open(l->notify_path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    l->inotify_fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    l->stop_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (l->inotify_fd_ < 0 || l->stop_fd_ < 0 ||
        inotify_add_watch(l->inotify_fd_, l->notify_path_.c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB) < 0) {
        if (hr) *hr = HRESULT_FROM_WIN32(ERROR_CANTOPEN);
        return nullptr;
    }
    l->thread_ = std::thread([p = l.get()] { p->Run(); });
    if (hr) *hr = S_OK;
    return l;
}

Listener::~Listener()
{
    if (thread_.joinable()) {
        uint64_t one = 1;
        if (::write(stop_fd_, &one, sizeof one) < 0) {
            // The thread also ends when the descriptor closes below.
        }
        thread_.join();
    }
    if (inotify_fd_ >= 0) ::close(inotify_fd_);
    if (stop_fd_ >= 0) ::close(stop_fd_);
}

void Listener::Run()
{
    // Anything committed between Start and the watch taking effect.
    Deliver();
    for (;;) {
        pollfd fds[2] = {{inotify_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
        int n = ::poll(fds, 2, -1);
        if (n < 0) continue;
        if (fds[1].revents) return;
        if (fds[0].revents & POLLIN) {
            alignas(inotify_event) char buf[4096];
            // Emptying the non-blocking descriptor merges a burst into one delivery. It comes
            // before Deliver, so that a later touch wakes poll again.
            while (::read(inotify_fd_, buf, sizeof buf) > 0) {}
            Deliver();
        }
    }
}

void Listener::Deliver()
{
    std::vector<Change> changes;
    if (FAILED(store_->ChangesAfter(last_, &changes))) return;
    for (const Change& c : changes) {
        // Moved on before the filter, so that entries the window did not ask for are not read
        // again.
        last_ = c.seq;
        bool remote = c.origin == ChangeOrigin::kRemote;
        if (!(flags_ & (remote ? PIMFOLDERNOTIFICATION_REMOTE : PIMFOLDERNOTIFICATION_LOCAL))) continue;
        // The kind is added to this id, so its values must follow the order of the PIM_ITEM_*
        // messages.
        UINT base = remote ? PIM_ITEM_CREATED_REMOTE : PIM_ITEM_CREATED_LOCAL;
        PostMessageW(hwnd_, base + UINT(c.kind), WPARAM(c.oid), 0);
    }
}

}  // namespace plat::pim
