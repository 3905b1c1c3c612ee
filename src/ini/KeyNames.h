// Key names as the INI engine finds them: the hash of a name that the key index and stored lines
// carry, and the cheap signature that rules out most lines of a plain scan without reading them.
// Both are made over the name as comparisons without case fold it, so that names that are equal
// with or without case agree in them; the same name gives the same hash and signature in every
// form a line is kept in. Internal to the INI engine.
#pragma once

#include "ini/UnitReading.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zanvo::ini {

// A cheap signature of a key name that rules out most lines of a plain scan without reading them:
// its length and the low bytes of its first and last two units, folded as comparisons without case
// fold them and with bit 5 set (which makes ASCII letters lower case without a test), so that names
// that are equal either way agree in it. Parsed lines carry it until they are hashed.
// `Unit` is char16_t, or char for a name of ASCII bytes (which signs as its units do).
template <class Unit> std::uint32_t NameSignature(const Unit* name, std::size_t length) {
    if (length == 0) return 0;
    const auto fold = [](Unit byteOrUnit) {
        const auto unit = static_cast<char16_t>(static_cast<std::make_unsigned_t<Unit>>(byteOrUnit));
        if constexpr (sizeof(Unit) == 1) return static_cast<std::uint32_t>(unit | 0x20) & 0xFFu; // ASCII
        return static_cast<std::uint32_t>((unit < 0x80 ? unit : FoldKey(unit, false)) | 0x20) & 0xFFu;
    };
    const std::uint32_t beforeLast = length > 1 ? fold(name[length - 2]) : 0;
    return static_cast<std::uint32_t>(length & 0xFF) << 24 | fold(name[0]) << 16 | beforeLast << 8 |
           fold(name[length - 1]);
}

// One block (as two words) mixed into a name hash.
inline std::uint64_t MixBlock(std::uint64_t h, std::uint64_t first, std::uint64_t second) {
    constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
    h = (h ^ first) * kMul;
    h = (h ^ (h >> 29) ^ second) * kMul;
    return h ^ (h >> 31);
}

inline std::uint32_t FinishNameHash(std::uint64_t h, std::size_t length) {
    constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
    h = (h ^ length) * kMul;
    return static_cast<std::uint32_t>(h >> 32);
}

constexpr std::uint64_t kNameHashSeed = 0x243F6A8885A308D3ull;

// A name hash is made over the name's key name (the text before its first "=") folded as
// comparisons without case fold it, so that one hash serves lookups with and without case: names
// that are equal either way hash alike. A folded name that is all ASCII, nearly every name, is
// hashed as bytes, sixteen at a time; any other as UTF-16 units, eight at a time.

#if defined(__SSE2__)
// keep + 16 - k: all ones in the first k bytes.
alignas(16) inline constexpr unsigned char kKeepBytes[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Sixteen ASCII bytes with the letters from "A" to "Z" made lower case, mixed into a name hash.
inline std::uint64_t MixAsciiBlock(std::uint64_t h, __m128i bytes) {
    const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('A' - 1)),
                                        _mm_cmplt_epi8(bytes, _mm_set1_epi8('Z' + 1)));
    bytes = _mm_add_epi8(bytes, _mm_and_si128(upper, _mm_set1_epi8(0x20)));
    return MixBlock(h, static_cast<std::uint64_t>(_mm_cvtsi128_si64(bytes)),
                    static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(bytes, bytes))));
}

// The first `lanes` (up to 16) of the sixteen bytes at `p`, all of which may be read; zeros after.
inline __m128i LoadAsciiBlock(const char* p, std::size_t lanes) {
    return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeepBytes + 16 - lanes)));
}
#endif

