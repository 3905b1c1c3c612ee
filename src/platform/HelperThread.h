// A helper thread for work done beside the caller's: the halves of a pass over a large file, and
// writing a file behind the making of its content. Starting a thread costs tens of microseconds, more
// when it is placed on another processor; waking one that is kept waiting costs a few. One thread is
// kept for the process: a job is run there when it is free, and on a thread of its own otherwise.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace zanvo::platform {

// Wakes the kept thread, when it is free, to wait a little while for a job without sleeping: a caller
// about to start one after a step of some tens of microseconds (reading a large file) calls it
// first, and the job then starts at once instead of after the thread's processor has woken.
void WarmHelper();

// Tells the processor that the caller is polling for another thread's progress.
inline void PauseProcessor() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// A flag that one thread raises once and another waits for: polled a while, for the mostly short
// waits of two threads doing halves of one job, then slept on.
class RaisedFlag {
public:
    void Raise() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            raised_.store(true, std::memory_order_release);
        }
        changed_.notify_one();
    }

    // Raises the flag when it goes, however its scope is left.
    struct RaiseOnExit {
        RaisedFlag& flag;
        ~RaiseOnExit() { flag.Raise(); }
    };

    void Wait() {
        for (int spins = 0; spins < 4096 && !Raised(); ++spins)
            PauseProcessor();
        if (Raised()) return;
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return Raised(); });
    }

private:
    bool Raised() const { return raised_.load(std::memory_order_acquire); }

    std::atomic<bool> raised_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
};

class HelperJob {
public:
    HelperJob() = default;
    ~HelperJob() { Join(); }
    HelperJob(const HelperJob&) = delete;
    HelperJob& operator=(const HelperJob&) = delete;

    // Starts `job` beside the caller; false, having run nothing, when no thread can be had. `job`
    // must not throw.
    bool Start(std::function<void()> job);
    // Waits for the job to end (at once when none was started).
    void Join();
    bool Joinable() const { return kept_ || own_.joinable(); }

private:
    bool kept_ = false; // the job runs on the kept thread
    std::thread own_;   // or on this one
};

} // namespace zanvo::platform
