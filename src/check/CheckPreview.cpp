// The preset checker's previews: the preview file a preset shows (its own Preview, a picture named
// after it, or the category's PreviewTemplate) must exist, have a preview extension and decode; a
// template's placeholders are read by the renderer's own scanner and split, and each is looked up in
// the preset as the renderer looks it up, its colour read by the renderer's colour parser.
#include "check/CheckState.h"

#include "imaging/PictureFile.h"
#include "imaging/PngDecoder.h"
#include "preview/PreviewGenerator.h"

#include <algorithm>

namespace zanvo {

// Reads a template once and keeps it by path for later calls. The entry is inserted before the
// file is loaded, so a failed load stays behind with Readable false and is not tried again. The
// returned reference survives later insertions, because a std::map does not move its elements.
const TPresetChecker::TState::TTemplate& TPresetChecker::TState::Template(const String& path) {
    auto [at, fresh] = templates.emplace(path, TTemplate());
    TTemplate& t = at->second;
    if (!fresh) return t;
    TTextFile file;
    t.Readable = LoadTextFile(path, file);
    if (!t.Readable) return t;
    t.Text = std::move(file.Text);
    t.LineStarts.push_back(0);
    for (std::size_t i = 0; i < t.Text.size(); ++i)
        if (EndsLine(t.Text, i)) t.LineStarts.push_back(i + 1);
    return t;
}

// Tests run from cheap to costly (existence, extension, content) and stop at the first problem, so
// a file gets one report per call. A true result lets CheckPreview go on to the placeholders.
bool TPresetChecker::TState::CheckPreviewFile(const String& preview, const String& file, std::int32_t line) {
    auto problem = [&](TCheckSeverity severity, const String& reason) {
        if (file.empty())
            Report(preview, 0, severity, reason);
        else
            Report(file, line, severity, u"preview " + Quoted(preview) + u" " + reason);
    };
    if (!FileExists(preview)) {
        problem(TCheckSeverity::Error, FolderExists(preview) ? u"is a folder" : u"does not exist");
        return false;
    }
    switch (PreviewKindOf(preview)) {
    case TPreviewKind::None:
        problem(TCheckSeverity::Error,
                u"has none of the preview extensions (.png, .bmp, .jpg, .jpeg, .rtf, .rtfznv): "
                u"no preview is shown");
        return false;
    case TPreviewKind::Picture: {
        Bytes bytes;
        if (platform::ReadWholeFile(preview, bytes) != platform::ReadStatus::Ok) {
            problem(TCheckSeverity::Error,
                    u"cannot be opened: another program holds it open, or it may not be read");
            return false;
        }
        // The content decides here, not the extension: PNG data in a file named .bmp goes on to
        // the decoder in every build. Other data is let through with a warning where the build
        // cannot decode it, because nothing is known to be wrong with it.
        if (!HasPngSignature(bytes.data(), bytes.size()) && !kDecodesBmpAndJpeg) {
            problem(TCheckSeverity::Warning,
                    u"is not PNG data, and this build decodes only PNG, so it was not checked "
                    u"(zanvo.exe decodes BMP and JPEG as well)");
            return true;
        }
        TPicture picture;
        if (!DecodePicture(bytes.data(), bytes.size(), picture)) {
            problem(TCheckSeverity::Error, u"cannot be decoded: the preview shows an empty picture");
            return false;
        }
        return true;
    }
    case TPreviewKind::Template:
        if (!Template(preview).Readable) {
            problem(TCheckSeverity::Error,
                    u"cannot be opened: another program holds it open, or it may not be read");
            return false;
        }
        return true;
    }
    return true;
}

// The preview path in the configuration may come from three places, and where it came from decides
// where a problem is reported. Placeholders are checked only after the file itself has passed.
void TPresetChecker::TState::CheckPreview(const TPresetInfo& preset, TCheckedFile& presetFile) {
    const String& preview = preset.Configuration.Preview;
    if (preview.empty()) return; // no preview at all
    TXIniFile& document = *presetFile.Document;
    const std::int32_t configuration = document.IndexOfSection(u"Configuration");
    // Read from the preset's own document, not from preset.Configuration: a value here means that
    // the preset names its preview itself, so problems can point to that line.
    String named;
    document.GetValue(configuration, u"Preview", named);
    if (!named.empty()) {
        const std::int32_t line =
            presetFile.LineOf(configuration, document.KeyLineIndex(configuration, u"Preview"));
        if (!CheckPreviewFile(preview, presetFile.Path, line)) return;
    } else if (preview == preset.Category->Configuration.PreviewTemplate) {
        if (!FileExists(preview) || !Template(preview).Readable) return; // reported with the category
    } else if (!CheckPreviewFile(preview, String(), 0)) {                // the picture named after the preset
        return;
    }
    if (PreviewKindOf(preview) == TPreviewKind::Template) CheckPlaceholders(preview, presetFile);
}

// Every placeholder is judged in two steps: first what is wrong in the template, whatever the
// preset holds, reported at the template's line; then what the preset lacks or holds wrongly,
// reported against the preset with the placeholder's place added.
void TPresetChecker::TState::CheckPlaceholders(const String& templatePath, TCheckedFile& presetFile) {
    const TTemplate& t = Template(templatePath);
    if (!t.Readable) return;
    TXIniFile& values = *presetFile.Document;
    // The renderer reads the preset's values without regard to case.
    values.CaseSensitive = false;
    // A return inside this callback ends the work on one placeholder only; the scan goes on, and
    // the line after it that restores CaseSensitive is still reached.
    ForEachPlaceholder(t.Text, [&](std::size_t ampersand, std::size_t, std::u16string_view content) {
        const std::int32_t line = static_cast<std::int32_t>(
            std::upper_bound(t.LineStarts.begin(), t.LineStarts.end(), ampersand) - t.LineStarts.begin());
        const String shown = Quoted(u"&[" + String(content) + u";");
        const TPlaceholder p = SplitPlaceholder(content);
        // What the template alone decides.
        if (p.form == TPlaceholder::Nameless) {
            Error(templatePath, line,
                  u"placeholder " + shown + u" names no key (section]key): it is always empty");
            return;
        }
        if (p.form == TPlaceholder::Untyped) {
            Error(templatePath, line,
                  u"placeholder " + shown + u" has no type:notation after \"=\": it is always empty");
            return;
        }
        if (p.form == TPlaceholder::Typed) {
            if (p.type[0] != u'C') {
                Error(templatePath, line,
                      u"placeholder " + shown + u" has the type " + Quoted(p.type) +
                          u"; only C (a colour) exists: it is always empty");
                return;
            }
            if (NotationUseOf(p.notation, u"0") == TNotationUse::Rejects) {
                Error(templatePath, line,
                      u"placeholder " + shown + u" has the colour notation " + Quoted(p.notation) +
                          u", which is none of the notations: it is always empty");
                return;
            }
            // Black is formatted only to see whether the output kind yields any text; the colour
            // does not matter.
            if (FormatColor(p.outputKind, 0, 0, 0, 0).empty()) {
                Error(templatePath, line,
                      u"placeholder " + shown + u" has the output kind " + Quoted(p.outputKind) +
                          u"; only RTF and HTML exist: it is always empty");
                return;
            }
        }
        // What the preset's values decide.
        const String where = u" (placeholder " + shown + u" of the preview template " + Quoted(templatePath) +
                             u", line " + Decimal(line) + u")";
        const std::int32_t section = values.IndexOfSection(p.section);
        if (section < 0) {
            Error(presetFile.Path, 0,
                  u"has no section [" + p.section + u"], which the preview shows" + where);
            return;
        }
        // A missing key has no line of its own, so it is reported at the section's header, which
        // is entry 0 of the section's lines.
        const std::int32_t keyLine = values.KeyLineIndex(section, p.key);
        if (keyLine < 0) {
            Error(presetFile.Path, presetFile.LineOf(section, 0),
                  u"section [" + p.section + u"] has no key " + Quoted(p.key) + u", which the preview shows" +
                      where);
            return;
        }
        // A raw placeholder needs only an existing key; its value is not examined as a colour.
        if (p.form == TPlaceholder::Raw) return;
        String value;
        values.GetValue(section, p.key, value);
        const std::int32_t valueLine = presetFile.LineOf(section, keyLine);
        const String named = u"the value " + Quoted(value) + u" of " + Quoted(p.key);
        std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
        // The notation is now tried with the real value. Only the Format case needs the parser as
        // well, and there just its success counts: the colour parts it fills in are not used.
        switch (NotationUseOf(p.notation, value)) {
        case TNotationUse::Rejects:
            Error(presetFile.Path, valueLine, named + u" is no colour: the preview leaves it out" + where);
            break;
        case TNotationUse::NoFormat:
            Warning(presetFile.Path, valueLine,
                    named + u" picks none of the colour notations under " + Quoted(p.notation) +
                        u", so the preview shows it black" + where);
            break;
        case TNotationUse::Format:
            if (!ParseColor(p.notation, value, red, green, blue, alpha))
                Error(presetFile.Path, valueLine,
                      named + u" is no colour in the notation " + Quoted(p.notation) +
                          u": the preview leaves it out" + where);
            break;
        }
    });
    // Set to true rather than to a remembered value, so the document is expected to arrive
    // case-sensitive. The early return above comes before the flag is changed.
    values.CaseSensitive = true;
}

} // namespace zanvo
