// Scenarios of the Options tab, the reload, the Pre/PostActions viewer and the Apply command's
// side effects, driven from outside as in ZanvoUiDriver.cpp.
#include "UiDriverSupport.h"

#include <cstdlib>
#include <map>

using namespace uitest;

namespace {

namespace ids = zanvo::ids;

// Binary mode keeps "\r\n" as given, and the temporary stream closes the file at the end of the
// statement, before the program reads it.
void AppendText(const std::wstring& file, const std::string& text) {
    std::ofstream(file.c_str(), std::ios::binary | std::ios::app) << text;
}

// Just BST_CHECKED counts; any other state reads as unchecked.
bool Checked(HWND box) {
    return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Gives "<long>" for a text of 256 characters or more, because CB_GETLBTEXT takes no buffer size
// and would write past the array. 255 characters still fit with the terminator.
std::wstring ComboText(HWND combo, int index) {
    wchar_t text[256] = {};
    if (SendMessageW(combo, CB_GETLBTEXTLEN, index, 0) >= 256) return L"<long>";
    SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text));
    return text;
}

// Ends each entry with a bar, so number, order and wording are checked in one comparison: entries
// "A" and "B" give "A|B|", an empty list an empty string.
std::wstring ComboEntries(HWND combo) {
    std::wstring all;
    const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        all += ComboText(combo, i) + L"|";
    return all;
}

// Picks entry `index` as the user would: the selection changes and the owner is told.
void PickLanguage(HWND combo, int index) {
    // CB_SETCURSEL does not raise CBN_SELCHANGE, so the parent is told by hand. SendMessageW
    // returns after the parent has handled it, so callers check the new texts without waiting and
    // the timing scenario can measure the call itself.
    SendMessageW(combo, CB_SETCURSEL, index, 0);
    SendMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(ids::kLanguageList, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
}

// Each name is followed by a comma, which also marks where it ends: a search for "Delta," does not
// match "Delta-de,".
std::wstring ItemNames(const Program& program, HWND tree) {
    std::wstring names;
    for (HTREEITEM item : program.Items(tree))
        names += program.ItemText(tree, item) + L",";
    return names;
}

// Starts the program a second time on the same folder, keeping its files. The earlier instance
// must have ended, by Close or Escape, since its Program object is overwritten here. Control
// handles fetched before belong to the old process and must be fetched again.
bool StartAgain(Program& program, const std::wstring& folder) {
    program = Program();
    const bool started = program.Start(folder + L"\\zanvo.exe", folder);
    // Waits for the presets to be listed, but the result tells only whether Start succeeded; an
    // empty tree does not make it false.
    if (started) WaitFor([&] { return !program.Items(program.Control(ids::kPresetTree)).empty(); });
    return started;
}

// Ends the program the normal way, the one that saves, and checks for exit code 0. The message is
// posted so that the test does not block in the program's handler. A negative code means no exit
// was seen; the check records it before Kill ends the process.
void Close(Program& program, const char* what) {
    PostMessageW(program.main, WM_CLOSE, 0, 0);
    const long code = program.WaitExit(5000);
    Check(code == 0, what, std::to_wstring(code));
    if (code < 0) program.Kill();
}

// Two language files, each naming the presets in its language.
void AddLanguages(const std::wstring& folder) {
    CreateDirectoryW((folder + L"\\Languages").c_str(), nullptr);
    // Has a name and a locale but no texts; it serves as a further entry for checking the order of
    // the language list.
    WriteText(folder + L"\\Languages\\Russian.lng", "LCID=1049\r\nName=Russian\r\n");
    // Of the two texts, the one in [UI-Presets] is expected on the Apply button and the one in
    // [UI-Config-Language] as the first entry of the language list.
    WriteText(folder + L"\\Languages\\Deutsch.lng",
              "Name=Deutsch\r\nAuthor=Test\r\nModified=2026-12-15\r\nLCID=1031\r\n\r\n[UI-Presets]\r\n1="
              "Anwenden\r\n"
              "\r\n[UI-Config-Language]\r\n1=(nicht gesetzt) [English]\r\n");
    // The number in Name.1031 is the LCID of Deutsch.lng. Alpha.znv gets "Alpha-de" this way,
    // while its ordinary name stays for the built-in English. The presets must already have been
    // copied into the folder.
    for (const wchar_t* name : {L"Alpha", L"Beta", L"Gamma"})
        WritePrivateProfileStringW(L"Configuration", L"Name.1031", (std::wstring(name) + L"-de").c_str(),
                                   (folder + L"\\Schemes\\" + name + L".znv").c_str());
}

} // namespace