// The hash of a name given as ASCII bytes (holding no "="), upper-case letters folded here.
// `readable`: how many bytes from `p` on may be read (at least n), so that the last block is loaded
// whole and its bytes beyond the name masked off.
inline std::uint32_t AsciiNameHash(const char* p, std::size_t n, std::size_t readable) {
#if defined(__SSE2__)
    // A name of one block, loaded whole, without the loop.
    if (n - 1 < 16 && readable >= 16)
        return FinishNameHash(MixAsciiBlock(kNameHashSeed, LoadAsciiBlock(p, n)), n);
#endif
    std::uint64_t h = kNameHashSeed;
    std::size_t i = 0;
    for (;;) {
        const std::size_t lanes = n - i < 16 ? n - i : 16;
        if (lanes == 0) break;
#if defined(__SSE2__)
        __m128i bytes;
        if (i + 16 <= readable) {
            bytes = LoadAsciiBlock(p + i, lanes);
        } else {
            alignas(16) char block[16] = {};
            std::memcpy(block, p + i, lanes);
            bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
        }
        h = MixAsciiBlock(h, bytes);
#else
        std::uint64_t first = 0, second = 0;
        (void)readable;
        for (std::size_t k = 0; k < lanes; ++k) {
            std::uint64_t byte = static_cast<unsigned char>(p[i + k]);
            if (byte >= 'A' && byte <= 'Z') byte += 0x20;
            (k < 8 ? first : second) |= byte << (8 * (k % 8));
        }
        h = MixBlock(h, first, second);
#endif
        i += lanes;
        if (lanes < 16) break;
    }
    return FinishNameHash(h, i);
}

// The hash of a name of `n` folded units, not all of them ASCII: blocks of eight units, the last
// one filled up with zeros.
inline std::uint32_t FoldedUnitsHash(const char16_t* folded, std::size_t n) {
    std::uint64_t h = kNameHashSeed;
    std::size_t i = 0;
    for (;;) {
        const std::size_t lanes = n - i < 8 ? n - i : 8;
        if (lanes == 0) break;
        std::uint64_t first = 0, second = 0;
        for (std::size_t k = 0; k < lanes; ++k)
            (k < 4 ? first : second) |= std::uint64_t(folded[i + k]) << (16 * (k % 4));
        h = MixBlock(h, first, second);
        i += lanes;
        if (lanes < 8) break;
    }
    return FinishNameHash(h, i);
}

// The hash of a name of `n` units holding no "=", folded here (each unit once): as bytes when the
// folded units are all ASCII, else as units.
inline std::uint32_t FoldedNameHash(const char16_t* p, std::size_t n) {
    char16_t small[128];
    String large;
    char16_t* folded = small;
    if (n > std::size(small)) {
        large.resize(n);
        folded = large.data();
    }
    char16_t beyond = 0;
    for (std::size_t k = 0; k < n; ++k) {
        folded[k] = FoldKey(p[k], false);
        beyond |= folded[k] & 0xFF80;
    }
    if (beyond != 0) return FoldedUnitsHash(folded, n);
    // All ASCII: narrowed in place, into the front of the same buffer.
    char* narrow = reinterpret_cast<char*>(folded);
    for (std::size_t k = 0; k < n; ++k)
        narrow[k] = static_cast<char>(folded[k]);
    return AsciiNameHash(narrow, n, n);
}

// The hash of the key name of the line of `n` units at `p` (the units before its first "=").
// `readable`: how many units from `p` on may be read (at least n), so that the last block of a line
// inside a larger text is loaded whole and its units beyond the line masked off.
inline std::uint32_t NameHash(const char16_t* p, std::size_t n, std::size_t readable = 0) {
#if defined(__SSE2__)
    // Blocks of sixteen units, narrowed to bytes while they are ASCII.
    std::uint64_t h = kNameHashSeed;
    std::size_t i = 0;
    const __m128i lane = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const auto load = [&](std::size_t at) {
        // The units [at, at + 8) that are part of the line, and zeros for the others.
        if (at >= n) return _mm_setzero_si128();
        const std::size_t lanes = n - at;
        if (lanes >= 8) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        if (at + 8 <= readable)
            return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)),
                                 _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<short>(lanes)), lane));
        alignas(16) char16_t block[8] = {};
        std::memcpy(block, p + at, lanes * sizeof(char16_t));
        return _mm_load_si128(reinterpret_cast<const __m128i*>(block));
    };
    for (;;) {
        __m128i low = load(i), high = load(i + 8);
        std::size_t lanes = n - i < 16 ? n - i : 16;
        const __m128i equals = _mm_set1_epi16(u'=');
        const unsigned eqs = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(low, equals), _mm_cmpeq_epi16(high, equals))));
        const std::size_t name = eqs != 0 ? static_cast<std::size_t>(__builtin_ctz(eqs)) : lanes;
        if (name < lanes) {
            lanes = name;
            low = _mm_and_si128(low, _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<short>(lanes)), lane));
            high = _mm_and_si128(
                high, _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<short>(static_cast<int>(lanes) - 8)), lane));
        }
        const __m128i beyond = _mm_set1_epi16(static_cast<short>(0xFF80));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(_mm_or_si128(low, high), beyond),
                                              _mm_setzero_si128())) != 0xFFFF) {
            const char16_t* end = std::char_traits<char16_t>::find(p + i, n - i, u'=');
            return FoldedNameHash(p, end ? static_cast<std::size_t>(end - p) : n);
        }
        if (lanes == 0) break;
        h = MixAsciiBlock(h, _mm_packus_epi16(low, high));
        i += lanes;
        if (lanes < 16) break;
    }
    return FinishNameHash(h, i);
