// UTF-8 and UTF-16: decoding, encoding and checking UTF-8, and the code units both sides share. A
// leaf of the code: it includes nothing but the standard library, so that the platform layer and
// everything above it can use it.
//
// Malformed UTF-8 is kept rather than replaced: each byte that is no part of a well-formed sequence
// is decoded to an escaped byte (a lone low surrogate, U+DC80 to U+DCFF for bytes 0x80 to 0xFF,
// which no well-formed UTF-8 gives), and the encoder writes such a unit back as that byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zanvo {

inline bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
inline bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}
inline bool IsSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}
// Whether `unit` stands for a byte of malformed UTF-8.
inline bool IsEscapedByte(char16_t unit) {
    return unit >= 0xDC80 && unit <= 0xDCFF;
}

// What a UTF-8 sequence starting with `b0` is (Unicode table 3-7): how many bytes follow it, the
// range of the first of them and the bits the lead byte gives. False when no sequence starts so.
constexpr bool Utf8Lead(unsigned b0, std::size_t& need, unsigned& lo, unsigned& hi, std::uint32_t& cp) {
    lo = 0x80;
    hi = 0xBF;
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
        return false;
    }
    return true;
}

// Decodes the character whose first byte, 0x80 or more, stands at `p` (`size` bytes there) into one
// or two units at `out`; returns how many bytes it took and `units` how many units it wrote. A byte
// that starts no well-formed sequence is taken alone, as an escaped byte: the bytes after it are
// read again as what they are. Every byte is read before a unit is written.
inline std::size_t DecodeUtf8Sequence(const unsigned char* p, std::size_t size, char16_t* out,
                                      std::size_t& units) {
    std::size_t need = 0;
    unsigned lo = 0, hi = 0;
    std::uint32_t cp = 0;
    std::size_t j = 1;
    if (Utf8Lead(p[0], need, lo, hi, cp)) {
        for (; j <= need && j < size; ++j) {
            const unsigned b = p[j];
            if (b < (j == 1 ? lo : 0x80) || b > (j == 1 ? hi : 0xBF)) break;
            cp = cp << 6 | (b & 0x3F);
        }
    }
    if (need == 0 || j <= need) {
        out[0] = static_cast<char16_t>(0xDC00 | p[0]);
        units = 1;
        return 1;
    }
    if (cp >= 0x10000) {
        out[0] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        out[1] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        units = 2;
    } else {
        out[0] = static_cast<char16_t>(cp);
        units = 1;
    }
    return need + 1;
}

// Decodes `size` bytes of UTF-8 into `units`, returning how many it wrote (never more than there
// are bytes); `ok` tells whether no byte had to be escaped. The bytes may lie in the same memory,
// starting at least `size` bytes beyond `units`: a unit is written only after the bytes it comes
// from were read, and never reaches a byte not yet read (unit k takes bytes 2k and 2k + 1, the bytes
// read by then reach beyond size + k).
std::size_t DecodeUtf8(const unsigned char* p, std::size_t size, char16_t* units, bool& ok);

// Encodes `n` UTF-16 units as UTF-8 into `out`, which has room for three bytes a unit and three
// more; returns the end of what it wrote. A surrogate pair is one character even when split between
// two calls: a high surrogate that ends the units waits in `pendingHigh` for the next call (or
// EndUtf8). Escaped bytes are written as those bytes; any other lone surrogate as U+FFFD.
char* EncodeUtf8(const char16_t* text, std::size_t n, char* out, char16_t& pendingHigh);
// Ends a text whose last unit was a high surrogate: it is written as U+FFFD.
char* EndUtf8(char* out, char16_t& pendingHigh);

// Whole texts: UTF-8 to UTF-16 (`valid`, when given, tells whether no byte had to be escaped) and
// back.
std::u16string Utf8ToWide(const char* data, std::size_t size, bool* valid = nullptr);
std::string WideToUtf8(const std::u16string& text);

// Whether `data` is well-formed UTF-8 (what the decoder reads without an escape) without a zero
// byte.
bool IsZeroFreeUtf8(const char* data, std::size_t size);

} // namespace zanvo