// The option boxes take the configuration, change it, and are saved on closing, not on Escape.
int RunOptionsScenario(const std::wstring& exe, const std::wstring& fixture, const std::wstring& folder) {
    Program program;
    // The last argument is the step that prepares the copied folder; this scenario uses the
    // fixture as it is.
    if (!StartCopy(program, exe, fixture, folder, [] {})) {
        Check(false, "the main window opens for the options scenario");
        return 1;
    }
    const std::wstring config = folder + L"\\Config.ini";
    HWND stayOnTop = program.Control(ids::kStayOnTopBox),
         savePosition = program.Control(ids::kSavePositionBox),
         keepProgress = program.Control(ids::kKeepProgressBox),
         closeAfter = program.Control(ids::kCloseAfterApplyBox);
    Check(stayOnTop && savePosition && keepProgress && closeAfter,
          "the four option boxes are found by their IDs");
    // Later steps would send messages to a null handle and their checks would tell nothing, so the
    // scenario stops here and takes the program down with it.
    if (!stayOnTop || !savePosition || !keepProgress || !closeAfter) {
        program.Kill();
        return 1;
    }
    // The window's always-on-top state cannot be read from outside under Wine (its extended style
    // never shows WS_EX_TOPMOST, whoever sets it), so the boxes are what is checked.
    Check(Checked(stayOnTop), "TopMost's default checks Stay on top");
    Check(!Checked(savePosition), "no GUIRectangle: \"Save position and size on exit\" is unchecked");
    Check(Checked(keepProgress) && !Checked(closeAfter), "ShowProgress=1 and AutoClose's default are shown");
    HWND tabs = program.Control(ids::kInfoTabs);
    // Tab indexes start at 0, so 2 is the third tab.
    SendMessageW(tabs, TCM_SETCURFOCUS, 2, 0);
    Pause(200);
    Screenshot("options-tab");

    // BM_CLICK acts like a mouse click, so the parent gets its BN_CLICKED too; as it is sent, the
    // new state can be read on the next line.
    SendMessageW(stayOnTop, BM_CLICK, 0, 0);
    Check(!Checked(stayOnTop), "a click unchecks Stay on top");
    SendMessageW(keepProgress, BM_CLICK, 0, 0);
    SendMessageW(closeAfter, BM_CLICK, 0, 0);
    SendMessageW(savePosition, BM_CLICK, 0, 0);
    // Read while the window still exists; after Close there is nothing left to measure.
    RECT window{};
    GetWindowRect(program.main, &window);
    Close(program, "closing after toggling the options ends the program");
    // One click each turns the starting states around: Stay on top from 1 to 0, keep progress from
    // 1 to 0, close after applying from 0 to 1.
    Check(IniValue(config, L"Configuration", L"TopMost") == L"0" &&
              IniValue(config, L"Configuration", L"ShowProgress") == L"0" &&
              IniValue(config, L"Configuration", L"AutoClose") == L"1",
          "the toggled options are saved on closing", ReadBytes(config).size() ? L"" : L"<no file>");
    // The stored form is left, top, width, height and a final 0, not two corners. A window from
    // 10,20 to 650,500 gives "10,20,640,480,0".
    const std::wstring rectangle = std::to_wstring(window.left) + L"," + std::to_wstring(window.top) + L"," +
                                   std::to_wstring(window.right - window.left) + L"," +
                                   std::to_wstring(window.bottom - window.top) + L",0";
    Check(IniValue(config, L"Configuration", L"GUIRectangle") == rectangle,
          "a checked \"Save position and size\" stores the window's rectangle",
          IniValue(config, L"Configuration", L"GUIRectangle") + L" vs " + rectangle);

    // The next start shows the saved states; changes ended with Escape are not saved.
    WritePrivateProfileStringW(L"Configuration", L"GUIRectangle", L"40,30,640,480,0", config.c_str());
    if (!StartAgain(program, folder)) return 1;
    // The new process has new windows, so the handles from the first start are of no use.
    stayOnTop = program.Control(ids::kStayOnTopBox);
    savePosition = program.Control(ids::kSavePositionBox);
    Check(!Checked(stayOnTop) && Checked(savePosition) && !Checked(program.Control(ids::kKeepProgressBox)) &&
              Checked(program.Control(ids::kCloseAfterApplyBox)),
          "the next start shows the saved options");
    GetWindowRect(program.main, &window);
    // Third and fourth number are sizes: with left 40 and width 640 the right edge is at 680.
    Check(window.left == 40 && window.top == 30 && window.right - window.left == 640 &&
              window.bottom - window.top == 480,
          "the stored rectangle places and sizes the window");
    // Taken after the start, so a difference later can come just from the clicks and the way the
    // program ends.
    const std::string before = ReadBytes(config);
    SendMessageW(stayOnTop, BM_CLICK, 0, 0);
    SendMessageW(savePosition, BM_CLICK, 0, 0);
    Escape(program);
    Check(ReadBytes(config) == before, "options changed and ended with Escape are not saved");

    if (!StartAgain(program, folder)) return 1;
    // The box starts checked, because the run ended with Escape left GUIRectangle in the file; one
    // click therefore unchecks it.
    SendMessageW(program.Control(ids::kSavePositionBox), BM_CLICK, 0, 0);
    Close(program, "closing with \"Save position\" unchecked ends the program");
    Check(IniValue(config, L"Configuration", L"GUIRectangle") == L"<missing>",
          "closing with \"Save position\" unchecked removes GUIRectangle");
    return 0;
}

