// Drives a running zanvo.exe from outside, as a user would, and checks what its main window shows.
//
//   ZanvoUiDriver ZANVO_EXE FIXTURE_DIR WORK_DIR [SCREENSHOT_DIR [SUFFIX]]
//
// Each scenario copies FIXTURE_DIR (a Schemes folder, a target INI file and a program Config.ini)
// with zanvo.exe into a folder of its own under WORK_DIR, starts the program there, finds its
// controls by their IDs (ui/ControlIds.h), selects presets with TVM_SELECTITEM, reads texts with
// WM_GETTEXT (and item texts through memory of the other process), posts key presses, and checks
// the files the program leaves. Screenshots of the screen go to SCREENSHOT_DIR as PNG files.
// Prints one line per check; the exit code is the number of failed checks.
#include "ui/ControlIds.h"

#include <windows.h>

#include <commctrl.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

int failures = 0;
std::wstring screenshotDir, suffix;

void Check(bool ok, const char* what, const std::wstring& detail = L"") {
    std::printf("%s: %s", ok ? "ok  " : "FAIL", what);
    if (!detail.empty()) std::printf(" [%ls]", detail.c_str());
    std::printf("\n");
    std::fflush(stdout);
    if (!ok) ++failures;
}

void Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string ReadBytes(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void CopyTree(const std::wstring& from, const std::wstring& to) {
    CreateDirectoryW(to.c_str(), nullptr);
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((from + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            CopyTree(from + L"\\" + name, to + L"\\" + name);
        else
            CopyFileW((from + L"\\" + name).c_str(), (to + L"\\" + name).c_str(), FALSE);
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

// The preset names in the order the platform lists the folder's packages.
std::vector<std::wstring> ExpectedNames(const std::wstring& schemes) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((schemes + L"\\*.znv").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        wchar_t name[256];
        GetPrivateProfileStringW(L"Configuration", L"Name", data.cFileName, name, 256,
                                 (schemes + L"\\" + data.cFileName).c_str());
        names.push_back(name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

// ---- Screenshots as PNG -------------------------------------------------------------------------

void PutBig32(std::string& out, unsigned long value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

void PngChunk(std::string& out, const char* type, const std::string& data) {
    PutBig32(out, data.size());
    std::string body = std::string(type, 4) + data;
    out += body;
    PutBig32(out, crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
}

void Screenshot(const char* name) {
    if (screenshotDir.empty()) return;
    Pause(300);
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    std::string raw;
    const auto* pixels = static_cast<const unsigned char*>(bits);
    for (int y = 0; y < height; ++y) {
        raw += '\0';
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = pixels + (static_cast<std::size_t>(y) * width + x) * 4;
            raw += static_cast<char>(p[2]);
            raw += static_cast<char>(p[1]);
            raw += static_cast<char>(p[0]);
        }
    }
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
              static_cast<uLong>(raw.size()), 6);
    packed.resize(size);
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    PutBig32(header, width);
    PutBig32(header, height);
    header += std::string("\x08\x02\x00\x00\x00", 5);
    PngChunk(png, "IHDR", header);
    PngChunk(png, "IDAT", packed);
    PngChunk(png, "IEND", "");
    const std::wstring path =
        screenshotDir + L"\\" + std::wstring(name, name + std::strlen(name)) + suffix + L".png";
    std::ofstream(path.c_str(), std::ios::binary) << png;
}

// ---- The program under test ---------------------------------------------------------------------

struct Program {
    PROCESS_INFORMATION process{};
    HWND main = nullptr;

    bool Start(const std::wstring& exe, const std::wstring& folder) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        std::wstring commandLine = L"\"" + exe + L"\"";
        if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            folder.c_str(), &startup, &process))
            return false;
        for (int i = 0; i < 300 && !main; ++i) {
            Pause(50);
            main = FindMainWindow();
        }
        return main != nullptr;
    }

    HWND FindMainWindow() const {
        struct Search {
            DWORD Pid;
            HWND Found;
        } search{process.dwProcessId, nullptr};
        EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                auto* s = reinterpret_cast<Search*>(data);
                DWORD pid = 0;
                GetWindowThreadProcessId(window, &pid);
                wchar_t caption[64] = {};
                GetWindowTextW(window, caption, 64);
                if (pid == s->Pid && IsWindowVisible(window) && std::wstring(caption) == L"Zanvo Tints") {
                    s->Found = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.Found;
    }

    HWND Control(int id, HWND root = nullptr) const {
        struct Search {
            int Id;
            HWND Found;
        } search{id, nullptr};
        EnumChildWindows(
            root ? root : main,
            [](HWND window, LPARAM data) -> BOOL {
                auto* s = reinterpret_cast<Search*>(data);
                if (GetDlgCtrlID(window) == s->Id) {
                    s->Found = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.Found;
    }

    // Exit code after the process ended within `ms`; -1 when it still runs.
    long WaitExit(int ms) const {
        if (WaitForSingleObject(process.hProcess, ms) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        return static_cast<long>(code);
    }

    void Kill() const {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 5000);
    }

    // The text of a tree item, read through memory of the other process.
    std::wstring ItemText(HWND tree, HTREEITEM item) const {
        const SIZE_T bytes = sizeof(TVITEMW) + 512 * sizeof(wchar_t);
        auto* remote = static_cast<char*>(
            VirtualAllocEx(process.hProcess, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        if (!remote) return L"<no memory>";
        TVITEMW query{};
        query.mask = TVIF_TEXT | TVIF_HANDLE;
        query.hItem = item;
        query.pszText = reinterpret_cast<wchar_t*>(remote + sizeof(TVITEMW));
        query.cchTextMax = 512;
        WriteProcessMemory(process.hProcess, remote, &query, sizeof query, nullptr);
        SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote));
        wchar_t text[512] = {};
        ReadProcessMemory(process.hProcess, remote + sizeof(TVITEMW), text, sizeof text - sizeof(wchar_t),
                          nullptr);
        VirtualFreeEx(process.hProcess, remote, 0, MEM_RELEASE);
        return text;
    }

    std::vector<HTREEITEM> Items(HWND tree) const {
        std::vector<HTREEITEM> items;
        auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
        while (item) {
            items.push_back(item);
            item = reinterpret_cast<HTREEITEM>(
                SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)));
        }
        return items;
    }

    HWND FocusedWindow() const {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        GetGUIThreadInfo(process.dwThreadId, &info);
        return info.hwndFocus;
    }
};

std::wstring TextOf(HWND window) {
    wchar_t text[4096] = {};
    SendMessageW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text));
    return text;
}

// A key pressed and released as the keyboard delivers it to the focused control.
void PressKey(HWND target, UINT key, bool withRepeat = false) {
    PostMessageW(target, WM_KEYDOWN, key, 1);
    if (withRepeat) PostMessageW(target, WM_KEYDOWN, key, 1 | (1L << 30));
    PostMessageW(target, WM_KEYUP, key, 1 | (1L << 30) | (1L << 31));
}

// Waits until `condition` holds, at most `ms`.
template <typename F> bool WaitFor(F condition, int ms = 5000) {
    for (int waited = 0; waited < ms; waited += 25) {
        if (condition()) return true;
        Pause(25);
    }
    return condition();
}

int Count(const std::wstring& text, const std::wstring& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

bool IsVisible(HWND window) {
    return window && IsWindowVisible(window);
}

} // namespace

int RunBrowsingScenario(const std::wstring& exe, const std::wstring& fixture, const std::wstring& folder);
int RunTrapScenario(const std::wstring& exe, const std::wstring& fixture, const std::wstring& folder);
int RunTimingScenario(const std::wstring& exe, const std::wstring& fixture, const std::wstring& folder);

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        std::printf("usage: ZanvoUiDriver ZANVO_EXE FIXTURE_DIR WORK_DIR [SCREENSHOT_DIR [SUFFIX]]\n");
        return 100;
    }
    const std::wstring exe = argv[1], fixture = argv[2], work = argv[3];
    if (argc > 4) screenshotDir = argv[4];
    if (argc > 5) suffix = argv[5];
    CreateDirectoryW(work.c_str(), nullptr);
    if (!screenshotDir.empty()) CreateDirectoryW(screenshotDir.c_str(), nullptr);
    RunBrowsingScenario(exe, fixture, work + L"\\browse");
    RunTrapScenario(exe, fixture, work + L"\\trap");
    RunTimingScenario(exe, fixture, work + L"\\timing");
    std::printf("%d failed\n", failures);
    return failures;
}

// Lists, selects, shows details and previews, applies with Enter, ends with Escape.
int RunBrowsingScenario(const std::wstring& exe, const std::wstring& fixture, const std::wstring& folder) {
    CopyTree(fixture, folder);
    CopyFileW(exe.c_str(), (folder + L"\\zanvo.exe").c_str(), FALSE);
    const std::string configBefore = ReadBytes(folder + L"\\Config.ini");
    Program program;
    const bool started = program.Start(folder + L"\\zanvo.exe", folder);
    Check(started, "the main window opens with its caption");
    if (!started) return 1;
    HWND tree = program.Control(zanvo::ids::kPresetTree);
    HWND apply = program.Control(zanvo::ids::kApplyButton);
    Check(tree && apply, "the preset list and the Apply button are found by their IDs");
    if (!tree || !apply) {
        program.Kill();
        return 1;
    }
    const std::vector<std::wstring> expected = ExpectedNames(folder + L"\\Schemes");
    WaitFor([&] { return program.Items(tree).size() == expected.size(); });
    std::wstring listed;
    for (HTREEITEM item : program.Items(tree))
        listed += program.ItemText(tree, item) + L",";
    std::wstring wanted;
    for (const auto& name : expected)
        wanted += name + L",";
    Check(listed == wanted, "the list shows the presets' names in folder order", listed);

    auto selectedText = [&] {
        auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
        return item ? program.ItemText(tree, item) : std::wstring(L"<none>");
    };
    WaitFor([&] { return selectedText() == L"Beta"; });
    Check(selectedText() == L"Beta", "the category's last applied preset is selected", selectedText());
    Check(IsWindowEnabled(apply), "Apply is enabled with a preset selected");
    WaitFor([&] { return program.FocusedWindow() == tree; });
    Check(program.FocusedWindow() == tree, "the list has the keyboard focus after the first paint");

    HWND author = program.Control(zanvo::ids::kAuthorName);
    HWND authorRow = program.Control(zanvo::ids::kAuthorRow);
    HWND description = program.Control(zanvo::ids::kDescriptionBox);
    HWND previewText = program.Control(zanvo::ids::kPreviewText);
    HWND previewPicture = program.Control(zanvo::ids::kPreviewPicture);
    auto rowHeight = [&] {
        RECT r{};
        GetWindowRect(authorRow, &r);
        return r.bottom - r.top;
    };
    const int dpi = GetDeviceCaps(GetDC(nullptr), LOGPIXELSY);
    Check(TextOf(description) == L"Beta description", "Beta's description is shown", TextOf(description));
    Check(IsVisible(authorRow) && rowHeight() == MulDiv(6, dpi, 96) && !IsVisible(author),
          "a preset without an author shows a blank strip", std::to_wstring(rowHeight()));
    Check(IsVisible(previewPicture) && !IsVisible(previewText),
          "a PNG preview shows the picture, not the text");
    Screenshot("info-picture");

    auto select = [&](const wchar_t* name) {
        for (HTREEITEM item : program.Items(tree))
            if (program.ItemText(tree, item) == name)
                SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    };
    select(L"Alpha");
    Check(TextOf(author) == L"Alice Author", "selecting Alpha shows its author", TextOf(author));
    Check(rowHeight() == MulDiv(24, dpi, 96), "the author row is 24 pixels high with an author",
          std::to_wstring(rowHeight()));
    Check(TextOf(description) == L"Line one\r\nLine two", "the description's \\n is a line break",
          TextOf(description));
    Check(IsVisible(previewText) && !IsVisible(previewPicture), "a template preview shows the rich text");
    Check(TextOf(previewText).find(L"Preview of Alpha") != std::wstring::npos,
          "the template is rendered with the preset's values", TextOf(previewText));
    Screenshot("info-template");

    // Selecting a preset with a template preview renders it again: median of five selections.
    std::vector<double> renders;
    for (int i = 0; i < 5; ++i) {
        select(L"Gamma");
        const auto started = std::chrono::steady_clock::now();
        select(L"Alpha");
        renders.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    }
    std::sort(renders.begin(), renders.end());
    Check(renders[2] < 50, "selecting a template preset shows it in under 50 ms (median of 5)",
          std::to_wstring(renders[2]) + L" ms");

    select(L"Gamma");
    Check(!IsVisible(previewText) && !IsVisible(previewPicture),
          "a missing preview file leaves the pane empty");
    Check(TextOf(author) == L"Gary", "Gamma's author replaces Alpha's", TextOf(author));

    HWND tabs = program.Control(zanvo::ids::kInfoTabs);
    SendMessageW(tabs, TCM_SETCURFOCUS, 1, 0);
    Pause(200);
    HWND eula = program.Control(zanvo::ids::kEulaText);
    Check(IsVisible(eula) &&
              TextOf(eula).find(L"All rights to the program belong to its author") != std::wstring::npos,
          "the EULA tab shows the English terms of use");
    Screenshot("eula");
    SendMessageW(tabs, TCM_SETCURFOCUS, 2, 0);
    Pause(200);
    Check(IsVisible(program.Control(zanvo::ids::kOptionsBox)), "the Options tab shows its box");
    Screenshot("options");

    // Selecting a preset opens the Information tab again.
    select(L"Beta");
    Check(SendMessageW(tabs, TCM_GETCURSEL, 0, 0) == 0, "selecting a preset opens the Information tab");

    // Enter applies once per press, also when the keyboard repeats it.
    const std::string targetBefore = ReadBytes(folder + L"\\target\\app.ini");
    PressKey(tree, VK_RETURN, true);
    HWND progress = nullptr;
    WaitFor([&] {
        progress = FindWindowW(zanvo::ids::kWindowClass, nullptr);
        for (HWND w = progress; w; w = FindWindowExW(nullptr, w, zanvo::ids::kWindowClass, nullptr)) {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            wchar_t caption[64] = {};
            GetWindowTextW(w, caption, 64);
            if (pid == program.process.dwProcessId && std::wstring(caption).rfind(L"Completed", 0) == 0) {
                progress = w;
                return std::wstring(caption) == L"Completed 100%";
            }
        }
        return false;
    });
    Check(progress && TextOf(progress) == L"Completed 100%", "the progress window reads Completed 100%",
          progress ? TextOf(progress) : L"<none>");
    HWND log = progress ? program.Control(zanvo::ids::kProgressLog, progress) : nullptr;
    WaitFor([&] { return IsWindowEnabled(program.main); });
    Check(log && Count(TextOf(log), L"Applying preset") == 1, "one press of Enter applies once",
          log ? TextOf(log) : L"<no log>");
    const std::string targetAfter = ReadBytes(folder + L"\\target\\app.ini");
    Check(targetAfter != targetBefore && targetAfter.find("#FFFFFF") != std::string::npos,
          "the preset's colours are written to the target file");
    wchar_t lastPreset[64] = {};
    GetPrivateProfileStringW(L"Configuration", L"LastPreset", L"", lastPreset, 64,
                             (folder + L"\\Schemes\\Config.ini").c_str());
    Check(std::wstring(lastPreset) == L"Beta.znv", "the category records the applied preset", lastPreset);
    Screenshot("progress");
    PressKey(tree, VK_RETURN);
    WaitFor([&] { return log && Count(TextOf(log), L"Preset \"Beta.znv\" is applied") == 2; });
    Check(log && Count(TextOf(log), L"Applying preset") == 2, "a second press applies a second time");

    // Escape ends the program at once and saves nothing.
    WaitFor([&] { return IsWindowEnabled(program.main); });
    PressKey(tree, VK_ESCAPE);
    const long code = program.WaitExit(5000);
    Check(code == 0, "Escape ends the program with exit code 0", std::to_wstring(code));
    if (code < 0) program.Kill();
    Check(ReadBytes(folder + L"\\Config.ini") == configBefore, "Escape leaves Config.ini as it was");
    return 0;
}

// A LastPreset that names no item: nothing selected, Apply disabled; closing saves Config.ini.
int RunTrapScenario(const std::wstring& exe, const std::wstring& fixture, const std::wstring& folder) {
    CopyTree(fixture, folder);
    CopyFileW(exe.c_str(), (folder + L"\\zanvo.exe").c_str(), FALSE);
    WritePrivateProfileStringW(L"Configuration", L"LastPreset", L"Nothing.znv",
                               (folder + L"\\Schemes\\Config.ini").c_str());
    const std::string configBefore = ReadBytes(folder + L"\\Config.ini");
    Program program;
    if (!program.Start(folder + L"\\zanvo.exe", folder)) {
        Check(false, "the main window opens (no matching last preset)");
        return 1;
    }
    HWND tree = program.Control(zanvo::ids::kPresetTree);
    HWND apply = program.Control(zanvo::ids::kApplyButton);
    WaitFor([&] { return !program.Items(tree).empty(); });
    WaitFor([&] { return program.FocusedWindow() == tree; });
    Pause(300);
    Check(program.FocusedWindow() == tree, "the list takes the focus on the first paint");
    Check(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0) == 0,
          "with a last preset that names no item nothing is selected, even with the focus in the list");
    Check(!IsWindowEnabled(apply), "and Apply stays disabled");
    Check(!IsVisible(program.Control(zanvo::ids::kAuthorRow)), "and no details are shown");
    Screenshot("no-selection");

    PostMessageW(program.main, WM_CLOSE, 0, 0);
    const long code = program.WaitExit(5000);
    Check(code == 0, "closing the window ends the program with exit code 0", std::to_wstring(code));
    if (code < 0) program.Kill();
    const std::string configAfter = ReadBytes(folder + L"\\Config.ini");
    Check(configAfter != configBefore && configAfter.find("AutoClose=0") != std::string::npos &&
              configAfter.find("ShowProgress=1") != std::string::npos,
          "closing saves the options to Config.ini");
    return 0;
}

