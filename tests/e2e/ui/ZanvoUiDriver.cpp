// Drives a running zanvo.exe from outside, as a user would, and checks what its main window shows.
//
//   ZanvoUiDriver ZANVO_EXE FIXTURE_DIR WORK_DIR [SCREENSHOT_DIR [SUFFIX]]
//   ZanvoUiDriver --package ... | --console ...   helper modes of the package test (PackageChecks.cpp)
//
// Each scenario copies FIXTURE_DIR (a Schemes folder, a target INI file and a program Config.ini)
// with zanvo.exe into a folder of its own under WORK_DIR, starts the program there, finds its
// controls by their IDs (ui/ControlIds.h), selects presets with TVM_SELECTITEM, reads texts with
// WM_GETTEXT (and item texts through memory of the other process), posts key presses, and checks
// the files the program leaves. Screenshots of the screen go to SCREENSHOT_DIR as PNG files.
// Prints one line per check; the exit code is the number of failed checks.
#include "UiDriverSupport.h"

using namespace uitest;

// The scenarios share one signature, so that wmain can pass each as a plain function pointer.
// These first three are defined further down in this file.
int RunBrowsingScenario(const std::wstring& exe, const std::wstring& fixture, const std::wstring& folder);
int RunTrapScenario(const std::wstring& exe, const std::wstring& fixture, const std::wstring& folder);
int RunTimingScenario(const std::wstring& exe, const std::wstring& fixture, const std::wstring& folder);
// OptionsScenarios.cpp
int RunOptionsScenario(const std::wstring& exe, const std::wstring& fixture, const std::wstring& folder);
int RunLanguageScenario(const std::wstring& exe, const std::wstring& fixture, const std::wstring& folder);
int RunReloadScenario(const std::wstring& exe, const std::wstring& fixture, const std::wstring& folder);
int RunViewerScenario(const std::wstring& exe, const std::wstring& fixture, const std::wstring& folder);
int RunApplyScenario(const std::wstring& exe, const std::wstring& fixture, const std::wstring& folder);
int RunLanguageTimingScenario(const std::wstring& exe, const std::wstring& fixture,
                              const std::wstring& folder);
int RunInkpadScenario(const std::wstring& exe, const std::wstring& fixture, const std::wstring& folder);
int RunBadLanguageScenario(const std::wstring& exe, const std::wstring& fixture, const std::wstring& folder);
// UndoScenarios.cpp
int RunUndoScenario(const std::wstring& exe, const std::wstring& fixture, const std::wstring& folder);
// WindowScenarios.cpp
int RunMaximizeScenario(const std::wstring& exe, const std::wstring& fixture, const std::wstring& folder);
// PackageChecks.cpp
int RunPackageChecks(const std::wstring& folder, const std::wstring& shots, const std::wstring& marker);
// Takes an argument count and vector like wmain's own, without the program name and the mode word.
int RunInConsole(int argc, wchar_t** argv);
// FollowScenario.cpp
int RunFollowScenario(const std::wstring& exe, const std::wstring& fixture, const std::wstring& folder);

// The helper modes are tested before the argument count, because --console is valid with a single
// argument after it, which the check for three would reject. The exit code is the helper mode's
// own result, 100 for wrong usage, or the number of failed checks.
int wmain(int argc, wchar_t** argv) {
    if (argc == 5 && std::wstring(argv[1]) == L"--package")
        return RunPackageChecks(argv[2], argv[3], argv[4]);
    // For "ZanvoUiDriver --console a b", argc is 4, so the function gets 2 and a vector that
    // begins at "a".
    if (argc >= 3 && std::wstring(argv[1]) == L"--console") return RunInConsole(argc - 2, argv + 2);
    if (argc < 4) {
        std::printf("usage: ZanvoUiDriver ZANVO_EXE FIXTURE_DIR WORK_DIR [SCREENSHOT_DIR [SUFFIX]]\n");
        return 100;
    }
    const std::wstring exe = argv[1], fixture = argv[2], work = argv[3];
    if (argc > 4) screenshotDir = argv[4];
    if (argc > 5) suffix = argv[5];
    // Creates only the last level of the path, so the parent must exist. The result is ignored
    // because a folder left from an earlier run is fine.
    CreateDirectoryW(work.c_str(), nullptr);
    if (!screenshotDir.empty()) CreateDirectoryW(screenshotDir.c_str(), nullptr);
    // ZANVO_UI_ONLY=name runs only the scenario of that folder name (while working on one).
    const wchar_t* only = _wgetenv(L"ZANVO_UI_ONLY");
    using Scenario = int (*)(const std::wstring&, const std::wstring&, const std::wstring&);
    // The name is both the scenario's folder under WORK_DIR and its key for ZANVO_UI_ONLY. An
    // empty variable counts as unset, and a name that matches nothing runs nothing and reports 0
    // failed. The scenario's return value is dropped, since failures are counted by Check.
    auto run = [&](Scenario scenario, const wchar_t* name) {
        if (!only || !*only || std::wstring(only) == name) scenario(exe, fixture, work + L"\\" + name);
    };
    run(RunBrowsingScenario, L"browse");
    run(RunTrapScenario, L"trap");
    run(RunTimingScenario, L"timing");
    run(RunOptionsScenario, L"options");
    run(RunLanguageScenario, L"language");
    run(RunReloadScenario, L"reload");
    run(RunViewerScenario, L"viewer");
    run(RunApplyScenario, L"apply");
    run(RunLanguageTimingScenario, L"language-timing");
    run(RunInkpadScenario, L"inkpad");
    run(RunBadLanguageScenario, L"bad-language");
    run(RunUndoScenario, L"undo");
    run(RunMaximizeScenario, L"maximize");
    run(RunFollowScenario, L"follow");
    std::printf("%d failed\n", failures);
    return failures;
}

