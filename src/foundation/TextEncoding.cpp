// Byte-order marks, the six encodings and the whole-file reader and writer.
#include "foundation/TextEncoding.h"

#include <cstring>

namespace zanvo {

namespace {

inline unsigned char ByteAt(const char* data, std::size_t i) {
    return static_cast<unsigned char>(data[i]);
}

// Length of the text before the first zero byte.
std::size_t LengthToZeroByte(const char* data, std::size_t size) {
    const void* zero = std::memchr(data, 0, size);
    return zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - data) : size;
}

String DecodeUtf16(const char* data, std::size_t size, bool bigEndian, bool& lossless) {
    const std::size_t units = size / 2;
    if (size % 2 != 0) lossless = false;
    String text;
    text.resize(units);
    std::size_t n = 0;
    for (; n < units; ++n) {
        const unsigned lo = ByteAt(data, 2 * n + (bigEndian ? 1 : 0));
        const unsigned hi = ByteAt(data, 2 * n + (bigEndian ? 0 : 1));
        const char16_t unit = static_cast<char16_t>(hi << 8 | lo);
        if (unit == 0) {
            lossless = false;
            break;
        }
        text[n] = unit;
    }
    text.resize(n);
    return text;
}

String DecodeUtf32(const char* data, std::size_t size, bool bigEndian, bool& lossless) {
    const std::size_t units = size / 4;
    if (size % 4 != 0) lossless = false;
    String text;
    text.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(data) + 4 * i;
        const std::uint32_t cp =
            bigEndian
                ? (std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3])
                : (std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]);
        if (cp == 0) {
            lossless = false;
            break;
        }
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            text.push_back(u'\uFFFD');
            lossless = false;
        } else if (cp >= 0x10000) {
            text.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            text.push_back(static_cast<char16_t>(cp));
        }
    }
    return text;
}

void AppendUtf16(Bytes& out, const String& text, bool bigEndian) {
    const std::size_t start = out.size();
    out.resize(start + text.size() * 2);
    char* p = &out[start];
    for (char16_t unit : text) {
        const char lo = static_cast<char>(unit & 0xFF), hi = static_cast<char>(unit >> 8);
        *p++ = bigEndian ? hi : lo;
        *p++ = bigEndian ? lo : hi;
    }
}

} // namespace

TTextEncoding DetectBOM(const char* data, std::size_t size, std::size_t& markLength) {
    // A byte beyond the end of the file matches nothing.
    auto at = [&](std::size_t i) -> int { return i < size ? ByteAt(data, i) : -1; };
    markLength = 0;
    if (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
        markLength = 3;
        return teUtf8;
    }
    if (at(0) == 0xFF && at(1) == 0xFE) {
        // FF FE 00 00 is always UTF-32, never UTF-16 text starting with U+0000.
        if (at(2) == 0 && at(3) == 0) {
            markLength = 4;
            return teUtf32LE;
        }
        markLength = 2;
        return teUtf16LE;
    }
    if (at(0) == 0xFE && at(1) == 0xFF) {
        markLength = 2;
        return teUtf16BE;
    }
    if (at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF) {
        markLength = 4;
        return teUtf32BE;
    }
    return teAnsi;
}

String Utf8ToWide(const char* data, std::size_t size, bool* valid) {
    String text;
    text.resize(size); // UTF-16 never needs more units than UTF-8 has bytes
    char16_t* out = text.data();
    bool ok = true;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
    std::size_t i = 0;
    while (i < size) {
        // Eight ASCII bytes at a time, the common case.
        if (i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                // From the word itself: stores through `out` could alias the bytes read.
                for (int k = 0; k < 8; ++k)
                    out[k] = static_cast<char16_t>((word >> (8 * k)) & 0xFF);
                out += 8;
                i += 8;
                continue;
            }
        }
        const unsigned b0 = p[i];
        if (b0 < 0x80) {
            *out++ = static_cast<char16_t>(b0);
            ++i;
            continue;
        }
        // Expected length and the allowed range of the second byte (Unicode table 3-7), so that a
        // malformed sequence is replaced per maximal subpart.
        std::size_t need;
        unsigned lo = 0x80, hi = 0xBF;
        std::uint32_t cp;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            need = 1;
            cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            need = 2;
            cp = b0 & 0x0F;
            if (b0 == 0xE0) lo = 0xA0;
            if (b0 == 0xED) hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            need = 3;
            cp = b0 & 0x07;
            if (b0 == 0xF0) lo = 0x90;
            if (b0 == 0xF4) hi = 0x8F;
        } else {
            *out++ = u'\uFFFD';
            ok = false;
            ++i;
            continue;
        }
        std::size_t j = 1;
        for (; j <= need; ++j) {
            if (i + j >= size) break;
            const unsigned b = p[i + j];
            const unsigned low = (j == 1) ? lo : 0x80, high = (j == 1) ? hi : 0xBF;
            if (b < low || b > high) break;
            cp = cp << 6 | (b & 0x3F);
        }
        if (j <= need) { // broken off: the maximal subpart becomes one U+FFFD
            *out++ = u'\uFFFD';
            ok = false;
            i += j;
            continue;
        }
        i += need + 1;
        if (cp >= 0x10000) {
            *out++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            *out++ = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            *out++ = static_cast<char16_t>(cp);
        }
    }
    text.resize(static_cast<std::size_t>(out - text.data()));
    if (valid) *valid = ok;
    return text;
}

