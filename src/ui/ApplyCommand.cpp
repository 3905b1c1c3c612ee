// The commands on a preset of the list: applying it (the last applied preset is recorded, the
// main window is disabled while the progress window logs the run, and AutoClose ends the
// program), the pop-up menu's preparation, opening the preset's file and folder, and the viewer of
// every Pre/PostActions line that applying it would run.
#include "engine/Engine.h"
#include "ini/XIniFile.h"
#include "progress/ProgressWindow.h"
#include "ui/MainWindow.h"
#include "ui/PresetDetails.h"

namespace zanvo {

void TMainWindow::ApplyCommand() {
    HTREEITEM item = presetTree_.Selected();
    if (!item) return;
    SelectedItem = item;
    std::shared_ptr<TPresetInfo> preset = PresetOf(item);
    if (!preset || !preset->Category) return;
    const TCategoryInfo& category = *preset->Category;
    MainInfo->Configuration.LastCategory = category.FolderName;
    // The category's Config.ini records the preset; a missing one is not created.
    if (std::unique_ptr<TXIniFile> document = LoadXIniFile(category.Path + u"Config.ini")) {
        document->AutoSave = true;
        if (document->FileExisted) document->SetValueIn(u"Configuration", u"LastPreset", preset->FileName);
    }
    form_.SetEnabled(false);
    CreateProgressForm(form_.hwnd);
    if (!ProgressForm->Visible()) ProgressForm->ClearLog();
    ProgressForm->StartProgress();
    ApplyPreset(preset);
    if (!MainInfo->Configuration.ShowProgress) ProgressForm->Hide();
    form_.SetEnabled(true);
    if (MainInfo->Configuration.AutoClose) ExitProcess(0); // at once, saving nothing
    if (!ProgressForm->Visible()) SetForegroundWindow(form_.hwnd);
}

void TMainWindow::PreparePopup() {
    // The menu acts on the item under the pointer where a mouse button was last released.
    SelectedItem = presetTree_.ItemAt(PopupPoint);
    // Entry 0, Apply, shows only over a preset.
    presetMenu_.Items[0].Visible = SelectedItem != nullptr && PresetOf(SelectedItem) != nullptr;
}

void TMainWindow::OpenPresetFile() {
    std::shared_ptr<TPresetInfo> preset = SelectedItem ? PresetOf(SelectedItem) : nullptr;
    // Passed on unquoted, as the editor's whole parameter string.
    const String file = preset ? preset->Path : ProgramFolder() + u"Config.ini";
    platform::ProcessApi().ShellExecute(nullptr, MainInfo->Configuration.ExternalEditorResolved, file);
}

void TMainWindow::OpenPresetFolder() {
    std::shared_ptr<TPresetInfo> preset = SelectedItem ? PresetOf(SelectedItem) : nullptr;
    const String verb = u"explore";
    const String folder = preset && preset->Category ? preset->Category->Path : ProgramFolder();
    platform::ProcessApi().ShellExecute(&verb, folder, u"");
}

void TMainWindow::ShowActionsViewer() {
    std::shared_ptr<TPresetInfo> preset = SelectedItem ? PresetOf(SelectedItem) : nullptr;
    if (!preset) return;
    const std::wstring text = ToWide(ActionsViewerText(*MainInfo, *preset));
    MessageBoxW(ApplicationWindow, text.c_str(), L"Zanvo", MB_OK | MB_TOPMOST);
    presetTree_.Focus();
}

} // namespace zanvo
