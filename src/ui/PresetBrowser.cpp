// The preset list and the preview pane: filling the list, showing the selected preset's author,
// description and preview (rendered template, picture or nothing), and the caption and terms of
// use that follow the language.
#include "engine/Engine.h"
#include "imaging/PictureFile.h"
#include "ui/EulaTexts.h"
#include "ui/MainWindow.h"
#include "ui/PresetDetails.h"

namespace zanvo {

// ---- IPresetListView --------------------------------------------------------------------------

void TMainWindow::ClearPresetItems() {
    // Deleting the items must not show a half-deleted selection.
    presetTree_.OnSelectionChanged = nullptr;
    // The list is drawn once, when the listing is done.
    SendMessageW(presetTree_.hwnd, WM_SETREDRAW, FALSE, 0);
    presetTree_.Clear();
    presetTree_.OnSelectionChanged = [this] { ShowPresetDetails(); };
    SelectedItem = nullptr;
    presets_.clear();
}

void TMainWindow::AddPresetItem(const String& text, std::shared_ptr<TPresetInfo> preset) {
    presets_.push_back(std::move(preset));
    presetTree_.Add(ToWide(text), static_cast<LPARAM>(presets_.size() - 1));
}

void TMainWindow::PresetItemsDone(int selectedIndex) {
    SendMessageW(presetTree_.hwnd, WM_SETREDRAW, TRUE, 0);
    presetTree_.Invalidate();
    presetTree_.Update();
    if (HTREEITEM item = presetTree_.Item(selectedIndex)) presetTree_.Select(item);
    // The Options tab's lists of presets follow the listing when they are next shown.
    pairingListsStale_ = true;
    if (infoTabs_.CurrentIndex() == 2) FillPairingLists();
}

std::shared_ptr<TPresetInfo> TMainWindow::PresetOf(HTREEITEM item) const {
    const LPARAM index = presetTree_.Data(item);
    if (index < 0 || static_cast<std::size_t>(index) >= presets_.size()) return nullptr;
    return presets_[static_cast<std::size_t>(index)];
}

// ---- Selection and preview --------------------------------------------------------------------

void TMainWindow::ShowPresetDetails() {
    HTREEITEM item = presetTree_.Selected();
    if (!item) return;
    SelectedItem = item;
    infoTabs_.SelectTab(0);
    applyButton_.SetEnabled(true);
    authorName_.SetText(L"");
    descriptionBox_.SetText(L"");
    std::shared_ptr<TPresetInfo> preset = PresetOf(item);
    if (!preset) return;
    const TPresetDetails details = DescribePreset(*preset);

    // Without an author the row is a blank strip.
    const bool hasAuthor = !details.Author.empty();
    authorRow_.Size = details.AuthorRowHeight;
    authorCaption_.SetVisible(hasAuthor);
    authorName_.SetVisible(hasAuthor);
    if (hasAuthor) authorName_.SetText(ToWide(details.Author));
    authorRow_.SetVisible(true);
    detailsPanel_.Layout();

    // The edit control breaks lines only at CR LF.
    std::wstring description;
    for (char16_t unit : details.Description) {
        if (unit == u'\n' && (description.empty() || description.back() != L'\r')) description += L'\r';
        description += static_cast<wchar_t>(unit);
    }
    descriptionBox_.SetText(description);

    ActivePreset = preset;
    ShowPreview(*preset);
    presetTree_.Focus();
}

void TMainWindow::ShowPreview(const TPresetInfo& preset) {
    const TPresetDetails details = DescribePreset(preset);
    switch (details.Preview) {
    case TPreviewKind::Template:
        previewText_.Clear();
        previewText_.LoadRtf(RenderPreviewRtf(details.PreviewFile, *ActivePreset));
        previewText_.SetVisible(true);
        previewPicture_.SetVisible(false);
        break;
    case TPreviewKind::Picture:
        previewPicture_.SetVisible(true);
        previewText_.SetVisible(false);
        previewImage_.Clear();
        // A file that cannot be read or decoded leaves the picture empty: the area shows blank.
        LoadPictureFile(details.PreviewFile, previewImage_);
        previewPicture_.Invalidate();
        break;
    case TPreviewKind::None:
        ClearPreview();
        break;
    }
}

void TMainWindow::ClearPreview() {
    previewText_.SetVisible(false);
    previewPicture_.SetVisible(false);
}

void TMainWindow::DrawPreviewPicture(HDC dc, const RECT& client) {
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    if (previewImage_.Empty()) return;
    // Natural size at the top-left corner; the control's edges cut what does not fit.
    gui::DrawPixels(dc, 0, 0, static_cast<int>(previewImage_.Width), static_cast<int>(previewImage_.Height),
                    previewImage_.Pixels.data());
}

// ---- Texts that follow the language -----------------------------------------------------------

void TMainWindow::ShowInfoTexts() {
    form_.SetText(L"Zanvo Tints");
    eulaText_.Clear();
    const bool russian = MainInfo && IsRussianSpeaking(MainInfo->Configuration);
    eulaText_.LoadRtf(EulaRtf(russian));
}

void TMainWindow::RefreshInfoTexts() {
    ShowInfoTexts();
}

} // namespace zanvo
