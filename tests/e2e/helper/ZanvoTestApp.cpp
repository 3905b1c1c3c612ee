// A stand-in for the programs Zanvo closes and starts, for the end-to-end tests under Wine.
//
//   ZanvoTestApp.exe MARKER [MODE] [more words...]
//   ZanvoTestApp.exe MARKER hold FILE
//
// Opens one top-level window and appends lines to the file MARKER: "started" and then the whole
// command line when it starts, "close" each time its window receives WM_CLOSE. MODE "refuse" makes
// it ignore WM_CLOSE, so it never ends on its own; any other MODE (or none) closes the window and
// ends with exit code 0 on WM_CLOSE. A test tells the two apart by the marker's lines and the
// process's exit code (TerminateProcess gives what the terminating side chose).
//
// MODE "hold" opens no window: it holds FILE open without sharing it (as an editor or a virus
// scanner may), writes "started" to MARKER, and ends once a file MARKER.release exists.
//
// MODE "stamp" is the window of the default mode whose close lines carry the time in milliseconds
// since 1970 ("close 1797583976272"), for tests that measure when it was asked to close.
//
// For the tests of the follower, modes that open no window and end at once:
//   ZanvoTestApp.exe MARKER setmode VALUE          sets the current user's AppsUseLightTheme to the
//                                                  DWORD VALUE and appends "set TIME" (milliseconds)
//   ZanvoTestApp.exe MARKER window CLASS [COMMAND] appends the title of the first top-level window
//                                                  of CLASS ("<none>" when there is none) and, with
//                                                  COMMAND, posts WM_COMMAND with that number to it
//   ZanvoTestApp.exe MARKER memory CLASS           appends "private BYTES", the private memory of
//                                                  the process that owns that window
#include <windows.h>

#include <psapi.h>
#include <shellapi.h>

#include <string>

namespace {

std::wstring markerPath;
bool refuseClose = false;
bool stampClose = false;

// Appends one line; opened and closed each time so a test can read the file while we run.
void AppendMarker(const std::wstring& line) {
    const HANDLE file =
        ::CreateFileW(markerPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const std::wstring text = line + L"\r\n";
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr,
                                           0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), size,
                          nullptr, nullptr);
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
}

// Milliseconds since 1970, from the clock the tests read on the other side (Wine maps it to the
// system's real-time clock).
long long NowMilliseconds() {
    FILETIME now{};
    ::GetSystemTimePreciseAsFileTime(&now);
    ULARGE_INTEGER t{};
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    return static_cast<long long>(t.QuadPart / 10000 - 11644473600000LL);
}

// The modes that open no window; true when `mode` was one of them.
bool RunToolMode(int count, LPWSTR* args, int& exitCode) {
    const std::wstring mode = args[2];
    if (mode == L"setmode" && count >= 4) {
        const DWORD value = static_cast<DWORD>(_wtoi(args[3]));
        exitCode = ::RegSetKeyValueW(HKEY_CURRENT_USER,
                                     L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                     L"AppsUseLightTheme", REG_DWORD, &value, sizeof value) == ERROR_SUCCESS
                       ? 0
                       : 6;
        AppendMarker(L"set " + std::to_wstring(NowMilliseconds()));
        return true;
    }
    if ((mode == L"window" || mode == L"memory") && count >= 4) {
        const HWND window = ::FindWindowW(args[3], nullptr);
        if (!window) {
            AppendMarker(L"<none>");
            return true;
        }
        if (mode == L"memory") {
            DWORD process = 0;
            ::GetWindowThreadProcessId(window, &process);
            const HANDLE opened = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process);
            PROCESS_MEMORY_COUNTERS_EX counters{};
            counters.cb = sizeof counters;
            if (opened && ::GetProcessMemoryInfo(
                              opened, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters))
                // Wine leaves PrivateUsage at 0 and gives the private memory as PagefileUsage,
                // which Windows keeps equal to it.
                AppendMarker(L"private " + std::to_wstring(counters.PrivateUsage ? counters.PrivateUsage
                                                                                 : counters.PagefileUsage));
            else
                AppendMarker(L"<unknown>");
            if (opened) ::CloseHandle(opened);
            return true;
        }
        wchar_t title[512] = {};
        ::GetWindowTextW(window, title, 512);
        AppendMarker(title);
        if (count >= 5) ::PostMessageW(window, WM_COMMAND, static_cast<WPARAM>(_wtoi(args[4])), 0);
        return true;
    }
    return false;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        AppendMarker(stampClose ? L"close " + std::to_wstring(NowMilliseconds()) : L"close");
        if (!refuseClose) ::DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int showCommand) {
    int count = 0;
    LPWSTR* args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!args || count < 2) return 2;
    markerPath = args[1];
    refuseClose = count >= 3 && ::lstrcmpiW(args[2], L"refuse") == 0;
    stampClose = count >= 3 && ::lstrcmpiW(args[2], L"stamp") == 0;
    int toolExit = 0;
    if (count >= 3 && RunToolMode(count, args, toolExit)) {
        ::LocalFree(args);
        return toolExit;
    }
    if (count >= 4 && ::lstrcmpiW(args[2], L"hold") == 0) {
        const HANDLE held =
            ::CreateFileW(args[3], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ::LocalFree(args);
        if (held == INVALID_HANDLE_VALUE) return 5;
        AppendMarker(L"started");
        const std::wstring release = markerPath + L".release";
        for (int i = 0; i < 1200 && ::GetFileAttributesW(release.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
            ::Sleep(50);
        ::CloseHandle(held);
        return 0;
    }
    ::LocalFree(args);

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = L"ZanvoTestApp";
    if (!::RegisterClassW(&windowClass)) return 3;
    const HWND window =
        ::CreateWindowExW(0, windowClass.lpszClassName, L"Zanvo test app", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                          CW_USEDEFAULT, 320, 200, nullptr, nullptr, instance, nullptr);
    if (!window) return 4;
    ::ShowWindow(window, showCommand);

    // Written once the window exists, so a test that sees "started" can ask the window to close.
    AppendMarker(L"started");
    AppendMarker(::GetCommandLineW());

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return 0;
}
