#include "platform/HelperThread.h"

#include "platform/OtherProcessor.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <utility>

namespace zanvo::platform {

namespace {

// The kept thread and its one job. Never destroyed: the thread waits for work until the process
// ends, and nothing it uses may be torn down under it at exit.
class KeptThread {
public:
    static KeptThread& Get() {
        static KeptThread* const kept = new KeptThread;
        return *kept;
    }

    // Hands `job` to the kept thread, starting it the first time; false when it is busy with another
    // job or cannot be started.
    bool Take(std::function<void()>& job) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (claimed_ || !Started()) return false;
        claimed_ = true;
        done_ = false;
        job_ = std::move(job);
        posted_.store(true, std::memory_order_release);
        Place();
        lock.unlock();
        changed_.notify_all();
        return true;
    }

    // Wakes the thread, when it is free, to wait a while for a job without sleeping.
    void Warm() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (claimed_ || !Started()) return;
        warm_ = true;
        Place();
        lock.unlock();
        changed_.notify_all();
    }

    // Waits for the job Take handed over to end; the thread is then free for the next one.
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return done_; });
        claimed_ = false;
    }

private:
    // A processor left idle takes tens of microseconds to wake: a warmed thread waits this long for
    // its job by polling.
    static constexpr std::chrono::microseconds kWarmWait{500};

    bool Started() {
        if (started_) return true;
        try {
            std::thread thread([this] { Serve(); });
            handle_ = thread.native_handle();
            thread.detach();
        } catch (const std::system_error&) {
            return false;
        }
        started_ = true;
        return true;
    }

    // Woken, the thread would often be run on the caller's processor, beside the caller's own half
    // of the work, until the system moved it: it is placed on another one each time.
    void Place() {
        other_ = OtherProcessor();
        other_.Place(handle_);
    }

    void Serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return job_ || warm_; });
            if (!job_) {
                warm_ = false;
                lock.unlock();
                const auto until = std::chrono::steady_clock::now() + kWarmWait;
                while (!posted_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until)
                    PauseProcessor();
                lock.lock();
                continue;
            }
            posted_.store(false, std::memory_order_relaxed);
            std::function<void()> job = std::move(job_);
            job_ = nullptr;
            const OtherProcessor placed = other_;
            lock.unlock();
            placed.Release(); // running where it was placed, it may go anywhere again
            job();
            job = nullptr;
            lock.lock();
            done_ = true;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> job_;
    std::thread::native_handle_type handle_{};
    OtherProcessor other_;            // where the job was placed
    std::atomic<bool> posted_{false}; // a job waits, for a warmed thread to see without the lock
    bool warm_ = false;
    bool started_ = false;
    bool claimed_ = false; // a caller has a job there and has not waited for it yet
    bool done_ = false;
};

} // namespace

bool HelperJob::Start(std::function<void()> job) {
    if (Joinable()) return false;
    if (KeptThread::Get().Take(job)) {
        kept_ = true;
        return true;
    }
    // The kept thread is busy (another caller's job) or cannot be started: a thread of its own.
    try {
        const OtherProcessor other;
        own_ = std::thread([job = std::move(job), other] {
            other.Release();
            job();
        });
        other.Place(own_.native_handle());
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void WarmHelper() {
    KeptThread::Get().Warm();
}

void HelperJob::Join() {
    if (kept_) {
        KeptThread::Get().Wait();
        kept_ = false;
    } else if (own_.joinable()) {
        own_.join();
    }
}

} // namespace zanvo::platform
