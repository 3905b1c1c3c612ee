// The UTF-8 codec of Utf8.h.
#include "text/Utf8.h"

#include "text/AsciiBlocks.h"
#include "text/Buffers.h"

#include <algorithm>
#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zanvo {

namespace {

// Writes one code point (a lone surrogate as U+FFFD) as UTF-8.
inline char* PutUtf8(char* p, std::uint32_t cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
    if (cp < 0x80) {
        *p++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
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
    return p;
}

inline std::uint32_t PairValue(char16_t high, char16_t low) {
    return 0x10000 + ((std::uint32_t(high) - 0xD800) << 10) + (std::uint32_t(low) - 0xDC00);
}

} // namespace

std::size_t DecodeUtf8(const unsigned char* p, std::size_t size, char16_t* units, bool& ok) {
    char16_t* out = units;
    ok = true;
    std::size_t i = 0;
    while (i < size) {
        // Blocks of ASCII bytes, the common case.
        if (const std::size_t run = ascii::WidenBlocks(p + i, out, size - i); run != 0) {
            out += run;
            i += run;
            continue;
        }
        // A block that holds a longer sequence: its ASCII bytes before that one by one.
        for (std::size_t k = ascii::AsciiPrefix(p + i, size - i); k > 0; --k)
            *out++ = static_cast<char16_t>(p[i++]);
        if (i == size) break;
        if (p[i] < 0x80) continue;
        std::size_t written = 0;
        i += DecodeUtf8Sequence(p + i, size - i, out, written);
        ok = ok && !IsEscapedByte(out[0]);
        out += written;
    }
    return static_cast<std::size_t>(out - units);
}

char* EncodeUtf8(const char16_t* text, std::size_t n, char* out, char16_t& pendingHigh) {
    if (n == 0) return out;
    std::size_t i = 0;
    if (pendingHigh != 0) {
        if (IsLowSurrogate(text[0])) {
            out = PutUtf8(out, PairValue(pendingHigh, text[0]));
            i = 1;
        } else {
            out = PutUtf8(out, 0xFFFD);
        }
        pendingHigh = 0;
    }
    while (i < n) {
        const std::size_t run = ascii::NarrowBlocks(text + i, out, n - i);
        out += run;
        i += run;
        // Up to a block's worth one unit at a time, then blocks again.
        const std::size_t stop = std::min(n, i + 16);
        while (i < stop) {
            const char16_t unit = text[i++];
            if (unit < 0x80) {
                *out++ = static_cast<char>(unit);
            } else if (IsEscapedByte(unit)) {
                *out++ = static_cast<char>(unit & 0xFF); // a byte the text was read with as it stood
            } else if (!IsHighSurrogate(unit)) {
                out = PutUtf8(out, unit);
            } else if (i == n) {
                pendingHigh = unit; // its partner may start the next piece
            } else if (IsLowSurrogate(text[i])) {
                out = PutUtf8(out, PairValue(unit, text[i]));
                ++i;
            } else {
                out = PutUtf8(out, 0xFFFD);
            }
        }
    }
    return out;
}

char* EndUtf8(char* out, char16_t& pendingHigh) {
    if (pendingHigh == 0) return out;
    pendingHigh = 0;
    return PutUtf8(out, 0xFFFD);
}

std::u16string Utf8ToWide(const char* data, std::size_t size, bool* valid) {
    std::u16string text;
    ResizeForOverwrite(text, size); // UTF-16 never needs more units than UTF-8 has bytes
    bool ok = true;
    text.resize(DecodeUtf8(reinterpret_cast<const unsigned char*>(data), size, text.data(), ok));
    if (valid) *valid = ok;
    return text;
}

std::string WideToUtf8(const std::u16string& text) {
    std::string bytes;
    ResizeForOverwrite(bytes, 3 * text.size() + 3);
    char16_t pending = 0;
    char* end = EndUtf8(EncodeUtf8(text.data(), text.size(), bytes.data(), pending), pending);
    bytes.resize(static_cast<std::size_t>(end - bytes.data()));
    return bytes;
}

namespace {

// The check of UTF-8 as a state machine without branches: each state is the shift of its field in
// a byte's row, and the field holds the state that byte leads to. A step is a load and a shift; the
// error state's field is 0 in every row, so an error stays one. The ranges are those of Utf8Lead.
namespace utf8check {

enum : unsigned {
    kError = 0,
    kAccept = 6, // between characters
    kTail1 = 12, // one, two or three continuation bytes of the whole range to come
    kTail2 = 18,
    kTail3 = 24,
    kNarrow2Low = 30,  // two or three to come, the first in a range raised at its low end
    kNarrow2High = 36, // or lowered at its high end
    kNarrow3Low = 42,
    kNarrow3High = 48,
};

constexpr unsigned Tail(std::size_t need) {
    return kAccept + 6 * static_cast<unsigned>(need);
}

// The state after the lead byte `b`.
constexpr unsigned AfterLead(unsigned b) {
    std::size_t need = 0;
    unsigned lo = 0, hi = 0;
    std::uint32_t cp = 0;
    if (!Utf8Lead(b, need, lo, hi, cp)) return kError;
    if (lo != 0x80) return need == 2 ? kNarrow2Low : kNarrow3Low;
    if (hi != 0xBF) return need == 2 ? kNarrow2High : kNarrow3High;
    return Tail(need);
}

constexpr std::array<std::uint64_t, 256> MakeRows() {
    // In each state that waits for a continuation byte: its range and the state after it, as the
    // lead bytes that lead there give them (the whole range after C2, E1 and F1 gives the states
    // of the later bytes too).
    struct Continuation {
        unsigned lo = 0, hi = 0, next = kError;
    };
    std::array<Continuation, 64> waits{};
    for (unsigned lead = 0x80; lead < 0x100; ++lead) {
        std::size_t need = 0;
        unsigned lo = 0, hi = 0;
        std::uint32_t cp = 0;
        if (Utf8Lead(lead, need, lo, hi, cp)) waits[AfterLead(lead)] = {lo, hi, Tail(need - 1)};
    }
    std::array<std::uint64_t, 256> rows{};
    for (unsigned b = 0; b < 256; ++b) {
        rows[b] |= std::uint64_t(b == 0 ? kError : b < 0x80 ? kAccept : AfterLead(b)) << kAccept;
        for (unsigned state = kTail1; state <= kNarrow3High; state += 6) {
            const Continuation& wait = waits[state];
            rows[b] |= std::uint64_t(b >= wait.lo && b <= wait.hi ? wait.next : kError) << state;
        }
    }
    return rows;
}

constexpr std::array<std::uint64_t, 256> kRows = MakeRows();

// The state after `b`; the shift takes the low six bits of `state`, the field's.
inline std::uint64_t Step(std::uint64_t state, unsigned char b) {
    return kRows[b] >> (state & 63);
}

} // namespace utf8check

} // namespace

bool IsZeroFreeUtf8(const char* data, std::size_t size) {
    using namespace utf8check;
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    std::uint64_t state = kAccept;
    std::size_t i = 0;
    for (; size - i >= 16; i += 16) {
#if defined(__SSE2__)
        // Far from the end, a block of ASCII without a zero between characters is passed at once.
        if (size - i >= 64 && (state & 63) == kAccept) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            if (_mm_movemask_epi8(_mm_or_si128(a, _mm_cmpeq_epi8(a, _mm_setzero_si128()))) == 0) continue;
        }
#endif
        for (std::size_t k = 0; k < 16; ++k)
            state = Step(state, p[i + k]);
        if ((state & 63) == kError) return false;
    }
    for (; i < size; ++i)
        state = Step(state, p[i]);
    return (state & 63) == kAccept;
}

} // namespace zanvo
