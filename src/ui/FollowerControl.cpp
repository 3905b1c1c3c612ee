// Starting, stopping and finding the follower, and its entry in the current user's Run key.
#include "ui/ControlIds.h"
#include "ui/Follower.h"

#include "platform/Platform.h"

#include <windows.h>

#include <string>

namespace zanvo {

namespace {

const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kRunValue[] = L"Zanvo";

std::wstring ExecutableFile() {
    const String path = platform::ExecutablePath();
    return {path.begin(), path.end()};
}

// The command the Run key holds: this executable, quoted, with /follow.
std::wstring FollowerCommand() {
    return L"\"" + ExecutableFile() + L"\" /follow";
}

} // namespace

bool FollowerRunning() {
    return FindWindowW(ids::kFollowerClass, nullptr) != nullptr;
}

bool StartFollower() {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    std::wstring command = FollowerCommand();
    const std::wstring file = ExecutableFile();
    if (!CreateProcessW(file.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started))
        return false;
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return true;
}

void StopFollower() {
    if (HWND follower = FindWindowW(ids::kFollowerClass, nullptr)) PostMessageW(follower, WM_CLOSE, 0, 0);
}

bool StartsWithWindows() {
    wchar_t value[1024] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, kRunValue, RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS)
        return false;
    // An entry of another copy of Zanvo is not this one's.
    return lstrcmpiW(value, FollowerCommand().c_str()) == 0;
}

bool SetStartWithWindows(bool start) {
    if (start) {
        const std::wstring command = FollowerCommand();
        RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, kRunValue, REG_SZ, command.c_str(),
                        static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    } else if (StartsWithWindows()) {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, kRunValue);
    }
    return StartsWithWindows() == start;
}

} // namespace zanvo
