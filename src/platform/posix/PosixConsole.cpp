// POSIX implementation of the standard-output part of platform/Platform.h.
#include "platform/Platform.h"

#include <cstdio>

namespace zanvo::platform {

bool WriteStandardOutput(const Bytes& bytes) {
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
    return std::fflush(stdout) == 0 && ok;
}

} // namespace zanvo::platform