// Picking a language renames the presets and the window's texts at once and is saved on closing.
int RunLanguageScenario(const std::wstring& exe, const std::wstring& fixture, const std::wstring& folder) {
    Program program;
    // AddLanguages writes names into the copied presets as well as adding language files, so it is
    // handed over as the preparing step instead of being run before the copy.
    if (!StartCopy(program, exe, fixture, folder, [&] { AddLanguages(folder); })) {
        Check(false, "the main window opens for the language scenario");
        return 1;
    }
    HWND list = program.Control(ids::kLanguageList), tree = program.Control(ids::kPresetTree),
         apply = program.Control(ids::kApplyButton), lcid = program.Control(ids::kLanguageLcidBox);
    Check(ComboEntries(list) == L"(not set) [English]|Deutsch|Russian|",
          "the language list: built-in English first, then the files sorted", ComboEntries(list));
    Check(SendMessageW(list, CB_GETCURSEL, 0, 0) == 0, "no Language selects the built-in English entry");
    // Kept for comparison after the switch back to English.
    const std::wstring english = ItemNames(program, tree);
    PickLanguage(list, 1);
    // No wait is needed, since PickLanguage returns after the window has handled the change.
    Check(TextOf(apply) == L"Anwenden", "picking Deutsch renames the Apply button", TextOf(apply));
    Check(ItemNames(program, tree) == L"Alpha-de,Beta-de,Gamma-de,", "and the presets",
          ItemNames(program, tree));
    Check(TextOf(lcid) == L"1031" && TextOf(program.Control(ids::kLanguageNameBox)) == L"Deutsch",
          "the info boxes show the language file's name and locale", TextOf(lcid));
    // The text of entry 0 has changed while the selection is still 1, so renewing the list must
    // not lose the user's choice.
    Check(ComboText(list, 0) == L"(nicht gesetzt) [English]" && SendMessageW(list, CB_GETCURSEL, 0, 0) == 1,
          "the first entry takes the language's text and Deutsch stays selected", ComboEntries(list));
    // Typing into an info box changes nothing.
    HWND name = program.Control(ids::kLanguageNameBox);
    // Sent straight to the control, without needing the focus. A box that accepted input would now
    // hold an extra "x".
    SendMessageW(name, WM_CHAR, L'x', 1);
    Check(TextOf(name) == L"Deutsch", "typing into a language info box changes nothing", TextOf(name));
    SendMessageW(program.Control(ids::kInfoTabs), TCM_SETCURFOCUS, 2, 0);
    Pause(200);
    Screenshot("options-deutsch");
    PickLanguage(list, 0);
    // The built-in texts have no language file behind them, and the locale box shows 0 for them.
    Check(TextOf(apply) == L"Apply" && ItemNames(program, tree) == english && TextOf(lcid) == L"0",
          "the first entry brings the built-in English texts back", TextOf(apply));
    // Chosen again so that closing has a language to save; with entry 0 selected the next check
    // would find no "Deutsch".
    PickLanguage(list, 1);
    Close(program, "closing after picking a language ends the program");
    const std::wstring config = folder + L"\\Config.ini";
    Check(IniValue(config, L"Configuration", L"Language") == L"Deutsch", "the language is saved on closing");
    if (!StartAgain(program, folder)) return 1;
    Check(TextOf(program.Control(ids::kApplyButton)) == L"Anwenden" &&
              SendMessageW(program.Control(ids::kLanguageList), CB_GETCURSEL, 0, 0) == 1,
          "the next start loads the saved language and selects its entry");
    Escape(program);
    return 0;
}

