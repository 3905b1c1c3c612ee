// The helper threads of HelperThreads.h: the kept thread, where a job's thread is placed, the
// flag two halves of a job meet at, and writing behind.
#include "platform/HelperThreads.h"

#include <chrono>
#include <cstring>
#include <deque>
#include <system_error>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace zanvo::platform {

namespace {

// Tells the processor that the caller is polling for another thread's progress.
inline void PauseProcessor() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

#if defined(__linux__)
// Linux starts a new thread on its creator's processor and moves it to an idle one only after a
// while, so that work of a few milliseconds would share the creator's processor. The helper is
// started on another processor the process may use; once running it may go anywhere again.
class OtherProcessor {
public:
    OtherProcessor() {
        if (::sched_getaffinity(0, sizeof all_, &all_) != 0) return;
        const int here = ::sched_getcpu();
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (cpu != here && CPU_ISSET(cpu, &all_)) {
                CPU_ZERO(&other_);
                CPU_SET(cpu, &other_);
                cpu_ = cpu;
                return;
            }
    }
    void Place(std::thread::native_handle_type helper) const {
        if (cpu_ >= 0) ::pthread_setaffinity_np(helper, sizeof other_, &other_);
    }
    // Called by the helper: once it runs where it was placed, it is free again.
    void Release() const {
        if (cpu_ >= 0 && ::sched_getcpu() == cpu_)
            ::pthread_setaffinity_np(::pthread_self(), sizeof all_, &all_);
    }

private:
    cpu_set_t all_{};
    cpu_set_t other_{};
    int cpu_ = -1;
};
#else
// Elsewhere a ready thread goes to an idle processor at once.
class OtherProcessor {
public:
    void Place(std::thread::native_handle_type) const {}
    void Release() const {}
};
#endif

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

// ---- jobs ---------------------------------------------------------------------------------------

bool HelperJob::Start(std::function<void()> job) noexcept {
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

void HelperJob::Join() noexcept {
    if (kept_) {
        KeptThread::Get().Wait();
        kept_ = false;
    } else if (own_.joinable()) {
        own_.join();
    }
}

void WarmHelper() noexcept {
    KeptThread::Get().Warm();
}

void RaisedFlag::Raise() noexcept {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        raised_.store(true, std::memory_order_release);
    }
    changed_.notify_one();
}

void RaisedFlag::Wait() noexcept {
    for (int spins = 0; spins < 4096 && !Raised(); ++spins)
        PauseProcessor();
    if (Raised()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return Raised(); });
}

// ---- writing behind -----------------------------------------------------------------------------

struct WriteBehind::State {
    // At most this many pieces wait for the writer; the maker waits beyond that.
    static constexpr std::size_t kQueued = 2;
    // A first piece this large is written at once rather than copied.
    static constexpr std::size_t kWrittenAtOnce = 1 << 20;

    explicit State(Write write) : write_(std::move(write)) {}

    bool Put(const char* data, std::size_t size) {
        if (size == 0) return !Failed();
        if (!started_ && size >= kWrittenAtOnce) return WriteFirst(data, size);
        ContentBuffer piece = TakeBuffer();
        if (piece.capacity < size) piece = ContentBuffer{std::make_unique<char[]>(size), 0, size};
        std::memcpy(piece.data.get(), data, size);
        piece.size = size;
        return Give(piece);
    }

    bool Give(ContentBuffer& piece) {
        if (piece.size == 0) return !Failed();
        if (!started_) {
            if (piece.size >= kWrittenAtOnce) {
                const std::size_t size = piece.size;
                piece.size = 0;
                return WriteFirst(piece.data.get(), size);
            }
            started_ = true;
            first_ = std::move(piece);
            piece = ContentBuffer{};
            return true;
        }
        if (!writer_.Joinable()) {
            if (failed_ || !writer_.Start([this] { Run(); })) {
                failed_ = true; // nothing more is written, and the write fails without a writer
                piece.size = 0;
                return false;
            }
            if (first_.size != 0) Enqueue(std::move(first_));
            first_ = ContentBuffer{};
        }
        const bool ok = Enqueue(std::move(piece));
        piece = TakeBuffer();
        return ok;
    }

    bool Finish() {
        if (started_ && !failed_ && !writer_.Joinable() && first_.size != 0) {
            if (!write_(first_.data.get(), first_.size, false)) failed_ = true;
            first_ = ContentBuffer{};
        }
        Stop();
        return !failed_;
    }

    void Stop() {
        if (!writer_.Joinable()) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        writer_.Join();
    }

private:
    // Writes the first piece on the caller's thread, as it comes.
    bool WriteFirst(const char* data, std::size_t size) {
        started_ = true;
        if (!write_(data, size, false)) failed_ = true;
        return !failed_;
    }

    bool Failed() {
        std::lock_guard<std::mutex> lock(mutex_);
        return failed_;
    }

    // A written piece's buffer, emptied, or none.
    ContentBuffer TakeBuffer() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (spare_.empty()) return ContentBuffer{};
        ContentBuffer buffer = std::move(spare_.back());
        spare_.pop_back();
        buffer.size = 0;
        return buffer;
    }

    bool Enqueue(ContentBuffer piece) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return queue_.size() < kQueued || failed_; });
        if (failed_) return false;
        queue_.push_back(std::move(piece));
        changed_.notify_all();
        return true;
    }

    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return !queue_.empty() || done_; });
            if (queue_.empty()) return; // done, and everything written
            ContentBuffer piece = std::move(queue_.front());
            queue_.pop_front();
            const bool skip = failed_;
            const bool more = !queue_.empty();
            lock.unlock();
            changed_.notify_all(); // a maker waiting for room may go on now
            const bool ok = skip || write_(piece.data.get(), piece.size, more);
            lock.lock();
            if (!ok) failed_ = true;
            spare_.push_back(std::move(piece));
            changed_.notify_all();
        }
    }

    Write write_;
    bool started_ = false; // the first piece came
    ContentBuffer first_;  // which waits for the second
    HelperJob writer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<ContentBuffer> queue_;
    std::vector<ContentBuffer> spare_; // written pieces' buffers, for the next pieces
    bool done_ = false;
    bool failed_ = false;
};

WriteBehind::WriteBehind(Write write) : state_(std::make_unique<State>(std::move(write))) {}

WriteBehind::~WriteBehind() {
    state_->Stop();
}

bool WriteBehind::Put(const char* data, std::size_t size) noexcept {
    return state_->Put(data, size);
}

bool WriteBehind::Give(ContentBuffer& piece) noexcept {
    return state_->Give(piece);
}

ContentSink WriteBehind::Sink() {
    return ContentSink{[this](const char* data, std::size_t size) { return Put(data, size); },
                       [this](ContentBuffer& piece) { return Give(piece); }};
}

bool WriteBehind::Finish() noexcept {
    return state_->Finish();
}

} // namespace zanvo::platform
