// Windows implementation of the standard-output and standard-error part of platform/Platform.h. A
// GUI program has a standard output only when its parent handed one down (a pipe, a file, or a
// console when the parent asked for it); started from a console window without redirection it has
// none, and then writes to the console of the parent process, so `zanvo /?` typed at a prompt
// answers there.
#include "platform/Platform.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace zanvo::platform {

namespace {

struct TStream {
    HANDLE Handle = nullptr;
    bool Console = false;        // a console screen: written as UTF-16, whatever its code page
    bool ParentsConsole = false; // the parent's console, whose prompt is already on its line
};

// A handle the parent did not really hand down: none, or a value copied from the parent that
// names nothing here.
bool IsUsable(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    ::SetLastError(NO_ERROR);
    return ::GetFileType(handle) != FILE_TYPE_UNKNOWN || ::GetLastError() == NO_ERROR;
}

// The screen of the parent's console, attached once for both streams; null when there is none.
HANDLE ParentsConsole() {
    static const HANDLE screen = [] {
        // Access denied: the process has a console already (Wine gives its GUI programs their
        // parent's); its screen is written the same way.
        if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::GetLastError() != ERROR_ACCESS_DENIED)
            return HANDLE{};
        const HANDLE opened =
            ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, 0, nullptr);
        return opened == INVALID_HANDLE_VALUE ? HANDLE{} : opened;
    }();
    return screen;
}

TStream FindStream(DWORD which) {
    TStream stream;
    stream.Handle = ::GetStdHandle(which);
    if (!IsUsable(stream.Handle)) {
        stream.Handle = ParentsConsole();
        stream.ParentsConsole = stream.Handle != nullptr;
    }
    DWORD mode = 0;
    stream.Console = stream.Handle && ::GetConsoleMode(stream.Handle, &mode) != FALSE;
    return stream;
}

bool WriteBytes(HANDLE out, const char* bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 20));
        if (!::WriteFile(out, bytes + done, chunk, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

// A console shows UTF-16 as it is; bytes would go through its code page, which is rarely UTF-8.
bool WriteToConsole(HANDLE out, const Bytes& bytes) {
    if (bytes.empty()) return true;
    const int size = static_cast<int>(std::min<std::size_t>(bytes.size(), 1u << 30));
    const char* utf8 = bytes.data();
    std::wstring text(static_cast<std::size_t>(::MultiByteToWideChar(CP_UTF8, 0, utf8, size, nullptr, 0)),
                      L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8, size, text.data(), static_cast<int>(text.size()));
    std::size_t done = 0;
    while (done < text.size()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1u << 15));
        if (!::WriteConsoleW(out, text.data() + done, chunk, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

bool Write(const TStream& stream, const Bytes& bytes) {
    if (!stream.Handle) return false;
    static bool begun = false;
    if (stream.ParentsConsole && !begun) {
        // The prompt the parent printed when it started us ends the line; begin below it.
        WriteToConsole(stream.Handle, "\r\n");
    }
    begun = true;
    return stream.Console ? WriteToConsole(stream.Handle, bytes)
                          : WriteBytes(stream.Handle, bytes.data(), bytes.size());
}

} // namespace

bool WriteStandardOutput(const Bytes& bytes) {
    static const TStream out = FindStream(STD_OUTPUT_HANDLE);
    return Write(out, bytes);
}

bool WriteStandardError(const Bytes& bytes) {
    static const TStream error = FindStream(STD_ERROR_HANDLE);
    return Write(error, bytes);
}

} // namespace zanvo::platform
