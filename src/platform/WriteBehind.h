// Writes a file's pieces on a second thread while the next pieces are being made, so that making
// the content and the system's work of writing it overlap. The first piece waits for the second:
// content in one piece (most files) is written by Finish on the caller's thread, with no thread. A
// first piece too large to be worth a copy (content handed over whole) is written as it comes.
#pragma once

#include "platform/OtherProcessor.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zanvo::platform {

class WriteBehind {
public:
    using Write = std::function<bool(const char* data, std::size_t size)>;

    explicit WriteBehind(Write write) : write_(std::move(write)) {}
    ~WriteBehind() { Stop(); }
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Takes a copy of each piece to write behind; false once a write has failed (nothing more is
    // written then).
    bool Put(const char* data, std::size_t size) {
        if (size == 0) return !Failed();
        if (!started_) {
            started_ = true;
            if (size < kWrittenAtOnce) {
                first_.assign(data, size);
                return true;
            }
            if (!write_(data, size)) failed_ = true;
            return !failed_;
        }
        if (!thread_.joinable()) {
            if (failed_) return false;
            thread_ = std::thread([this] {
                other_.Release();
                Run();
            });
            other_.Place(thread_);
            if (!first_.empty()) Enqueue(std::move(first_));
            first_.clear();
        }
        std::string piece = TakeBuffer();
        piece.assign(data, size);
        return Enqueue(std::move(piece));
    }

    // Waits for every write; whether all of them succeeded.
    bool Finish() {
        if (started_ && !thread_.joinable() && !first_.empty()) {
            if (!write_(first_.data(), first_.size())) failed_ = true;
            first_.clear();
        }
        Stop();
        return !failed_;
    }

private:
    // At most this many pieces wait for the writer; the maker waits beyond that.
    static constexpr std::size_t kQueued = 2;
    // A first piece this large is written at once rather than copied.
    static constexpr std::size_t kWrittenAtOnce = 1 << 20;

    bool Failed() {
        std::lock_guard<std::mutex> lock(mutex_);
        return failed_;
    }

    std::string TakeBuffer() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (spare_.empty()) return std::string();
        std::string buffer = std::move(spare_.back());
        spare_.pop_back();
        return buffer;
    }

    bool Enqueue(std::string piece) {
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
            std::string piece = std::move(queue_.front());
            queue_.pop_front();
            const bool skip = failed_;
            lock.unlock();
            const bool ok = skip || write_(piece.data(), piece.size());
            lock.lock();
            if (!ok) failed_ = true;
            spare_.push_back(std::move(piece));
            changed_.notify_all();
        }
    }

    void Stop() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    Write write_;
    bool started_ = false; // the first piece came
    std::string first_;    // which waits for the second
    OtherProcessor other_; // where the writer starts
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> queue_;
    std::vector<std::string> spare_; // written pieces' buffers, for the next pieces
    bool done_ = false;
    bool failed_ = false;
};

} // namespace zanvo::platform
