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
#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {

std::wstring markerPath;
bool refuseClose = false;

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

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        AppendMarker(L"close");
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
