// The window-free part of showing a preset: see PresetDetails.h.
#include "ui/PresetDetails.h"

#include "foundation/PathHelpers.h"

namespace zanvo {

// Turns preset records into what the window shows and keeps nothing between calls. A preview kind
// of Template leads the caller on to RenderPreviewRtf with the same PreviewFile. That path is
// filled in even when Preview stays None, so Preview decides whether it is used.
TPresetDetails DescribePreset(const TPresetInfo& preset) {
    const TPresetConfiguration& c = preset.Configuration;
    TPresetDetails details;
    details.Author = c.Author;
    details.AuthorRowHeight = c.Author.empty() ? kAuthorRowBlankHeight : kAuthorRowHeight;
    details.Description = UnescapeStr(c.Description);
    details.PreviewFile = c.Preview;
    if (platform::FileExists(c.Preview)) details.Preview = PreviewKindOf(c.Preview);
    return details;
}

Bytes RenderPreviewRtf(const String& templatePath, const TPresetInfo& preset) {
    return platform::WideToCodePageBytes(platform::AnsiCodePage(),
                                         RenderPreviewTemplate(templatePath, preset));
}

String ActionsViewerText(const TMainInfo& main, const TPresetInfo& preset) {
    auto text = [](const StringList& lines) {
        String joined;
        // The last line gets its break too, so the next header starts on its own line.
        for (const String& line : lines)
            joined += line + u"\r\n";
        return joined;
    };
    String pre, post;
    // Pre-actions are appended and post-actions put in front, so both read in the order they run.
    auto add = [&](const String& header, const StringList& preActions, const StringList& postActions) {
        if (!preActions.empty()) pre += u" > " + header + u":\r\n" + text(preActions);
        if (!postActions.empty()) post = u" > " + header + u":\r\n" + text(postActions) + post;
    };
    // Without a category this stays empty, and the preset's header starts with a bare backslash.
    const String folder = preset.Category ? preset.Category->FolderName : String();
    // These calls must go from program to preset: each puts its post-actions in front, giving
    // preset, category, program.
    add(u"Config.ini", main.PreActions, main.PostActions);
    if (preset.Category)
        add(folder + u"\\Config.ini", preset.Category->PreActions, preset.Category->PostActions);
    add(folder + u"\\" + preset.FileName, preset.PreActions, preset.PostActions);
    if (!pre.empty()) pre = u"[PreActions]\r\n" + pre;
    // Added after the last list, since an earlier title would be pushed down by later ones.
    if (!post.empty()) post = u"\r\n[PostActions]\r\n" + post;
    return pre + post;
}

} // namespace zanvo
