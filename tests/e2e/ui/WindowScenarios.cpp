// Scenarios of the main window as a whole: its layout when it first shows, and a maximize that
// arrives at once, driven from outside as in ZanvoUiDriver.cpp.
#include "UiDriverSupport.h"

using namespace uitest;

namespace {

namespace ids = zanvo::ids;

// `control`'s rectangle in the client coordinates of `window`.
RECT RectIn(HWND window, HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

std::wstring Describe(const RECT& r) {
    return std::to_wstring(r.left) + L"," + std::to_wstring(r.top) + L"," + std::to_wstring(r.right) + L"," +
           std::to_wstring(r.bottom);
}

// The preset column on the left and the tabs filling the rest of the window's client area.
bool LaidOut(HWND main, HWND tree, HWND tabs, std::wstring& detail) {
    RECT client{};
    GetClientRect(main, &client);
    const RECT t = RectIn(main, tree), i = RectIn(main, tabs);
    detail = L"client " + Describe(client) + L" tree " + Describe(t) + L" tabs " + Describe(i);
    const int slack = MulDiv(12, GetDeviceCaps(GetDC(nullptr), LOGPIXELSY), 96);
    return t.right - t.left >= 100 && t.bottom - t.top >= (client.bottom - client.top) / 2 &&
           i.left >= t.right && client.right - i.right <= slack && client.bottom - i.bottom <= slack;
}

} // namespace

// The controls are laid out when the window first shows; a maximize sent while the window shows
// and fills its list holds, and closing stores the rectangle the window had before it, marked maximized.
int RunMaximizeScenario(const std::wstring& exe, const std::wstring& fixture, const std::wstring& folder) {
    CopyTree(fixture, folder);
    CopyFileW(exe.c_str(), (folder + L"\\zanvo.exe").c_str(), FALSE);
    const std::wstring config = folder + L"\\Config.ini";
    WritePrivateProfileStringW(L"Configuration", L"GUIRectangle", L"100,80,700,500,0", config.c_str());

    Program program;
    if (!program.Start(folder + L"\\zanvo.exe", folder)) {
        Check(false, "the main window opens (layout at the first show)");
        return 1;
    }
    HWND tree = program.Control(ids::kPresetTree), tabs = program.Control(ids::kInfoTabs);
    WaitFor([&] { return !program.Items(tree).empty(); });
    std::wstring detail;
    Check(LaidOut(program.main, tree, tabs, detail), "the controls are laid out when the window first shows",
          detail);
    RECT window{};
    GetWindowRect(program.main, &window);
    Check(window.left == 100 && window.top == 80 && window.right - window.left == 700 &&
              window.bottom - window.top == 500,
          "the window keeps the stored rectangle after it is shown", Describe(window));
    program.Kill();

    // The maximize is sent at moments from the window's showing to its list being filled (a
    // thousand presets keep the program busy), each in a start of its own; it must hold in each.
    for (int i = 0; i < 1000; ++i) {
        wchar_t name[32];
        swprintf(name, 32, L"M%04d.znv", i);
        std::ofstream((folder + L"\\Schemes\\" + name).c_str(), std::ios::binary)
            << "[Configuration]\r\nName=Many " << i << "\r\n";
    }
    const int delays[] = {0, 100, 200, 300};
    for (int delay : delays) {
        program = Program{};
        if (!program.Start(folder + L"\\zanvo.exe", folder, 2)) {
            Check(false, "the main window opens (maximize at once)");
            return 1;
        }
        Pause(delay);
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(program.main, WM_SYSCOMMAND, SC_MAXIMIZE, 0, SMTO_NORMAL, 10000, &ignored);
        bool held = IsZoomed(program.main) != FALSE;
        for (int waited = 0; waited < 3000; waited += 100) {
            Pause(100);
            held = held && IsZoomed(program.main);
        }
        Check(held, "a maximize sent as the window shows holds for 3 s",
              L"sent " + std::to_wstring(delay) + L" ms after it became visible");
        if (delay != delays[std::size(delays) - 1]) program.Kill();
    }
    tree = program.Control(ids::kPresetTree);
    tabs = program.Control(ids::kInfoTabs);
    WaitFor([&] { return SendMessageW(tree, TVM_GETCOUNT, 0, 0) >= 1000; }, 10000);
    Check(LaidOut(program.main, tree, tabs, detail), "the maximized window's controls fill it", detail);
    Screenshot("maximized");
    PostMessageW(program.main, WM_CLOSE, 0, 0);
    const long code = program.WaitExit(5000);
    Check(code == 0, "closing the maximized window ends the program", std::to_wstring(code));
    if (code < 0) program.Kill();
    Check(IniValue(config, L"Configuration", L"GUIRectangle") == L"100,80,700,500,1",
          "closing stores the rectangle from before the maximize, marked maximized",
          IniValue(config, L"Configuration", L"GUIRectangle"));
    return 0;
}
