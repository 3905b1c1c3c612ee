// Block-at-a-time helpers for the passes over whole files: widening and narrowing runs of ASCII
// between bytes and UTF-16, and finding line breaks. SSE2 (every x86-64 processor) handles
// 16 bytes or 8 units per step; other processors take 8 bytes or 4 units through plain words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zanvo::ascii {

// Widens the ASCII bytes at the start of `src` (at most `n`) into `dst`; returns how many it
// widened, a multiple of the block size, stopping before the first block holding a byte >= 0x80.
// `dst` must not overlap `src`.
inline std::size_t WidenBlocks(const unsigned char* src, char16_t* dst, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        if (_mm_movemask_epi8(bytes) != 0) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 8), _mm_unpackhi_epi8(bytes, zero));
    }
#else
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, src + i, 8);
        if (word & 0x8080808080808080ull) break;
        for (int k = 0; k < 8; ++k)
            dst[i + k] = static_cast<char16_t>((word >> (8 * k)) & 0xFF);
    }
#endif
    return i;
}

// The number of ASCII bytes at the start of `src` (at most `n`, and at most 16 when `n` is 16 or more).
inline std::size_t AsciiPrefix(const unsigned char* src, std::size_t n) {
#if defined(__SSE2__)
    if (n >= 16) {
        const auto high =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src))));
        return high == 0 ? 16 : static_cast<std::size_t>(__builtin_ctz(high));
    }
#endif
    std::size_t i = 0;
    while (i < n && i < 16 && src[i] < 0x80)
        ++i;
    return i;
}

#if defined(__SSE2__)
// Narrows the sixteen units at `src` into `dst` when all of them are ASCII; whether they were.
inline bool NarrowBlock16(const char16_t* src, char* dst) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8));
    const __m128i bits = _mm_and_si128(_mm_or_si128(a, b), _mm_set1_epi16(static_cast<short>(0xFF80)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(bits, _mm_setzero_si128())) != 0xFFFF) return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(a, b));
    return true;
}
#endif

// Narrows the ASCII units at the start of `src` (at most `n`) into `dst`: blocks of 16 units, then
// a block of 8 and blocks of 4 near the end, stopping before the first block holding a unit >= 0x80.
// Returns how many it narrowed.
inline std::size_t NarrowBlocks(const char16_t* src, char* dst, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    for (; i + 16 <= n; i += 16)
        if (!NarrowBlock16(src + i, dst + i)) return i;
    if (i + 8 <= n) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(a, high), _mm_setzero_si128())) != 0xFFFF)
            return i;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(a, a));
        i += 8;
    }
#endif
    for (; i + 4 <= n; i += 4) {
        std::uint64_t word;
        std::memcpy(&word, src + i, 8);
        if (word & 0xFF80FF80FF80FF80ull) break;
        for (int k = 0; k < 4; ++k)
            dst[i + k] = static_cast<char>(word >> (16 * k));
    }
    return i;
}

// Narrows the ASCII units at the start of `src` (at most `n`) into `dst`, up to the first unit
// >= 0x80: returns how many units, all ASCII, it narrowed. Nothing is written beyond them.
inline std::size_t NarrowAscii(const char16_t* src, char* dst, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    if (n >= 16) {
        // Blocks of sixteen units, the last one ending with the text: it may go over units narrowed
        // already, which come out the same. No tail is left for smaller steps, whose number would
        // change with every line's length.
        for (;;) {
            const std::size_t at = i + 16 <= n ? i : n - 16;
            if (!NarrowBlock16(src + at, dst + at)) {
                i = at;
                break;
            }
            if (at + 16 == n) return n;
            i += 16;
        }
    } else {
        i = NarrowBlocks(src, dst, n);
    }
#else
    i = NarrowBlocks(src, dst, n);
#endif
    while (i < n && src[i] < 0x80) {
        dst[i] = static_cast<char>(src[i]);
        ++i;
    }
    return i;
}

