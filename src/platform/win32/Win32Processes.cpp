// Windows implementation of the process, window and shell part of platform/Platform.h (IProcessApi):
// the real toolhelp, psapi, kernel32, user32 and shell32 calls.
//
// Process handles travel through the interface as integers (ProcessHandle is the HANDLE's value);
// path buffers hold 260 code units, so a longer path comes back cut.
#define PSAPI_VERSION 1 // GetModuleFileNameExW and GetProcessImageFileNameW from psapi.dll
#include "platform/Platform.h"

#include <windows.h>

#include <psapi.h>
#include <shellapi.h>
#include <tlhelp32.h>

// The process snapshot is read with single-byte names: <tlhelp32.h> maps these names to the wide
// forms when UNICODE is defined. <windows.h> maps the others to their ...W forms, which the
// interface uses as its own names.
#undef PROCESSENTRY32
#undef Process32First
#undef Process32Next
#undef CreateProcess
#undef ShellExecute
#undef QueryDosDevice

static_assert(sizeof(wchar_t) == sizeof(char16_t),
              "UTF-16 strings are passed to the W functions as they are");

namespace zanvo::platform {

namespace {

constexpr DWORD kPathBufferLength = MAX_PATH;

const wchar_t* W(const String& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

HANDLE ToHandle(ProcessHandle process) {
    return reinterpret_cast<HANDLE>(process);
}

// A snapshot handle, closed when it goes out of scope.
class UniqueSnapshot {
public:
    explicit UniqueSnapshot(HANDLE handle) : handle_(handle) {}
    ~UniqueSnapshot() {
        if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    }
    UniqueSnapshot(const UniqueSnapshot&) = delete;
    UniqueSnapshot& operator=(const UniqueSnapshot&) = delete;
    explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

// Calls `fill(buffer, capacity)`, which answers the number of units written (0: failure), and gives
// what it wrote.
template <class Fill> String FromPathBuffer(Fill fill) {
    wchar_t buffer[kPathBufferLength];
    const DWORD n = fill(buffer, kPathBufferLength);
    if (n == 0) return String();
    return String(reinterpret_cast<const char16_t*>(buffer),
                  n < kPathBufferLength ? n : kPathBufferLength - 1);
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM list) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    reinterpret_cast<std::vector<TopLevelWindow>*>(list)->push_back(
        {reinterpret_cast<WindowHandle>(window), static_cast<ProcessId>(owner)});
    return TRUE;
}

class Win32ProcessApi : public IProcessApi {
public:
    bool SnapshotProcesses(std::vector<ProcessEntry>& processes) override {
        const UniqueSnapshot snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        if (!snapshot) return false;
        PROCESSENTRY32 entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = ::Process32First(snapshot.Get(), &entry); more;
             more = ::Process32Next(snapshot.Get(), &entry)) {
            const std::size_t length = ::strnlen(entry.szExeFile, sizeof entry.szExeFile);
            processes.push_back(
                {static_cast<ProcessId>(entry.th32ProcessID), Bytes(entry.szExeFile, length)});
        }
        return true;
    }

    ProcessHandle OpenProcess(ProcessId id, std::uint32_t rights) override {
        return reinterpret_cast<ProcessHandle>(::OpenProcess(rights, FALSE, id));
    }

    void CloseProcessHandle(ProcessHandle process) override {
        if (process != 0) ::CloseHandle(ToHandle(process));
    }

    String MainModulePath(ProcessHandle process) override {
        return FromPathBuffer([process](wchar_t* buffer, DWORD capacity) {
            return ::GetModuleFileNameExW(ToHandle(process), nullptr, buffer, capacity);
        });
    }

    String ImageFileName(ProcessHandle process) override {
        return FromPathBuffer([process](wchar_t* buffer, DWORD capacity) {
            return ::GetProcessImageFileNameW(ToHandle(process), buffer, capacity);
        });
    }

    bool QueryDosDevice(const String& drive, String& device) override {
        // The answer is a list of names, each ended by a zero; the first is the one in use.
        wchar_t buffer[kPathBufferLength];
        if (::QueryDosDeviceW(W(drive), buffer, kPathBufferLength) == 0) return false;
        buffer[kPathBufferLength - 1] = L'\0';
        device.assign(reinterpret_cast<const char16_t*>(buffer));
        return true;
    }

    std::vector<TopLevelWindow> TopLevelWindows() override {
        std::vector<TopLevelWindow> windows;
        ::EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
        return windows;
    }

    void SendCloseMessage(WindowHandle window, std::uint32_t timeoutMs) override {
        DWORD_PTR result = 0;
        ::SendMessageTimeoutW(reinterpret_cast<HWND>(window), WM_CLOSE, 0, 0, SMTO_NORMAL, timeoutMs,
                              &result);
    }

    WaitResult WaitForExit(ProcessHandle process, std::uint32_t timeoutMs) override {
        switch (::WaitForSingleObject(ToHandle(process), timeoutMs)) {
        case WAIT_OBJECT_0:
            return WaitResult::Ended;
        case WAIT_TIMEOUT:
            return WaitResult::TimedOut;
        default:
            return WaitResult::Failed;
        }
    }

    bool TerminateProcess(ProcessHandle process, std::uint32_t exitCode) override {
        return ::TerminateProcess(ToHandle(process), exitCode) != FALSE;
    }

    bool CreateProcess(const String& application, const String& commandLine) override {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_SHOWNORMAL;
        PROCESS_INFORMATION started{};
        // CreateProcessW may write into the command line, so it gets a copy of its own.
        String line = commandLine;
        if (!::CreateProcessW(W(application), reinterpret_cast<wchar_t*>(line.data()), nullptr, nullptr,
                              FALSE, 0, nullptr, nullptr, &startup, &started))
            return false;
        ::CloseHandle(started.hProcess);
        ::CloseHandle(started.hThread);
        return true;
    }

    void ShellExecute(const String* verb, const String& file, const String& parameters) override {
        ::ShellExecuteW(nullptr, verb ? W(*verb) : nullptr, W(file), W(parameters), L"", SW_SHOW);
    }

    void Sleep(std::uint32_t milliseconds) override { ::Sleep(milliseconds); }
};

} // namespace

IProcessApi& SystemProcessApi() {
    static Win32ProcessApi api;
    return api;
}

} // namespace zanvo::platform
