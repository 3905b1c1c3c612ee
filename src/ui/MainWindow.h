// The main window: the preset list with its Apply button on the left, the information, EULA and
// options tabs on the right, the list's pop-up menu with its shortcuts, and the window's keys.
// It is the view the configuration, listing and language code talk to (IConfigurationWindow,
// IPresetListView, ILanguageWindow).
//
// Windows only; the logic it calls lives in the portable units below ui/.
#pragma once

#include "config/MainConfiguration.h"
#include "config/Presets.h"
#include "gui/Controls.h"
#include "imaging/Picture.h"
#include "localization/Language.h"
#include "ui/ChangesWindow.h"
#include "ui/WindowKeys.h"

#include <functional>
#include <map>

namespace zanvo {

inline std::wstring ToWide(const String& text) {
    return {text.begin(), text.end()};
}
inline String FromWide(const std::wstring& text) {
    return {text.begin(), text.end()};
}

class TMainWindow : public IConfigurationWindow, public IPresetListView, public ILanguageWindow {
public:
    TMainWindow();
    ~TMainWindow() override;

    // Start-up step 2: the window itself, captioned "MainForm", without controls.
    bool CreateWindowOnly();
    // Start-up step 4: every control in creation order, with its events.
    void CreateControls();

    // ---- operations the events start
    void ShowPresetDetails();
    void ShowPreview(const TPresetInfo& preset);
    void ClearPreview();
    void DrawPreviewPicture(HDC dc, const RECT& client);
    void ShowInfoTexts();
    void ApplyCommand();
    void ApplyConfigurationToWindow(bool firstRun);
    void ReloadConfiguration();
    void PreparePopup();
    void OpenPresetFile();
    void OpenPresetFolder();
    void ShowActionsViewer();
    // Asks whether to undo the newest apply not yet undone (naming its preset and time) and
    // undoes it with the progress window.
    void UndoCommand();
    // Opens the window of what applying the menu's preset would change.
    void ShowChangesCommand();
    // Whether the stored rectangle asked for a maximized window; start-up shows it so.
    bool ShowMaximized() const { return showMaximized_; }

    // ---- IConfigurationWindow
    bool SavePositionChecked() const override;
    bool IsMaximized() const override;
    TWindowBounds Bounds() const override;
    TWindowBounds RestoredBounds() const override;

    // ---- IPresetListView
    void ClearPresetItems() override;
    void AddPresetItem(const String& text, std::shared_ptr<TPresetInfo> preset) override;
    void PresetItemsDone(int selectedIndex) override;

    // ---- ILanguageWindow
    void ApplyInterfaceTexts(const TInterfaceTexts& texts) override;
    void RefreshInfoTexts() override;

    gui::Form& Form() { return form_; }

    // ---- state
    HTREEITEM SelectedItem = nullptr;
    TWindowKeys Keys;
    int WheelStep = 0;
    POINT PopupPoint{};

private:
    // Entries of the pop-up menu.
    enum : std::size_t {
        kMenuApply = 0,
        kMenuEdit = 1,
        kMenuCreateNew = 2,
        kMenuActions = 4,
        kMenuShowChanges = 5,
        kMenuOpenFile = 7,
        kMenuOpenFolder = 8,
        kMenuUndo = 10,
    };

    void CreatePresetColumn();
    void CreateInfoTabs();
    void CreatePresetMenu();
    void AttachWindowEvents();
    void OnShown();
    void CreateOptionControls();
    void ApplyWindowRectangle(const String& rectangle);
    void OnLanguageSelected();
    void OnOptionsWheel(int wheelDelta);
    // The group "Follow Windows light/dark mode" (OptionsTab.cpp).
    void CreateFollowControls();
    void ApplyFollowTexts(const TInterfaceTexts& texts);
    // Shows whether a follower runs and starts with Windows, and fills the two preset lists when
    // the listing changed since; called when the Options tab opens.
    void ShowFollowOptions();
    void FillPairingLists();
    void OnPairingSelected(gui::DropDownList& list, bool light);
    std::shared_ptr<TPresetInfo> PresetOf(HTREEITEM item) const;
    // Runs `work` with the window disabled while the progress window logs it.
    void RunWithProgress(const std::function<void()>& work);
    // After an apply or an undo, a changes window that is open shows its preset's changes anew.
    void RefreshChanges();
    // Dry-runs changesPreset_ and shows its report (in front, with the focus, when `activate`).
    void ShowChanges(bool activate);

    gui::Form form_;
    gui::TabSet presetTabs_;
    gui::Panel listPanel_;
    gui::TreeList presetTree_;
    gui::Panel applyPanel_;
    gui::Button applyButton_;
    gui::Splitter panesSplitter_;
    gui::TabSet infoTabs_;
    gui::Panel detailsPanel_;
    gui::Panel authorRow_;
    gui::Label authorName_;
    gui::Label authorCaption_;
    gui::Edit descriptionBox_;
    gui::Splitter infoSplitter_;
    gui::Panel previewArea_;
    gui::RichText previewText_;
    gui::PaintArea previewPicture_;
    gui::Panel eulaPanel_;
    gui::RichText eulaText_;
    gui::Panel optionsPanel_;
    gui::ScrollBox optionsBox_;
    gui::GroupBox languageGroup_;
    gui::Panel languagePanel_;
    gui::DropDownList languageList_;
    gui::Panel languageNameRow_;
    gui::Edit languageNameBox_;
    gui::Edit languageLcidBox_;
    gui::Panel languageAuthorRow_;
    gui::Edit languageAuthorBox_;
    gui::Edit languageModifiedBox_;
    gui::GroupBox guiGroup_;
    gui::CheckBox stayOnTopBox_;
    gui::CheckBox savePositionBox_;
    gui::CheckBox keepProgressBox_;
    gui::CheckBox closeAfterApplyBox_;
    gui::GroupBox followGroup_;
    gui::CheckBox followBox_;
    gui::Panel lightRow_;
    gui::Label lightLabel_;
    gui::DropDownList lightList_;
    gui::Panel darkRow_;
    gui::Label darkLabel_;
    gui::DropDownList darkList_;
    gui::CheckBox startWithWindowsBox_;
    gui::PopupMenu presetMenu_;
    // The preset file each entry of the two lists stands for, by its text.
    std::map<std::wstring, String> pairingFiles_;
    bool pairingListsStale_ = true;

    // The records the list's items own, by item data index; replaced at every listing.
    std::vector<std::shared_ptr<TPresetInfo>> presets_;
    // The texts of the loaded language, for the messages and windows made later.
    TInterfaceTexts texts_ = BuiltInInterfaceTexts();
    // Made by the first "Show changes"; shows changesPreset_.
    std::unique_ptr<TChangesWindow> changesWindow_;
    std::shared_ptr<TPresetInfo> changesPreset_;
    TPicture previewImage_;
    bool showMaximized_ = false;
};

// The process-wide main window; exists from start-up step 2 to the end of the process.
extern TMainWindow* MainWindow;
// The application's own hidden window, titled "Zanvo"; it owns the program's message boxes.
extern HWND ApplicationWindow;

} // namespace zanvo
