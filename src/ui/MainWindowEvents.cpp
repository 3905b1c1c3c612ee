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
    // Every docked control lays itself out again. The window keeps its size: resizing it here
    // would undo a maximize that arrived since it was shown.
    form_.Relayout();
    previewPicture_.Invalidate();
    ListPresets(*this);
}

// ---- IConfigurationWindow ---------------------------------------------------------------------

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
    // The click handlers copy the states back, mark the three options for saving (so they are
    // written at every save) and put the window on top or not.
    stayOnTopBox_.SetChecked(c.TopMost);
    stayOnTopBox_.OnClick();
    closeAfterApplyBox_.SetChecked(c.AutoClose);
    closeAfterApplyBox_.OnClick();
    keepProgressBox_.SetChecked(c.ShowProgress);
    keepProgressBox_.OnClick();

    savePositionBox_.SetChecked(!c.GUIRectangle.empty());
    ApplyWindowRectangle(c.GUIRectangle);

    if (platform::DirectoryExists(c.LanguagesDirectoryResolved)) {
        for (const String& name : ListLanguages(c))
            languageList_.Add(ToWide(name));
        const int found = languageList_.Find(ToWide(c.Language));
        if (found < 0) {
            languageList_.SetSelectedIndex(0);
        } else {
            languageLcidBox_.SetText(ToWide(c.LanguageLCID));
            languageList_.SetSelectedIndex(found);
        }
    }
    // Without a languages folder the built-in English is what loads: show its entry.
    if (languageList_.SelectedIndex() < 0) languageList_.SetSelectedIndex(0);
    LoadLanguage(*this, c.Language, c);
    if (firstRun) {
        RECT r{};
        GetWindowRect(form_.hwnd, &r);
        WheelStep = (r.bottom - r.top) / 20;
    }
    previewText_.HideCaretNow();
}

void TMainWindow::ApplyWindowRectangle(const String& rectangle) {
    const TGUIRectanglePlacement placement = ParseGUIRectangle(rectangle);
    // The rectangle is the window's normal one; a maximized window keeps it for its restore.
    WINDOWPLACEMENT normal{};
    normal.length = sizeof normal;
    GetWindowPlacement(form_.hwnd, &normal);
    const bool zoomed = IsZoomed(form_.hwnd) != FALSE;
    RECT& r = normal.rcNormalPosition;
    if (!zoomed) GetWindowRect(form_.hwnd, &r); // screen coordinates, as the rectangle is stored
    const TWindowBounds& b = placement.Bounds;
    const int width = placement.SetWidth ? b.Width : r.right - r.left;
    const int height = placement.SetHeight ? b.Height : r.bottom - r.top;
    if (placement.SetLeft) r.left = b.Left;
    if (placement.SetTop) r.top = b.Top;
    r.right = r.left + width;
    r.bottom = r.top + height;
    const bool visible = IsWindowVisible(form_.hwnd) != FALSE;
    if (zoomed) {
        SetWindowPlacement(form_.hwnd, &normal);
    } else {
        SetWindowPos(form_.hwnd, nullptr, r.left, r.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Shown maximized: at start-up by the first ShowWindow, later at once. This is not the
    // user's command to maximize, so it captures no restored rectangle.
    showMaximized_ = placement.Maximized;
    if (placement.Maximized && visible) ShowWindow(form_.hwnd, SW_MAXIMIZE);
}

void TMainWindow::ReloadConfiguration() {
    ClearPresetItems();
    languageList_.Clear();
    languageList_.Add(L""); // the language loader gives it its text
    applyButton_.SetEnabled(false);
    SaveProgramConfiguration(*this, *MainInfo);
    // The window is open, so the arguments chose no applying mode and this only loads again.
    ProcessCommandLine(StartArguments());
    ApplyConfigurationToWindow(false);
    // Lays every docked control out again, repaints the picture and lists the presets.
    OnShown();
}

} // namespace zanvo
