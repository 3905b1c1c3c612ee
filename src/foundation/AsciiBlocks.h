// Block-at-a-time helpers for the passes over whole files: widening and narrowing runs of ASCII
// between bytes and UTF-16, and finding the next line break. SSE2 (every x86-64 processor) handles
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

// Narrows the ASCII units at the start of `src` (at most `n`) into `dst`, the same way round.
inline std::size_t NarrowBlocks(const char16_t* src, char* dst, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 8));
        const __m128i bits = _mm_and_si128(_mm_or_si128(a, b), high);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(bits, _mm_setzero_si128())) != 0xFFFF) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(a, b));
    }
#else
    for (; i + 4 <= n; i += 4) {
        std::uint64_t word;
        std::memcpy(&word, src + i, 8);
        if (word & 0xFF80FF80FF80FF80ull) break;
        for (int k = 0; k < 4; ++k)
            dst[i + k] = static_cast<char>(word >> (16 * k));
    }
#endif
    return i;
}

// The position of the first CR or LF in p[pos, n), or `n`.
inline std::size_t FindLineBreak(const char16_t* p, std::size_t pos, std::size_t n) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi16(u'\r'), lf = _mm_set1_epi16(u'\n');
    while (pos + 8 <= n) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pos));
        const int mask =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(units, cr), _mm_cmpeq_epi16(units, lf)));
        if (mask != 0) return pos + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask))) / 2;
        pos += 8;
    }
#else
    // A lane of a word is zero exactly when (lane - 1) & ~lane has its top bit set.
    constexpr std::uint64_t kOnes = 0x0001000100010001ull, kTops = 0x8000800080008000ull;
    while (pos + 4 <= n) {
        std::uint64_t word;
        std::memcpy(&word, p + pos, 8);
        const std::uint64_t crs = word ^ (kOnes * u'\r'), lfs = word ^ (kOnes * u'\n');
        if ((((crs - kOnes) & ~crs) | ((lfs - kOnes) & ~lfs)) & kTops) break;
        pos += 4;
    }
#endif
    while (pos < n && p[pos] != u'\r' && p[pos] != u'\n')
        ++pos;
    return pos;
}

// FindLineBreak that also sets `equals` to the position of the first "=" before the break (the
// break's position when there is none), in the same pass.
inline std::size_t FindLineBreak(const char16_t* p, std::size_t pos, std::size_t n, std::size_t& equals) {
    equals = SIZE_MAX;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi16(u'\r'), lf = _mm_set1_epi16(u'\n'), eq = _mm_set1_epi16(u'=');
    while (pos + 8 <= n) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pos));
        const unsigned breaks = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(units, cr), _mm_cmpeq_epi16(units, lf))));
        if (equals == SIZE_MAX) {
            // Only an "=" before the first break of the block counts.
            unsigned eqs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(units, eq)));
            if (breaks != 0) eqs &= (breaks & (0u - breaks)) - 1;
            if (eqs != 0) equals = pos + static_cast<std::size_t>(__builtin_ctz(eqs)) / 2;
        }
        if (breaks != 0) {
            pos += static_cast<std::size_t>(__builtin_ctz(breaks)) / 2;
            if (equals == SIZE_MAX) equals = pos;
            return pos;
        }
        pos += 8;
    }
#endif
    for (; pos < n && p[pos] != u'\r' && p[pos] != u'\n'; ++pos)
        if (p[pos] == u'=' && equals == SIZE_MAX) equals = pos;
    if (equals == SIZE_MAX) equals = pos;
    return pos;
}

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
