// Writes a file's pieces on a second thread while the next pieces are being made, so that making
// the content and the system's work of writing it overlap. The first piece waits for the second:
// content in one piece (most files) is written by Finish on the caller's thread, with no thread. A
// first piece too large to be worth a copy (content handed over whole) is written as it comes.
#pragma once

#include "platform/HelperThread.h"
#include "platform/Platform.h"

#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace zanvo::platform {

class WriteBehind {
public:
    // Writes a piece; `more` tells whether further pieces already wait to be written after it, so
    // that work worth doing once for several pieces (starting their way to the disk) can wait.
    using Write = std::function<bool(const char* data, std::size_t size, bool more)>;

    explicit WriteBehind(Write write) : write_(std::move(write)) {}
    ~WriteBehind() { Stop(); }
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Takes a copy of each piece to write behind; false once a write has failed (nothing more is
    // written then).
    bool Put(const char* data, std::size_t size) {
        if (size == 0) return !Failed();
        if (!started_ && size >= kWrittenAtOnce) return WriteFirst(data, size);
        ContentBuffer piece = TakeBuffer();
        if (piece.capacity < size) piece = ContentBuffer{std::make_unique<char[]>(size), 0, size};
        std::memcpy(piece.data.get(), data, size);
        piece.size = size;
        return Give(piece);
    }

    // Put for a piece in a buffer of its own, which is taken over; `piece` receives a buffer to fill
    // next (a written piece's, or none).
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

    // A sink whose pieces go to Put and Give.
    ContentSink Sink() {
        return ContentSink{[this](const char* data, std::size_t size) { return Put(data, size); },
                           [this](ContentBuffer& piece) { return Give(piece); }};
    }

    // Waits for every write; whether all of them succeeded.
    bool Finish() {
        if (started_ && !failed_ && !writer_.Joinable() && first_.size != 0) {
            if (!write_(first_.data.get(), first_.size, false)) failed_ = true;
            first_ = ContentBuffer{};
        }
        Stop();
        return !failed_;
    }

private:
    // At most this many pieces wait for the writer; the maker waits beyond that.
    static constexpr std::size_t kQueued = 2;
    // A first piece this large is written at once rather than copied.
    static constexpr std::size_t kWrittenAtOnce = 1 << 20;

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

    void Stop() {
        if (!writer_.Joinable()) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        writer_.Join();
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

} // namespace zanvo::platform
