// The window-free part of showing a preset: see PresetDetails.h.
#include "ui/PresetDetails.h"

#include "foundation/PathHelpers.h"

namespace zanvo {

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

} // namespace zanvo
