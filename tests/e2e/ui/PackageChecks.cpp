// The driver's two helper modes for the release package test (tests/e2e/package_test.py):
//
//   ZanvoUiDriver --package FOLDER SCREENSHOT_DIR MARKER_FILE
//       starts FOLDER\zanvo.exe in FOLDER as a user would after unpacking, checks its list, its
//       icons and its version resource, applies the selected preset with Enter, prints the X11
//       windows of the main and the progress window and "ready", waits until MARKER_FILE exists (the
//       test reads the icons the desktop shows meanwhile), then closes the window.
//   ZanvoUiDriver --console PROGRAM ARGS...
//       runs PROGRAM in a console of its own as a command prompt would start a GUI program (no
//       standard handles given), and prints the text that console shows afterwards.
//
// Each prints one line per check ("ok  : ..." or "FAIL: ...") and facts as "name: value" lines;
// the exit code is the number of failed checks.
#include "UiDriverSupport.h"

#include <shellapi.h>
#include <winver.h>

using namespace uitest;

namespace {

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    std::string out(
        static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                     nullptr, 0, nullptr, nullptr)),
        '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                        static_cast<int>(out.size()), nullptr, nullptr);
    return out;
}

void Fact(const char* name, const std::wstring& value) {
    std::printf("%s: %s\n", name, Utf8(value).c_str());
    std::fflush(stdout);
}

// The strings and numbers of the version resource of `file`, as "name: value" lines.
void PrintVersion(const std::wstring& file) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    Check(size > 0, "the executable has a version resource (GetFileVersionInfoSizeW)");
    if (size == 0) return;
    std::vector<char> data(size);
    Check(GetFileVersionInfoW(file.c_str(), 0, size, data.data()) != FALSE,
          "GetFileVersionInfoW reads the version resource");
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed) {
        auto part = [](DWORD value, int shift) { return std::to_wstring((value >> shift) & 0xFFFF); };
        Fact("version-fixed-file", part(fixed->dwFileVersionMS, 16) + L"." + part(fixed->dwFileVersionMS, 0) +
                                       L"." + part(fixed->dwFileVersionLS, 16) + L"." +
                                       part(fixed->dwFileVersionLS, 0));
        Fact("version-fixed-product",
             part(fixed->dwProductVersionMS, 16) + L"." + part(fixed->dwProductVersionMS, 0) + L"." +
                 part(fixed->dwProductVersionLS, 16) + L"." + part(fixed->dwProductVersionLS, 0));
    }
    struct Translation {
        WORD Language, CodePage;
    }* translations = nullptr;
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                        &length) ||
        length < sizeof(Translation)) {
        Check(false, "the version resource names its language");
        return;
    }
    wchar_t block[64];
    swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translations->Language, translations->CodePage);
    for (const wchar_t* name : {L"FileDescription", L"FileVersion", L"ProductName", L"ProductVersion",
                                L"LegalCopyright", L"OriginalFilename"}) {
        wchar_t* value = nullptr;
        const std::wstring query = std::wstring(block) + name;
        const bool found =
            VerQueryValueW(data.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) && value;
        std::printf("version-%ls: %s\n", name, found ? Utf8(value).c_str() : "<missing>");
    }
    std::fflush(stdout);
}

// The X11 window Wine shows a window in, for the desktop's view of it. Wine answers WM_GETICON and
// a class's icons only inside the process, so the test reads the icons where the desktop does.
std::wstring X11Window(HWND window) {
    const auto id = reinterpret_cast<UINT_PTR>(GetPropW(window, L"__wine_x11_whole_window"));
    wchar_t text[32];
    swprintf(text, 32, L"0x%llx", static_cast<unsigned long long>(id));
    return text;
}

HWND FindProgressWindow(DWORD process) {
    for (HWND w = FindWindowW(zanvo::ids::kWindowClass, nullptr); w;
         w = FindWindowExW(nullptr, w, zanvo::ids::kWindowClass, nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        wchar_t caption[64] = {};
        GetWindowTextW(w, caption, 64);
        if (owner == process && std::wstring(caption) == L"Completed 100%") return w;
    }
    return nullptr;
}

} // namespace

