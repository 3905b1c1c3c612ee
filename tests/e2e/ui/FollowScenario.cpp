// The group "Follow Windows light/dark mode" of the Options tab, driven from outside as in
// ZanvoUiDriver.cpp: the two lists write the shown category's pairing, "Start with Windows" writes
// and removes the current user's Run entry, and the Follow box starts and ends a follower.
#include "UiDriverSupport.h"

using namespace uitest;

namespace {

namespace ids = zanvo::ids;

// RunEntry reads from this key and RunFollowScenario clears it at its start, so both work on the
// same value of the current user.
const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Gives the text of the "Zanvo" value, or "<missing>" when the read fails in any way: no such
// value, a type other than REG_SZ, or text too long for the buffer. The marker cannot be mistaken
// for a command line, so one comparison covers both states.
std::wstring RunEntry() {
    wchar_t value[1024] = {};
    // RegGetValueW counts in bytes, not characters, so this is the size of the whole array.
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, L"Zanvo", RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS)
        return L"<missing>";
    return value;
}

// Puts a bar after each text, so one comparison checks number, order and wording: "(none)|Alpha|"
// is two entries, and an empty list gives an empty string.
std::wstring Entries(HWND combo) {
    std::wstring all;
    const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t text[256] = {};
        // CB_GETLBTEXT takes no buffer size. The length leaves out the terminator, so 255
        // characters still fit; a longer text is skipped and adds just its bar.
        if (SendMessageW(combo, CB_GETLBTEXTLEN, i, 0) < 256)
            SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        all += std::wstring(text) + L"|";
    }
    return all;
}

// Picks entry `index` as the user would: the selection changes and the owner is told.
void Pick(HWND combo, int id, int index) {
    // CB_SETCURSEL sends no CBN_SELCHANGE by itself, so the notification is sent by hand.
    // SendMessageW returns once the owner has handled it, which lets the caller read the file
    // straight away.
    SendMessageW(combo, CB_SETCURSEL, index, 0);
    SendMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
}

bool Checked(HWND box) {
    return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

} // namespace

// Returns 1 when the window or one of the four controls is missing, otherwise 0; a failed Check
// alone does not change the result.
int RunFollowScenario(const std::wstring& exe, const std::wstring& fixture, const std::wstring& folder) {
    // An entry left by an earlier run would make the start box begin checked. The result is
    // ignored because an absent value is fine.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, L"Zanvo");
    CopyTree(fixture, folder);
    CopyFileW(exe.c_str(), (folder + L"\\zanvo.exe").c_str(), FALSE);
    Program program;
    if (!program.Start(folder + L"\\zanvo.exe", folder)) {
        Check(false, "the main window opens for the follow scenario");
        return 1;
    }
    WaitFor([&] { return !program.Items(program.Control(ids::kPresetTree)).empty(); });
    HWND follow = program.Control(ids::kFollowBox), light = program.Control(ids::kLightPresetList),
         dark = program.Control(ids::kDarkPresetList), start = program.Control(ids::kStartWithWindowsBox);
    Check(follow && light && dark && start, "the follow group's controls are found by their IDs");
    if (!follow || !light || !dark || !start) {
        program.Kill();
        return 1;
    }
    SendMessageW(program.Control(ids::kInfoTabs), TCM_SETCURFOCUS, 2, 0);
    Check(WaitFor([&] { return Entries(light) == L"(none)|Alpha|Beta|Gamma|"; }),
          "opening the Options tab lists the shown category's presets", Entries(light));
    Check(Entries(dark) == Entries(light) && SendMessageW(light, CB_GETCURSEL, 0, 0) == 0 &&
              SendMessageW(dark, CB_GETCURSEL, 0, 0) == 0,
          "nothing is paired yet", Entries(dark));
    Check(!Checked(follow) && !Checked(start), "no follower runs, none starts with Windows");

    const std::wstring config = folder + L"\\Schemes\\Config.ini";
    // Taken before the first pick; the expected contents below are these bytes plus the added
    // keys.
    const std::string before = ReadBytes(config);
    // Entry 0 is "(none)", so 1 is Alpha and 3 is Gamma.
    Pick(light, ids::kLightPresetList, 1);
    Pick(dark, ids::kDarkPresetList, 3);
    Check(ReadBytes(config) == before + "LightPreset=Alpha.znv\r\nDarkPreset=Gamma.znv\r\n\r\n",
          "picking Alpha and Gamma pairs them in the category's Config.ini at once");
    Pick(light, ids::kLightPresetList, 0);
    Check(ReadBytes(config) == before + "DarkPreset=Gamma.znv\r\n\r\n", "(none) removes the key");
    Pick(light, ids::kLightPresetList, 1);
    Screenshot("options-follow");

    SendMessageW(start, BM_CLICK, 0, 0);
    const std::wstring command = L"\"" + folder + L"\\zanvo.exe\" /follow";
    Check(Checked(start) && RunEntry() == command, "Start with Windows writes the Run entry", RunEntry());
    SendMessageW(start, BM_CLICK, 0, 0);
    Check(!Checked(start) && RunEntry() == L"<missing>", "unchecked, the entry is removed", RunEntry());

    SendMessageW(follow, BM_CLICK, 0, 0);
    // The lambda assigns the handle it finds, so the window can be used after the wait.
    HWND follower = nullptr;
    Check(WaitFor([&] { return (follower = FindWindowW(ids::kFollowerClass, nullptr)) != nullptr; }, 20000),
          "checking Follow starts a follower");
    // The tooltip is the follower's window title; this prefix has no AppsUseLightTheme value.
    const bool says =
        WaitFor([&] { return TextOf(follower).find(L"AppsUseLightTheme is missing") != std::wstring::npos; });
    Check(says, "the follower's tooltip says why it cannot follow yet", TextOf(follower));
    Check(IsWindowEnabled(program.main) && !program.Items(program.Control(ids::kPresetTree)).empty(),
          "the window works beside the follower");
    SendMessageW(follow, BM_CLICK, 0, 0);
    Check(WaitFor([&] { return FindWindowW(ids::kFollowerClass, nullptr) == nullptr; }, 20000),
          "unchecking Follow ends the follower");

    // Posted rather than sent, so the test does not block inside the program's closing; a negative
    // result from WaitExit leads to Kill.
    PostMessageW(program.main, WM_CLOSE, 0, 0);
    if (program.WaitExit(5000) < 0) program.Kill();
    return 0;
}
