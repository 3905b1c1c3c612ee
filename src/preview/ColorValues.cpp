// Colour values: reading a stored colour in the notation a target program writes it in, and
// writing it out as an RTF colour-table entry or an HTML hex colour.
//
// All arithmetic is double precision and every rounding to an integer goes half to even. A byte
// is the low 8 bits of the rounded value, computed with floating-point remainders so that any
// finite value wraps exactly and an infinity or NaN (reachable with exponents such as 1e999)
// gives 0: no value, however large, reaches an out-of-range integer conversion.
#include "foundation/MessageFormat.h"
#include "preview/PreviewGenerator.h"

#include <cmath>

namespace zanvo {

namespace {

enum class TColorFormat : std::uint8_t {
    None, // the notation names no format: every non-empty value is accepted, nothing is written
    HexRGB,
    HexBGR,
    HexARGB,
    HexABGR,
    IntRGB,
    IntBGR,
    IntRGBA,
    IntBGRA,
    Rgb,
    Rgba,
    Hsl,
    Hsla,
};

struct TNotation {
    TColorFormat format = TColorFormat::None;
    bool hasPrefix = false;
    char16_t prefix = 0;
};

inline bool IsAsciiLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

inline bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

inline bool IsHexDigit(char16_t c) {
    return IsDigit(c) || (c >= u'A' && c <= u'F');
}

inline unsigned HexValue(char16_t c) {
    return IsDigit(c) ? static_cast<unsigned>(c - u'0') : static_cast<unsigned>(c - u'A' + 10);
}

// The notation "@" picks a format by the value's first character as written.
TNotation NotationByFirstCharacter(char16_t first) {
    TNotation chosen;
    if (first == u'#') {
        chosen.format = TColorFormat::HexRGB;
        chosen.hasPrefix = true;
        chosen.prefix = u'#';
    } else if (first == u'$') {
        chosen.format = TColorFormat::HexBGR;
        chosen.hasPrefix = true;
        chosen.prefix = u'$';
    } else if (IsDigit(first)) {
        chosen.format = TColorFormat::IntRGB;
    } else if (first == u'h') {
        chosen.format = TColorFormat::Hsl;
    } else if (first == u'r') {
        chosen.format = TColorFormat::Rgb;
    }
    return chosen;
}

// An explicit notation: optional non-letter prefix, family letter, channel order. Returns false
// when the notation rejects every value (an unknown family letter or channel order).
bool ParseNotation(std::u16string_view notation, TNotation& chosen) {
    chosen = TNotation();
    if (notation.size() >= 2 && !IsAsciiLetter(notation[0])) {
        chosen.hasPrefix = true;
        chosen.prefix = notation[0];
        notation.remove_prefix(1);
    }
    if (notation.size() >= 2 && notation[0] != u'H' && notation[0] != u'I' && notation[0] != u'r' &&
        notation[0] != u'h')
        return false;
    const char16_t family = notation.empty() ? char16_t(0) : notation[0];
    if (!notation.empty()) notation.remove_prefix(1);
    if (notation.size() <= 1) return true; // names no format

    struct Order {
        char16_t family;
        std::u16string_view order;
        TColorFormat format;
    };
    static constexpr Order kOrders[] = {
        {u'H', u"RGB", TColorFormat::HexRGB},   {u'H', u"BGR", TColorFormat::HexBGR},
        {u'H', u"ARGB", TColorFormat::HexARGB}, {u'H', u"ABGR", TColorFormat::HexABGR},
        {u'I', u"RGB", TColorFormat::IntRGB},   {u'I', u"BGR", TColorFormat::IntBGR},
        {u'I', u"RGBA", TColorFormat::IntRGBA}, {u'I', u"BGRA", TColorFormat::IntBGRA},
        {u'r', u"gb", TColorFormat::Rgb},       {u'r', u"gba", TColorFormat::Rgba},
        {u'h', u"sl", TColorFormat::Hsl},       {u'h', u"sla", TColorFormat::Hsla},
    };
    for (const Order& entry : kOrders)
        if (entry.family == family && entry.order == notation) {
            chosen.format = entry.format;
            return true;
        }
    return false;
}

// x rounded to an integer, half to even; x is finite. The result is an integer-valued double.
// x - trunc(x) is exact for every double, so a tie is recognised exactly; halving a tie is exact
// too and leaves a quarter, which rounds without ambiguity.
double RoundHalfEven(double x) {
    if (std::fabs(x - std::trunc(x)) == 0.5) return 2.0 * std::round(x / 2.0);
    return std::round(x);
}

// The low 8 bits of x rounded half to even; 256 gives 0 and -1 gives 255.
std::uint8_t LowByteOfRounded(double x) {
    if (!std::isfinite(x)) return 0;
    double low = std::fmod(RoundHalfEven(x), 256.0);
    if (low < 0) low += 256.0;
    return static_cast<std::uint8_t>(static_cast<unsigned>(low));
}

// Ten to the power n. Within +-22 the power is exact (or one correctly rounded division), so the
// result does not depend on the platform's pow.
double PowerOfTen(std::int32_t n) {
    static constexpr double kExact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (n >= 0 && n <= 22) return kExact[n];
    if (n < 0 && n >= -22) return 1.0 / kExact[-n];
    return std::pow(10.0, static_cast<double>(n));
}

// The text up to the first `separator`, which is consumed with it; without the separator the
// whole rest is taken and nothing remains.
std::u16string_view TakeUntil(std::u16string_view& rest, char16_t separator) {
    const std::size_t at = rest.find(separator);
    std::u16string_view taken = rest.substr(0, at);
    rest = at == std::u16string_view::npos ? std::u16string_view() : rest.substr(at + 1);
    return taken;
}

// Drops leading characters with codes below 33 (spaces, tabs, line ends).
std::u16string_view SkipLeadingBlanks(std::u16string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] < 33)
        ++i;
    return text.substr(i);
}

