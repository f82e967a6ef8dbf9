#pragma once
// Where worker threads wait while a test holds them: the test's Gate opens when it
// goes out of scope, on every return, a failed assertion included, so a failure
// fails and never hangs. The workers share what they wait on, so one that arrives
// late, or wakes after the test has ended, finds it alive.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace testsupport {
// How long a wait that only catches a hang lasts on the wall clock: far past anything a
// loaded machine takes, so it turns a hang into a failure and never judges speed.
inline constexpr std::chrono::seconds kHangLimit{120};

class Gate {
public:
    explicit Gate(bool closed = true) : state_(std::make_shared<State>()) { state_->open = !closed; }
    ~Gate() { open(); }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    // What a worker calls where it is to wait: while the gate is closed, it returns once
    // a pass was released for it, workers taking passes in the order they arrive.
    std::function<void()> waiter() const {
        return [state = state_] {
            std::unique_lock lock(state->mutex);
            const long mine = ++state->arrived;
            state->changed.wait(lock, [&] { return state->open || mine <= state->released; });
        };
    }
    // Lets the next `passes` workers through; the gate stays closed.
    void release(int passes = 1) {
        std::lock_guard lock(state_->mutex);
        state_->released += passes;
        state_->changed.notify_all();
    }
    void open() {
        std::lock_guard lock(state_->mutex);
        state_->open = true;
        state_->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        long arrived = 0, released = 0;
    };
    std::shared_ptr<State> state_;
};
}  // namespace testsupport
