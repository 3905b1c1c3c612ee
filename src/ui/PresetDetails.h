// What the main window shows for a selected preset, worked out without a window: the author row,
// the description with its escapes resolved, and which kind of preview the pane takes.
#pragma once

#include "config/Records.h"
#include "preview/PreviewGenerator.h"

namespace zanvo {

constexpr int kAuthorRowHeight = 24;     // with an author
constexpr int kAuthorRowBlankHeight = 6; // a blank strip when the preset names none

struct TPresetDetails {
    String Author;
    int AuthorRowHeight = kAuthorRowBlankHeight;
    String Description; // \n, \t and \\ resolved
    TPreviewKind Preview = TPreviewKind::None;
    String PreviewFile;
};

// The details of `preset`. The preview is None unless its file exists (a folder does not count)
// and has one of the preview extensions.
TPresetDetails DescribePreset(const TPresetInfo& preset);

// The rendered template of `templatePath` for `preset`, in the system's ANSI code page, as the
// rich-text box takes it.
Bytes RenderPreviewRtf(const String& templatePath, const TPresetInfo& preset);

// The text of the Pre/PostActions viewer for `preset` under the program configuration `main`:
// under "[PreActions]" the program's, the category's and the preset's lists in the order they run,
// under "[PostActions]" the preset's, the category's and the program's, each list after a line
// naming its file. Levels without lines are left out; no actions at all give the empty text.
String ActionsViewerText(const TMainInfo& main, const TPresetInfo& preset);

} // namespace zanvo