int RunPackageChecks(const std::wstring& folder, const std::wstring& shots, const std::wstring& marker) {
    screenshotDir = shots;
    CreateDirectoryW(shots.c_str(), nullptr);
    const std::wstring exe = folder + L"\\zanvo.exe";
    PrintVersion(exe);
    // Explorer shows the first icon group of the file; the test compares its images with ours.
    Check(ExtractIconExW(exe.c_str(), -1, nullptr, nullptr, 0) == 1, "the executable carries one icon");

    Program program;
    if (!program.Start(exe, folder)) {
        Check(false, "zanvo.exe opens its window from the unpacked folder");
        return failures;
    }
    HWND tree = program.Control(zanvo::ids::kPresetTree);
    const std::vector<std::wstring> expected = ExpectedNames(folder + L"\\Schemes");
    WaitFor([&] { return program.Items(tree).size() == expected.size(); });
    std::wstring listed, wanted;
    for (HTREEITEM item : program.Items(tree))
        listed += program.ItemText(tree, item) + L",";
    for (const auto& name : expected)
        wanted += name + L",";
    Check(expected.size() == 8 && listed == wanted, "the window lists the eight demo presets", listed);
    Fact("x11-main", X11Window(program.main));
    Screenshot("package-window");

    WaitFor([&] { return program.FocusedWindow() == tree; });
    PressKey(tree, VK_RETURN);
    HWND progress = nullptr;
    WaitFor([&] { return (progress = FindProgressWindow(program.process.dwProcessId)) != nullptr; }, 20000);
    Check(progress != nullptr, "Enter applies the selected demo preset (Completed 100%)");
    if (progress) Fact("x11-progress", X11Window(progress));
    Screenshot("package-progress");
    std::printf("ready\n");
    std::fflush(stdout);
    WaitFor([&] { return GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES; }, 60000);

    WaitFor([&] { return IsWindowEnabled(program.main) != FALSE; });
    PostMessageW(program.main, WM_CLOSE, 0, 0);
    const long code = program.WaitExit(10000);
    Check(code == 0, "closing the window ends zanvo.exe with exit code 0", std::to_wstring(code));
    if (code < 0) program.Kill();
    return failures;
}

int RunInConsole(int argc, wchar_t** argv) {
    // The driver's own output (a pipe to the test) stays where it is; the program gets a console
    // of its own and, as from a command prompt, no standard handles.
    HANDLE report = GetStdHandle(STD_OUTPUT_HANDLE);
    FreeConsole();
    if (!AllocConsole()) {
        std::printf("FAIL: a console for the program (error %lu)\n", GetLastError());
        return 1;
    }
    std::wstring commandLine = L"\"" + std::wstring(argv[0]) + L"\"";
    for (int i = 1; i < argc; ++i)
        commandLine += L" \"" + std::wstring(argv[i]) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES; // and all three null
    PROCESS_INFORMATION process{};
    std::string out;
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        out = "FAIL: the program starts (error " + std::to_string(GetLastError()) + ")\n";
    } else {
        DWORD code = 1;
        if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0)
            TerminateProcess(process.hProcess, 99);
        GetExitCodeProcess(process.hProcess, &code);
        out = "exit-code: " + std::to_string(code) + "\n";
        HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(screen, &info);
        for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
            std::wstring line(static_cast<std::size_t>(info.dwSize.X), L' ');
            DWORD read = 0;
            ReadConsoleOutputCharacterW(screen, line.data(), static_cast<DWORD>(line.size()), COORD{0, y},
                                        &read);
            line.resize(read);
            while (!line.empty() && line.back() == L' ')
                line.pop_back();
            out += "console: " + Utf8(line) + "\n";
        }
    }
    DWORD written = 0;
    WriteFile(report, out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
    return 0;
}
