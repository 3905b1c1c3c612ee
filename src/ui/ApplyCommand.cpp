// The commands on a preset of the list: applying it (the last applied preset is recorded, the
// main window is disabled while the progress window logs the run, and AutoClose ends the
// program), the pop-up menu's preparation, opening the preset's file and folder, the viewer of
// every Pre/PostActions line that applying it would run, the window of what applying it would
// change, and undoing the last apply.
#include "engine/Engine.h"
#include "engine/History.h"
#include "foundation/MessageFormat.h"
#include "ini/XIniFile.h"
#include "progress/ProgressWindow.h"
#include "ui/ChangesAndUndo.h"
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
    RunWithProgress([&preset] { ApplyPreset(preset); });
    if (MainInfo->Configuration.AutoClose) ExitProcess(0); // at once, saving nothing
    RefreshChanges();
    if (!ProgressForm->Visible()) SetForegroundWindow(form_.hwnd);
}

void TMainWindow::RunWithProgress(const std::function<void()>& work) {
    form_.SetEnabled(false);
    CreateProgressForm(form_.hwnd);
    if (!ProgressForm->Visible()) ProgressForm->ClearLog();
    ProgressForm->StartProgress();
    work();
    if (!MainInfo->Configuration.ShowProgress) ProgressForm->Hide();
    form_.SetEnabled(true);
}

void TMainWindow::UndoCommand() {
    const std::wstring caption = ToWide(texts_.UndoCaption);
    // Asked again when the newest apply is another one by the time the answer comes (another
    // Zanvo applied or undid meanwhile), so the undo takes back the apply the question named.
    for (bool confirmed = false; !confirmed;) {
        const std::vector<THistoryEntry> entries = ListHistory(CurrentHistory());
        const THistoryEntry* entry = LastUndoable(entries);
        if (!entry) return;
        const std::wstring text = ToWide(UndoConfirmationText(*entry, texts_));
        if (entry->Damaged) {
            MessageBoxW(form_.hwnd, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
            return;
        }
        if (MessageBoxW(form_.hwnd, text.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        const std::vector<THistoryEntry> now = ListHistory(CurrentHistory());
        const THistoryEntry* newest = LastUndoable(now);
        confirmed = newest && newest->Name == entry->Name;
    }
    RunWithProgress([] { UndoLastApply(CurrentHistory(), false); });
    RefreshChanges();
    if (!ProgressForm->Visible()) SetForegroundWindow(form_.hwnd);
}

void TMainWindow::ShowChangesCommand() {
    std::shared_ptr<TPresetInfo> preset = SelectedItem ? PresetOf(SelectedItem) : nullptr;
    if (!preset || !preset->Category) return;
    changesPreset_ = preset;
    if (!changesWindow_) changesWindow_ = std::make_unique<TChangesWindow>(form_.hwnd);
    ShowChanges(true);
}

void TMainWindow::RefreshChanges() {
    if (changesWindow_ && changesPreset_ && changesWindow_->Window().Visible()) ShowChanges(false);
}

void TMainWindow::ShowChanges(bool activate) {
    const HCURSOR cursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    const TChangesReport report = DryRunPreset(changesPreset_, texts_);
    SetCursor(cursor);
    changesWindow_->Show(ToWide(FormatMessageText(texts_.ChangesCaption, {changesPreset_->FileName})),
                         ChangesRtf(report.Text), activate);
}

void TMainWindow::PreparePopup() {
    // The menu acts on the item under the pointer where a mouse button was last released.
    SelectedItem = presetTree_.ItemAt(PopupPoint);
    // Apply and Show changes show only over a preset.
    const bool overPreset = SelectedItem != nullptr && PresetOf(SelectedItem) != nullptr;
    presetMenu_.Items[kMenuApply].Visible = overPreset;
    presetMenu_.Items[kMenuShowChanges].Visible = overPreset;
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
