// The key index of a large section, from key name to the first line holding it, and the lookup
// that chooses between it and a plain scan. One implementation for every form of a section: the
// form supplies its lines through a small set of operations. Internal to the INI engine.
#pragma once

#include "ini/KeyNames.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace zanvo::ini {

// Sections with more lines than this may be indexed; smaller ones are always scanned: comparing the
// signatures or hashes kept beside their lines costs less than building and keeping an index.
constexpr std::size_t kIndexThreshold = 128;

// The index: open addressing over a power-of-two table of 32-bit slots. A slot is 0 when free; else
// it holds the line number plus one in its low `lineBits` bits and, above them, those bits of the
// name's hash, which tell nearly all other names apart without reading their lines.
//
// `Lines` gives: Count(); Hash(line), the hash of a line's key name (made and kept when first asked
// for); SameKeyName(a, b, caseSensitive); TextAddress(line), where a line's text lies, to fetch it
// ahead; and KeyNameEquals(line, key, caseSensitive) for a key folded as the comparison needs.
class KeyIndex {
public:
    bool Answers(bool caseSensitive) const { return valid_ && caseSensitive_ == caseSensitive; }
    bool Valid() const { return valid_; }
    bool CaseSensitive() const { return caseSensitive_; }
    void Forget() { valid_ = false; }

    // Counts a plain scan of a section of `count` lines; true when the scans so far have cost about
    // what building the index does (`scans` scans of it), so that it is built now.
    bool WorthBuilding(std::size_t count, std::size_t scans) {
        if (scanned_ >= scans * count) return true;
        scanned_ += count;
        return false;
    }

    template <class Lines> void Build(const Lines& lines, bool caseSensitive);

    // The line among those whose hash is `hash` for which `matches(line)` holds, or -1.
    template <class Matches> int Find(std::uint32_t hash, Matches&& matches) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = hash & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
            if (!SameTag(slots_[slot], hash)) continue;
            const int line = LineOf(slots_[slot]);
            if (matches(line)) return line;
        }
        return -1;
    }

    // Enters the section's last line, just appended, unless an earlier line holds its name; the
    // table is made anew, larger, when it is full.
    template <class Lines> void AppendLast(const Lines& lines) {
        const auto line = static_cast<std::uint32_t>(lines.Count() - 1);
        if ((entered_ + 1) * 2 > slots_.size() || line + 1 >= Mask())
            Build(lines, caseSensitive_);
        else
            Enter(lines, static_cast<int>(line), lines.Hash(static_cast<int>(line)));
    }

private:
    std::uint32_t Mask() const { return lineBits_ >= 32 ? UINT32_MAX : (std::uint32_t(1) << lineBits_) - 1; }
    std::uint32_t Slot(std::uint32_t line, std::uint32_t hash) const { return (line + 1) | (hash & ~Mask()); }
    bool SameTag(std::uint32_t slot, std::uint32_t hash) const { return ((slot ^ hash) & ~Mask()) == 0; }
    int LineOf(std::uint32_t slot) const { return static_cast<int>(slot & Mask()) - 1; }

    // Enters a line unless an earlier line holds its name (names are compared only when the hashes
    // agree).
    template <class Lines> void Enter(const Lines& lines, int line, std::uint32_t hash) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t slot = hash & mask;
        for (; slots_[slot] != 0; slot = (slot + 1) & mask)
            if (SameTag(slots_[slot], hash) && lines.SameKeyName(line, LineOf(slots_[slot]), caseSensitive_))
                return; // lookups find the earlier line first
        slots_[slot] = Slot(static_cast<std::uint32_t>(line), hash);
        ++entered_;
    }

    std::vector<std::uint32_t> slots_;
    std::uint32_t lineBits_ = 0;
    std::size_t entered_ = 0;
    std::size_t scanned_ = 0; // lines compared by plain scans since the index was built
    bool valid_ = false;
    bool caseSensitive_ = true;
};

template <class Lines> void KeyIndex::Build(const Lines& lines, bool caseSensitive) {
    const auto count = static_cast<std::uint32_t>(lines.Count());
    // At least twice as many slots as lines, and room in a slot for a line number below four times
    // the lines (those appended later included).
    std::size_t capacity = 64;
    lineBits_ = 7;
    while (capacity < std::size_t(count) * 2) {
        capacity *= 2;
        ++lineBits_;
    }
    lineBits_ = std::min<std::uint32_t>(lineBits_, 32);
    slots_.assign(capacity, 0);
    valid_ = true;
    caseSensitive_ = caseSensitive;
    scanned_ = 0;
    entered_ = 0;
    // A line whose hash bits equal those of a line already entered nearly always repeats its name:
    // such lines are compared after the pass, all together, and only those that turn out to hold a
    // name of their own are entered then. Every line of a name meets the same slots, so all lines
    // of such a name wait, and its first line is still entered first. The table is too large for
    // the caches and its slots are hit at random: what a line a few ahead needs is fetched while
    // this one is entered.
    constexpr std::uint32_t kAhead = 8;
    const std::size_t mask = capacity - 1;
    std::vector<std::pair<int, int>> repeats; // a line and the entered line with its hash bits
    for (std::uint32_t i = 1; i < count; ++i) {
        if (i + kAhead < count) __builtin_prefetch(&slots_[lines.Hash(static_cast<int>(i + kAhead)) & mask]);
        const std::uint32_t hash = lines.Hash(static_cast<int>(i));
        for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            if (slots_[slot] == 0) {
                slots_[slot] = Slot(i, hash);
                ++entered_;
                break;
            }
            if (SameTag(slots_[slot], hash)) {
                repeats.emplace_back(static_cast<int>(i), LineOf(slots_[slot]));
                break;
            }
        }
    }
    std::size_t own = 0; // repeats that hold a name of their own, moved to the front
    for (std::size_t k = 0; k < repeats.size(); ++k) {
        if (k + kAhead < repeats.size()) {
            __builtin_prefetch(lines.TextAddress(repeats[k + kAhead].first));
            __builtin_prefetch(lines.TextAddress(repeats[k + kAhead].second));
        }
        if (!lines.SameKeyName(repeats[k].first, repeats[k].second, caseSensitive))
            repeats[own++] = repeats[k];
    }
    for (std::size_t k = 0; k < own; ++k)
        Enter(lines, repeats[k].first, lines.Hash(repeats[k].first));
}

// The first line from line 1 on whose key name is `key` (folded when comparing without case; its
// hash `hash`), or -1. A large section answers through its index: built at once when its lines were
// hashed while parsing (`hashed`: a few scans' worth), else once plain scans have cost about
// `scans` scans of the section. Smaller sections, and large ones until then, are scanned by the
// form's own Scan(key, caseSensitive, hash).
template <class Lines>
int FindKeyLine(const Lines& lines, KeyIndex& index, const String& key, bool caseSensitive,
                const LazyNameHash& hash, bool hashed, std::size_t scans) {
    if (HoldsEquals(key)) return -1;
    const auto count = static_cast<std::size_t>(lines.Count());
    if (count > kIndexThreshold) {
        if (!index.Answers(caseSensitive) && (hashed || index.WorthBuilding(count, scans)))
            index.Build(lines, caseSensitive);
        if (index.Answers(caseSensitive))
            return index.Find(hash(),
                              [&](int line) { return lines.KeyNameEquals(line, key, caseSensitive); });
    }
    return lines.Scan(key, caseSensitive, hash);
}

} // namespace zanvo::ini
