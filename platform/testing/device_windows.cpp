/*
 * Answers questions about windows from a new ListWindows listing on each call, so a result is a
 * snapshot and a test waiting for a change must ask again.
 */
#include "device_windows.h"

namespace plat::testing {

std::optional<plat::WindowInfo> FindWindowInfo(const char16_t* className)
{
    for (const plat::WindowInfo& w : plat::ListWindows())
        if (w.class_name == className) return w;
    return std::nullopt;
}

bool Shown(const char16_t* className)
{
    auto w = FindWindowInfo(className);
    return w && w->visible;
}

bool InFront(const char16_t* className)
{
    auto w = FindWindowInfo(className);
    // A hidden window at z 0 makes this false for the shown window at z 1, while FrontShown is
    // true for it.
    return w && w->visible && w->z == 0;
}

std::optional<plat::WindowInfo> FrontWindow()
{
    std::optional<plat::WindowInfo> top;
    for (const plat::WindowInfo& w : plat::ListWindows())
        if (w.visible && (!top || w.z < top->z)) top = w;
    return top;
}

bool FrontShown(const char16_t* className)
{
    const std::optional<plat::WindowInfo> top = FrontWindow();
    return top && top->class_name == className;
}

std::vector<plat::WindowInfo> ShownWindowsOf(pid_t pid, const char16_t* className)
{
    std::vector<plat::WindowInfo> out;
    for (const plat::WindowInfo& w : plat::ListWindows())
        if (w.class_name == className && w.pid == pid && w.visible) out.push_back(w);
    return out;
}

}  // namespace plat::testing