#else
    (void)readable;
    const char16_t* end = std::char_traits<char16_t>::find(p, n, u'=');
    return FoldedNameHash(p, end ? static_cast<std::size_t>(end - p) : n);
#endif
}

// The signature of a line's key name: the name's units (`ascii`: all of them ASCII bytes, which
// sign as their units do) in any reading.
inline std::uint32_t SignatureOf(const ByteReading& reading, const char* name, std::size_t n, bool ascii) {
    if (ascii) return NameSignature(name, n);
    return WithUnits(reading, name, n,
                     [](std::u16string_view units) { return NameSignature(units.data(), units.size()); });
}
inline std::uint32_t SignatureOf(const TextReading&, const char16_t* name, std::size_t n, bool) {
    return NameSignature(name, n);
}

// The hash of the key name [p, p + n) (no "=" in it) in any reading; `readable`: how many units from
// `p` on may be read. `ascii` tells that the name's bytes are all ASCII, when the caller knows.
inline std::uint32_t NameHashOf(const ByteReading& reading, const char* p, std::size_t n,
                                std::size_t readable, bool ascii = false) {
    if (ascii || AsciiBytes(p, n, readable)) return AsciiNameHash(p, n, readable);
    return WithUnits(reading, p, n,
                     [](std::u16string_view units) { return FoldedNameHash(units.data(), units.size()); });
}
inline std::uint32_t NameHashOf(const TextReading&, const char16_t* p, std::size_t n, std::size_t readable,
                                bool = false) {
    return NameHash(p, n, readable);
}

// The length of the key name of the line [p, p + n): up to its first "=".
template <class Unit> std::size_t NameLength(const Unit* p, std::size_t n) {
    const Unit* eq = std::char_traits<Unit>::find(p, n, Unit('='));
    return eq ? static_cast<std::size_t>(eq - p) : n;
}

// The hash under which a line is found by its key name. Names that are equal with or without case
// hash alike, and different names may share a hash: tests use it to find such names.
inline std::uint32_t KeyNameHash(std::u16string_view line) {
    return NameHash(line.data(), line.size());
}

// The NameHash and the NameSignature of a key's name (up to its first "="), each made when first asked for: a
// plain scan of a small section compares signatures only, and a line stored there keeps the signature, so the
// hash is mostly never needed.
class LazyNameHash {
public:
    explicit LazyNameHash(const String& key) : key_(key) {}
    std::uint32_t operator()() const {
        if (!hashed_) {
            hash_ = NameHash(key_.data(), key_.size());
            hashed_ = true;
        }
        return hash_;
    }
    bool Known() const { return hashed_; }
    std::uint32_t Signature() const {
        if (!signed_) {
            signature_ = NameSignature(key_.data(), NameEnd(key_));
            signed_ = true;
        }
        return signature_;
    }

private:
    const String& key_;
    mutable std::uint32_t hash_ = 0;
    mutable std::uint32_t signature_ = 0;
    mutable bool hashed_ = false;
    mutable bool signed_ = false;
};

} // namespace zanvo::ini
