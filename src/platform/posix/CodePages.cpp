// POSIX implementation of the code-page part of platform/Platform.h: the built-in tables of the
// Windows code pages 1252 and 1251, so the host build reads and writes ANSI files as Windows does.
// Every byte maps to a character (the five unassigned bytes of 1252 and 0x98 of 1251 to the C1
// control of the same number, as Windows maps them), so any byte string survives a round trip.
#include "platform/Platform.h"

#include "text/AsciiBlocks.h"
#include "text/Buffers.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <unordered_map>

namespace zanvo::platform {

namespace {

// Upper halves (0x80..0xFF) of the two code pages.
constexpr std::array<char16_t, 128> kUpper1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152,
    0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122,
    0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, 0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF, 0x00B0, 0x00B1, 0x00B2, 0x00B3,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0,
    0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD,
    0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA,
    0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4,
    0x00F5, 0x00F6, 0x00F7, 0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

constexpr std::array<char16_t, 128> kUpper1251 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Precomposed characters of the two code pages as base character + combining mark.
struct Composition {
    char16_t composed, base, mark;
};
constexpr Composition kCompositions[] = {
    {0xC0, u'A', 0x300},   {0xC1, u'A', 0x301},   {0xC2, u'A', 0x302},   {0xC3, u'A', 0x303},
    {0xC4, u'A', 0x308},   {0xC5, u'A', 0x30A},   {0xC7, u'C', 0x327},   {0xC8, u'E', 0x300},
    {0xC9, u'E', 0x301},   {0xCA, u'E', 0x302},   {0xCB, u'E', 0x308},   {0xCC, u'I', 0x300},
    {0xCD, u'I', 0x301},   {0xCE, u'I', 0x302},   {0xCF, u'I', 0x308},   {0xD1, u'N', 0x303},
    {0xD2, u'O', 0x300},   {0xD3, u'O', 0x301},   {0xD4, u'O', 0x302},   {0xD5, u'O', 0x303},
    {0xD6, u'O', 0x308},   {0xD9, u'U', 0x300},   {0xDA, u'U', 0x301},   {0xDB, u'U', 0x302},
    {0xDC, u'U', 0x308},   {0xDD, u'Y', 0x301},   {0xE0, u'a', 0x300},   {0xE1, u'a', 0x301},
    {0xE2, u'a', 0x302},   {0xE3, u'a', 0x303},   {0xE4, u'a', 0x308},   {0xE5, u'a', 0x30A},
    {0xE7, u'c', 0x327},   {0xE8, u'e', 0x300},   {0xE9, u'e', 0x301},   {0xEA, u'e', 0x302},
    {0xEB, u'e', 0x308},   {0xEC, u'i', 0x300},   {0xED, u'i', 0x301},   {0xEE, u'i', 0x302},
    {0xEF, u'i', 0x308},   {0xF1, u'n', 0x303},   {0xF2, u'o', 0x300},   {0xF3, u'o', 0x301},
    {0xF4, u'o', 0x302},   {0xF5, u'o', 0x303},   {0xF6, u'o', 0x308},   {0xF9, u'u', 0x300},
    {0xFA, u'u', 0x301},   {0xFB, u'u', 0x302},   {0xFC, u'u', 0x308},   {0xFD, u'y', 0x301},
    {0xFF, u'y', 0x308},   {0x160, u'S', 0x30C},  {0x161, u's', 0x30C},  {0x17D, u'Z', 0x30C},
    {0x17E, u'z', 0x30C},  {0x178, u'Y', 0x308},  {0x403, 0x413, 0x301}, {0x453, 0x433, 0x301},
    {0x40C, 0x41A, 0x301}, {0x45C, 0x43A, 0x301}, {0x40E, 0x423, 0x306}, {0x45E, 0x443, 0x306},
    {0x401, 0x415, 0x308}, {0x451, 0x435, 0x308}, {0x407, 0x406, 0x308}, {0x457, 0x456, 0x308},
    {0x419, 0x418, 0x306}, {0x439, 0x438, 0x306},
};

bool IsCombiningMark(char16_t unit) {
    return unit >= 0x300 && unit <= 0x36F;
}

const std::array<char16_t, 128>& UpperHalf(unsigned codePage) {
    return codePage == 1251 ? kUpper1251 : kUpper1252;
}

struct ReverseTable {
    std::unordered_map<char16_t, char> bytes;
    std::unordered_map<std::uint32_t, char> composed; // (base << 16 | mark) -> byte
};

ReverseTable BuildReverse(unsigned codePage) {
    ReverseTable t;
    const auto& upper = UpperHalf(codePage);
    for (unsigned b = 0; b < 128; ++b)
        t.bytes[static_cast<char16_t>(b)] = static_cast<char>(b);
    for (unsigned b = 0; b < 128; ++b)
        t.bytes[upper[b]] = static_cast<char>(0x80 + b);
    for (const Composition& c : kCompositions) {
        auto it = t.bytes.find(c.composed);
        if (it != t.bytes.end()) t.composed[std::uint32_t(c.base) << 16 | c.mark] = it->second;
    }
    return t;
}

const ReverseTable& Reverse(unsigned codePage) {
    static const ReverseTable table1252 = BuildReverse(1252), table1251 = BuildReverse(1251);
    return codePage == 1251 ? table1251 : table1252;
}

} // namespace

unsigned AnsiCodePage() {
    static const unsigned codePage = [] {
        const char* acp = std::getenv("ZANVO_ACP");
        return (acp && std::atoi(acp) == 1251) ? 1251u : 1252u;
    }();
    return codePage;
}

bool IsSingleByteCodePage(unsigned codePage) {
    return codePage == 1252 || codePage == 1251; // the code pages this backend has
}

String CodePageToWide(unsigned codePage, const char* data, std::size_t size) {
    const auto& upper = UpperHalf(codePage);
    String text;
    ResizeForOverwrite(text, size);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
    char16_t* out = text.data();
    std::size_t i = 0;
    while (i < size) {
        i += ascii::WidenBlocks(bytes + i, out + i, size - i);
        for (const std::size_t stop = std::min(size, i + 16); i < stop; ++i)
            out[i] = bytes[i] < 0x80 ? static_cast<char16_t>(bytes[i]) : upper[bytes[i] - 0x80];
    }
    return text;
}

std::size_t CodePageToWideInPlace(unsigned codePage, char16_t* units, const char* data, std::size_t size) {
    // Unit i is written after byte i is read, and never reaches a byte not yet read: byte i sits at
    // least size + i bytes beyond `units`, unit i at bytes 2i and 2i + 1, and 2i + 1 < size + i.
    const auto& upper = UpperHalf(codePage);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
    std::size_t i = 0;
    while (i < size) {
        i += ascii::WidenBlocks(bytes + i, units + i, size - i);
        for (const std::size_t stop = std::min(size, i + 16); i < stop; ++i) {
            const unsigned char b = bytes[i];
            units[i] = b < 0x80 ? static_cast<char16_t>(b) : upper[b - 0x80];
        }
    }
    return size;
}

Bytes WideToCodePageBytes(unsigned codePage, std::u16string_view text) {
    const ReverseTable& table = Reverse(codePage);
    const std::size_t n = text.size();
    Bytes out(n, '\0'); // never more bytes than units
    char* p = out.data();
    std::size_t i = 0;
    while (i < n) {
        // Runs of ASCII, except a last unit that a combining mark follows: the two may compose.
        std::size_t run = ascii::NarrowBlocks(text.data() + i, p, n - i);
        if (run != 0 && i + run < n && IsCombiningMark(text[i + run])) --run;
        p += run;
        i += run;
        if (i == n) break;
        const char16_t unit = text[i];
        const bool markFollows = i + 1 < n && IsCombiningMark(text[i + 1]);
        if (unit < 0x80 && !markFollows) {
            *p++ = static_cast<char>(unit);
            ++i;
            continue;
        }
        if (markFollows) {
            auto it = table.composed.find(std::uint32_t(unit) << 16 | text[i + 1]);
            if (it != table.composed.end()) {
                *p++ = it->second;
                i += 2;
                continue;
            }
        }
        if (IsCombiningMark(unit)) { // a mark that composes with nothing is discarded
            ++i;
            continue;
        }
        // A surrogate pair is one character, and so one default character.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            ++i;
        auto it = table.bytes.find(unit);
        *p++ = it != table.bytes.end() ? it->second : '?';
        ++i;
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
    return out;
}

} // namespace zanvo::platform