// A red, green or blue component of the rgb forms: a number of 0 to 255, or a percentage of 255.
std::uint8_t RgbComponent(std::u16string_view text) {
    text = SkipLeadingBlanks(text);
    double x = ReadDecimal(text);
    if (text.find(u'%') != std::u16string_view::npos) x = x / 100 * 255;
    return LowByteOfRounded(x);
}

// An alpha component: a fraction of 1. Leading blanks are dropped like those of the other
// components, so that " -0.2" keeps its sign (the reader counts "-" only as the first character).
std::uint8_t AlphaComponent(std::u16string_view text) {
    return LowByteOfRounded(ReadDecimal(SkipLeadingBlanks(text)) * 255);
}

// A saturation or lightness: always a percentage, with or without its sign. Leading blanks are
// dropped for the same reason as for alpha, so that " -1%" is read as negative and rejected.
double PercentFraction(std::u16string_view text) {
    return ReadDecimal(SkipLeadingBlanks(text)) / 100;
}

bool DecodeHex(TColorFormat format, const TNotation& notation, std::u16string_view value, std::uint8_t& red,
               std::uint8_t& green, std::uint8_t& blue, std::uint8_t& alpha) {
    if (notation.hasPrefix) {
        if (value.empty() || value[0] != notation.prefix) return false;
        value.remove_prefix(1);
    }
    const bool withAlpha = format == TColorFormat::HexARGB || format == TColorFormat::HexABGR;
    String digits;
    if (value.size() == (withAlpha ? 4u : 3u)) {
        for (char16_t c : value)
            digits.append(2, c);
    } else {
        digits.assign(value);
    }
    if (withAlpha ? (digits.size() < 6 || digits.size() > 8) : digits.size() != 6) return false;
    for (char16_t c : digits)
        if (!IsHexDigit(c)) return false;

    const std::size_t n = digits.size() - 6;
    const std::uint8_t first = ReadHexByte(digits[n], digits[n + 1]);
    const std::uint8_t second = ReadHexByte(digits[n + 2], digits[n + 3]);
    const std::uint8_t third = ReadHexByte(digits[n + 4], digits[n + 5]);
    const bool rgbOrder = format == TColorFormat::HexRGB || format == TColorFormat::HexARGB;
    red = rgbOrder ? first : third;
    green = second;
    blue = rgbOrder ? third : first;
    if (withAlpha) {
        if (n == 0)
            alpha = 0;
        else if (n == 1)
            alpha = static_cast<std::uint8_t>(HexValue(digits[0]));
        else
            alpha = ReadHexByte(digits[0], digits[1]);
    }
    return true;
}

