// "Undo last apply" and "Show changes" in the window, driven from outside as in ZanvoUiDriver.cpp:
// a preset that closes the helper program, recolours the target and starts the helper again; F6
// shows what it would change and touches nothing; Enter applies it; Ctrl+Z, confirmed, gives the
// target back byte for byte and restarts the helper; the menu entry is disabled while there is
// nothing to undo.
#include "UiDriverSupport.h"

using namespace uitest;

namespace {

namespace ids = zanvo::ids;

// A path as the preset's (ANSI) text holds it.
std::string Ansi(const std::wstring& text) {
    // The first call only measures, the second fills the buffer. The length is passed explicitly,
    // so no terminating null is counted and none ends up inside the preset's text. Characters that
    // the ANSI code page lacks are replaced, so the work folder's path has to be expressible in
    // it.
    const int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                        nullptr);
    return bytes;
}

// Widens byte by byte without decoding, which is enough for counting the ASCII words "started" and
// "close" that the checks look for.
std::wstring ReadMarker(const std::wstring& marker) {
    const std::string bytes = ReadBytes(marker);
    return std::wstring(bytes.begin(), bytes.end());
}

// The process's visible changes window: a top-level window holding the changes text box.
HWND FindChangesWindow(const Program& program) {
    HWND found = nullptr;
    // Polls, because the window opens some time after the key press. If the wait runs out, `found`
    // is still null and the caller's checks report it.
    WaitFor([&] {
        // The progress window has the same window class, so the class alone does not identify the
        // changes window. The owning process, visibility and the text box inside it decide.
        // Passing `w` as the previous window continues the search after it.
        for (HWND w = FindWindowW(ids::kWindowClass, nullptr); w && !found;
             w = FindWindowExW(nullptr, w, ids::kWindowClass, nullptr)) {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (pid == program.process.dwProcessId && IsWindowVisible(w) &&
                program.Control(ids::kChangesText, w))
                found = w;
        }
        return found != nullptr;
    });
    return found;
}

// When another window holds the clipboard, the result is a bracketed note with that window's
// class, so that a failed comparison prints the cause.
std::wstring ClipboardText() {
    std::wstring text;
    if (!OpenClipboard(nullptr)) {
        wchar_t cls[64] = {};
        HWND w = GetOpenClipboardWindow();
        GetClassNameW(w, cls, 64);
        return L"<clipboard not opened " + std::to_wstring(GetLastError()) + L" " + cls + L">";
    }
    // The handle stays the clipboard's property: it is unlocked but not freed, and the text is
    // copied out before the clipboard is closed.
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* units = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = units;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

// The expected report is written with bare \n while the program's texts may hold \r\n, so both
// sides are compared without \r.
std::wstring WithoutCarriageReturns(std::wstring text) {
    std::erase(text, L'\r');
    return text;
}

// Chooses the menu's last entry, "Undo last apply", over `name`: answers the confirmation box
// that opens, or null when none does (the entry is disabled).
HWND ChooseUndoInMenu(const Program& program, HWND tree, const wchar_t* name,
                      const char* screenshot = nullptr) {
    OpenMenuOver(program, tree, name);
    // End highlights the last entry, so this function depends on "Undo last apply" staying at the
    // bottom of the menu.
    PostMessageW(tree, WM_KEYDOWN, VK_END, 1);
    Pause(200);
    if (screenshot) Screenshot(screenshot);
    // Return on a disabled entry opens no box. The search below then runs out and gives null,
    // which is how callers tell disabled from enabled.
    PostMessageW(tree, WM_CHAR, L'\r', 1);
    return FindMessageBox(program, 1500);
}

// Finds helpers by window class, because the later ones are started by the program and the test
// holds no handle to them. Waiting for each process to end keeps the next round from finding the
// same window again. Twenty rounds bound the loop.
void EndHelpers() {
    for (int i = 0; i < 20; ++i) {
        HWND helper = FindWindowW(L"ZanvoTestApp", nullptr);
        if (!helper) return;
        DWORD pid = 0;
        GetWindowThreadProcessId(helper, &pid);
        HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
        if (!process) return;
        TerminateProcess(process, 0);
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
    }
}

} // namespace