namespace {

// Whether the four UTF-16 units from `p` on are all ASCII; `word` receives them.
inline bool FourAscii(const char16_t* p, std::uint64_t& word) {
    std::memcpy(&word, p, 8);
    return (word & 0xFF80FF80FF80FF80ull) == 0;
}

// The UTF-8 length of a text: one pass, so the output is sized once and exactly.
std::size_t Utf8Length(const String& text) {
    std::size_t length = 0;
    const std::size_t n = text.size();
    std::uint64_t word;
    for (std::size_t i = 0; i < n; ++i) {
        if (i + 4 <= n && FourAscii(text.data() + i, word)) {
            length += 4;
            i += 3;
            continue;
        }
        const char16_t unit = text[i];
        if (unit < 0x80)
            length += 1;
        else if (unit < 0x800)
            length += 2;
        else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 &&
                 text[i + 1] <= 0xDFFF) {
            length += 4;
            ++i;
        } else
            length += 3; // other units, lone surrogates (written as U+FFFD) included
    }
    return length;
}

// Appends the UTF-8 form of `text` to `out`.
void AppendUtf8(Bytes& out, const String& text) {
    const std::size_t start = out.size();
    out.resize(start + Utf8Length(text));
    char* p = out.data() + start;
    const char16_t* const units = text.data();
    const std::size_t n = text.size();
    std::uint64_t word;
    for (std::size_t i = 0; i < n; ++i) {
        if (i + 4 <= n && FourAscii(units + i, word)) {
            // From the word itself: stores through `p` could alias the text read.
            for (int k = 0; k < 4; ++k)
                p[k] = static_cast<char>(word >> (16 * k));
            p += 4;
            i += 3;
            continue;
        }
        std::uint32_t cp = text[i];
        if (cp < 0x80) {
            *p++ = static_cast<char>(cp);
            continue;
        }
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x800) {
            *p++ = static_cast<char>(0xC0 | cp >> 6);
            *p++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *p++ = static_cast<char>(0xE0 | cp >> 12);
            *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            *p++ = static_cast<char>(0xF0 | cp >> 18);
            *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
}

} // namespace

Bytes WideToUtf8(const String& text) {
    Bytes out;
    AppendUtf8(out, text);
    return out;
}

Bytes WideToCodePage(const String& text, unsigned codePage) {
    if (text.empty()) return Bytes();
    return platform::WideToCodePageBytes(codePage, text);
}

String DecodeText(TTextEncoding encoding, const char* data, std::size_t size, bool& lossless) {
    lossless = true;
    switch (encoding) {
    case teAnsi:
    case teUtf8: {
        const std::size_t length = LengthToZeroByte(data, size);
        if (length != size) lossless = false;
        if (encoding == teAnsi) return platform::CodePageToWide(platform::AnsiCodePage(), data, length);
        bool valid = true;
        String text = Utf8ToWide(data, length, &valid);
        if (!valid) lossless = false;
        return text;
    }
    case teUtf16LE:
    case teUtf16BE:
        return DecodeUtf16(data, size, encoding == teUtf16BE, lossless);
    case teUtf32LE:
    case teUtf32BE:
        return DecodeUtf32(data, size, encoding == teUtf32BE, lossless);
    }
    return String();
}

Bytes EncodeText(const String& text, TTextEncoding encoding) {
    Bytes out;
    switch (encoding) {
    case teAnsi:
        return WideToCodePage(text, platform::AnsiCodePage());
    case teUtf8:
        out = "\xEF\xBB\xBF";
        AppendUtf8(out, text);
        return out;
    case teUtf16BE:
        out.reserve(2 + text.size() * 2);
        out = "\xFE\xFF";
        AppendUtf16(out, text, true);
        return out;
    case teUtf16LE:
    case teUtf32LE:
    case teUtf32BE:
        out.reserve(2 + text.size() * 2);
        out = "\xFF\xFE";
        AppendUtf16(out, text, false);
        return out;
    }
    return out;
}

bool ReadsBackAs(const Bytes& content, TTextEncoding encoding) {
    std::size_t mark = 0;
    const TTextEncoding read = DetectBOM(content.data(), content.size(), mark);
    return read == ((encoding == teUtf32LE || encoding == teUtf32BE) ? teUtf16LE : encoding);
}

bool LoadTextFile(const String& fileName, TTextFile& result) {
    Bytes bytes;
    if (platform::ReadWholeFile(fileName, bytes) != platform::ReadStatus::Ok) return false;
    std::size_t mark = 0;
    result.Encoding = DetectBOM(bytes.data(), bytes.size(), mark);
    result.Text = DecodeText(result.Encoding, bytes.data() + mark, bytes.size() - mark, result.Lossless);
    return true;
}

bool SaveTextFile(const String& fileName, const String& text, TTextEncoding encoding) {
    const Bytes content = EncodeText(text, encoding);
    // Bytes that a reader would take for another encoding would garble the whole file.
    if (!ReadsBackAs(content, encoding)) return false;
    return platform::ReplaceFileContent(fileName, content.data(), content.size());
}

} // namespace zanvo
