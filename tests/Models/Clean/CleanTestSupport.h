#pragma once
// What the cleaning-list tests share: a recording audio output, and running a
// model coroutine to its end while the stepped clocks move.
#include <QCoreApplication>
#include <QCoroTask>

#include <memory>
#include <vector>

#include "Platform/AudioOutput.h"
#include "Support/QtTestSupport.h"
#include "Support/SteppedTime.h"

namespace cleantest {
struct FakeAudio : Platform::AudioOutput {
    int asked = 0;
    std::vector<std::vector<float>> played;
    FakeAudio() { Platform::setAudioOutput(this); }
    ~FakeAudio() override { Platform::setAudioOutput(nullptr); }
    int sampleRate() override {
        ++asked;
        return 48000;
    }
    void play(std::vector<float> samples) override { played.push_back(std::move(samples)); }
};

// Whether `task` has ended, from now on. Shared: a task that ends after its test gave
// up on it finds the flag alive, and writes into no test's stack.
inline std::shared_ptr<const bool> markDone(QCoro::Task<> task) {
    auto done = std::make_shared<bool>(false);
    [](QCoro::Task<> task, std::shared_ptr<bool> done) -> QCoro::Task<> {
        co_await task;
        *done = true;
    }(std::move(task), done);
    return done;
}

// Runs `task` to its end, delivering queued calls and stepping the monotonic
// clock by `step` seconds at a time; false when it has not ended within the wait's budget.
inline bool drive(steppedtime::Clocks& clocks, QCoro::Task<> task, double step = 0.05) {
    const auto done = markDone(std::move(task));
    const qttest::WaitBudget budget;
    while (!*done && !budget.spent()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!*done) clocks.advance(step);
    }
    return *done;
}
}  // namespace cleantest
