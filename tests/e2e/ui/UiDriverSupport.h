// Helpers of the UI driver: checks and their report, screenshots, files, and a running zanvo.exe
// found by its window, with its controls found by ID and its tree items read through its memory.
#pragma once

#include "ui/ControlIds.h"

#include <windows.h>

#include <commctrl.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// Time limits of the performance checks, multiplied by ZANVO_TIMING_SLACK when it is set (scripts/test
// sets 2, since CI machines are shared); the measured figure is always printed with the check.
inline double TimeLimit(double milliseconds) {
    // An unset variable gives factor 1, and so does text that atof reads as less than 1, so the
    // setting can only loosen a limit. A limit of 200 ms becomes 400 with "2" and stays 200 with
    // "0.5" or "abc".
    const char* slack = std::getenv("ZANVO_TIMING_SLACK");
    const double factor = slack ? std::atof(slack) : 1.0;
    return milliseconds * (factor >= 1.0 ? factor : 1.0);
}

namespace uitest {

// One counter shared by all source files that include this header. Check raises it, and
// RunPackageChecks returns it as its result.
inline int failures = 0;
// While screenshotDir is empty, Screenshot does nothing. The suffix goes between the picture's
// name and ".png", which keeps pictures of several runs apart in one folder.
inline std::wstring screenshotDir, suffix;

// A failed check is counted but does not stop the run, so a caller that cannot go on has to return
// by itself. The flush after each line lets a reader at the other end of a pipe see it at once.
inline void Check(bool ok, const char* what, const std::wstring& detail = L"") {
    std::printf("%s: %s", ok ? "ok  " : "FAIL", what);
    if (!detail.empty()) std::printf(" [%ls]", detail.c_str());
    std::printf("\n");
    std::fflush(stdout);
    if (!ok) ++failures;
}

// A value of an INI file as Windows reads it; "<missing>" when it is not there.
inline std::wstring IniValue(const std::wstring& file, const wchar_t* section, const wchar_t* key) {
    // Values longer than 511 characters are cut. Pass a full path: Windows looks for a bare file
    // name in its own directory.
    wchar_t value[512] = {};
    GetPrivateProfileStringW(section, key, L"<missing>", value, 512, file.c_str());
    return value;
}

inline void Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

inline std::string ReadBytes(const std::wstring& path) {
    // A file that cannot be opened gives an empty string, the same as an empty file.
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void CopyTree(const std::wstring& from, const std::wstring& to) {
    // Creates only the last part of the path, so the parent of the target must exist. The
    // recursion meets this by making each folder before going into its subfolders. A folder that
    // is already there is kept, and files of the same name in it are overwritten.
    CreateDirectoryW(to.c_str(), nullptr);
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((from + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring name = data.cFileName;
        // Without this skip the recursion would enter the same folder again and again.
        if (name == L"." || name == L"..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            CopyTree(from + L"\\" + name, to + L"\\" + name);
        else
            CopyFileW((from + L"\\" + name).c_str(), (to + L"\\" + name).c_str(), FALSE);
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

// The preset names in the order the platform lists the folder's packages.
inline std::vector<std::wstring> ExpectedNames(const std::wstring& schemes) {
    // The names are deliberately left unsorted, because RunPackageChecks compares them with the
    // tree's items in sequence.
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((schemes + L"\\*.znv").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        wchar_t name[256];
        // The file name is the default, so a package without a Name entry is expected in the list
        // as, say, "blue.znv".
        GetPrivateProfileStringW(L"Configuration", L"Name", data.cFileName, name, 256,
                                 (schemes + L"\\" + data.cFileName).c_str());
        names.push_back(name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

// ---- Screenshots as PNG -------------------------------------------------------------------------

inline void PutBig32(std::string& out, unsigned long value) {
    // PNG stores its numbers with the highest byte first: 800 is 0x320 and gives the bytes 00 00
    // 03 20.
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

inline void PngChunk(std::string& out, const char* type, const std::string& data) {
    // The length counts the data alone, while the checksum below covers the four type letters as
    // well. Mixing these up makes readers reject the file.
    PutBig32(out, data.size());
    std::string body = std::string(type, 4) + data;
    out += body;
    PutBig32(out, crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
}

inline void Screenshot(const char* name) {
    if (screenshotDir.empty()) return;
    // Gives windows time to finish painting before the screen is copied.
    Pause(300);
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height asks for rows from top to bottom, the order PNG needs; a positive one
    // would turn the picture upside down.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    // With 32 bits a pixel, rows need no padding, so the offset (y * width + x) * 4 below is
    // exact. At width 800, pixel x = 2 of row 1 starts at byte 3208.
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, old);
    std::string raw;
    const auto* pixels = static_cast<const unsigned char*>(bits);
    for (int y = 0; y < height; ++y) {
        // Each PNG row starts with a filter byte; 0 means the pixels follow unfiltered.
        raw += '\0';
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = pixels + (static_cast<std::size_t>(y) * width + x) * 4;
            // The bitmap holds blue, green, red and an unused byte, and PNG wants red, green,
            // blue.
            raw += static_cast<char>(p[2]);
            raw += static_cast<char>(p[1]);
            raw += static_cast<char>(p[0]);
        }
    }
    // The pixel memory belongs to the bitmap, so this has to come after the loop that reads it.
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    // First the largest size the packed data can reach; compress2 then replaces it with the real
    // size, to which the buffer is cut.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
              static_cast<uLong>(raw.size()), 6);
    packed.resize(size);
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    PutBig32(header, width);
    PutBig32(header, height);
    // Eight bits per sample, colour type 2 (RGB), then the standard compression and filter methods
    // and no interlacing. The explicit length is needed because the text constructor would stop at
    // the first zero byte.
    header += std::string("\x08\x02\x00\x00\x00", 5);
    PngChunk(png, "IHDR", header);
    PngChunk(png, "IDAT", packed);
    PngChunk(png, "IEND", "");
    const std::wstring path =
        screenshotDir + L"\\" + std::wstring(name, name + std::strlen(name)) + suffix + L".png";
    std::ofstream(path.c_str(), std::ios::binary) << png;
}

// ---- The program under test ---------------------------------------------------------------------

// The first visible top-level window of process `pid` that `matches`; null when there is none.
inline HWND FindProcessWindow(DWORD pid, bool (*matches)(HWND window)) {
    // The callback is a plain function pointer and cannot capture, so the search and its result
    // travel through the LPARAM.
    struct Search {
        DWORD Pid;
        bool (*Matches)(HWND);
        HWND Found;
    } search{pid, matches, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            // TRUE goes on to the next window. The predicate runs last, so it sees only visible
            // windows of the wanted process.
            if (owner != s->Pid || !IsWindowVisible(window) || !s->Matches(window)) return TRUE;
            s->Found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

// A started process and its main window. Start has to succeed before the other methods are used:
// Control searches main by default, and the rest work on the process handle or its thread ID.
struct Program {
    PROCESS_INFORMATION process{};
    HWND main = nullptr;

    // Starts the program and waits until its main window is visible, looking every `pollMs`.
    bool Start(const std::wstring& exe, const std::wstring& folder, int pollMs = 50) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // CreateProcessW may write to the command line, hence a string of its own; the quotes keep
        // a path with spaces in one piece.
        std::wstring commandLine = L"\"" + exe + L"\"";
        if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            folder.c_str(), &startup, &process))
            return false;
        // Only the pauses count towards the 15 seconds: at 50 ms that is up to 300 looks. pollMs
        // must be above zero, or the time would never run out.
        for (int waited = 0; waited < 15000 && !main; waited += pollMs) {
            Pause(pollMs);
            main = FindMainWindow();
        }
        return main != nullptr;
    }

    HWND FindMainWindow() const {
        return FindProcessWindow(process.dwProcessId, [](HWND window) {
            wchar_t caption[64] = {};
            GetWindowTextW(window, caption, 64);
            // The whole caption must match, which keeps the progress window, captioned "Completed
            // 100%" at its end, from being taken for the main one.
            return std::wstring(caption) == L"Zanvo Tints";
        });
    }

    HWND Control(int id, HWND root = nullptr) const {
        struct Search {
            int Id;
            HWND Found;
        } search{id, nullptr};
        // The enumeration also goes down into children of children, so nested controls are found.
        // The first one with the ID wins, and null comes back when there is none.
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
        // Termination is only requested by the call above. Waiting for the end lets the system
        // release the program's files before a caller touches its folder.
        WaitForSingleObject(process.hProcess, 5000);
    }

    // The text of a tree item, read through memory of the other process.
    std::wstring ItemText(HWND tree, HTREEITEM item) const {
        // One block in the other process holds the query followed by room for 512 characters. The
        // tree view follows pointers in its own address space, so neither part may lie in the
        // driver's memory.
        const SIZE_T bytes = sizeof(TVITEMW) + 512 * sizeof(wchar_t);
        auto* remote = static_cast<char*>(
            VirtualAllocEx(process.hProcess, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        if (!remote) return L"<no memory>";
        TVITEMW query{};
        query.mask = TVIF_TEXT | TVIF_HANDLE;
        query.hItem = item;
        // This address is valid only in the other process; here it may be computed but not read.
        query.pszText = reinterpret_cast<wchar_t*>(remote + sizeof(TVITEMW));
        query.cchTextMax = 512;
        WriteProcessMemory(process.hProcess, remote, &query, sizeof query, nullptr);
        SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote));
        wchar_t text[512] = {};
        // One character less than the buffer is read, so the last one stays zero and ends the
        // text.
        ReadProcessMemory(process.hProcess, remote + sizeof(TVITEMW), text, sizeof text - sizeof(wchar_t),
                          nullptr);
        VirtualFreeEx(process.hProcess, remote, 0, MEM_RELEASE);
        return text;
    }

    std::vector<HTREEITEM> Items(HWND tree) const {
        std::vector<HTREEITEM> items;
        // Only items at the root level are walked; children of an item are not visited. The
        // handles mean something only to that tree, so they are just sent back to it.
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
        // GetFocus would answer only for the driver's own thread. This asks about the first thread
        // of the program, and the zeroed structure gives null if the call fails.
        GetGUIThreadInfo(process.dwThreadId, &info);
        return info.hwndFocus;
    }
};

inline std::wstring TextOf(HWND window) {
    wchar_t text[4096] = {};
    // Windows carries the text of WM_GETTEXT across processes, so a local buffer works here,
    // unlike in ItemText. GetWindowTextW would not fetch the text of another process's control.
    // Text beyond 4095 characters is cut.
    SendMessageW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text));
    return text;
}

// A key pressed and released as the keyboard delivers it to the focused control.
inline void PressKey(HWND target, UINT key, bool withRepeat = false) {
    // The low bits hold the repeat count 1. Bit 30 says the key was down before, and bit 31 that
    // it is being released. Posting sends the keys through the program's message loop, as typed
    // keys would go.
    PostMessageW(target, WM_KEYDOWN, key, 1);
    if (withRepeat) PostMessageW(target, WM_KEYDOWN, key, 1 | (1L << 30));
    PostMessageW(target, WM_KEYUP, key, 1 | (1L << 30) | (1L << 31));
}

// Waits until `condition` holds, at most `ms`.
template <typename F> inline bool WaitFor(F condition, int ms = 5000) {
    // The default of 5000 ms gives 200 looks, 25 ms apart, and the one after the loop catches a
    // condition that came true in the last pause. Time spent in the condition is not counted.
    for (int waited = 0; waited < ms; waited += 25) {
        if (condition()) return true;
        Pause(25);
    }
    return condition();
}

inline int Count(const std::wstring& text, const std::wstring& part) {
    int n = 0;
    // Moves on by one character, so overlapping matches count: "aa" occurs twice in "aaa".
    for (std::size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

inline bool IsVisible(HWND window) {
    return window && IsWindowVisible(window);
}

// ---- Steps that several scenarios take ------------------------------------------------------------

inline void WriteText(const std::wstring& file, const std::string& text) {
    std::ofstream(file.c_str(), std::ios::binary) << text;
}

inline void Select(const Program& program, HWND tree, const wchar_t* name) {
    // If no item has the name, the selection stays as it was.
    for (HTREEITEM item : program.Items(tree))
        if (program.ItemText(tree, item) == name)
            SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
}

// A fresh copy of the fixture with zanvo.exe beside it; `prepare` changes files before the start.
template <typename F>
inline bool StartCopy(Program& program, const std::wstring& exe, const std::wstring& fixture,
                      const std::wstring& folder, F prepare) {
    CopyTree(fixture, folder);
    CopyFileW(exe.c_str(), (folder + L"\\zanvo.exe").c_str(), FALSE);
    prepare();
    const bool started = program.Start(folder + L"\\zanvo.exe", folder);
    if (started) {
        HWND tree = program.Control(zanvo::ids::kPresetTree);
        // Keys posted before the list is filled and focused could be lost. Running out of time
        // here does not change the result, which tells only whether the window opened.
        WaitFor([&] { return !program.Items(tree).empty() && program.FocusedWindow() == tree; });
    }
    return started;
}

inline void Escape(Program& program) {
    PressKey(program.Control(zanvo::ids::kPresetTree), VK_ESCAPE);
    // Whether or not Escape closes the window in time, the program is ended afterwards.
    if (program.WaitExit(5000) < 0) program.Kill();
}

// The process's message box, once one is open within `ms`; null when none opened.
inline HWND FindMessageBox(const Program& program, int ms = 5000) {
    HWND found = nullptr;
    WaitFor(
        [&] {
            found = FindProcessWindow(program.process.dwProcessId, [](HWND window) {
                wchar_t name[16] = {};
                GetClassNameW(window, name, 16);
                // This is the system's class for dialogs in general, so another visible standard
                // dialog of the process would match too.
                return std::wstring(name) == L"#32770";
            });
            return found != nullptr;
        },
        ms);
    return found;
}

inline std::wstring MessageBoxText(HWND box) {
    std::wstring longest;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t name[16] = {};
        GetClassNameW(child, name, 16);
        const std::wstring text = TextOf(child);
        // A message box's icon is a Static as well, so the longest text is taken as the message.
        // Buttons have another class and are passed over.
        if (std::wstring(name) == L"Static" && text.size() > longest.size()) longest = text;
    }
    return longest;
}

// Waits for the progress window to read "Completed 100%"; answers its log.
inline std::wstring WaitForApplied(const Program& program) {
    HWND log = nullptr;
    WaitFor(
        [&] {
            for (HWND w = FindWindowW(zanvo::ids::kWindowClass, nullptr); w;
                 w = FindWindowExW(nullptr, w, zanvo::ids::kWindowClass, nullptr)) {
                DWORD pid = 0;
                GetWindowThreadProcessId(w, &pid);
                if (pid == program.process.dwProcessId && TextOf(w) == L"Completed 100%") {
                    log = program.Control(zanvo::ids::kProgressLog, w);
                    // The log is remembered first, but waiting goes on until the main window
                    // accepts input again, so that the caller's next step reaches it. If that
                    // takes too long, the log is still returned.
                    return IsWindowEnabled(program.main) != FALSE;
                }
            }
            return false;
        },
        10000);
    return log ? TextOf(log) : L"<no log>";
}

// Opens the list's pop-up menu over the item `name` as a right click there does; the menu then
// takes the keys posted to the list.
inline void OpenMenuOver(const Program& program, HWND tree, const wchar_t* name) {
    const std::vector<HTREEITEM> items = program.Items(tree);
    int index = -1;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (program.ItemText(tree, items[i]) == name) index = static_cast<int>(i);
    const int height = static_cast<int>(SendMessageW(tree, TVM_GETITEMHEIGHT, 0, 0));
    // The middle of the row: index 2 with a row height of 18 gives y = 45. This holds for a flat
    // list scrolled to its top.
    POINT point{20, index * height + height / 2};
    PostMessageW(tree, WM_RBUTTONUP, 0, MAKELPARAM(point.x, point.y));
    // WM_RBUTTONUP above takes client coordinates, WM_CONTEXTMENU below takes screen coordinates,
    // so the conversion must stand between them.
    ClientToScreen(tree, &point);
    PostMessageW(tree, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(tree), MAKELPARAM(point.x, point.y));
    // Both messages are only posted, so the menu needs time to open before keys are sent.
    Pause(500);
}

// Presses Ctrl and `key` on the keyboard of the desktop, with `window` (top-level) in front: a
// shortcut with a modifier needs the key state that only real input sets.
inline void PressWithControl(HWND window, UINT key) {
    SetForegroundWindow(window);
    // SendInput goes to whichever window is in front, so the switch has to be complete first.
    WaitFor([&] { return GetForegroundWindow() == window; }, 2000);
    INPUT inputs[4] = {};
    // Ctrl down, key down, key up, Ctrl up: the first two entries press and the last two release,
    // so Ctrl is held around the whole stroke.
    const WORD keys[4] = {VK_CONTROL, static_cast<WORD>(key), static_cast<WORD>(key), VK_CONTROL};
    for (int i = 0; i < 4; ++i) {
        inputs[i].type = INPUT_KEYBOARD;
        inputs[i].ki.wVk = keys[i];
        inputs[i].ki.dwFlags = i < 2 ? 0 : KEYEVENTF_KEYUP;
    }
    // Sending all four in one call keeps other input from getting in between.
    SendInput(4, inputs, sizeof(INPUT));
}

} // namespace uitest