// Lists, selects, shows details and previews, applies with Enter, ends with Escape.
int RunBrowsingScenario(const std::wstring& exe, const std::wstring& fixture, const std::wstring& folder) {
    CopyTree(fixture, folder);
    CopyFileW(exe.c_str(), (folder + L"\\zanvo.exe").c_str(), FALSE);
    // Read before the start, to prove at the end that leaving with Escape wrote nothing.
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
    // The list fills after the window opens. Should the count never match, the wait ends and the
    // comparison below fails with the names that were listed.
    WaitFor([&] { return program.Items(tree).size() == expected.size(); });
    // Both sides are joined with commas into one string, so a single comparison covers the names,
    // their number and their order.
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
    // The usual pattern here: WaitFor gives the program time, then Check reads the value again, so
    // that a wait that ran out shows up as a failed check with the actual value.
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
    // The expected heights are given for 96 dpi and scaled: at 144 dpi the blank strip is
    // MulDiv(6, 144, 96) = 9 pixels high and the row with an author 36.
    const int dpi = GetDeviceCaps(GetDC(nullptr), LOGPIXELSY);
    Check(TextOf(description) == L"Beta description", "Beta's description is shown", TextOf(description));
    Check(IsVisible(authorRow) && rowHeight() == MulDiv(6, dpi, 96) && !IsVisible(author),
          "a preset without an author shows a blank strip", std::to_wstring(rowHeight()));
    Check(IsVisible(previewPicture) && !IsVisible(previewText),
          "a PNG preview shows the picture, not the text");
    Screenshot("info-picture");

    // SendMessageW returns only after the list has handled the selection, which is why the checks
    // that follow read the details without waiting. A name that is not listed leaves the selection
    // as it was.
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
    // Gamma is selected first, outside the measured time, because selecting Alpha while it is
    // already selected would change nothing and render nothing. The measured time includes finding
    // Alpha's item in the list.
    for (int i = 0; i < 5; ++i) {
        select(L"Gamma");
        const auto selecting = std::chrono::steady_clock::now();
        select(L"Alpha");
        renders.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - selecting).count());
    }
    // With five sorted values, index 2 is the median, so one or two slow runs do not decide: 20,
    // 22, 25, 31 and 90 ms would give 25.
    std::sort(renders.begin(), renders.end());
    Check(renders[2] < TimeLimit(50), "selecting a template preset shows it in under 50 ms (median of 5)",
          std::to_wstring(renders[2]) + L" ms");

    select(L"Gamma");
    Check(!IsVisible(previewText) && !IsVisible(previewPicture),
          "a missing preview file leaves the pane empty");
    Check(TextOf(author) == L"Gary", "Gamma's author replaces Alpha's", TextOf(author));

    HWND tabs = program.Control(zanvo::ids::kInfoTabs);
    // TCM_SETCURFOCUS makes the tab control notify its parent as a click does, so the program
    // switches the page. TCM_SETCURSEL would move the tab without that notification.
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
        // Several windows can have this class, so the loop looks for one of this process whose
        // caption begins with "Completed". It accepts any percentage as the right window but ends
        // the wait only at 100%.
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
    // The caption is tested again because `progress` may hold some other window of the class when
    // the wait ran out.
    Check(progress && TextOf(progress) == L"Completed 100%", "the progress window reads Completed 100%",
          progress ? TextOf(progress) : L"<none>");
    HWND log = progress ? program.Control(zanvo::ids::kProgressLog, progress) : nullptr;
    // The main window is disabled while a preset is being applied. Once it is enabled the run is
    // over and the log can be counted.
    WaitFor([&] { return IsWindowEnabled(program.main); });
    Check(log && Count(TextOf(log), L"Applying preset") == 1, "one press of Enter applies once",
          log ? TextOf(log) : L"<no log>");
    const std::string targetAfter = ReadBytes(folder + L"\\target\\app.ini");
    Check(targetAfter != targetBefore && targetAfter.find("#FFFFFF") != std::string::npos,
          "the preset's colours are written to the target file");
    wchar_t lastPreset[64] = {};
    // The default is empty, so a missing file or key fails the check below.
    GetPrivateProfileStringW(L"Configuration", L"LastPreset", L"", lastPreset, 64,
                             (folder + L"\\Schemes\\Config.ini").c_str());
    Check(std::wstring(lastPreset) == L"Beta.znv", "the category records the applied preset", lastPreset);
    Screenshot("progress");
    PressKey(tree, VK_RETURN);
    // The log keeps the first run's lines, so the second run shows as a count of 2. The wait looks
    // for the line that ends a run, the check for the one that begins it.
    WaitFor([&] { return log && Count(TextOf(log), L"Preset \"Beta.znv\" is applied") == 2; });
    Check(log && Count(TextOf(log), L"Applying preset") == 2, "a second press applies a second time");

    // Escape ends the program at once and saves nothing.
    WaitFor([&] { return IsWindowEnabled(program.main); });
    PressKey(tree, VK_ESCAPE);
    // A negative code is taken to mean that the program has not ended, and it is then killed so
    // that it does not stay behind for the next scenario.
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
    // Changed before the program starts, and in the scenario's copy, so FIXTURE_DIR stays as it is
    // for the others.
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
    // A tree view that gets the focus without a selection tends to select its first item by
    // itself. The pause gives such a late selection time to appear before the check that there is
    // none.
    Pause(300);
    Check(program.FocusedWindow() == tree, "the list takes the focus on the first paint");
    Check(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0) == 0,
          "with a last preset that names no item nothing is selected, even with the focus in the list");
    Check(!IsWindowEnabled(apply), "and Apply stays disabled");
    Check(!IsVisible(program.Control(zanvo::ids::kAuthorRow)), "and no details are shown");
    Screenshot("no-selection");

    // Closing the window saves the options, unlike Escape in the browsing scenario, so here
    // Config.ini has to differ afterwards.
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
        // Padding with zeros makes the order by name equal to the order by number: P0002 comes
        // before P0010.
        swprintf(name, 32, L"P%04d.znv", i);
        const std::string text = "[Configuration]\r\nName=Preset " + std::to_string(i) +
                                 "\r\nAuthor=Timing\r\n\r\n[im||Colors]\r\nBackground=#102030\r\n";
        std::ofstream((folder + L"\\Schemes\\" + name).c_str(), std::ios::binary) << text;
    }
    std::vector<double> starts;
    for (int run = 0; run < 5; ++run) {
        Program program;
        const auto started = std::chrono::steady_clock::now();
        // A failed start leaves fewer than five times, which the check after the loop reports. The
        // return there also keeps starts[2] from being read when it does not exist.
        if (!program.Start(folder + L"\\zanvo.exe", folder)) break;
        // The 1,003 items are the 1,000 written above plus the fixture's Alpha, Beta and Gamma, so
        // another preset in the fixture changes the number.
        HWND tree = program.Control(zanvo::ids::kPresetTree);
        // Listed and painted: every item is in the list and the first paint gave the list the focus.
        WaitFor(
            [&] { return SendMessageW(tree, TVM_GETCOUNT, 0, 0) >= 1003 && program.FocusedWindow() == tree; },
            10000);
        // Taken before the program is killed, so that ending it is not measured. A start whose
        // wait ran out is still recorded, with its 10 seconds or more, and counts as a slow one.
        starts.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        program.Kill();
    }
    Check(starts.size() == 5, "the program starts five times with 1,000 presets");
    if (starts.size() != 5) return 1;
    // Sorted for the median, as with the preview times: starts[2] has two faster and two slower
    // starts around it.
    std::sort(starts.begin(), starts.end());
    Check(starts[2] < TimeLimit(1000),
          "start to a painted window with 1,003 presets takes under 1 s (median of 5)",
          std::to_wstring(starts[2]) + L" ms");
    return 0;
}
