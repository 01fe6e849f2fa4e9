// Wake-up files of the device's stores: inotify on the file, an eventfd to stop.
#include "plat/wake_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <thread>

namespace plat {

// Writes one byte at offset 0, so repeated touches overwrite the same byte and don't lengthen the
// file. The write and the close of a writable descriptor are events that WakeFileWatcher
// subscribes to. If the file can't be opened, the touch is silently dropped.
void TouchWakeFile(const std::string& path)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    char b = 1;
    if (::pwrite(fd, &b, 1, 0) < 0) {
        // The watchers catch up at their next wake-up.
    }
    ::close(fd);
}

struct WakeFileWatcher::State {
    int inotify_fd = -1;
    int stop_fd = -1;
    std::function<void()> on_wake;
    std::thread thread;

    ~State()
    {
        if (inotify_fd >= 0) ::close(inotify_fd);
        if (stop_fd >= 0) ::close(stop_fd);
    }
    void Run()
    {
        // The watch is already in place here, so a change made before this first call is either
        // seen by it or queued for the loop.
        on_wake();
        for (;;) {
            pollfd fds[2] = {{inotify_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            // Stop is checked before the file, so pending events don't delay shutdown.
            if (fds[1].revents) return;
            if (fds[0].revents & POLLIN) {
                alignas(inotify_event) char buf[4096];
                // Emptied before the callback: many touches collapse into one call, while a touch
                // during the callback queues a new event and causes another. The non-blocking
                // descriptor lets the loop end once the queue is empty.
                while (::read(inotify_fd, buf, sizeof buf) > 0) {}
                on_wake();
            }
        }
    }
};

std::unique_ptr<WakeFileWatcher> WakeFileWatcher::Start(const std::string& path, std::function<void()> on_wake)
{
    std::unique_ptr<WakeFileWatcher> w(new WakeFileWatcher());
    w->state_ = std::make_unique<State>();
    State& s = *w->state_;
    s.on_wake = std::move(on_wake);
    // inotify can only watch a path that exists, so the file is created first.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    s.inotify_fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    s.stop_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (s.inotify_fd < 0 || s.stop_fd < 0 ||
        inotify_add_watch(s.inotify_fd, path.c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB) < 0)
        return nullptr;
    // The thread refers to the heap-allocated State, whose address stays put when the returned
    // pointer is moved.
    s.thread = std::thread([&s] { s.Run(); });
    return w;
}

WakeFileWatcher::~WakeFileWatcher()
{
    // Joining must finish before State closes the descriptors the thread polls. The watcher must
    // therefore not be destroyed from inside on_wake, where the thread would join itself.
    if (state_ && state_->thread.joinable()) {
        uint64_t one = 1;
        if (::write(state_->stop_fd, &one, sizeof one) < 0) {
            // The poll also ends when the descriptor closes.
        }
        state_->thread.join();
    }
}

}  // namespace plat