// Finds the line breaks (CR, LF) of a text and the first "=" of each line, 64 units at a time: the
// positions of both in the block being read are kept as bit masks, so a line costs a few bit
// operations instead of a loop of its own. Positions asked for must not decrease. `Unit` is
// char16_t for UTF-16 text or char for the bytes of a file whose structure characters are ASCII.
template <class Unit> class BasicLineScanner {
public:
    BasicLineScanner(const Unit* p, std::size_t n) : p_(p), n_(n) {}

    // The position of the first line break at or after `pos` (`n` when there is none); `equals`
    // becomes the position of the first "=" between `pos` and that break, or the break's position.
    std::size_t Next(std::size_t pos, std::size_t& equals) {
        std::size_t marked = 0;
        return Next(pos, equals, marked);
    }
    // Next, and (bytes only) `marked`: the position of the first byte between `pos` and the break
    // that is zero or beyond ASCII, or SIZE_MAX.
    std::size_t Next(std::size_t pos, std::size_t& equals, std::size_t& marked) {
        std::size_t block = pos / 64;
        if (block != block_) Load(block);
        const std::uint64_t from = ~std::uint64_t(0) << (pos % 64);
        std::uint64_t breaks = breaks_ & from, eqs = eqs_ & from, marks = marks_ & from;
        equals = SIZE_MAX;
        marked = SIZE_MAX;
        while (breaks == 0) {
            if (eqs != 0 && equals == SIZE_MAX)
                equals = block * 64 + static_cast<std::size_t>(__builtin_ctzll(eqs));
            if (marks != 0 && marked == SIZE_MAX)
                marked = block * 64 + static_cast<std::size_t>(__builtin_ctzll(marks));
            ++block;
            if (block * 64 >= n_) {
                if (equals == SIZE_MAX) equals = n_;
                return n_;
            }
            Load(block);
            breaks = breaks_;
            eqs = eqs_;
            marks = marks_;
        }
        const std::uint64_t before = (breaks & (0 - breaks)) - 1; // the bits before the break
        const std::size_t end = block * 64 + static_cast<std::size_t>(__builtin_ctzll(breaks));
        if (equals == SIZE_MAX) {
            eqs &= before;
            equals = eqs != 0 ? block * 64 + static_cast<std::size_t>(__builtin_ctzll(eqs)) : end;
        }
        marks &= before;
        if (marks != 0 && marked == SIZE_MAX)
            marked = block * 64 + static_cast<std::size_t>(__builtin_ctzll(marks));
        return end;
    }

private:
    void Load(std::size_t block) {
        block_ = block;
        const std::size_t at = block * 64;
        const Unit* units = p_ + at;
        Unit last[64]; // the text's last block, filled up with zeros
        if (n_ - at < 64) {
            std::memset(last, 0, sizeof last);
            std::memcpy(last, units, (n_ - at) * sizeof(Unit));
            units = last;
        }
        breaks_ = eqs_ = marks_ = 0;
#if defined(__SSE2__)
        for (int k = 0; k < 4; ++k) {
            std::uint32_t breakBits, eqBits;
            if constexpr (sizeof(Unit) == 1) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + 16 * k));
                breakBits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(
                    _mm_cmpeq_epi8(a, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(a, _mm_set1_epi8('\n')))));
                eqBits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, _mm_set1_epi8('='))));
                const auto markBits = static_cast<std::uint32_t>(
                    _mm_movemask_epi8(_mm_or_si128(a, _mm_cmpeq_epi8(a, _mm_setzero_si128()))));
                marks_ |= std::uint64_t(markBits) << (16 * k);
            } else {
                const __m128i cr = _mm_set1_epi16(u'\r'), lf = _mm_set1_epi16(u'\n'),
                              eq = _mm_set1_epi16(u'=');
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + 16 * k));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + 16 * k + 8));
                // Lanes of 0xFFFF pack into bytes of 0xFF: one bit per unit.
                const __m128i breakA = _mm_or_si128(_mm_cmpeq_epi16(a, cr), _mm_cmpeq_epi16(a, lf));
                const __m128i breakB = _mm_or_si128(_mm_cmpeq_epi16(b, cr), _mm_cmpeq_epi16(b, lf));
                breakBits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(breakA, breakB)));
                eqBits = static_cast<std::uint32_t>(
                    _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(a, eq), _mm_cmpeq_epi16(b, eq))));
            }
            breaks_ |= std::uint64_t(breakBits) << (16 * k);
            eqs_ |= std::uint64_t(eqBits) << (16 * k);
        }
#else
        for (int k = 0; k < 64; ++k) {
            breaks_ |= std::uint64_t(units[k] == Unit('\r') || units[k] == Unit('\n')) << k;
            eqs_ |= std::uint64_t(units[k] == Unit('=')) << k;
            if constexpr (sizeof(Unit) == 1)
                marks_ |= std::uint64_t(units[k] == 0 || static_cast<unsigned char>(units[k]) >= 0x80) << k;
        }
#endif
        // The zeros the last block was filled up with are no bytes of the text.
        if (n_ - at < 64) marks_ &= (std::uint64_t(1) << (n_ - at)) - 1;
    }

    const Unit* p_;
    std::size_t n_;
    std::size_t block_ = SIZE_MAX;
    std::uint64_t breaks_ = 0;
    std::uint64_t eqs_ = 0;
    std::uint64_t marks_ = 0; // bytes only: zero or beyond ASCII
};

using LineScanner = BasicLineScanner<char16_t>;
using ByteLineScanner = BasicLineScanner<char>;

// The number of whole 16-bit units in `data` (at most `units`) before the first zero unit.
inline std::size_t UnitsBeforeZero(const char* data, std::size_t units) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= units; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 2 * i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(v, zero)) != 0) break;
    }
#endif
    for (; i < units; ++i)
        if (data[2 * i] == 0 && data[2 * i + 1] == 0) break;
    return i;
}

} // namespace zanvo::ascii
