// POSIX implementation of the standard-output and standard-error part of platform/Platform.h.
#include "platform/Platform.h"

#include <cstdio>

namespace zanvo::platform {

namespace {

bool WriteStream(std::FILE* stream, const Bytes& bytes) {
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    return std::fflush(stream) == 0 && ok;
}

} // namespace

bool WriteStandardOutput(const Bytes& bytes) {
    return WriteStream(stdout, bytes);
}

bool WriteStandardError(const Bytes& bytes) {
    return WriteStream(stderr, bytes);
}

} // namespace zanvo::platform
