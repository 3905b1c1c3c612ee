// PreviewGenerator: what a preset's preview shows. Colour values written in the notations that
// target programs store them in, read into bytes and written back as RTF colour-table entries or
// HTML hex colours; the renderer that fills a rich-text template with values from a preset file;
// and the choice between a rendered template, a picture and no preview by the file's extension.
//
// Nothing here fails with an error: a value that cannot be read gives false, a template or preset
// that cannot be read gives empty text. No state is kept between calls.
#pragma once

#include "config/Records.h"
#include "ini/XIniFile.h"
#include "platform/Platform.h"

#include <cstdint>
#include <string_view>

namespace zanvo {

// ---- Colour values --------------------------------------------------------------------------

// Reads `value` in the input notation `notation` ("@" chooses by the value's first character;
// otherwise an optional non-letter prefix, a family letter H, I, r or h, and a channel order).
// Writes only the components the notation defines and leaves the others as they were; the caller
// initialises all four. Returns false when the value is rejected; components written before the
// rejection stay written. A notation that names no format accepts every non-empty value and
// writes nothing.
bool ParseColor(const String& notation, const String& value, std::uint8_t& red, std::uint8_t& green,
                std::uint8_t& blue, std::uint8_t& alpha);

// How `notation` reads `value`, before the value's digits are looked at.
enum class TNotationUse : std::uint8_t {
    Rejects,  // an empty value, an unknown family letter or channel order: ParseColor answers false
    NoFormat, // the notation picks none of the twelve: ParseColor accepts the value, writes nothing
    Format,   // one of the twelve notations reads the value
};
TNotationUse NotationUseOf(const String& notation, const String& value);

// One RTF colour-table entry ("RTF": \red255\green128\blue0;) or an HTML hex colour ("HTML":
// #FF8000). The kind is compared case-sensitively; any other kind gives the empty string. Alpha is
// accepted and not used.
String FormatColor(const String& outputKind, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                   std::uint8_t alpha);

// Hue, saturation and lightness as fractions of 1 to red, green and blue bytes.
void HslToRgb(double hue, double saturation, double lightness, std::uint8_t& red, std::uint8_t& green,
              std::uint8_t& blue);
// One channel of HslToRgb, as a fraction, at hue position `position`.
double HueToChannel(double m1, double m2, double position);

// A lenient decimal reader: "-" counts only as the very first character, "." or "," starts the
// fraction (a second one ends the reading), "E" or "e" scales by ten to the integer after it, and
// every other character is skipped. "12px" reads 12, "2,5" reads 2.5, "3e1" reads 30. Huge
// exponents give infinities or NaN, which the callers turn into some byte.
double ReadDecimal(std::u16string_view text);
// An optional first "-" or "+", then the longest run of digits, wrapping modulo 2^32. No digits,
// or a leading space, read 0.
std::int32_t ReadInteger(std::u16string_view text);
// Two hexadecimal digits (0-9, A-F, upper case) to a byte; the caller has checked them.
std::uint8_t ReadHexByte(char16_t high, char16_t low);

// ---- Templates ------------------------------------------------------------------------------

// Reads the template file (by its byte-order mark, ANSI without one) and replaces each
// placeholder with a value from the preset's own file, `preset.Path`, which is opened once
// without regard to case and never written. A template that cannot be read gives the empty text;
// a preset file that is missing or cannot be opened leaves every placeholder empty.
String RenderPreviewTemplate(const String& templatePath, const TPresetInfo& preset);

// The scanner of RenderPreviewTemplate on text already read and a document already open.
String RenderTemplateText(const String& templateText, const TXIniFile& values);

// Calls found(ampersand, close, content) for each placeholder of `text`, in order: the offsets of
// its "&" and of the ";" that closes it, and the content between "&[" and that ";". A placeholder
// still open at the end of the text is not one (it is copied as it stands).
template <class Found> void ForEachPlaceholder(std::u16string_view text, Found&& found) {
    enum class TState { Text, Ampersand, Inside };
    TState state = TState::Text;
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
                content = i + 1;
                state = TState::Inside;
            } else {
                state = TState::Text;
            }
            break;
        case TState::Inside:
            if (c == u';') {
                found(ampersand, i, text.substr(content, i - content));
                state = TState::Text;
            }
            break;
        }
    }
}

// The parts of a placeholder's content, section]key=type:notation|kind, each separator found from
// the left and nothing trimmed.
struct TPlaceholder {
    enum TForm : std::uint8_t {
        Nameless, // no "]", or nothing after it: always empty
        Raw,      // section]key, with no "=" or nothing after it: the key's raw value
        Untyped,  // an "=" follows, but with an empty type or nothing after its ":": always empty
        Typed,    // section]key=type:notation|kind
    } form = Nameless;
    String section, key, type, notation, outputKind;
};
TPlaceholder SplitPlaceholder(std::u16string_view content);

// The replacement text of one placeholder: `content` is what stands between "&[" and the ";"
// that closes it (section]key=type:notation|kind, everything from "=" on optional).
String EvaluatePlaceholder(std::u16string_view content, const TXIniFile& values);

// ---- Preview files --------------------------------------------------------------------------

enum class TPreviewKind : std::uint8_t {
    None,     // shows no preview
    Template, // rendered by RenderPreviewTemplate and shown as rich text
    Picture,  // decoded and painted as an image
};

// The kind of a preview file by its extension: the text from the last "." of the path, folded to
// lower case. ".rtf" and ".rtfznv" are templates; ".png", ".bmp", ".jpg" and ".jpeg" pictures.
TPreviewKind PreviewKindOf(const String& path);

} // namespace zanvo
