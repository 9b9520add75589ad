/*
 * Keeps callbacks in a map sorted by due time and runs them one after another on a single
 * background thread, which sleeps until the earliest is due.
 */
#include "foundation/alarm_clock.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <stop_token>
#include <thread>

namespace {

class AlarmClock {
public:
    void at(std::chrono::steady_clock::time_point when, std::function<void()> fn) {
        std::lock_guard lk(mu_);
        // Entries with equal times keep the order in which they were added.
        due_.emplace(when, std::move(fn));
        changed_.notify_one();
    }

private:
    void run(std::stop_token stop) {
        std::unique_lock lk(mu_);
        while (!stop.stop_requested()) {
            if (due_.empty()) {
                changed_.wait(lk, stop, [&] { return !due_.empty(); });
                continue;
            }
            const auto first = due_.begin()->first;
            if (first > std::chrono::steady_clock::now()) {
                // Wakes early only for an entry due sooner. The map cannot be empty here, since
                // only this thread erases.
                changed_.wait_until(lk, stop, first, [&] { return due_.begin()->first < first; });
                continue;
            }
            std::function<void()> fn = std::move(due_.begin()->second);
            due_.erase(due_.begin());
            // Unlocked while fn runs, so fn may call RunAt itself; a slow fn delays the later
            // ones.
            lk.unlock();
            try {
                fn();
            } catch (...) {
            }
            // Frees what fn captured before locking again, as a destructor that calls RunAt would
            // otherwise deadlock.
            fn = nullptr;
            lk.lock();
        }
    }

    std::mutex mu_;
    std::condition_variable_any changed_;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> due_;
    // Last: it stops before what it reads goes.
    std::jthread thread_{[this](std::stop_token stop) { run(stop); }};
};

}  // namespace

void RunAt(std::chrono::steady_clock::time_point when, std::function<void()> fn) {
    // Created, with its thread, on the first call; callbacks still waiting at program exit are
    // dropped.
    static AlarmClock clock;
    clock.at(when, std::move(fn));
}