// F5 saves, reads Config.ini again (edited by hand meanwhile), sets the window up and relists.
int RunReloadScenario(const std::wstring& exe, const std::wstring& fixture, const std::wstring& folder) {
    Program program;
    if (!StartCopy(program, exe, fixture, folder, [&] { AddLanguages(folder); })) {
        Check(false, "the main window opens for the reload scenario");
        return 1;
    }
    const std::wstring config = folder + L"\\Config.ini";
    HWND tree = program.Control(ids::kPresetTree), tabs = program.Control(ids::kInfoTabs);
    // Both keys and the new preset are written while the program runs, so it can learn of them
    // just by reading again.
    WritePrivateProfileStringW(L"Configuration", L"Language", L"Deutsch", config.c_str());
    WritePrivateProfileStringW(L"Configuration", L"TopMost", L"0", config.c_str());
    // Delta has no Name.1031, unlike the three presets prepared by AddLanguages.
    WriteText(folder + L"\\Schemes\\Delta.znv", "[Configuration]\r\nName=Delta\r\n");
    // Leaves the first tab, otherwise the later check that F5 returns to it would pass without any
    // change.
    SendMessageW(tabs, TCM_SETCURFOCUS, 2, 0);
    Pause(200);
    PressKey(tree, VK_F5);
    // Three presets come from the fixture and Delta is the fourth.
    WaitFor([&] { return program.Items(tree).size() == 4; });
    // The reload also switches to Deutsch, and Delta keeps its plain name there because it has no
    // German one; "Delta," would not match a translated "Delta-de,".
    Check(ItemNames(program, tree).find(L"Delta,") != std::wstring::npos,
          "F5 lists the presets again, with the one added meanwhile", ItemNames(program, tree));
    Check(TextOf(program.Control(ids::kApplyButton)) == L"Anwenden",
          "a Language written into Config.ini by hand takes effect",
          TextOf(program.Control(ids::kApplyButton)));
    // The box was checked at the start, so saving puts 1 over the 0 written by hand before the
    // file is read. Language, edited in the same way, does survive that save, as the check above
    // shows.
    Check(Checked(program.Control(ids::kStayOnTopBox)) &&
              IniValue(config, L"Configuration", L"TopMost") == L"1",
          "a TopMost edited by hand is overwritten by the reload's save: the window keeps its state");
    Check(SendMessageW(tabs, TCM_GETCURSEL, 0, 0) == 0, "F5 opens the first tab again");
    HWND list = program.Control(ids::kLanguageList);
    Check(ComboEntries(list) == L"(nicht gesetzt) [English]|Deutsch|Russian|" &&
              SendMessageW(list, CB_GETCURSEL, 0, 0) == 1,
          "the language list is filled anew, with the configured language selected", ComboEntries(list));
    Escape(program);
    return 0;
}

// The viewer lists every level's actions in the order they run, for the item the menu was opened on.
int RunViewerScenario(const std::wstring& exe, const std::wstring& fixture, const std::wstring& folder) {
    Program program;
    // Each line names its level and its section, so the viewer's text shows where every entry came
    // from. Gamma is the one preset given actions of its own. The blank line in front keeps the
    // new section header off the file's last line, whether or not that ended with a line break.
    auto prepare = [&] {
        AppendText(folder + L"\\Config.ini",
                   "\r\n[PreActions]\r\n; program pre\r\n[PostActions]\r\n; program post\r\n");
        AppendText(folder + L"\\Schemes\\Config.ini",
                   "\r\n[PreActions]\r\n; category pre\r\n[PostActions]\r\n; category post\r\n");
        AppendText(folder + L"\\Schemes\\Gamma.znv",
                   "\r\n[PreActions]\r\n; preset pre\r\n[PostActions]\r\n; preset post\r\n");
    };
    if (!StartCopy(program, exe, fixture, folder, prepare)) {
        Check(false, "the main window opens for the viewer scenario");
        return 1;
    }
    HWND tree = program.Control(ids::kPresetTree);
    // PreActions go from the outside in, program, category, preset; PostActions go back in the
    // opposite order, preset, category, program. Each block is headed by its file's path relative
    // to the program's folder.
    const std::wstring expected = L"[PreActions]\r\n > Config.ini:\r\n; program pre\r\n"
                                  L" > Schemes\\Config.ini:\r\n; category pre\r\n"
                                  L" > Schemes\\Gamma.znv:\r\n; preset pre\r\n"
                                  L"\r\n[PostActions]\r\n > Schemes\\Gamma.znv:\r\n; preset post\r\n"
                                  L" > Schemes\\Config.ini:\r\n; category post\r\n"
                                  L" > Config.ini:\r\n; program post\r\n";
    Select(program, tree, L"Gamma");
    PressKey(tree, VK_F9);
    HWND box = FindMessageBox(program);
    Check(box && MessageBoxText(box) == expected, "F9 shows the actions of all three levels in run order",
          box ? MessageBoxText(box) : L"<no message box>");
    Check(box && TextOf(box) == L"Zanvo", "the viewer is a message box titled Zanvo",
          box ? TextOf(box) : L"");
    Screenshot("viewer");
    // WM_COMMAND with IDOK is what a click on the OK button sends. It is posted, so the test does
    // not wait inside the other process while the box closes.
    if (box) PostMessageW(box, WM_COMMAND, IDOK, 0);
    // The old box must be gone before the next F9, or FindMessageBox could return it again. With
    // no box found, IsWindow is false for the null handle and the wait ends at once.
    WaitFor([&] { return !IsWindow(box); });

    // The pop-up menu opened over Alpha while Beta is selected makes Alpha the item F9 acts on.
    Select(program, tree, L"Beta");
    OpenMenuOver(program, tree, L"Alpha");
    PostMessageW(tree, WM_KEYDOWN, VK_ESCAPE, 1); // closes the menu
    // Gives the menu time to close, so that F9 reaches the tree and not the menu.
    Pause(300);
    PressKey(tree, VK_F9);
    box = FindMessageBox(program);
    // Alpha has no actions of its own, so no heading for Schemes\Alpha.znv is expected: a level
    // without actions is left out instead of being shown empty.
    const std::wstring alphaText = L"[PreActions]\r\n > Config.ini:\r\n; program pre\r\n"
                                   L" > Schemes\\Config.ini:\r\n; category pre\r\n"
                                   L"\r\n[PostActions]\r\n > Schemes\\Config.ini:\r\n; category post\r\n"
                                   L" > Config.ini:\r\n; program post\r\n";
    // The description box still showing Beta proves that the selection did not move; F9 follows
    // the item under the menu, not the selected one.
    Check(box && MessageBoxText(box) == alphaText &&
              TextOf(program.Control(ids::kDescriptionBox)) == L"Beta description",
          "after the menu opened over Alpha with Beta selected, F9 shows Alpha's actions",
          box ? MessageBoxText(box) : L"<no message box>");
    if (box) PostMessageW(box, WM_COMMAND, IDOK, 0);
    WaitFor([&] { return !IsWindow(box); });
    Escape(program);
    return 0;
}

