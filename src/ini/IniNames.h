// Key and section names as the INI engine compares and hashes them, and the pool edited lines are
// stored in: shared by the document's line lists and the sections it keeps as the file's own bytes.
#pragma once

#include "foundation/TextEncoding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zanvo::ininames {

// Sections with fewer lines are searched line by line: comparing the hashes kept beside the lines
// costs less than building and keeping an index for them.
constexpr int kIndexThreshold = 128;

// ---- key index ----
// A large section's index from key name to the first line holding it: open addressing over a
// power-of-two table of 32-bit slots. A slot is 0 when free; else it holds the line number plus one
// in its low `lineBits` bits and, above them, those bits of the name's hash, which tell nearly all
// other names apart without reading their lines. Half the size of a line number beside a whole hash,
// so a large table takes half the memory to fill and to search.
struct KeyIndexShape {
    std::size_t capacity = 64;
    std::uint32_t lineBits = 7;
};
// The table for `count` lines: at least twice as many slots, and room in a slot for a line number
// below four times the lines (those appended later included: the table is made anew when full).
inline KeyIndexShape KeyIndexShapeFor(std::size_t count) {
    KeyIndexShape shape;
    while (shape.capacity < count * 2) {
        shape.capacity *= 2;
        ++shape.lineBits;
    }
    shape.lineBits = std::min<std::uint32_t>(shape.lineBits, 32);
    return shape;
}
inline std::uint32_t IndexLineMask(std::uint32_t lineBits) {
    return lineBits >= 32 ? UINT32_MAX : (std::uint32_t(1) << lineBits) - 1;
}
inline std::uint32_t IndexSlot(std::uint32_t line, std::uint32_t hash, std::uint32_t lineBits) {
    return (line + 1) | (hash & ~IndexLineMask(lineBits));
}
// Whether a table of `capacity` slots holding `indexed` lines must be made anew, larger, before line
// `line` is entered: when it would be more than half full, or the line number does not fit its slots.
inline bool IndexOutgrown(std::size_t indexed, std::size_t capacity, std::size_t line,
                          std::uint32_t lineBits) {
    return (indexed + 1) * 2 > capacity || line + 1 >= IndexLineMask(lineBits);
}
// Whether a slot's hash bits are those of `hash`.
inline bool SameIndexTag(std::uint32_t slot, std::uint32_t hash, std::uint32_t lineBits) {
    return ((slot ^ hash) & ~IndexLineMask(lineBits)) == 0;
}
inline int IndexSlotLine(std::uint32_t slot, std::uint32_t lineBits) {
    return static_cast<int>(slot & IndexLineMask(lineBits)) - 1;
}

// Enters lines 1 to count - 1, by their hashes hashOf(line), into an empty table shaped as
// KeyIndexShapeFor says, in line order. A line whose hash bits equal those of a line already entered
// nearly always repeats its name: it goes to `repeats` with that line instead, for the names to be
// compared afterwards, all together (telling for sure means reading both lines, from anywhere).
// Returns how many lines were entered.
template <class HashOf>
std::size_t FillKeyIndex(std::uint32_t* table, const KeyIndexShape& shape, std::uint32_t count,
                         HashOf&& hashOf, std::vector<std::pair<int, int>>& repeats) {
    // The table is too large for the caches and its slots are hit at random: the slot a few lines
    // ahead is fetched while this line is entered.
    constexpr std::uint32_t kAhead = 8;
    const std::size_t mask = shape.capacity - 1;
    const std::uint32_t bits = shape.lineBits;
    std::size_t entered = 0;
    for (std::uint32_t i = 1; i < count; ++i) {
        if (i + kAhead < count) __builtin_prefetch(&table[hashOf(i + kAhead) & mask]);
        const std::uint32_t hash = hashOf(i);
        for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t held = table[slot];
            if (held == 0) {
                table[slot] = IndexSlot(i, hash, bits);
                ++entered;
                break;
            }
            if (SameIndexTag(held, hash, bits)) {
                repeats.emplace_back(static_cast<int>(i), IndexSlotLine(held, bits));
                break;
            }
        }
    }
    return entered;
}

// Whether a key holds "=": a key name ends before the first one, so such a key is no line's name.
// Eight units at a time, keys being short.
inline bool HoldsEquals(std::u16string_view key) {
    const char16_t* p = key.data();
    const std::size_t n = key.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i equals = _mm_set1_epi16(u'=');
    for (; i + 8 <= n; i += 8)
        if (_mm_movemask_epi8(
                _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), equals)))
            return true;
