// The wvsprintfW rules on portable strings.
//
// The formatter works as the real one does: a buffer of 1024 units (terminator included) that
// each step fills, every width, precision and text length capped at the room left, the padding
// of a conversion written before its text (or after it, left-aligned), and the output ending at
// the first zero unit.
#include "foundation/MessageFormat.h"

#include <algorithm>

namespace zanvo {

const char16_t* FormatArg::Text() const {
    if (text_) return text_->c_str();
    if (literal_) return literal_;
    return u"";
}

namespace {

enum class Kind { WideChar, NarrowChar, Text, Signed, Unsigned, Hex, Unknown };

struct Spec {
    bool leftAlign = false, hexPrefix = false, zeroPad = false, upperHex = false;
    std::size_t width = 0, precision = 0;
    Kind kind = Kind::Unknown;
};

constexpr std::size_t kFieldLimit = 1u << 20; // beyond any room; keeps huge fields from overflowing

void Accumulate(std::size_t& field, char16_t digit) {
    field = std::min(field * 10 + static_cast<std::size_t>(digit - u'0'), kFieldLimit);
}

// Parses the conversion after "%" at `i`. An unknown type is not consumed: it is printed as an
// ordinary character after the conversion's padding.
Spec ParseSpec(const String& format, std::size_t& i) {
    auto at = [&](std::size_t k) -> char16_t { return k < format.size() ? format[k] : u'\0'; };
    Spec spec;
    if (at(i) == u'-') spec.leftAlign = true, ++i;
    if (at(i) == u'#') spec.hexPrefix = true, ++i;
    if (at(i) == u'0') spec.zeroPad = true, ++i;
    while (at(i) >= u'0' && at(i) <= u'9')
        Accumulate(spec.width, at(i++));
    if (at(i) == u'.') {
        ++i;
        while (at(i) >= u'0' && at(i) <= u'9')
            Accumulate(spec.precision, at(i++));
    }
    // Strings are UTF-16 whatever the prefix says, so "w" (wide) changes nothing here.
    bool isLong = false, isShort = false;
    if (at(i) == u'l')
        isLong = true, ++i;
    else if (at(i) == u'h')
        isShort = true, ++i;
    else if (at(i) == u'w')
        ++i;
    switch (at(i)) {
    case u'c':
        spec.kind = isShort ? Kind::NarrowChar : Kind::WideChar;
        break;
    case u'C':
        spec.kind = isLong ? Kind::WideChar : Kind::NarrowChar;
        break;
    case u'd':
    case u'i':
        spec.kind = Kind::Signed;
        break;
    case u's': // the narrow forms (%hs, %S) take the same UTF-16 argument here
    case u'S':
        spec.kind = Kind::Text;
        break;
    case u'u':
        spec.kind = Kind::Unsigned;
        break;
    case u'p': // a pointer's 16 hexadecimal digits; the argument is a 32-bit number here
        spec.width = 16;
        spec.zeroPad = true;
        spec.upperHex = true;
        spec.kind = Kind::Hex;
        break;
    case u'X':
        spec.upperHex = true;
        spec.kind = Kind::Hex;
        break;
    case u'x':
        spec.kind = Kind::Hex;
        break;
    default:
        return spec;
    }
    ++i;
    return spec;
}

String Digits(const Spec& spec, std::uint32_t value) {
    const char16_t* digits = spec.upperHex ? u"0123456789ABCDEF" : u"0123456789abcdef";
    const unsigned base = spec.kind == Kind::Hex ? 16 : 10;
    String text;
    std::uint64_t number = value;
    if (spec.kind == Kind::Signed && static_cast<std::int32_t>(value) < 0) {
        text.push_back(u'-');
        number = static_cast<std::uint64_t>(-static_cast<std::int64_t>(static_cast<std::int32_t>(value)));
    }
    const std::size_t start = text.size();
    do {
        text.push_back(digits[number % base]);
        number /= base;
    } while (number);
    std::reverse(text.begin() + static_cast<std::ptrdiff_t>(start), text.end());
    return text;
}

} // namespace

String FormatMessageText(const String& format, std::initializer_list<FormatArg> args) {
    String out;
    const FormatArg* arg = args.begin();
    auto next = [&]() -> const FormatArg* { return arg != args.end() ? arg++ : nullptr; };
    // Units left in the buffer, its terminator included.
    std::size_t room = kMessageBufferUnits;
    auto put = [&](char16_t unit, std::size_t count) {
        out.append(count, unit);
        room -= std::min(room, count);
    };
    const std::size_t n = format.size();
    std::size_t i = 0;
    while (i < n && format[i] != u'\0' && room > 1) {
        if (format[i] != u'%' || (i + 1 < n && format[i + 1] == u'%')) {
            put(format[i], 1);
            i += format[i] == u'%' ? 2 : 1;
            continue;
        }
        ++i;
        Spec spec = ParseSpec(format, i);
        const FormatArg* value = spec.kind == Kind::Unknown ? nullptr : next();
        const std::uint32_t number = value ? value->Number() : 0;

        const std::size_t limit = room - 1;
        if (spec.leftAlign) spec.zeroPad = false;
        spec.width = std::min(spec.width, limit);
        const char16_t* text = u"";
        String digits;
        std::size_t length = 0;
        switch (spec.kind) {
        case Kind::WideChar:
        case Kind::NarrowChar:
            length = spec.precision = 1;
            break;
        case Kind::Text:
            text = value ? value->Text() : u"";
            while ((spec.precision == 0 || length < spec.precision) && text[length])
                ++length;
            length = spec.precision = std::min(length, limit);
            break;
        case Kind::Signed:
        case Kind::Unsigned:
        case Kind::Hex:
            digits = Digits(spec, number);
            length = std::min(digits.size(), limit);
            spec.precision = std::min(std::max(spec.precision, length), limit);
            if (spec.zeroPad && spec.width > spec.precision) spec.precision = spec.width;
            if (spec.hexPrefix) length += 2;
            break;
        case Kind::Unknown:
            break;
        }

        const std::size_t padding = spec.width > spec.precision ? spec.width - spec.precision : 0;
        if (!spec.leftAlign) put(u' ', padding);
        switch (spec.kind) {
        case Kind::WideChar:
            out.push_back(static_cast<char16_t>(number & 0xFFFF));
            break;
        case Kind::NarrowChar: {
            const char byte = static_cast<char>(number & 0xFF);
            const String wide = platform::CodePageToWide(platform::AnsiCodePage(), &byte, 1);
            out.push_back(wide.empty() ? u'\0' : wide[0]);
            break;
        }
        case Kind::Text:
            out.append(text, length);
            break;
        case Kind::Signed:
        case Kind::Unsigned:
        case Kind::Hex: {
            if (spec.kind == Kind::Hex && spec.hexPrefix && room > 3) {
                out += spec.upperHex ? u"0X" : u"0x";
                room -= 2;
                length -= 2;
            }
            // The sign goes before the zeros of the padding.
            const std::size_t sign = !digits.empty() && digits[0] == u'-' ? 1 : 0;
            if (sign) out.push_back(u'-');
            put(u'0', spec.precision > length ? spec.precision - length : 0);
            // Where the prefix found no room its two units stay counted: what follows the digits is
            // the end of the text.
            for (std::size_t k = sign; k < length; ++k)
                out.push_back(k < digits.size() ? digits[k] : u'\0');
            break;
        }
        case Kind::Unknown:
            continue;
        }
        if (spec.leftAlign) put(u' ', padding);
        room -= std::min(room, length);
    }
    // A zero unit (from %c) ends the text, and the buffer holds 1023 units before its terminator.
    out.resize(std::min({out.find(u'\0'), out.size(), kMessageBufferUnits - 1}));
    return out;
}

} // namespace zanvo