// Apply records LastPreset only in an existing category Config.ini, never creates one, survives a
// read-only one, and AutoClose ends the program after the run without saving.
int RunApplyScenario(const std::wstring& exe, const std::wstring& fixture, const std::wstring& folder) {
    Program program;
    // Both paths are set before StartCopy because the preparing step deletes the category file
    // through one of them.
    const std::wstring category = folder + L"\\Schemes\\Config.ini", config = folder + L"\\Config.ini";
    if (!StartCopy(program, exe, fixture, folder, [&] { DeleteFileW(category.c_str()); })) {
        Check(false, "the main window opens without a category Config.ini");
        return 1;
    }
    HWND tree = program.Control(ids::kPresetTree);
    Select(program, tree, L"Beta");
    PressKey(tree, VK_RETURN);
    std::wstring log = WaitForApplied(program);
    // Counting exactly one line catches a preset that is applied twice as well as one that is not
    // applied.
    Check(Count(log, L"Preset \"Beta.znv\" is applied") == 1, "Beta is applied without a category Config.ini",
          log);
    Check(GetFileAttributesW(category.c_str()) == INVALID_FILE_ATTRIBUTES,
          "a missing category Config.ini is not created by Apply");
    Close(program, "closing after applying ends the program");
    Check(IniValue(config, L"Configuration", L"LastCategory") == L"Schemes",
          "the applied preset's category is saved as LastCategory",
          IniValue(config, L"Configuration", L"LastCategory"));

    // A read-only category Config.ini: the preset is applied, the file stays as it was.
    CopyFileW((fixture + L"\\Schemes\\Config.ini").c_str(), category.c_str(), FALSE);
    // Set after the copy and before the program starts, so the run meets a file it cannot write
    // to.
    SetFileAttributesW(category.c_str(), FILE_ATTRIBUTE_READONLY);
    // The whole content is compared later, since a failed write could also leave the file cut
    // short.
    const std::string categoryBefore = ReadBytes(category);
    if (!StartAgain(program, folder)) return 1;
    tree = program.Control(ids::kPresetTree);
    Select(program, tree, L"Alpha");
    PressKey(tree, VK_RETURN);
    log = WaitForApplied(program);
    // Three things together: the run finished, the file has the same bytes, and the main window is
    // enabled again for the user.
    Check(Count(log, L"Preset \"Alpha.znv\" is applied") == 1 && ReadBytes(category) == categoryBefore &&
              IsWindowEnabled(program.main),
          "with a read-only category Config.ini Apply still runs and the file is left whole", log);
    Escape(program);
    // Must be undone here, because the last part of the scenario expects LastPreset to be written
    // into this same file.
    SetFileAttributesW(category.c_str(), FILE_ATTRIBUTE_NORMAL);

    // "Don't close progress window" cleared: the window hides after each run, so the next run
    // starts with an empty log.
    WritePrivateProfileStringW(L"Configuration", L"ShowProgress", L"0", config.c_str());
    if (!StartAgain(program, folder)) return 1;
    tree = program.Control(ids::kPresetTree);
    Select(program, tree, L"Alpha");
    PressKey(tree, VK_RETURN);
    log = WaitForApplied(program);
    Select(program, tree, L"Beta");
    PressKey(tree, VK_RETURN);
    // The log read right after the key could still be that of Alpha's run, so it is read again
    // until it names Beta.znv.
    WaitFor([&] { return WaitForApplied(program).find(L"Beta.znv") != std::wstring::npos; });
    log = WaitForApplied(program);
    // A log carried over from the first run would hold "Applying preset" twice and still mention
    // Alpha.znv.
    Check(Count(log, L"Applying preset") == 1 && log.find(L"Alpha.znv") == std::wstring::npos,
          "with the progress window hidden after each run, a run starts with an empty log", log);
    Escape(program);

    // AutoClose: the program ends with exit code 0 once the run is logged; nothing is saved.
    WritePrivateProfileStringW(L"Configuration", L"AutoClose", L"1", config.c_str());
    // Taken after AutoClose has been written, so the test's own edit does not count as a change.
    const std::string configBefore = ReadBytes(config);
    // The latest run applied Beta, so applying Alpha now has to change this file.
    const std::string targetBefore = ReadBytes(folder + L"\\target\\app.ini");
    if (!StartAgain(program, folder)) return 1;
    tree = program.Control(ids::kPresetTree);
    Select(program, tree, L"Alpha");
    // Leaves an unsaved option behind. Without it a save on ending might write the same bytes, and
    // the comparison of Config.ini would not notice.
    SendMessageW(program.Control(ids::kStayOnTopBox), BM_CLICK, 0, 0);
    PressKey(tree, VK_RETURN);
    // Nothing asks the program to close here; it has to end by itself after the run.
    const long code = program.WaitExit(10000);
    Check(code == 0, "AutoClose ends the program with exit code 0 after applying", std::to_wstring(code));
    if (code < 0) program.Kill();
    Check(ReadBytes(folder + L"\\target\\app.ini") != targetBefore && ReadBytes(config) == configBefore,
          "the preset was applied before the end, and the options were not saved");
    // The counterpart of the two cases above: the file exists and can be written, so this time the
    // preset is recorded.
    Check(IniValue(category, L"Configuration", L"LastPreset") == L"Alpha.znv",
          "an existing category Config.ini records the applied preset");
    return 0;
}

