// The main window's events: keys seen before any control, closing (which saves the options),
// maximizing, the first show and the first paint; and the set-up that carries the configuration
// into the window at start and at a reload.
#include "engine/Engine.h"
#include "ui/CommandLine.h"
#include "ui/MainUnit.h"
#include "ui/MainWindow.h"

namespace zanvo {

namespace {

TWindowBounds BoundsOf(const RECT& r) {
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

} // namespace

void TMainWindow::AttachWindowEvents() {
    form_.OnKeyDown = [this](UINT key) { Keys.KeyDown(key); };
    form_.OnKeyUp = [this](UINT key) {
        switch (Keys.KeyUp(key)) {
        case TWindowKeyAction::Apply:
            ApplyCommand();
            break;
        case TWindowKeyAction::Exit:
            ExitProcess(0); // at once, saving nothing
        case TWindowKeyAction::Reload:
            ReloadConfiguration();
            break;
        case TWindowKeyAction::None:
            break;
        }
    };
    form_.OnCloseQuery = [this] {
        if (MainInfo) SaveProgramConfiguration(*this, *MainInfo);
        return true;
    };
    form_.OnDestroy = [] { PostQuitMessage(0); };
    form_.OnMaximize = [this] { RememberRestoredRectangle(*this); };
    form_.OnShown = [this] { OnShown(); };
    form_.OnFirstPaint = [this] { presetTree_.Focus(); };

    presetTree_.OnSelectionChanged = [this] { ShowPresetDetails(); };
    presetTree_.OnDoubleClick = [this] { ApplyCommand(); };
    presetTree_.OnMouseUp = [this](POINT point) { PopupPoint = point; };
    applyButton_.OnClick = [this] { ApplyCommand(); };
    previewPicture_.OnPaint = [this](HDC dc, const RECT& client) { DrawPreviewPicture(dc, client); };
}

void TMainWindow::OnShown() {
    // Growing and shrinking the window by two pixels makes every docked control lay itself out.
    RECT r{};
    GetWindowRect(form_.hwnd, &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    const UINT flags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
    SetWindowPos(form_.hwnd, nullptr, 0, 0, width + 2, height, flags);
    SetWindowPos(form_.hwnd, nullptr, 0, 0, width, height, flags);
    previewPicture_.Invalidate();
    ListPresets(*this);
}

// ---- IConfigurationWindow ---------------------------------------------------------------------

bool TMainWindow::SavePositionChecked() const {
    // Until the Options tab has its check box, the stored choice stands: a rectangle is kept
    // exactly when one was configured.
    return MainInfo && !MainInfo->Configuration.GUIRectangle.empty();
}

bool TMainWindow::IsMaximized() const {
    return IsZoomed(form_.hwnd) != FALSE;
}

TWindowBounds TMainWindow::Bounds() const {
    RECT r{};
    GetWindowRect(form_.hwnd, &r);
    return BoundsOf(r);
}

TWindowBounds TMainWindow::RestoredBounds() const {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    GetWindowPlacement(form_.hwnd, &placement);
    return BoundsOf(placement.rcNormalPosition);
}

// ---- Set-up and reload ------------------------------------------------------------------------

void TMainWindow::ApplyConfigurationToWindow(bool firstRun) {
    presetTabs_.SelectTab(0);
    infoTabs_.SelectTab(0);
    TMainConfiguration& c = MainInfo->Configuration;
    // What the three option boxes' click handlers do when set-up fires them: their settings are
    // marked changed (so they are written at every save) and "Stay on top" takes effect.
    MainInfo->ChangedOptions[coTopMost] = true;
    MainInfo->ChangedOptions[coAutoClose] = true;
    MainInfo->ChangedOptions[coShowProgress] = true;
    form_.SetTopMost(c.TopMost);
    LoadLanguage(*this, c.Language, c);
    if (firstRun) {
        RECT r{};
        GetWindowRect(form_.hwnd, &r);
        WheelStep = (r.bottom - r.top) / 20;
    }
    previewText_.HideCaretNow();
}

void TMainWindow::ReloadConfiguration() {
    ClearPresetItems();
    applyButton_.SetEnabled(false);
    if (MainInfo) SaveProgramConfiguration(*this, *MainInfo);
    // The window is open, so the arguments chose no applying mode and this only loads again.
    ProcessCommandLine(StartArguments());
    ApplyConfigurationToWindow(false);
    OnShown();
}

} // namespace zanvo
