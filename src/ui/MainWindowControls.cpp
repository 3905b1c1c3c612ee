// The main window's controls in the order they are created, with their placement, texts and
// states, and the preset list's pop-up menu with its shortcuts.
#include "engine/History.h"
#include "ui/ControlIds.h"
#include "ui/MainWindow.h"

namespace zanvo {

using gui::TColor;
using gui::TDock;

namespace {

// Both fonts named outright in this file, the form's and the author name's, ask for this character
// set.
constexpr BYTE kCyrillicCharSet = RUSSIAN_CHARSET; // 204

} // namespace

// Null except while a TMainWindow exists: the constructor sets it and the destructor clears it.
TMainWindow* MainWindow = nullptr;
// Null until RunApplication has created the hidden application window, which happens before the
// main window is constructed.
HWND ApplicationWindow = nullptr;

// The pointer is set before any window exists, so a non-null MainWindow does not mean that its
// form or controls have been created.
TMainWindow::TMainWindow() {
    MainWindow = this;
}

// Clears the pointer only while it still names this object, so a later instance that took it over
// keeps it.
TMainWindow::~TMainWindow() {
    if (MainWindow == this) MainWindow = nullptr;
}

// Makes the frame alone, so the command line can be processed before any control exists.
// RunApplication holds on to the result and gives up on false only once it knows a window is
// wanted. The client size is a starting value that ApplyWindowRectangle may replace.
bool TMainWindow::CreateWindowOnly() {
    gui::FormArgs args;
    args.Caption = L"MainForm";
    args.ClientWidth = 484;
    args.ClientHeight = 425;
    args.MinWidth = kMainWindowMinWidth;
    args.MinHeight = kMainWindowMinHeight;
    args.Font = {L"Microsoft Sans Serif", 11, kCyrillicCharSet};
    return form_.Create(args);
}

// Needs the form from CreateWindowOnly and must run before ApplyConfigurationToWindow, which fills
// these controls. The window events are attached after the controls are made, so nothing raised
// during creation reaches those handlers. Fonts and layout come last because they cover the
// finished set.
void TMainWindow::CreateControls() {
    CreatePresetColumn();
    // Docked left like the column created before it, so it sits between that column and the tabs
    // filling the rest; each side keeps at least 100.
    gui::Splitter::Args splitter;
    splitter.Dock = TDock::Left;
    splitter.MinBefore = 100;
    splitter.MinAfter = 100;
    splitter.Id = ids::kPanesSplitter;
    panesSplitter_.Create(&form_, splitter);
    CreateInfoTabs();
    CreatePresetMenu();
    AttachWindowEvents();
    form_.ApplyFonts();
    form_.Layout();
}

void TMainWindow::CreatePresetColumn() {
    presetTabs_.Create(&form_, {TDock::Left, 160, 0, {L"Color schemes for TC"}, ids::kPresetTabs});
    gui::Panel& page = presetTabs_.Page(0);
    listPanel_.Create(&page, {TDock::Fill, 0, 0, {}, true, 0});

    gui::ControlArgs tree;
    tree.Dock = TDock::Fill;
    tree.Id = ids::kPresetTree;
    presetTree_.Create(&listPanel_, tree);
    // The menu is still empty here; CreatePresetMenu later fills this same object, so the pointer
    // stays good.
    presetTree_.Menu = &presetMenu_;

    applyPanel_.Create(&page, {TDock::Bottom, 37, 0, TColor::System(COLOR_BTNFACE), true, 0});
    applyPanel_.SetPadding(5);
    gui::ControlArgs apply;
    apply.Dock = TDock::Fill;
    apply.Text = L"Apply";
    apply.Id = ids::kApplyButton;
    // No preset is selected yet. ReloadConfiguration disables the button again when it empties the
    // list.
    apply.Enabled = false;
    applyButton_.Create(&applyPanel_, apply);
}

void TMainWindow::CreateInfoTabs() {
    // The order of the captions fixes the indexes used with Page and SetTabText: 0 information, 1
    // EULA, 2 options.
    infoTabs_.Create(&form_, {TDock::Fill, 0, 0, {L"Information", L"EULA", L"Options"}, ids::kInfoTabs});
    // The Options tab is open while the controls are created; set-up opens the first tab.
    infoTabs_.SelectTab(2);
    gui::Panel& info = infoTabs_.Page(0);

    // Of the height of 53 the author row takes 24, leaving at most 29 for the description below
    // it.
    detailsPanel_.Create(
        &info, {TDock::Bottom, 53, 0, TColor::System(COLOR_BTNHIGHLIGHT), true, ids::kDetailsPanel});
    // The author row shows the details panel's colour through it.
    authorRow_.Create(&detailsPanel_, {TDock::Top, 24, 0, {}, false, ids::kAuthorRow});

    gui::ControlArgs name;
    name.Dock = TDock::Fill;
    name.Id = ids::kAuthorName;
    // Set before Create, so the label starts with its own font instead of the form's.
    authorName_.Font = std::make_unique<gui::TFontSpec>(gui::TFontSpec{L"Tahoma", 11, kCyrillicCharSet});
    authorName_.Create(&authorRow_, name);

    gui::ControlArgs caption;
    caption.Dock = TDock::Left;
    caption.Text = L"Author:";
    caption.Id = ids::kAuthorCaption;
    caption.Margin = 0;
    authorCaption_.Create(&authorRow_, caption);

    gui::Edit::Args description;
    description.Dock = TDock::Fill;
    description.Id = ids::kDescriptionBox;
    description.MultiLine = true;
    description.ReadOnly = true;
    description.WordWrap = true;
    description.Border = false;
    description.Background = TColor::System(COLOR_WINDOW);
    descriptionBox_.Create(&detailsPanel_, description);

    infoSplitter_.Create(&info, {TDock::Bottom, 4, 0, 0, ids::kInfoSplitter});

    // The text and the picture both fill this area and both start hidden, so until a preview is
    // shown only the area's background is visible.
    previewArea_.Create(&info, {TDock::Fill, 0, 0, TColor::System(COLOR_WINDOW), true, ids::kPreviewArea});
    gui::RichText::Args text;
    text.Dock = TDock::Fill;
    text.Id = ids::kPreviewText;
    text.Visible = false;
    text.ReadOnly = false;
    text.IgnoreMouse = true;
    previewText_.Create(&previewArea_, text);

    gui::ControlArgs picture;
    picture.Dock = TDock::Fill;
    picture.Id = ids::kPreviewPicture;
    picture.Visible = false;
    picture.Background = TColor::System(COLOR_WINDOW);
    previewPicture_.Create(&previewArea_, picture);

    eulaPanel_.Create(&infoTabs_.Page(1), {TDock::Fill, 0, 0, {}, true, 0});
    gui::RichText::Args eula;
    eula.Dock = TDock::Fill;
    eula.Id = ids::kEulaText;
    eula.ReadOnly = true;
    eula.VerticalScroll = true;
    eulaText_.Create(&eulaPanel_, eula);

    optionsPanel_.Create(&infoTabs_.Page(2), {TDock::Fill, 0, 0, {}, true, 0});
    // The option groups themselves are created inside this box by the options code.
    optionsBox_.Create(&optionsPanel_, {TDock::Fill, 0, 4, ids::kOptionsBox});
    // Must follow the creation of optionsBox_, the parent of the option groups.
    CreateOptionControls();
}

// Handlers and texts are attached by the kMenu indexes, so the order of the pushes must match that
// enum, separators included. They take 3, 6 and 9, which puts "Show changes" at 5, "Open file" at
// 7 and "Undo last apply" at 10. Inserting an entry shifts every later index.
void TMainWindow::CreatePresetMenu() {
    // The part of the text after the tab only displays the key; Shortcut holds the actual
    // combination, so the two must be changed together.
    auto entry = [](std::wstring text, UINT key, bool shift, bool control = false) {
        gui::TMenuItem item;
        item.Text = std::move(text);
        item.Shortcut = {key, shift, control, false};
        return item;
    };
    gui::TMenuItem separator;
    separator.Separator = true;
    auto& items = presetMenu_.Items;
    items.push_back(entry(L"Apply\tEnter", VK_RETURN, false));
    items.push_back(entry(L"Edit\tF4", VK_F4, false));
    items.push_back(entry(L"Create new...\tShift+F4", VK_F4, true));
    items.push_back(separator);
    items.push_back(entry(L"Pre/PostActions...\tF9", VK_F9, false));
    items.push_back(entry(L"Show changes\tF6", VK_F6, false));
    items.push_back(separator);
    items.push_back(entry(L"Open file...\tF3", VK_F3, false));
    items.push_back(entry(L"Open folder...\tShift+F3", VK_F3, true));
    items.push_back(separator);
    items.push_back(entry(L"Undo last apply\tCtrl+Z", 'Z', false, true));

    // One press of Enter applies once, however long the key is held.
    items[kMenuApply].RunsOnRepeat = false;
    // Goes through the button, so the menu and its Enter shortcut reach ApplyCommand by the
    // handler AttachWindowEvents gives the button.
    items[kMenuApply].OnClick = [this] { applyButton_.Click(); };
    // Hidden entries still occupy indexes 1 and 2, which keeps the numbering of those after them.
    items[kMenuEdit].Enabled = false;
    items[kMenuEdit].Visible = false;
    items[kMenuCreateNew].Visible = false;
    items[kMenuActions].OnClick = [this] { ShowActionsViewer(); };
    // Holding F6 would otherwise start another dry run at each key repeat.
    items[kMenuShowChanges].RunsOnRepeat = false;
    items[kMenuShowChanges].OnClick = [this] { ShowChangesCommand(); };
    // The history changes behind the window's back too (another Zanvo applies or undoes).
    items[kMenuUndo].RunsOnRepeat = false;
    // Lists the history anew at each call instead of caching an answer. The result is only
    // compared with null, since the list it was found in is a temporary.
    items[kMenuUndo].EnabledWhen = [] { return LastUndoable(ListHistory(CurrentHistory())) != nullptr; };
    items[kMenuUndo].OnClick = [this] { UndoCommand(); };
    items[kMenuOpenFile].OnClick = [this] { OpenPresetFile(); };
    items[kMenuOpenFolder].OnClick = [this] { OpenPresetFolder(); };
    presetMenu_.OnOpening = [this] { PreparePopup(); };
    // Registers the menu with the form, so its shortcuts are handled at window level and not only
    // by the open menu.
    form_.ShortcutMenus.push_back(&presetMenu_);
}

// Called by the language code at start-up and again at a reload, so it only replaces texts and can
// run repeatedly. The controls and menu entries must already exist.
void TMainWindow::ApplyInterfaceTexts(const TInterfaceTexts& texts) {
    presetTabs_.SetTabText(0, ToWide(texts.PresetsTab));
    applyButton_.SetText(ToWide(texts.ApplyButton));
    presetMenu_.SetItemText(kMenuApply, ToWide(texts.PopupApply));
    presetMenu_.SetItemText(kMenuEdit, ToWide(texts.PopupEdit));
    presetMenu_.SetItemText(kMenuCreateNew, ToWide(texts.PopupCreateNew));
    presetMenu_.SetItemText(kMenuOpenFile, ToWide(texts.PopupOpenFile));
    presetMenu_.SetItemText(kMenuOpenFolder, ToWide(texts.PopupOpenFolder));
    presetMenu_.SetItemText(kMenuShowChanges, ToWide(texts.PopupShowChanges));
    presetMenu_.SetItemText(kMenuUndo, ToWide(texts.PopupUndo));
    texts_ = texts;
    infoTabs_.SetTabText(0, ToWide(texts.InfoTab));
    infoTabs_.SetTabText(1, ToWide(texts.EulaTab));
    infoTabs_.SetTabText(2, ToWide(texts.OptionsTab));
    authorCaption_.SetCaption(ToWide(texts.AuthorLabel));
    languageGroup_.SetCaption(ToWide(texts.LanguageGroup));
    // Entry 0 must exist by now: ReloadConfiguration clears the list and adds an empty first entry
    // for this line to name.
    languageList_.SetItemText(0, ToWide(texts.LanguageListFirst));
    languageNameBox_.SetText(ToWide(texts.LanguageName));
    languageAuthorBox_.SetText(ToWide(texts.LanguageAuthor));
    languageModifiedBox_.SetText(ToWide(texts.LanguageModified));
    languageLcidBox_.SetText(ToWide(texts.LanguageLocale));
    guiGroup_.SetCaption(ToWide(texts.GuiGroup));
    stayOnTopBox_.SetText(ToWide(texts.StayOnTop));
    closeAfterApplyBox_.SetText(ToWide(texts.CloseAfterApplying));
    keepProgressBox_.SetText(ToWide(texts.DontCloseProgress));
    savePositionBox_.SetText(ToWide(texts.SavePosition));
    // The check boxes are as wide as their new texts.
    guiGroup_.Layout();
    ApplyFollowTexts(texts);
}

} // namespace zanvo