// Switching the language with 1,000 presets listed, median of five switches.
int RunLanguageTimingScenario(const std::wstring& exe, const std::wstring& fixture,
                              const std::wstring& folder) {
    Program program;
    auto prepare = [&] {
        AddLanguages(folder);
        // Writes P0000.znv to P0999.znv, each with an English and a German name, so that every
        // switch changes the text of all of them: file 7 is "Preset 7" or "Vorlage 7".
        for (int i = 0; i < 1000; ++i) {
            wchar_t name[32];
            swprintf(name, 32, L"P%04d.znv", i);
            WriteText(folder + L"\\Schemes\\" + name, "[Configuration]\r\nName=Preset " + std::to_string(i) +
                                                          "\r\nName.1031=Vorlage " + std::to_string(i) +
                                                          "\r\n\r\n[im||Colors]\r\nBackground=#102030\r\n");
        }
    };
    if (!StartCopy(program, exe, fixture, folder, prepare)) {
        Check(false, "the main window opens with 1,000 presets");
        return 1;
    }
    HWND list = program.Control(ids::kLanguageList), tree = program.Control(ids::kPresetTree);
    // 1,000 new presets and the fixture's three. The tree has to be complete before the clock
    // starts, or the first switch would be measured while the program is still listing.
    WaitFor([&] { return SendMessageW(tree, TVM_GETCOUNT, 0, 0) >= 1003; }, 10000);
    std::vector<double> switches;
    // The picks are 1, 0, 1, 0, 1: each one is a real change, and the last leaves German selected,
    // which the check of the names below needs.
    for (int i = 0; i < 5; ++i) {
        const auto started = std::chrono::steady_clock::now();
        PickLanguage(list, i % 2 == 0 ? 1 : 0); // returns once the list is rebuilt and painted
        switches.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    }
    Check(ItemNames(program, tree).find(L"Vorlage 0,") != std::wstring::npos,
          "after the switches the 1,003 presets carry their German names");
    // After sorting, index 2 of five is the median. Times of 90, 100, 110, 400 and 900 give 110,
    // so up to two slow switches do not decide the result.
    std::sort(switches.begin(), switches.end());
    Check(switches[2] < TimeLimit(1000),
          "switching the language with 1,003 presets takes under 1 s (median of 5)",
          std::to_wstring(switches[2]) + L" ms");
    Escape(program);
    return 0;
}

