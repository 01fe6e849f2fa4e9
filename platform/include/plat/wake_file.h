// Platform-internal: a file that wakes the watchers of a store in every process of the device.
// A writer touches it after each commit; each watcher runs its callback on a thread of its own
// whenever the file was touched, and once at the start (for anything committed before the
// watch took effect).
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace plat {

// Touches the file (made 0600 when missing). Errors are ignored: watchers catch up at their
// next wake-up.
void TouchWakeFile(const std::string& path);

class WakeFileWatcher {
public:
    // Null when the file cannot be watched.
    static std::unique_ptr<WakeFileWatcher> Start(const std::string& path, std::function<void()> on_wake);
    // Stops the thread; the callback is not running once this returns.
    ~WakeFileWatcher();
    WakeFileWatcher(const WakeFileWatcher&) = delete;
    WakeFileWatcher& operator=(const WakeFileWatcher&) = delete;

private:
    WakeFileWatcher() = default;
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace plat