void DecodeInteger(TColorFormat format, std::u16string_view value, std::uint8_t& red, std::uint8_t& green,
                   std::uint8_t& blue, std::uint8_t& alpha) {
    const auto bits = static_cast<std::uint32_t>(ReadInteger(value));
    const auto byte = [bits](int k) { return static_cast<std::uint8_t>(bits >> (8 * k)); };
    const bool rgbOrder = format == TColorFormat::IntRGB || format == TColorFormat::IntRGBA;
    red = byte(rgbOrder ? 0 : 2);
    green = byte(1);
    blue = byte(rgbOrder ? 2 : 0);
    if (format == TColorFormat::IntRGBA || format == TColorFormat::IntBGRA) alpha = byte(3);
}

// rgb(red, green, blue) and rgba(red, green, blue, alpha); the name before "(" is not examined.
// Each component is written as soon as it is read.
bool DecodeRgbFunction(bool withAlpha, std::u16string_view value, std::uint8_t& red, std::uint8_t& green,
                       std::uint8_t& blue, std::uint8_t& alpha) {
    const std::size_t open = value.find(u'(');
    if (open == std::u16string_view::npos) return false;
    std::u16string_view rest = value.substr(open + 1);
    if (rest.empty()) return false;
    red = RgbComponent(TakeUntil(rest, u','));
    if (rest.empty()) return false;
    green = RgbComponent(TakeUntil(rest, u','));
    if (rest.empty()) return false;
    blue = RgbComponent(TakeUntil(rest, withAlpha ? u',' : u')'));
    if (withAlpha) {
        if (rest.empty()) return false;
        alpha = AlphaComponent(TakeUntil(rest, u')'));
    }
    return true;
}

// hsl(hue, saturation%, lightness%) and hsla(..., alpha). Without "(" the whole value is read.
bool DecodeHslFunction(bool withAlpha, std::u16string_view value, std::uint8_t& red, std::uint8_t& green,
                       std::uint8_t& blue, std::uint8_t& alpha) {
    const std::size_t open = value.find(u'(');
    std::u16string_view rest = open == std::u16string_view::npos ? value : value.substr(open + 1);
    if (rest.empty()) return false;

    const double hueRead = ReadDecimal(SkipLeadingBlanks(TakeUntil(rest, u',')));
    double hue = std::isfinite(hueRead) ? std::fmod(RoundHalfEven(hueRead), 360.0) : 0.0;
    if (hue < 0) hue += 360.0;
    if (rest.empty()) return false;
    const double saturation = PercentFraction(TakeUntil(rest, u','));
    if (saturation > 1 || saturation < 0) return false;
    if (rest.empty()) return false;
    const double lightness = PercentFraction(TakeUntil(rest, withAlpha ? u',' : u')'));
    if (lightness < 0 || lightness > 1) return false;

    HslToRgb(hue / 360, saturation, lightness, red, green, blue);
    if (withAlpha) alpha = AlphaComponent(TakeUntil(rest, u')'));
    return true;
}

} // namespace

namespace {

// The notation that reads `value`: "@" chooses by its first character. False when the value is
// rejected before its digits are looked at (an empty value, an unknown family or channel order).
bool ChooseNotation(const String& notation, const String& value, TNotation& chosen) {
    if (value.empty()) return false;
    if (notation == u"@") {
        chosen = NotationByFirstCharacter(value[0]);
        return true;
    }
    return ParseNotation(notation, chosen);
}

} // namespace

TNotationUse NotationUseOf(const String& notation, const String& value) {
    TNotation chosen;
    if (!ChooseNotation(notation, value, chosen)) return TNotationUse::Rejects;
    return chosen.format == TColorFormat::None ? TNotationUse::NoFormat : TNotationUse::Format;
}

