// Where a helper thread starts its job. Internal to the passes that split work between the caller's
// thread and one helper.
#pragma once

#include <thread>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace zanvo::platform {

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

} // namespace zanvo::platform
