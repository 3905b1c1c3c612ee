// Two pieces of work at once: one on a helper thread, one on the caller's, for the passes over large
// files that split in halves.
#pragma once

#include "platform/OtherProcessor.h"

#include <exception>
#include <system_error>
#include <thread>

namespace zanvo {

// Runs `beside` on a helper thread while `here` runs on the caller's, and returns when both are
// done; an exception from either reaches the caller once both have ended. Returns false, having run
// neither, when no thread can be started.
template <class Beside, class Here> bool RunBeside(Beside&& beside, Here&& here) {
    std::exception_ptr failed;
    std::thread helper;
    const platform::OtherProcessor other;
    try {
        helper = std::thread([&beside, &failed, &other] {
            other.Release();
            try {
                beside();
            } catch (...) {
                failed = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        return false;
    }
    other.Place(helper);
    try {
        here();
    } catch (...) {
        helper.join();
        throw;
    }
    helper.join();
    if (failed) std::rethrow_exception(failed);
    return true;
}

} // namespace zanvo
