// Helpers of the tests that run the repagination worker on real threads.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

namespace QV::test {

// Runs the body on a thread of its own; when it has not finished within the limit the
// program ends with a failure (a deadlocked thread cannot be recovered). The limit is far
// beyond any run on a loaded machine under the sanitizers: it tells a hang, never a speed.
inline void RunWithTimeout(const char* what, const std::function<void()>& body, int nSeconds = 300) {
    std::packaged_task<void()> task(body);
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    if (done.wait_for(std::chrono::seconds(nSeconds)) != std::future_status::ready) {
        std::fprintf(stderr, "FAILED: %s did not finish within %d seconds (a hang)\n", what,
                     nSeconds);
        std::fflush(stderr);
        std::_Exit(1);
    }
    runner.join();
    done.get();
}

// Waits, yielding, until the condition holds (bounded by the caller's timeout).
template <class COND> void SpinUntil(COND cond) {
    while (!cond()) {
        std::this_thread::yield();
    }
}

} // namespace QV::test
