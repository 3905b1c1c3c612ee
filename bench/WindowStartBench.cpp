// Times the start of zanvo.exe's window from outside, as a user waits for it: from the process
// start until the preset list holds every preset of the folder it runs in.
//
//   zanvo_window_bench RUNS FOLDER...
//
// Each FOLDER holds a zanvo.exe and a Schemes folder; the program starts there (its current
// directory). The folders take turns within each of the RUNS rounds, so all of them are timed over
// the same minutes of a shared machine. Each start ends with the process killed, so no Config.ini
// is written. Prints every time and, per folder, the median; the exit code is non-zero when a
// start failed or its list never filled.
#include "ui/ControlIds.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct TFound {
    DWORD Process;
    HWND Window;
};

HWND FindMainWindow(DWORD process) {
    TFound found{process, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* f = reinterpret_cast<TFound*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t caption[32] = {};
            GetWindowTextW(window, caption, 32);
            if (owner != f->Process || !IsWindowVisible(window) || std::wstring(caption) != L"Zanvo Tints")
                return TRUE;
            f->Window = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found.Window;
}

HWND FindControl(HWND root, int id) {
    struct TSearch {
        int Id;
        HWND Found;
    } search{id, nullptr};
    EnumChildWindows(
        root,
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<TSearch*>(data);
            if (GetDlgCtrlID(window) != s->Id) return TRUE;
            s->Found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

std::size_t CountPresets(const std::wstring& folder) {
    std::size_t count = 0;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\Schemes\\*.znv").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return 0;
    do
        ++count;
    while (FindNextFileW(find, &data));
    FindClose(find);
    return count;
}

// Milliseconds from the start of the process until its list holds `expected` items; negative when
// that did not happen within 30 seconds.
double TimeOneStart(const std::wstring& folder, std::size_t expected) {
    const std::wstring exe = folder + L"\\zanvo.exe";
    std::wstring commandLine = L"\"" + exe + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const auto started = Clock::now();
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                        &startup, &process))
        return -1;
    double took = -1;
    HWND tree = nullptr;
    while (Clock::now() - started < std::chrono::seconds(30)) {
        if (!tree)
            if (HWND main = FindMainWindow(process.dwProcessId))
                tree = FindControl(main, zanvo::ids::kPresetTree);
        // The list answers only when the program reads its messages, so a count seen here is
        // one the program has finished adding.
        DWORD_PTR count = 0;
        if (tree && SendMessageTimeoutW(tree, TVM_GETCOUNT, 0, 0, SMTO_NORMAL, 30000, &count) &&
            count >= expected) {
            took = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return took;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::printf("usage: zanvo_window_bench RUNS FOLDER...\n");
        return 2;
    }
    const int runs = std::max(1, _wtoi(argv[1]));
    std::vector<std::wstring> folders(argv + 2, argv + argc);
    std::vector<std::size_t> expected;
    for (const auto& folder : folders)
        expected.push_back(CountPresets(folder));
    std::vector<std::vector<double>> times(folders.size());
    int failed = 0;
    for (int run = 0; run < runs; ++run) {
        for (std::size_t i = 0; i < folders.size(); ++i) {
            const double ms = TimeOneStart(folders[i], expected[i]);
            std::printf("run %d  %-40ls %8.0f ms\n", run + 1, folders[i].c_str(), ms);
            std::fflush(stdout);
            if (ms < 0)
                ++failed;
            else
                times[i].push_back(ms);
        }
    }
    std::printf("\nmedians of %d starts (process start until the list holds every preset):\n", runs);
    for (std::size_t i = 0; i < folders.size(); ++i) {
        auto& t = times[i];
        if (t.empty()) continue;
        std::sort(t.begin(), t.end());
        const double median = t.size() % 2 ? t[t.size() / 2] : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2;
        std::printf("  %-40ls %5zu presets  %8.0f ms  (min %.0f, max %.0f)\n", folders[i].c_str(),
                    expected[i], median, t.front(), t.back());
    }
    return failed;
}
