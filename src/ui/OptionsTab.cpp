// The Options tab: the language group (the list of language files and the loaded language's
// name, locale, author and date) and the window options group, with what each control changes in
// the program configuration and marks for saving; and the tab's wheel scrolling.
#include "ui/ControlIds.h"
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
