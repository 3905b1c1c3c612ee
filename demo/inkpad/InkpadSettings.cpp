// Reading and writing Inkpad's settings; see InkpadSettings.h for the file's keys.
#include "InkpadSettings.h"

#include "preview/PreviewGenerator.h"

#include <string>

namespace inkpad {

using zanvo::String;

namespace {

constexpr char16_t kWindowSection[] = u"Window";

// Every code unit up to and including the space counts as blank, so tabs and control characters go
// too. The result is a view into the caller's text, which must outlive it.
std::u16string_view TrimBlanks(std::u16string_view text) {
    while (!text.empty() && text.front() <= u' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() <= u' ')
        text.remove_suffix(1);
    return text;
}

// The notation "@" reads a value by its first character; one it does not know is accepted without
// writing anything, which for Inkpad is no colour at all.
bool HasColorNotation(char16_t first) {
    return first == u'#' || first == u'$' || (first >= u'0' && first <= u'9') || first == u'r' ||
           first == u'h';
}

// False covers both a key without a value and a value that is no number; `number` is untouched in
// either case, because ReadInkpadNumber writes only on success.
bool ReadNumberIn(const zanvo::TXIniFile& ini, const String& section, const String& key,
                  std::int32_t& number) {
    String value;
    return ini.GetValueIn(section, key, value) == zanvo::ksValue && ReadInkpadNumber(value, number);
}

// A number from [section] key when it lies within [low, high]; otherwise `number` stays.
void ReadBoundedNumber(const zanvo::TXIniFile& ini, const String& section, const String& key,
                       std::int32_t low, std::int32_t high, std::int32_t& number) {
    // Read into a local first, so a number outside the range never reaches the caller's default.
    std::int32_t read = 0;
    if (ReadNumberIn(ini, section, key, read) && read >= low && read <= high) number = read;
}

String NumberText(std::int32_t number) {
    // The digits and the minus sign are ASCII, so widening char by char gives correct UTF-16.
    const std::string digits = std::to_string(number);
    return String(digits.begin(), digits.end());
}

} // namespace

// The whole text must be one number apart from blanks around it: " -40 " gives -40, while "12px"
// fails and leaves `number` alone.
bool ReadInkpadNumber(const String& text, std::int32_t& number) {
    std::u16string_view rest = TrimBlanks(text);
    bool negative = false;
    if (!rest.empty() && (rest.front() == u'-' || rest.front() == u'+')) {
        negative = rest.front() == u'-';
        rest.remove_prefix(1);
    }
    // Refuses a lone sign, and caps the digits at nine so that the sum below cannot overflow:
    // 999999999 still fits in 32 bits. Leading zeros count towards the nine.
    if (rest.empty() || rest.size() > 9) return false;
    std::int32_t read = 0;
    for (char16_t c : rest) {
        if (c < u'0' || c > u'9') return false;
        read = read * 10 + (c - u'0');
    }
    number = negative ? -read : read;
    return true;
}

bool ReadInkpadColor(const zanvo::TXIniFile& ini, const String& section, const String& key,
                     TInkpadColor& color) {
    String value;
    if (ini.GetValueIn(section, key, value) != zanvo::ksValue) return false;
    const String trimmed(TrimBlanks(value));
    // The empty test has to come first, since front() needs a character.
    if (trimmed.empty() || !HasColorNotation(trimmed.front())) return false;
    // The parser may write some components before it rejects a value, so it works on a copy.
    TInkpadColor read = color;
    // The parser demands a place for alpha; the value is dropped here.
    std::uint8_t alpha = 0;
    if (!zanvo::ParseColor(u"@", trimmed, read.red, read.green, read.blue, alpha)) return false;
    color = read;
    return true;
}

// Starts from the defaults of TInkpadSettings and replaces each one only by a valid value, so a
// bad entry costs just its own setting.
TInkpadSettings ReadInkpadSettings(const zanvo::TXIniFile& ini) {
    TInkpadSettings settings;

    TInkpadWindow& window = settings.window;
    std::int32_t left = 0, top = 0;
    // The position is taken as a pair: a valid Left with a missing or out-of-range Top changes
    // neither.
    if (ReadNumberIn(ini, kWindowSection, u"Left", left) && ReadNumberIn(ini, kWindowSection, u"Top", top) &&
        left >= -kMaxWindowOffset && left <= kMaxWindowOffset && top >= -kMaxWindowOffset &&
        top <= kMaxWindowOffset) {
        window.hasPosition = true;
        window.left = left;
        window.top = top;
    }
    ReadBoundedNumber(ini, kWindowSection, u"Width", kMinWindowSize, kMaxWindowSize, window.width);
    ReadBoundedNumber(ini, kWindowSection, u"Height", kMinWindowSize, kMaxWindowSize, window.height);

    String font;
    // A face name has room for 31 characters in a LOGFONT.
    if (ini.GetValueIn(u"Editor", u"Font", font) == zanvo::ksValue) {
        const std::u16string_view name = TrimBlanks(font);
        // A longer name is ignored, not cut. `name` points into `font`, so assign makes the copy
        // that outlives this function.
        if (!name.empty() && name.size() < 32) settings.fontName.assign(name);
    }
    ReadBoundedNumber(ini, u"Editor", u"FontSize", kMinFontSize, kMaxFontSize, settings.fontSize);
    std::int32_t wordWrap = 0;
    // Any other number, such as 2, keeps the default.
    if (ReadNumberIn(ini, u"Editor", u"WordWrap", wordWrap) && (wordWrap == 0 || wordWrap == 1))
        settings.wordWrap = wordWrap == 1;

    // The results are ignored on purpose: on failure the colour passed in keeps its default.
    ReadInkpadColor(ini, u"Colors", u"Background", settings.background);
    ReadInkpadColor(ini, u"Colors", u"Text", settings.text);
    ReadInkpadColor(ini, u"Colors", u"Accent", settings.accent);
    ReadInkpadColor(ini, u"Colors", u"Selection", settings.selection);
    ReadInkpadColor(ini, u"Colors", u"Gutter", settings.gutter);
    ReadInkpadColor(ini, u"StatusBar", u"Background", settings.statusBackground);
    ReadInkpadColor(ini, u"StatusBar", u"Text", settings.statusText);
    return settings;
}

// Writes all four keys without looking at hasPosition, and leaves saving to the caller. A negative
// Left or Top reads back correctly, as ReadInkpadNumber accepts a sign.
void WriteInkpadWindow(zanvo::TXIniFile& ini, const TInkpadWindow& window) {
    ini.SetValueIn(kWindowSection, u"Left", NumberText(window.left));
    ini.SetValueIn(kWindowSection, u"Top", NumberText(window.top));
    ini.SetValueIn(kWindowSection, u"Width", NumberText(window.width));
    ini.SetValueIn(kWindowSection, u"Height", NumberText(window.height));
}

} // namespace inkpad
