// The Options tab: the language group (the list of language files and the loaded language's
// name, locale, author and date), the window options group, with what each control changes in
// the program configuration and marks for saving, and the group that pairs the shown category with
// Windows' light and dark mode and starts the follower; and the tab's wheel scrolling.
#include "ui/ControlIds.h"
#include "ui/Follower.h"
#include "ui/MainWindow.h"

namespace zanvo {

using gui::TColor;
using gui::TDock;

namespace {

constexpr wchar_t kCopyCharacter = 3; // Ctrl+C

// A one-line box whose text can be selected and copied but not edited.
void CreateInfoBox(gui::Edit& box, gui::Wnd* parent, TDock dock, int width, int id) {
    gui::Edit::Args args;
    args.Dock = dock;
    args.Size = width;
    args.Id = id;
    args.ReadOnly = true;
    args.Background = TColor::System(COLOR_BTNFACE);
    args.NarrowMargins = true; // a date fits the 65 pixels of its box
    box.Create(parent, args);
    box.OnChar = [](wchar_t character) { return character == kCopyCharacter; };
}

} // namespace

void TMainWindow::CreateOptionControls() {
    gui::GroupBox::Args language;
    language.Dock = TDock::Top;
    language.Size = 93;
    language.Caption = L"Localization";
    language.PaddingTop = 18;
    language.PaddingBottom = 0;
    language.PaddingLeft = language.PaddingRight = 8;
    language.Id = ids::kLanguageGroup;
    languageGroup_.Create(&optionsBox_, language);
    // 71 high with 2 free above and below.
    languagePanel_.Create(&languageGroup_, {TDock::Top, 71, 2, {}, true, 0});

    gui::ControlArgs list;
    list.Dock = TDock::Top;
    list.Id = ids::kLanguageList;
    list.Background = TColor::System(COLOR_WINDOW);
    languageList_.FixedEntries = 1; // built-in English stays first
    languageList_.Create(&languagePanel_, list);
    languageList_.Add(L"(not set) [English]");
    languageList_.OnSelectionChanged = [this] { OnLanguageSelected(); };

    languageNameRow_.Create(&languagePanel_, {TDock::Top, 21, 0, {}, true, 0});
    CreateInfoBox(languageNameBox_, &languageNameRow_, TDock::Fill, 0, ids::kLanguageNameBox);
    CreateInfoBox(languageLcidBox_, &languageNameRow_, TDock::Right, 40, ids::kLanguageLcidBox);
    languageAuthorRow_.Create(&languagePanel_, {TDock::Top, 21, 0, {}, true, 0});
    CreateInfoBox(languageAuthorBox_, &languageAuthorRow_, TDock::Fill, 0, ids::kLanguageAuthorBox);
    CreateInfoBox(languageModifiedBox_, &languageAuthorRow_, TDock::Right, 65, ids::kLanguageModifiedBox);

    gui::GroupBox::Args window = language;
    window.Size = 99;
    window.Caption = L"GUI";
    window.Background = TColor::System(COLOR_BTNFACE);
    window.Id = ids::kGuiGroup;
    guiGroup_.Create(&optionsBox_, window);
    auto box = [this](gui::CheckBox& control, const wchar_t* text, int id) {
        gui::ControlArgs args;
        args.Dock = TDock::Top;
        args.Text = text;
        args.Id = id;
        args.Background = TColor::System(COLOR_BTNFACE);
        control.Create(&guiGroup_, args);
    };
    box(stayOnTopBox_, L"Stay on top", ids::kStayOnTopBox);
    box(savePositionBox_, L"Save position and size on exit", ids::kSavePositionBox);
    box(keepProgressBox_, L"Don't close progress window", ids::kKeepProgressBox);
    box(closeAfterApplyBox_, L"Close after applying a preset", ids::kCloseAfterApplyBox);
    savePositionBox_.SetChecked(true);

    // The handlers read the process-wide configuration, which a reload replaces.
    stayOnTopBox_.OnClick = [this] {
        MainInfo->ChangedOptions[coTopMost] = true;
        MainInfo->Configuration.TopMost = stayOnTopBox_.Checked();
        form_.SetTopMost(stayOnTopBox_.Checked());
    };
    closeAfterApplyBox_.OnClick = [this] {
        MainInfo->ChangedOptions[coAutoClose] = true;
        MainInfo->Configuration.AutoClose = closeAfterApplyBox_.Checked();
    };
    keepProgressBox_.OnClick = [this] {
        MainInfo->ChangedOptions[coShowProgress] = true;
        MainInfo->Configuration.ShowProgress = keepProgressBox_.Checked();
    };
    // "Save position and size on exit" has no handler: the writer reads its state.
    optionsBox_.OnMouseWheel = [this](int wheelDelta) { OnOptionsWheel(wheelDelta); };
    CreateFollowControls();
}

void TMainWindow::CreateFollowControls() {
    gui::GroupBox::Args group;
    group.Size = 112;
    group.Caption = L"Follow Windows light/dark mode";
    group.PaddingBottom = 4;
    group.Background = TColor::System(COLOR_BTNFACE);
    group.Id = ids::kFollowGroup;
    followGroup_.Create(&optionsBox_, group);

    gui::ControlArgs follow;
    follow.Dock = TDock::Top;
    follow.Text = L"Follow now (icon in the notification area)";
    follow.Id = ids::kFollowBox;
    follow.Background = TColor::System(COLOR_BTNFACE);
    followBox_.Create(&followGroup_, follow);
    auto row = [this](gui::Panel& panel, gui::Label& label, gui::DropDownList& list, const wchar_t* caption,
                      int id) {
        panel.Create(&followGroup_, {TDock::Top, 23, 0, {}, true, 0});
        gui::ControlArgs text;
        text.Dock = TDock::Left;
        text.Size = 60;
        text.Text = caption;
        label.Create(&panel, text);
        gui::ControlArgs entries;
        entries.Dock = TDock::Fill;
        entries.Margin = 1;
        entries.Id = id;
        entries.Background = TColor::System(COLOR_WINDOW);
        list.FixedEntries = 1; // "(none)" stays first
        list.Create(&panel, entries);
        list.Add(L"(none)");
    };
    row(lightRow_, lightLabel_, lightList_, L"Light:", ids::kLightPresetList);
    row(darkRow_, darkLabel_, darkList_, L"Dark:", ids::kDarkPresetList);
    gui::ControlArgs start = follow;
    start.Text = L"Start with Windows";
    start.Id = ids::kStartWithWindowsBox;
    startWithWindowsBox_.Create(&followGroup_, start);

    followBox_.OnClick = [this] {
        // The box shows whether a follower runs: checking starts one, unchecking ends it.
        if (!followBox_.Checked())
            StopFollower();
        else if (!FollowerRunning() && !StartFollower())
            followBox_.SetChecked(false);
    };
    startWithWindowsBox_.OnClick = [this] {
        if (!SetStartWithWindows(startWithWindowsBox_.Checked()))
            startWithWindowsBox_.SetChecked(StartsWithWindows());
    };
    lightList_.OnSelectionChanged = [this] { OnPairingSelected(lightList_, true); };
    darkList_.OnSelectionChanged = [this] { OnPairingSelected(darkList_, false); };
    infoTabs_.OnTabChanged = [this](int index) {
        if (index == 2) ShowFollowOptions();
    };
}

void TMainWindow::ApplyFollowTexts(const TInterfaceTexts& texts) {
    followGroup_.SetCaption(ToWide(texts.FollowGroup));
    followBox_.SetText(ToWide(texts.FollowBox));
    lightLabel_.SetCaption(ToWide(texts.LightPresetLabel));
    darkLabel_.SetCaption(ToWide(texts.DarkPresetLabel));
    startWithWindowsBox_.SetText(ToWide(texts.StartWithWindows));
    for (gui::DropDownList* list : {&lightList_, &darkList_})
        list->SetItemText(0, ToWide(texts.NoPreset));
    followGroup_.Layout();
}

void TMainWindow::ShowFollowOptions() {
    followBox_.SetChecked(FollowerRunning());
    startWithWindowsBox_.SetChecked(StartsWithWindows());
    if (pairingListsStale_) FillPairingLists();
}

void TMainWindow::FillPairingLists() {
    pairingListsStale_ = false;
    pairingFiles_.clear();
    // Each preset under its name; a name two presets share gets the file name after it.
    std::map<std::wstring, int> uses;
    for (const auto& preset : presets_)
        ++uses[ToWide(preset->Configuration.Name)];
    for (const auto& preset : presets_) {
        std::wstring text = ToWide(preset->Configuration.Name);
        if (uses[text] > 1) text += L" (" + ToWide(preset->FileName) + L")";
        pairingFiles_[text] = preset->FileName;
    }
    const TCategoryConfiguration* category = presets_.empty() || !presets_.front()->Category
                                                 ? nullptr
                                                 : &presets_.front()->Category->Configuration;
    auto fill = [&](gui::DropDownList& list, const String& paired) {
        const std::wstring none = list.ItemText(0);
        list.Clear();
        list.Add(none);
        int selected = 0;
        std::wstring pairedText;
        for (const auto& [text, file] : pairingFiles_) {
            list.Add(text);
            if (file == paired) pairedText = text;
        }
        // A paired file that is not listed (missing) is shown as it is named.
        if (!paired.empty() && pairedText.empty()) {
            pairedText = ToWide(paired);
            pairingFiles_[pairedText] = paired;
            list.Add(pairedText);
        }
        if (!pairedText.empty()) selected = list.Find(pairedText);
        list.SetSelectedIndex(selected < 0 ? 0 : selected);
        list.SetEnabled(category != nullptr);
    };
    fill(lightList_, category ? category->LightPreset : String());
    fill(darkList_, category ? category->DarkPreset : String());
}

void TMainWindow::OnPairingSelected(gui::DropDownList& list, bool light) {
    if (presets_.empty() || !presets_.front()->Category) return;
    TCategoryInfo& category = *presets_.front()->Category;
    const int index = list.SelectedIndex();
    const auto found = index > 0 ? pairingFiles_.find(list.ItemText(index)) : pairingFiles_.end();
    const String file = found == pairingFiles_.end() ? String() : found->second;
    // Written at once: a running follower reads it at its next switch.
    if (SaveCategoryPreset(category.Path, light ? kLightPresetKey : kDarkPresetKey, file))
        (light ? category.Configuration.LightPreset : category.Configuration.DarkPreset) = file;
}

void TMainWindow::OnLanguageSelected() {
    TMainConfiguration& c = MainInfo->Configuration;
    MainInfo->ChangedOptions[coLanguage] = true;
    const int index = languageList_.SelectedIndex();
    // The first entry (or none) is the built-in English, stored as no language at all.
    c.Language = index > 0 ? FromWide(languageList_.ItemText(index)) : String();
    LoadLanguage(*this, c.Language, c);
    // Preset names follow the new language.
    ListPresets(*this);
}

void TMainWindow::OnOptionsWheel(int wheelDelta) {
    // One step per wheel message, whatever the size of the turn.
    const int position = optionsBox_.ScrollPosition();
    optionsBox_.SetScrollPosition(wheelDelta > 0 ? position - WheelStep : position + WheelStep);
}

bool TMainWindow::SavePositionChecked() const {
    return savePositionBox_.Checked();
}

} // namespace zanvo
