// Windows implementation of the standard-output part of platform/Platform.h. A GUI program has a
// standard output only when its parent handed one down (a console or a pipe).
#include "platform/Platform.h"

#include <windows.h>

#include <algorithm>

namespace zanvo::platform {

bool WriteStandardOutput(const Bytes& bytes) {
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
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

} // namespace zanvo::platform
