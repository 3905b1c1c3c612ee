// Two pieces of work at once: one on a helper thread, one on the caller's, for the passes over large
// files that split in halves.
#pragma once

#include "platform/HelperThread.h"

#include <exception>

namespace zanvo {

// Runs `beside` on a helper thread while `here` runs on the caller's, and returns when both are
// done; an exception from either reaches the caller once both have ended. Returns false, having run
// neither, when no thread can be had.
template <class Beside, class Here> bool RunBeside(Beside&& beside, Here&& here) {
    std::exception_ptr failed;
    platform::HelperJob helper;
    if (!helper.Start([&beside, &failed] {
            try {
                beside();
            } catch (...) {
                failed = std::current_exception();
            }
        }))
        return false;
    try {
        here();
    } catch (...) {
        helper.Join();
        throw;
    }
    helper.Join();
    if (failed) std::rethrow_exception(failed);
    return true;
}

} // namespace zanvo
