// Steps a test runs inside a modal screen's loop, one per timer tick of the screen below. A step
// is an action, or a wait (StepUntil, StepShown) that is tried again on later ticks until it
// holds, so that each step runs once what the previous one needed has happened, however slow
// the machine. Once the steps are done the screen must end its run by itself (the last step's
// input closes it); waits and the end have the shared limit.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "wait.h"

namespace modalsteps {

struct Step {
    template <typename F>
    Step(F f)  // NOLINT: steps are written as plain lambdas
    {
        if constexpr (std::is_same_v<decltype(f()), bool>)
            run = std::move(f);
        else
            run = [f]() mutable {
                f();
                return true;
            };
    }
    std::function<bool()> run;
};

inline Step StepUntil(std::function<bool()> condition) { return Step(std::move(condition)); }

// Waits until the screen `window` gives is shown, painted and in front, where keys reach it.
inline Step StepShown(std::function<HWND()> window)
{
    return StepUntil([window = std::move(window)] {
        HWND hwnd = window();
        return hwnd && plat::testing::Painted(hwnd) && GetForegroundWindow() == hwnd;
    });
}

class StepRunner {
public:
    // `close` ends the modal run when a wait never holds or the screen is still open long after
    // the steps are done; the test fails then.
    StepRunner(std::vector<Step> steps, std::function<void()> close)
        : steps_(std::move(steps)), close_(std::move(close)), since_(Clock::now())
    {
    }
    void Tick()
    {
        if (closed_) return;
        const bool overdue = Clock::now() - since_ > std::chrono::milliseconds(plat::testing::kWaitLimitMs);
        if (next_ < steps_.size()) {
            if (steps_[next_].run()) {
                ++next_;
                since_ = Clock::now();
            } else if (overdue) {
                ADD_FAILURE() << "step " << next_ << " waited in vain";
                Close();
            }
        } else if (overdue) {
            ADD_FAILURE() << "the screen is still open after its steps";
            Close();
        }
    }
    bool AllRan() const { return next_ == steps_.size(); }

private:
    using Clock = std::chrono::steady_clock;
    void Close()
    {
        closed_ = true;
        close_();
    }
    std::vector<Step> steps_;
    std::function<void()> close_;
    size_t next_ = 0;
    Clock::time_point since_;
    bool closed_ = false;
};

}  // namespace modalsteps
