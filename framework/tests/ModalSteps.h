// Steps a test runs inside a modal screen's loop, one per timer tick of the screen below. A step
// is an action, or a wait (StepUntil) that is tried again on later ticks until it holds, so that
// the input of one step is handled before the next runs, however slow the machine.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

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

class StepRunner {
public:
    // `close` ends the modal run when a wait never holds or the steps are done and it is still
    // open (after a few more ticks).
    StepRunner(std::vector<Step> steps, std::function<void()> close)
        : steps_(std::move(steps)), close_(std::move(close))
    {
    }
    void Tick()
    {
        if (next_ < steps_.size()) {
            if (steps_[next_].run()) {
                ++next_;
                waited_ = 0;
            } else if (++waited_ > kMaxWaitTicks) {
                ADD_FAILURE() << "step " << next_ << " waited in vain";
                next_ = steps_.size();
                close_();
            }
        } else if (++after_ == kTicksAfter) {
            close_();
        }
    }
    bool AllRan() const { return next_ == steps_.size(); }

private:
    static const int kMaxWaitTicks = 100;
    static const int kTicksAfter = 10;
    std::vector<Step> steps_;
    std::function<void()> close_;
    size_t next_ = 0;
    int waited_ = 0;
    int after_ = 0;
};

}  // namespace modalsteps
