// Applying the selected preset from the window: the last applied preset is recorded, the main
// window is disabled while the progress window logs the run, and AutoClose ends the program.
#include "engine/Engine.h"
#include "ini/XIniFile.h"
#include "progress/ProgressWindow.h"
#include "ui/MainWindow.h"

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

} // namespace zanvo