// The steps build on each other through the marker file, where the helper logs its life: "started"
// goes 1, 2, 3 and "close" 0, 1, 2 over start, apply and undo. Failed checks are counted by Check;
// the return value is 1 only when the main window does not open.
int RunUndoScenario(const std::wstring& exe, const std::wstring& fixture, const std::wstring& folder) {
    const wchar_t* helper = _wgetenv(L"ZANVO_UI_TESTAPP");
    if (!helper) {
        std::printf("skip: the undo scenario needs ZANVO_UI_TESTAPP\n");
        return 0;
    }
    const std::wstring helperExe = folder + L"\\helper.exe", marker = folder + L"\\marker.txt",
                       target = folder + L"\\target\\app.ini";
    Program program;
    // Zeroed, so that the cleanup at the end closes no handles if the helper could not be started.
    PROCESS_INFORMATION first{};
    auto prepare = [&] {
        CopyFileW(helper, helperExe.c_str(), FALSE);
        // The three sections act in order: close the helper, set Background under Colors, start
        // the helper with the marker's path as its argument. That path is in quotes so that spaces
        // do not split it.
        WriteText(folder + L"\\Schemes\\Restart.znv", "[Configuration]\r\nName=Restart\r\n\r\n[peq|" +
                                                          Ansi(helperExe) +
                                                          "]\r\n[im||Colors]\r\nBackground=#ABCDEF\r\n[pee|" +
                                                          Ansi(helperExe) + "|\"" + Ansi(marker) + "\"]\r\n");
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // CreateProcessW may write into its command line, so it gets a modifiable string and not a
        // literal.
        std::wstring commandLine = L"\"" + helperExe + L"\" \"" + marker + L"\"";
        CreateProcessW(helperExe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       folder.c_str(), &startup, &first);
        // The helper must have logged its first start before the program runs, or the later counts
        // would begin from an unknown state.
        WaitFor([&] { return Count(ReadMarker(marker), L"started") == 1; });
    };
    if (!StartCopy(program, exe, fixture, folder, prepare)) {
        Check(false, "the main window opens for the undo scenario");
        EndHelpers();
        return 1;
    }
    HWND tree = program.Control(ids::kPresetTree);
    const std::string original = ReadBytes(target);
    Check(Count(ReadMarker(marker), L"started") == 1, "the helper program runs", ReadMarker(marker));

    // Nothing applied yet: Ctrl+Z and the menu entry ask nothing and do nothing.
    Select(program, tree, L"Restart");
    PressWithControl(program.main, 'Z');
    HWND box = FindMessageBox(program, 1500);
    Check(!box, "with nothing to undo Ctrl+Z asks nothing");
    // A box that should not be there is answered No, so that it does not block the steps that
    // follow.
    if (box) PostMessageW(box, WM_COMMAND, IDNO, 0);
    box = ChooseUndoInMenu(program, tree, L"Restart", "menu-nothing-to-undo");
    Check(!box, "with nothing to undo the menu's \"Undo last apply\" is disabled");
    if (box) PostMessageW(box, WM_COMMAND, IDNO, 0);

    // F6: what applying would change, nothing touched.
    PressKey(tree, VK_F6);
    HWND changes = FindChangesWindow(program);
    HWND changesText = changes ? program.Control(ids::kChangesText, changes) : nullptr;
    const std::wstring shown = changesText ? WithoutCarriageReturns(TextOf(changesText)) : L"<no window>";
    // The hunk header follows from the lines: the old side has [Colors], Background and Text,
    // which makes 3; the new side has the same three plus an empty line at the end, which makes 4.
    const std::wstring expected = L"# would close \"" + helperExe + L"\"\n# would start \"" + helperExe +
                                  L"\" \"" + marker + L"\"\n--- " + target + L"\n+++ " + target +
                                  L"\n@@ -1,3 +1,4 @@\n [Colors]\n-Background=#000000\n+Background=#ABCDEF\n"
                                  L" Text=#FFFFFF\n+";
    Check(shown == expected, "F6 shows the actions and the diff applying would make", shown);
    Check(changes && TextOf(changes) == L"Changes that applying \"Restart.znv\" would make",
          "the changes window names the preset", changes ? TextOf(changes) : L"");
    Check(ReadBytes(target) == original && Count(ReadMarker(marker), L"close") == 0 &&
              GetFileAttributesW((folder + L"\\History").c_str()) == INVALID_FILE_ATTRIBUTES,
          "showing the changes writes nothing, closes nothing and keeps no history");
    Screenshot("changes");
    if (changes) {
        // Emptied first, so that text left from before cannot pass for the copied report.
        OpenClipboard(nullptr);
        EmptyClipboard();
        CloseClipboard();
        PressWithControl(changes, 'C');
        WaitFor([&] { return !ClipboardText().empty(); }, 2000);
        Check(WithoutCarriageReturns(ClipboardText()) == expected,
              "Ctrl+C with nothing selected copies the whole report", ClipboardText());
        PressKey(changesText, VK_ESCAPE);
        WaitFor([&] { return !IsWindowVisible(changes); });
        Check(!IsWindowVisible(changes), "Escape closes the changes window");
    }

    // Applied: the helper is closed and started again, the target recoloured.
    Select(program, tree, L"Restart");
    PressKey(tree, VK_RETURN);
    std::wstring log = WaitForApplied(program);
    // The log can be complete before the new helper has written its line, so the second start is
    // awaited separately.
    WaitFor([&] { return Count(ReadMarker(marker), L"started") == 2; });
    const std::string applied = ReadBytes(target);
    Check(applied.find("Background=#ABCDEF") != std::string::npos &&
              Count(ReadMarker(marker), L"close") == 1 && Count(ReadMarker(marker), L"started") == 2,
          "applying closes the helper, writes the target and starts the helper again", ReadMarker(marker));

    // The menu entry is enabled now; the question answered No changes nothing.
    box = ChooseUndoInMenu(program, tree, L"Restart", "menu-undo");
    const std::wstring question = box ? MessageBoxText(box) : L"<no box>";
    // Matched only as far as "of 20", since the rest of the time differs from run to run.
    Check(box && question.find(L"Undo the apply of \"Restart.znv\" of 20") == 0 &&
              question.find(target) != std::wstring::npos && question.find(helperExe) != std::wstring::npos,
          "after the apply the menu's \"Undo last apply\" asks, naming the preset, its time, the file and "
          "the program",
          question);
    if (box) PostMessageW(box, WM_COMMAND, IDNO, 0);
    // IsWindow is false for null too, so this ends at once when no box came up. The pause after it
    // gives a wrongly started undo time to reach the file.
    WaitFor([&] { return !IsWindow(box); });
    Pause(300);
    Check(ReadBytes(target) == applied, "answered No, nothing is undone");

    // Ctrl+Z, confirmed: the target's bytes come back and the helper is restarted.
    PressWithControl(program.main, 'Z');
    box = FindMessageBox(program);
    Check(box && MessageBoxText(box) == question && TextOf(box) == L"Undo last apply",
          "Ctrl+Z asks the same question under the caption \"Undo last apply\"",
          box ? TextOf(box) : L"<no box>");
    Screenshot("undo-question");
    if (box) PostMessageW(box, WM_COMMAND, IDYES, 0);
    HWND progressLog = nullptr;
    // Done means both that the closing line is in the log and that the main window takes input
    // again. The log is read afresh in each round.
    WaitFor(
        [&] {
            for (HWND w = FindWindowW(ids::kWindowClass, nullptr); w && !progressLog;
                 w = FindWindowExW(nullptr, w, ids::kWindowClass, nullptr))
                progressLog = program.Control(ids::kProgressLog, w);
            log = progressLog ? TextOf(progressLog) : L"";
            return log.find(L"The apply of \"Restart.znv\" is undone.") != std::wstring::npos &&
                   IsWindowEnabled(program.main);
        },
        10000);
    Check(log.find(L" > Undoing the apply of \"Restart.znv\" of ") != std::wstring::npos &&
              log.find(L"\"" + target + L"\" restored.") != std::wstring::npos &&
              log.find(L"The apply of \"Restart.znv\" is undone.") != std::wstring::npos,
          "the progress window logs the undo", log);
    WaitFor([&] { return Count(ReadMarker(marker), L"started") == 3; });
    Check(ReadBytes(target) == original, "the undo gives the target back byte for byte");
    Check(Count(ReadMarker(marker), L"close") == 2 && Count(ReadMarker(marker), L"started") == 3,
          "the undo closes the helper and starts it again", ReadMarker(marker));
    Screenshot("undone");

    // Undone, there is nothing left to undo.
    box = ChooseUndoInMenu(program, tree, L"Restart");
    Check(!box, "once undone the menu's \"Undo last apply\" is disabled again");
    if (box) PostMessageW(box, WM_COMMAND, IDNO, 0);

    Escape(program);
    // Closing these handles does not end a process; the helper still running is ended by
    // EndHelpers.
    if (first.hProcess) {
        CloseHandle(first.hProcess);
        CloseHandle(first.hThread);
    }
    EndHelpers();
    return 0;
}
