// Windows implementation of the standard-output and standard-error part of platform/Platform.h. A GUI program
// has a standard output only when its parent handed one down (a console or a pipe).
#include "platform/Platform.h"

#include <windows.h>

#include <algorithm>

namespace zanvo::platform {

namespace {

bool WriteStream(DWORD stream, const Bytes& bytes) {
    const HANDLE out = ::GetStdHandle(stream);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        if (!::WriteFile(out, bytes.data() + done, chunk, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

} // namespace

bool WriteStandardOutput(const Bytes& bytes) {
    return WriteStream(STD_OUTPUT_HANDLE, bytes);
}

bool WriteStandardError(const Bytes& bytes) {
    return WriteStream(STD_ERROR_HANDLE, bytes);
}

} // namespace zanvo::platform