#endif
    for (; i < n; ++i)
        if (p[i] == u'=') return true;
    return false;
}

inline std::size_t NameEnd(std::u16string_view line) {
    const std::size_t eq = line.find(u'=');
    return eq == std::u16string_view::npos ? line.size() : eq;
}

inline char16_t FoldKey(char16_t unit, bool caseSensitive) {
    if (caseSensitive) return unit;
    if (unit < 0x80) return (unit >= u'A' && unit <= u'Z') ? static_cast<char16_t>(unit + 32) : unit;
    return platform::LowerCaseUnit(unit);
}

inline char16_t FoldSection(char16_t unit, bool caseSensitive) {
    if (caseSensitive) return unit;
    if (unit < 0x80) return (unit >= u'a' && unit <= u'z') ? static_cast<char16_t>(unit - 32) : unit;
    return platform::UpperCaseUnit(unit);
}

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

inline std::uint32_t LineSignature(std::u16string_view line) {
    return NameSignature(line.data(), NameEnd(line));
}

// Whether the key name of `line` equals `key` (already folded when comparing without case), for a
// key without "=": the line must start with the key and go on with "=" or end there.
inline bool KeyNameEquals(std::u16string_view line, const String& key, bool caseSensitive) {
    const std::size_t n = key.size();
    if (line.size() < n || (line.size() > n && line[n] != u'=')) return false;
    if (caseSensitive) return std::char_traits<char16_t>::compare(line.data(), key.data(), n) == 0;
    for (std::size_t i = 0; i < n; ++i)
        if (FoldKey(line[i], false) != key[i]) return false;
    return true;
}

// Appends first + second + third to `out`, copied straight into the room made for them (three
// appends would each check the room and the size again).
inline void AppendParts(String& out, std::u16string_view first, std::u16string_view second,
                        std::u16string_view third) {
    const std::size_t at = out.size(), length = first.size() + second.size() + third.size();
    out.resize_and_overwrite(at + length, [&](char16_t* units, std::size_t) {
        char16_t* next = units + at;
        for (const std::u16string_view part : {first, second, third}) {
            if (part.empty()) continue;
            std::memcpy(next, part.data(), 2 * part.size());
            next += part.size();
        }
        return at + length;
    });
}

// Appends the line first + second + third to a pool of edited lines and returns where it starts.
// Parts that lie in the pool itself are copied first (growing the pool would move them). The pool
// grows at least to `room` when it first needs to.
inline std::size_t StoreInPool(String& pool, std::u16string_view first, std::u16string_view second,
                               std::u16string_view third, std::size_t room) {
    const auto inPool = [&pool](std::u16string_view part) {
        return !part.empty() && std::less_equal<const char16_t*>()(pool.data(), part.data()) &&
               std::less<const char16_t*>()(part.data(), pool.data() + pool.size());
    };
    if (inPool(first) || inPool(second) || inPool(third))
        return StoreInPool(pool, String(first), String(second), String(third), room);
    const std::size_t length = first.size() + second.size() + third.size();
    const std::size_t offset = pool.size();
    if (pool.capacity() < offset + length)
        pool.reserve(std::max({offset + length, 2 * pool.capacity(), room}));
    AppendParts(pool, first, second, third);
    return offset;
}

// Counts `length` units of a pool of edited lines as no longer used. Lines stored again and again
// leave their old text behind: when that is most of the pool (and more than `slack` units), the
// pool is written anew with the lines still in use. `relocateAll` then gets a function that copies
// a line (offset, length) into the new pool and returns its new offset, and calls it for each.
template <class RelocateAll>
void DiscardFromPool(String& pool, std::size_t& garbage, std::size_t length, std::size_t slack,
                     RelocateAll&& relocateAll) {
    garbage += length;
    if (garbage <= slack || garbage * 2 <= pool.size()) return;
    String kept;
    kept.reserve(pool.size() - garbage);
    relocateAll([&pool, &kept](std::size_t offset, std::size_t count) {
        const std::size_t at = kept.size();
        kept.append(pool, offset, count);
        return at;
    });
    pool = std::move(kept);
    garbage = 0;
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

// The NameHash and the NameSignature of a key's name, each made when first asked for: a plain scan
// of a small section compares signatures only, and a line stored there keeps the signature, so the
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
            signature_ = LineSignature(key_);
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

} // namespace zanvo::ininames