// From start to a painted window with 1,000 presets listed, median of five starts.
int RunTimingScenario(const std::wstring& exe, const std::wstring& fixture, const std::wstring& folder) {
    CopyTree(fixture, folder);
    CopyFileW(exe.c_str(), (folder + L"\\zanvo.exe").c_str(), FALSE);
    for (int i = 0; i < 1000; ++i) {
        wchar_t name[32];
        swprintf(name, 32, L"P%04d.znv", i);
        const std::string text = "[Configuration]\r\nName=Preset " + std::to_string(i) +
                                 "\r\nAuthor=Timing\r\n\r\n[im||Colors]\r\nBackground=#102030\r\n";
        std::ofstream((folder + L"\\Schemes\\" + name).c_str(), std::ios::binary) << text;
    }
    std::vector<double> starts;
    for (int run = 0; run < 5; ++run) {
        Program program;
        const auto started = std::chrono::steady_clock::now();
        if (!program.Start(folder + L"\\zanvo.exe", folder)) break;
        HWND tree = program.Control(zanvo::ids::kPresetTree);
        // Listed and painted: every item is in the list and the first paint gave the list the focus.
        WaitFor(
            [&] { return SendMessageW(tree, TVM_GETCOUNT, 0, 0) >= 1003 && program.FocusedWindow() == tree; },
            10000);
        starts.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        program.Kill();
    }
    Check(starts.size() == 5, "the program starts five times with 1,000 presets");
    if (starts.size() != 5) return 1;
    std::sort(starts.begin(), starts.end());
    Check(starts[2] < 1000, "start to a painted window with 1,003 presets takes under 1 s (median of 5)",
          std::to_wstring(starts[2]) + L" ms");
    return 0;
}
