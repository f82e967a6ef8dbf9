#pragma once
// What a piece of work costs the processor, user and system time together: a loaded
// machine makes it wait longer for a core, but not cost more, so a test can bound it.
#include <time.h>

namespace cputime {
enum class Of {
    thread,   // work done on the calling thread alone
    process,  // work spread over threads of this process
};

inline double now(Of of) {
    timespec t{};
    ::clock_gettime(of == Of::thread ? CLOCK_THREAD_CPUTIME_ID : CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Started when made; how many seconds of processor time have gone since.
class Meter {
public:
    explicit Meter(Of of) : of_(of), start_(now(of)) {}
    double seconds() const { return now(of_) - start_; }

private:
    Of of_;
    double start_;
};
}  // namespace cputime