bool ParseColor(const String& notation, const String& value, std::uint8_t& red, std::uint8_t& green,
                std::uint8_t& blue, std::uint8_t& alpha) {
    TNotation chosen;
    if (!ChooseNotation(notation, value, chosen)) return false;
    if (chosen.format == TColorFormat::None) return true;

    String upper = value;
    for (char16_t& c : upper)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);

    switch (chosen.format) {
    case TColorFormat::HexRGB:
    case TColorFormat::HexBGR:
    case TColorFormat::HexARGB:
    case TColorFormat::HexABGR:
        return DecodeHex(chosen.format, chosen, upper, red, green, blue, alpha);
    case TColorFormat::IntRGB:
    case TColorFormat::IntBGR:
    case TColorFormat::IntRGBA:
    case TColorFormat::IntBGRA:
        DecodeInteger(chosen.format, upper, red, green, blue, alpha);
        return true;
    case TColorFormat::Rgb:
    case TColorFormat::Rgba:
        return DecodeRgbFunction(chosen.format == TColorFormat::Rgba, upper, red, green, blue, alpha);
    case TColorFormat::Hsl:
    case TColorFormat::Hsla:
        return DecodeHslFunction(chosen.format == TColorFormat::Hsla, upper, red, green, blue, alpha);
    case TColorFormat::None:
        break;
    }
    return true;
}

String FormatColor(const String& outputKind, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                   std::uint8_t /*alpha*/) {
    if (outputKind == u"RTF")
        return FormatMessageText(u"\\red%hu\\green%hu\\blue%hu;",
                                 {unsigned{red}, unsigned{green}, unsigned{blue}});
    if (outputKind == u"HTML")
        return FormatMessageText(u"#%02X%02X%02X", {unsigned{red}, unsigned{green}, unsigned{blue}});
    return String();
}

void HslToRgb(double hue, double saturation, double lightness, std::uint8_t& red, std::uint8_t& green,
              std::uint8_t& blue) {
    double r = lightness, g = lightness, b = lightness;
    if (saturation != 0) {
        const double m2 =
            lightness <= 0.5 ? lightness * (1 + saturation) : lightness + saturation - lightness * saturation;
        const double m1 = 2 * lightness - m2;
        r = HueToChannel(m1, m2, hue + 1.0 / 3.0);
        g = HueToChannel(m1, m2, hue);
        b = HueToChannel(m1, m2, hue - 1.0 / 3.0);
    }
    red = LowByteOfRounded(r * 255);
    green = LowByteOfRounded(g * 255);
    blue = LowByteOfRounded(b * 255);
}

double HueToChannel(double m1, double m2, double position) {
    double h = position;
    if (h < 0) h += 1;
    if (h > 1) h -= 1;
    if (6 * h < 1) return m1 + (m2 - m1) * h * 6;
    if (2 * h < 1) return m2;
    if (3 * h < 2) return m1 + (m2 - m1) * (2.0 / 3.0 - h) * 6;
    return m1;
}

double ReadDecimal(std::u16string_view text) {
    if (text.empty()) return 0;
    const bool negative = text[0] == u'-';
    double v = 0;
    double scale = 1;
    bool inFraction = false;
    for (std::size_t i = negative ? 1 : 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (IsDigit(c)) {
            const double d = c - u'0';
            if (!inFraction) {
                v = v * 10 + d;
            } else {
                scale = scale * 0.1;
                v = v + d * scale;
            }
        } else if (c == u'.' || c == u',') {
            if (inFraction) break;
            inFraction = true;
        } else if (c == u'E' || c == u'e') {
            v = v * PowerOfTen(ReadInteger(text.substr(i + 1)));
            break;
        }
    }
    return negative ? -v : v;
}

std::int32_t ReadInteger(std::u16string_view text) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == u'-';
    if (!text.empty() && (text[0] == u'-' || text[0] == u'+')) i = 1;
    std::uint32_t v = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i)
        v = v * 10u + static_cast<std::uint32_t>(text[i] - u'0');
    if (negative) v = 0u - v;
    return static_cast<std::int32_t>(v);
}

std::uint8_t ReadHexByte(char16_t high, char16_t low) {
    return static_cast<std::uint8_t>(HexValue(high) * 16 + HexValue(low));
}

} // namespace zanvo