// Applying a demo scheme closes Inkpad, recolours its settings and starts it again; the run waits
// only as long as Inkpad takes to close, not the whole CloseProcessWait (3 s by default).
int RunInkpadScenario(const std::wstring& exe, const std::wstring&, const std::wstring& folder) {
    // This scenario works on the demo's schemes instead of the fixture, which is why that
    // parameter has no name. Without both variables it is skipped and returns 0, so it does not
    // count as a failure.
    const wchar_t* demo = _wgetenv(L"ZANVO_UI_DEMO");
    const wchar_t* inkpad = _wgetenv(L"ZANVO_UI_INKPAD");
    if (!demo || !inkpad) {
        std::printf("skip: the Inkpad scenario needs ZANVO_UI_DEMO and ZANVO_UI_INKPAD\n");
        return 0;
    }
    CreateDirectoryW(folder.c_str(), nullptr);
    CopyTree(std::wstring(demo) + L"\\Schemes", folder + L"\\Schemes");
    CopyTree(std::wstring(demo) + L"\\target", folder + L"\\target");
    // The editor runs from the copied target folder, so it is the copy's settings file that the
    // preset changes and the test reads.
    const std::wstring inkpadExe = folder + L"\\target\\inkpad.exe",
                       settings = folder + L"\\target\\inkpad.ini";
    CopyFileW(inkpad, inkpadExe.c_str(), FALSE);
    CopyFileW(exe.c_str(), (folder + L"\\zanvo.exe").c_str(), FALSE);
    // A long wait allowed, so a run that waited it out would show.
    WriteText(folder + L"\\Config.ini", "[Configuration]\r\nShowProgress=1\r\nCloseProcessWait=10000\r\n");

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION editor{};
    // CreateProcessW may write into its command line, so it needs a changeable string, not a
    // literal. The quotes keep a path with spaces together as one argument.
    std::wstring commandLine = L"\"" + inkpadExe + L"\"";
    const bool editorStarted = CreateProcessW(inkpadExe.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                              0, nullptr, (folder + L"\\target").c_str(), &startup, &editor);
    Check(editorStarted, "Inkpad starts");
    if (!editorStarted) return 1;
    // Until Inkpad has set up its window there may be nothing that could be asked to close, and
    // the measured run would not show the usual case.
    WaitForInputIdle(editor.hProcess, 5000);
    Pause(500);
    Program program;
    if (!program.Start(folder + L"\\zanvo.exe", folder)) {
        Check(false, "the main window opens on the demo's schemes");
        // Inkpad was started by the test and not by the program, so it has to be ended here as
        // well.
        TerminateProcess(editor.hProcess, 1);
        return 1;
    }
    HWND tree = program.Control(ids::kPresetTree);
    WaitFor([&] { return program.Items(tree).size() == 8; });
    Select(program, tree, L"Ocean");
    Screenshot("demo-window");
    // The clock covers everything from the key to the finished log, including the wait for Inkpad
    // to close.
    const auto started = std::chrono::steady_clock::now();
    PressKey(tree, VK_RETURN);
    const std::wstring log = WaitForApplied(program);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    // A wait of 0 just asks for the state: the process handle is signalled once Inkpad has ended.
    Check(Count(log, L"Preset \"Ocean.znv\" is applied") == 1 &&
              WaitForSingleObject(editor.hProcess, 0) == WAIT_OBJECT_0,
          "applying Ocean closes the running Inkpad", log);
    Check(ReadBytes(settings).find("Background=#0B2A4A") != std::string::npos,
          "Inkpad's settings take Ocean's colours");
    // The configuration allows 10000 ms, twice the 5000 passed to TimeLimit, so a run that sat out
    // the whole wait stands apart from one that goes on as soon as Inkpad is closed.
    Check(ms < TimeLimit(5000),
          "the run waits only as long as Inkpad takes to close, not CloseProcessWait (10 s)",
          std::to_wstring(ms) + L" ms");
    Pause(1500);
    Screenshot("demo-applied");
    Escape(program);
    // The Inkpad the preset started again.
    HWND restarted = FindWindowW(nullptr, nullptr);
    // Goes through the top-level windows in Z order. The loop either breaks with the matching
    // window in `restarted` or runs out with null there, and the check after it depends on that.
    for (; restarted; restarted = GetWindow(restarted, GW_HWNDNEXT)) {
        DWORD pid = 0;
        GetWindowThreadProcessId(restarted, &pid);
        // Some processes cannot be opened with these rights; their windows are passed over.
        HANDLE process = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
        if (!process) continue;
        wchar_t path[MAX_PATH] = {};
        DWORD size = MAX_PATH;
        // The first Inkpad's ID is excluded. Its process handle is still open, so Windows cannot
        // have given that ID to the new process.
        if (QueryFullProcessImageNameW(process, 0, path, &size) &&
            std::wstring(path).find(L"inkpad.exe") != std::wstring::npos && pid != editor.dwProcessId) {
            // Ends the new Inkpad so that it does not outlive the scenario.
            TerminateProcess(process, 0);
            CloseHandle(process);
            Check(true, "Inkpad was started again after the change");
            break;
        }
        CloseHandle(process);
    }
    // Reached with null when no window matched; the success case was already reported inside the
    // loop.
    if (!restarted) Check(false, "Inkpad was started again after the change");
    // Closed after the search and not earlier, because the open process handle is what keeps the
    // old process ID from being used again.
    CloseHandle(editor.hProcess);
    CloseHandle(editor.hThread);
    return 0;
}

