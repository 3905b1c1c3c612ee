// The preview template renderer.
//
// A template is any text, normally RTF; the renderer does not parse RTF, it only looks for
// placeholders. A placeholder opens with "&[" and closes at the first ";" after it; nothing else
// inside it is special, so a further "&" or "[" is ordinary content. An "&" that directly follows
// another "&" cannot open one ("&&[" stays as written). The content has the form
//     section]key=type:notation|kind
// with everything from "=" on optional, each separator found from the left and nothing trimmed.
// Without "=" (or with nothing after it) the placeholder stands for the key's raw value; with a
// type beginning "C" the value is read as a colour in the input notation and written as an RTF
// colour-table entry ("RTF") or an HTML hex colour ("HTML"). A missing section or key, another
// type, an unreadable colour or another output kind leave the placeholder empty. A placeholder
// still open at the end of the text is copied as it stands. All other text passes unchanged.
#include "preview/PreviewGenerator.h"

namespace zanvo {

String RenderTemplateText(const String& templateText, const TXIniFile& values) {
    const std::u16string_view text = templateText;
    String out;
    out.reserve(text.size());
    std::size_t start = 0; // first character not yet copied
    ForEachPlaceholder(text, [&](std::size_t ampersand, std::size_t close, std::u16string_view content) {
        out.append(text.substr(start, ampersand - start));
        out += EvaluatePlaceholder(content, values);
        start = close + 1;
    });
    out.append(text.substr(start));
    return out;
}

TPlaceholder SplitPlaceholder(std::u16string_view content) {
    constexpr auto npos = std::u16string_view::npos;
    TPlaceholder p;
    const std::size_t close = content.find(u']');
    if (close == npos || close + 1 == content.size()) return p;
    p.section.assign(content.substr(0, close));
    std::u16string_view rest = content.substr(close + 1);

    const std::size_t equals = rest.find(u'=');
    p.key.assign(rest.substr(0, equals));
    p.form = TPlaceholder::Raw;
    if (equals == npos || equals + 1 == rest.size()) return p;
    rest.remove_prefix(equals + 1);

    p.form = TPlaceholder::Untyped;
    const std::size_t colon = rest.find(u':');
    if (colon == npos || colon == 0 || colon + 1 == rest.size()) return p;
    p.type.assign(rest.substr(0, colon));
    rest.remove_prefix(colon + 1);

    const std::size_t bar = rest.find(u'|');
    p.notation.assign(rest.substr(0, bar));
    if (bar != npos) p.outputKind.assign(rest.substr(bar + 1));
    p.form = TPlaceholder::Typed;
    return p;
}

String EvaluatePlaceholder(std::u16string_view content, const TXIniFile& values) {
    const TPlaceholder p = SplitPlaceholder(content);
    if (p.form == TPlaceholder::Nameless) return String();
    String value;
    if (values.GetValueIn(p.section, p.key, value) == ksMissing) return String();
    if (p.form == TPlaceholder::Raw) return value;
    if (p.form == TPlaceholder::Untyped || p.type[0] != u'C') return String();

    std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
    if (!ParseColor(p.notation, value, red, green, blue, alpha)) return String();
    return FormatColor(p.outputKind, red, green, blue, alpha);
}

String RenderPreviewTemplate(const String& templatePath, const TPresetInfo& preset) {
    TTextFile file;
    if (!LoadTextFile(templatePath, file)) return String();
    // Opened once for the whole rendering; without regard to case, and never written.
    std::unique_ptr<TXIniFile> values = OpenXIniFile(preset.Path, false, false);
    if (!values) {
        // The preset exists but could not be read (held by another process, no access): render
        // as for a missing file, every placeholder empty.
        values = std::make_unique<TXIniFile>();
        values->CaseSensitive = false;
        values->AutoSave = false;
    }
    return RenderTemplateText(file.Text, *values);
}

TPreviewKind PreviewKindOf(const String& path) {
    const std::size_t dot = path.rfind(u'.');
    if (dot == String::npos) return TPreviewKind::None;
    String extension = path.substr(dot);
    platform::LowerCaseInPlace(extension.data(), extension.size());
    if (extension == u".rtf" || extension == u".rtfznv") return TPreviewKind::Template;
    if (extension == u".png" || extension == u".bmp" || extension == u".jpg" || extension == u".jpeg")
        return TPreviewKind::Picture;
    return TPreviewKind::None;
}

} // namespace zanvo
