// Helper threads: the one unit that runs work beside the caller's thread. The window runs on one
// thread; a pass over a large file may have its second half done here, and a file's content may be
// written here while its next pieces are being made.
//
// The contract, for every operation below:
// - One thread is kept for the process and serves one job at a time; a job started while it is busy
//   gets a thread of its own. Starting a thread costs tens of microseconds, waking the kept one a few.
// - Getting no thread is an answer (false), never an error: the caller then does the work itself.
// - No exception leaves this unit, and none may leave a job handed to it: a job that throws ends
//   the process, as running out of memory does anywhere in the program.
#pragma once

#include "platform/Platform.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace zanvo::platform {

// Wakes the kept thread, when it is free, to wait a little while for a job without sleeping: a
// caller about to start one after a step of some tens of microseconds (reading a large file) calls
// it first, and the job then starts at once instead of after the thread's processor has woken.
void WarmHelper() noexcept;

// A job beside the caller's thread.
class HelperJob {
public:
    HelperJob() = default;
    ~HelperJob() { Join(); }
    HelperJob(const HelperJob&) = delete;
    HelperJob& operator=(const HelperJob&) = delete;

    // Starts `job` beside the caller; false, having run nothing, when no thread can be had or a job
    // of this object still runs.
    bool Start(std::function<void()> job) noexcept;
    // Waits for the job to end (at once when none was started).
    void Join() noexcept;
    bool Joinable() const { return kept_ || own_.joinable(); }

private:
    bool kept_ = false; // the job runs on the kept thread
    std::thread own_;   // or on this one
};

// Runs `beside` on a helper thread while `here` runs on the caller's, and returns when both are done;
// false, having run neither, when no thread can be had.
template <class Beside, class Here> bool RunBeside(Beside&& beside, Here&& here) noexcept {
    HelperJob helper;
    if (!helper.Start([&beside]() noexcept { beside(); })) return false;
    here();
    helper.Join();
    return true;
}

// A flag that one thread raises once and another waits for: polled a while, for the mostly short
// waits of two threads doing halves of one job, then slept on.
class RaisedFlag {
public:
    void Raise() noexcept;
    void Wait() noexcept;

    // Raises the flag when it goes, however its scope is left.
    struct RaiseOnExit {
        RaisedFlag& flag;
        ~RaiseOnExit() { flag.Raise(); }
    };

private:
    bool Raised() const { return raised_.load(std::memory_order_acquire); }

    std::atomic<bool> raised_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
};

// Writes a file's pieces on a helper thread while the next pieces are being made, so that making
// the content and the system's work of writing it overlap. The first piece waits for the second:
// content in one piece (most files) is written by Finish on the caller's thread, with no thread. A
// first piece too large to be worth a copy (content handed over whole) is written as it comes.
class WriteBehind {
public:
    // Writes a piece; `more` tells whether further pieces already wait to be written after it, so
    // that work worth doing once for several pieces (starting their way to the disk) can wait.
    // False when the piece could not be written.
    using Write = std::function<bool(const char* data, std::size_t size, bool more)>;

    explicit WriteBehind(Write write);
    // Waits for the pieces handed over (Finish tells whether they were written).
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Takes a copy of the piece to write behind; false once a write has failed (nothing more is
    // written then).
    bool Put(const char* data, std::size_t size) noexcept;
    // Put for a piece in a buffer of its own, which is taken over; `piece` receives a buffer to fill
    // next (a written piece's, or none).
    bool Give(ContentBuffer& piece) noexcept;
    // A sink whose pieces go to Put and Give.
    ContentSink Sink();
    // Waits for every write; whether all of them succeeded.
    bool Finish() noexcept;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace zanvo::platform
