// The wvsprintfW rules on portable strings.
#include "foundation/MessageFormat.h"

#include <cstdio>

namespace zanvo {

const char16_t* FormatArg::Text() const {
    if (text_) return text_->c_str();
    if (literal_) return literal_;
    return u"";
}

namespace {

struct Spec {
    bool leftAlign = false, hexPrefix = false, zeroPad = false, isShort = false, isLong = false;
    unsigned width = 0, precision = 0;
    char16_t type = 0;
};

void Pad(String& out, char16_t unit, unsigned count) {
    out.append(count, unit);
}

} // namespace

String FormatMessageText(const String& format, std::initializer_list<FormatArg> args) {
    String out;
    const FormatArg* arg = args.begin();
    auto next = [&]() -> const FormatArg* { return arg != args.end() ? arg++ : nullptr; };
    const std::size_t n = format.size();
    std::size_t i = 0;
    // Stop once the buffer is full; the rest could only be cut away.
    while (i < n && out.size() < kMessageBufferUnits - 1) {
        if (format[i] != u'%') {
            out.push_back(format[i++]);
            continue;
        }
        ++i;
        if (i < n && format[i] == u'%') {
            out.push_back(format[i++]);
            continue;
        }
        Spec spec;
        if (i < n && format[i] == u'-') spec.leftAlign = true, ++i;
        if (i < n && format[i] == u'#') spec.hexPrefix = true, ++i;
        if (i < n && format[i] == u'0') spec.zeroPad = true, ++i;
        while (i < n && format[i] >= u'0' && format[i] <= u'9')
            spec.width = (spec.width * 10 + (format[i++] - u'0')) % 100000;
        if (i < n && format[i] == u'.') {
            ++i;
            while (i < n && format[i] >= u'0' && format[i] <= u'9')
                spec.precision = (spec.precision * 10 + (format[i++] - u'0')) % 100000;
        }
        if (i < n && format[i] == u'l')
            spec.isLong = true, ++i;
        else if (i < n && format[i] == u'h')
            spec.isShort = true, ++i;
        spec.type = i < n ? format[i] : 0;
        // An unknown type is printed as an ordinary character by the next round of the loop.
        switch (spec.type) {
        case u'c':
        case u'C':
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X':
        case u's':
        case u'S':
            ++i;
            break;
        default:
            continue;
        }

        String body;
        bool numeric = false;
        const FormatArg* value = next();
        switch (spec.type) {
        case u'c':
        case u'C': {
            const std::uint32_t v = value ? value->Number() : 0;
            if (v & 0xFFFF) body.push_back(static_cast<char16_t>(v & 0xFFFF));
            break;
        }
        case u's':
        case u'S': {
            const char16_t* s = value ? value->Text() : u"";
            for (unsigned len = 0; s[len] && (spec.precision == 0 || len < spec.precision); ++len)
                body.push_back(s[len]);
            break;
        }
        default: {
            numeric = true;
            std::uint32_t v = value ? value->Number() : 0;
            if (spec.isShort) v &= 0xFFFF;
            char digits[16];
            if (spec.type == u'd' || spec.type == u'i')
                std::snprintf(digits, sizeof digits, "%d",
                              static_cast<int>(spec.isShort ? static_cast<std::int16_t>(v)
                                                            : static_cast<std::int32_t>(v)));
            else if (spec.type == u'u')
                std::snprintf(digits, sizeof digits, "%u", v);
            else
                std::snprintf(digits, sizeof digits, spec.type == u'X' ? "%X" : "%x", v);
            for (const char* d = digits; *d; ++d)
                body.push_back(static_cast<char16_t>(*d));
            break;
        }
        }

        unsigned len = static_cast<unsigned>(body.size());
        unsigned precision = spec.precision < len ? len : spec.precision;
        if (!numeric) precision = len;
        if (spec.zeroPad && spec.width > precision) precision = spec.width;
        String prefix;
        if (numeric && spec.hexPrefix && (spec.type == u'x' || spec.type == u'X'))
            prefix = spec.type == u'X' ? u"0X" : u"0x";
        const unsigned total = precision + static_cast<unsigned>(prefix.size());
        if (!spec.leftAlign && spec.width > total) Pad(out, u' ', spec.width - total);
        out += prefix;
        // A negative number keeps its sign in front of the zeros.
        std::size_t start = 0;
        if (numeric && !body.empty() && body[0] == u'-' && precision > len) {
            out.push_back(u'-');
            start = 1;
        }
        Pad(out, numeric ? u'0' : u' ', precision - len);
        out.append(body, start, String::npos);
        if (spec.leftAlign && spec.width > total) Pad(out, u' ', spec.width - total);
    }
    if (out.size() > kMessageBufferUnits - 1) out.resize(kMessageBufferUnits - 1);
    return out;
}

} // namespace zanvo