// A damaged and a huge language file: the window keeps working with the built-in texts or the
// file's, and neither file is ever written.
int RunBadLanguageScenario(const std::wstring& exe, const std::wstring& fixture, const std::wstring& folder) {
    Program program;
    std::string damaged;
    // The bytes are the same on each run, so a failure can be repeated. As 37 is odd, any 256
    // bytes in a row contain every value once, zero included: the sequence starts 11, 48, 85. 4096
    // bytes are 16 such rounds.
    for (int i = 0; i < 4096; ++i)
        damaged += static_cast<char>((i * 37 + 11) & 0xFF);
    // Starts with the UTF-8 byte order mark. The one text that is checked comes first and the
    // filler after it, and there is no Name key.
    std::string huge = "\xEF\xBB\xBFLCID=1031\r\n[UI-Presets]\r\n1=Gross\r\n[Filler]\r\n";
    // 64u << 20 is 67,108,864 bytes. Using the current size as the key's number makes each key
    // different; the first is Key47, since the header takes 47 bytes.
    while (huge.size() < (64u << 20))
        huge += "Key" + std::to_string(huge.size()) + "=a value that only fills the file\r\n";
    // Both strings stay in memory for the whole scenario, to be compared with the files at the
    // end.
    auto prepare = [&] {
        CreateDirectoryW((folder + L"\\Languages").c_str(), nullptr);
        WriteText(folder + L"\\Languages\\!Broken.lng", damaged);
        WriteText(folder + L"\\Languages\\Huge.lng", huge);
    };
    if (!StartCopy(program, exe, fixture, folder, prepare)) {
        Check(false, "the main window opens for the bad language files");
        return 1;
    }
    HWND list = program.Control(ids::kLanguageList), apply = program.Control(ids::kApplyButton);
    // A name that sorts before the built-in English entry still comes after it: the first entry
    // always means built-in English.
    Check(ComboEntries(list) == L"(not set) [English]|!Broken|Huge|",
          "built-in English stays the first entry whatever the file names", ComboEntries(list));
    PickLanguage(list, 1); // !Broken
    Check(TextOf(apply) == L"Apply" && program.Items(program.Control(ids::kPresetTree)).size() == 3,
          "a damaged language file leaves the built-in texts and the list", TextOf(apply));
    // The time is shown in the check's detail text but not tested; what counts is that the file is
    // loaded.
    const auto started = std::chrono::steady_clock::now();
    PickLanguage(list, 2); // Huge
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    Check(TextOf(apply) == L"Gross", "a 64 MB language file is loaded",
          TextOf(apply) + L", " + std::to_wstring(ms) + L" ms");
    Close(program, "the window still closes normally");
    Check(ReadBytes(folder + L"\\Languages\\!Broken.lng") == damaged &&
              ReadBytes(folder + L"\\Languages\\Huge.lng") == huge,
          "the language files are never written");
    // Huge.lng has no Name key, so the saved value is the file's name without its extension.
    Check(IniValue(folder + L"\\Config.ini", L"Configuration", L"Language") == L"Huge",
          "the choice is saved");

    // A read-only Config.ini: F5 and closing keep working, the file keeps its content and no
    // temporary file is left beside it.
    const std::wstring config = folder + L"\\Config.ini";
    // Set once the program has ended and saved Language=Huge, so the next start loads that
    // language but cannot write the file.
    SetFileAttributesW(config.c_str(), FILE_ATTRIBUTE_READONLY);
    const std::string before = ReadBytes(config);
    if (!StartAgain(program, folder)) return 1;
    HWND tree = program.Control(ids::kPresetTree);
    // Gives F5 and closing a changed option to save, so the write to the read-only file is really
    // tried.
    SendMessageW(program.Control(ids::kKeepProgressBox), BM_CLICK, 0, 0);
    PressKey(tree, VK_F5);
    // The tree already holds three presets before F5, so the wait below could be satisfied by the
    // old list; the pause lets the reload happen first.
    Pause(500);
    WaitFor([&] { return program.Items(tree).size() == 3; });
    Check(program.Items(tree).size() == 3 && TextOf(program.Control(ids::kApplyButton)) == L"Gross",
          "F5 with a read-only Config.ini reloads and lists the presets");
    Close(program, "closing with a read-only Config.ini ends the program");
    // Counts plain files directly in the folder, leaving out directories, "." and ".." among them.
    // zanvo.exe and Config.ini make 2; a temporary file left by a failed save would make 3.
    int files = 0;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    // With an invalid search handle `more` starts false, so `data` is not read; the count then
    // stays 0 and the check fails.
    for (BOOL more = find != INVALID_HANDLE_VALUE; more; more = FindNextFileW(find, &data))
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++files;
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
    Check(ReadBytes(config) == before && files == 2,
          "a read-only Config.ini keeps its content and nothing is left beside it (zanvo.exe, Config.ini)",
          std::to_wstring(files) + L" files");
    // Takes the attribute off again so that the folder can be overwritten or deleted afterwards.
    SetFileAttributesW(config.c_str(), FILE_ATTRIBUTE_NORMAL);
    return 0;
}
