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
    enum class TState { Text, Ampersand, Inside };
    const std::u16string_view text = templateText;
    String out;
    out.reserve(text.size());
    TState state = TState::Text;
    std::size_t start = 0;     // first character not yet copied
    std::size_t ampersand = 0; // the "&" that may open a placeholder
    std::size_t content = 0;   // first character of the open placeholder's content
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        switch (state) {
        case TState::Text:
            if (c == u'&') {
                state = TState::Ampersand;
                ampersand = i;
            }
            break;
        case TState::Ampersand:
            // Any other character is not looked at again: "&&[" opens nothing.
            if (c == u'[') {
                out.append(text.substr(start, ampersand - start));
                start = ampersand; // an unfinished placeholder is copied from its "&"
                content = i + 1;
                state = TState::Inside;
            } else {
                state = TState::Text;
            }
            break;
        case TState::Inside:
            if (c == u';') {
                out += EvaluatePlaceholder(text.substr(content, i - content), values);
                start = i + 1;
                state = TState::Text;
            }
            break;
        }
    }
    out.append(text.substr(start));
    return out;
}

String EvaluatePlaceholder(std::u16string_view content, const TXIniFile& values) {
    constexpr auto npos = std::u16string_view::npos;
    const std::size_t close = content.find(u']');
    if (close == npos || close + 1 == content.size()) return String();
    const String section(content.substr(0, close));
    std::u16string_view rest = content.substr(close + 1);

    const std::size_t equals = rest.find(u'=');
    const String key(rest.substr(0, equals));
    String value;
    if (values.GetValueIn(section, key, value) == ksMissing) return String();
    if (equals == npos || equals + 1 == rest.size()) return value;
    rest.remove_prefix(equals + 1);

    const std::size_t colon = rest.find(u':');
    if (colon == npos || colon == 0 || colon + 1 == rest.size()) return String();
    const std::u16string_view type = rest.substr(0, colon);
    rest.remove_prefix(colon + 1);

    const std::size_t bar = rest.find(u'|');
    const String notation(rest.substr(0, bar));
    const String outputKind(bar == npos ? std::u16string_view() : rest.substr(bar + 1));
    if (type[0] != u'C') return String();

    std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
    if (!ParseColor(notation, value, red, green, blue, alpha)) return String();
    return FormatColor(outputKind, red, green, blue, alpha);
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
