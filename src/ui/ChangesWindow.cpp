// Windows implementation of the changes window of ChangesWindow.h.
#include "ui/ChangesWindow.h"

#include "ui/ControlIds.h"

#include <algorithm>

namespace zanvo {

namespace {

// Keeps a window inside the work area of the monitor it is on: smaller when it is larger, moved
// in when it sticks out (a large DPI on a small screen, an owner near an edge).
void FitIntoWorkArea(HWND window) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) return;
    const RECT& area = monitor.rcWork;
    RECT r{};
    GetWindowRect(window, &r);
    const LONG width = std::min(r.right - r.left, area.right - area.left);
    const LONG height = std::min(r.bottom - r.top, area.bottom - area.top);
    const LONG left = std::clamp(r.left, area.left, area.right - width);
    const LONG top = std::clamp(r.top, area.top, area.bottom - height);
    SetWindowPos(window, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

TChangesWindow::TChangesWindow(HWND owner) : owner_(owner) {
    gui::FormArgs args;
    args.Caption = L"Changes";
    args.ClientWidth = 720;
    args.ClientHeight = 440;
    args.MinWidth = 320;
    args.MinHeight = 200;
    args.Owner = owner;
    args.CenterOnScreen = false;
    form_.Create(args);

    gui::RichText::Args text;
    text.Dock = gui::TDock::Fill;
    text.Id = ids::kChangesText;
    text.ReadOnly = true;
    text.VerticalScroll = true;
    text.NoWrap = true;
    text_.Create(&form_, text);
    form_.ApplyFonts();
    form_.Layout();

    // Closing only hides it; the next report shows it again.
    form_.OnCloseQuery = [this] {
        ShowWindow(form_.hwnd, SW_HIDE);
        if (owner_) SetForegroundWindow(owner_);
        return false;
    };
    form_.OnKeyDown = [this](UINT key) {
        if (key == VK_ESCAPE) PostMessageW(form_.hwnd, WM_CLOSE, 0, 0);
    };
    text_.OnKeyDown = [this](UINT key) {
        if (GetKeyState(VK_CONTROL) >= 0 || GetKeyState(VK_MENU) < 0) return false;
        if (key == 'A') {
            text_.SelectAll();
            return true;
        }
        if (key == 'C' || key == VK_INSERT) {
            // With nothing selected the whole report is copied.
            if (text_.HasSelection())
                text_.CopySelection();
            else
                text_.CopyAll();
            return true;
        }
        return false;
    };
}

void TChangesWindow::Show(const std::wstring& caption, const std::string& rtf, bool activate) {
    form_.SetText(caption);
    text_.Clear();
    text_.LoadRtf(rtf);
    text_.ShowStart();
    if (!placed_) {
        form_.CenterOn(owner_);
        FitIntoWorkArea(form_.hwnd);
        placed_ = true;
    }
    if (!activate) return;
    ShowWindow(form_.hwnd, SW_SHOW);
    SetForegroundWindow(form_.hwnd);
    text_.Focus();
}

} // namespace zanvo
