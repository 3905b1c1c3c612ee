// The line diff behind UnifiedDiff. Lines equal at both ends are matched first; between them, lines
// that occur once in each text are matched where they keep their order (the longest such chain),
// and the stretches between those are diffed the same way again. A stretch without such lines is
// matched by a table of common lines when it is small, and else taken as removed and added whole:
// the diff stays correct, if not the shortest, and a pathological file cannot make it slow.
#include "foundation/LineDiff.h"

#include "foundation/TextEncoding.h"

#include <algorithm>
#include <string>
#include <vector>

namespace zanvo {

namespace {

using Line = std::u16string_view; // with its line end, the last line perhaps without one

// The lines of a text, each with the hash it is compared by first (FNV-1a over its code units, line
// end included), found in one pass.
struct TLines {
    std::vector<Line> lines;
    std::vector<std::uint64_t> hashes;
};

TLines SplitLines(std::u16string_view text) {
    TLines split;
    const char16_t* p = text.data();
    const char16_t* const end = p + text.size();
    while (p < end) {
        const char16_t* const start = p;
        std::uint64_t h = 0xcbf29ce484222325ULL;
        char16_t unit = 0;
        while (p < end && unit != u'\n') {
            unit = *p++;
            h = (h ^ unit) * 0x100000001b3ULL;
        }
        split.lines.emplace_back(start, static_cast<std::size_t>(p - start));
        split.hashes.push_back(h);
    }
    return split;
}

enum class Op : std::uint8_t { Same, Removed, Added };

// Stretches up to this many cells (lines before x lines after) are matched through the table of
// common lines at once; larger ones without lines unique to both are taken whole.
constexpr std::size_t kTableCells = std::size_t(1) << 22;
// Stretches this small go to the table without looking for unique lines first.
constexpr std::size_t kSmallCells = 4096;
constexpr int kMaxDepth = 64;

class Differ {
public:
    Differ(const TLines& a, const TLines& b) : a_(a.lines), b_(b.lines), hashA_(a.hashes), hashB_(b.hashes) {
        ops_.reserve(a_.size() + b_.size());
    }

    std::vector<Op> Run() {
        Diff(0, a_.size(), 0, b_.size(), 0);
        return std::move(ops_);
    }

private:
    bool Equal(std::size_t i, std::size_t j) const { return hashA_[i] == hashB_[j] && a_[i] == b_[j]; }
    void Emit(Op op, std::size_t count) { ops_.insert(ops_.end(), count, op); }

    void Diff(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1, int depth) {
        std::size_t head = 0;
        while (a0 + head < a1 && b0 + head < b1 && Equal(a0 + head, b0 + head))
            ++head;
        Emit(Op::Same, head);
        a0 += head;
        b0 += head;
        std::size_t tail = 0;
        while (a1 - tail > a0 && b1 - tail > b0 && Equal(a1 - tail - 1, b1 - tail - 1))
            ++tail;
        a1 -= tail;
        b1 -= tail;
        if (a0 == a1 || b0 == b1) {
            Emit(Op::Removed, a1 - a0);
            Emit(Op::Added, b1 - b0);
        } else if ((a1 - a0) * (b1 - b0) <= kSmallCells || !ByUniqueLines(a0, a1, b0, b1, depth)) {
            ByTable(a0, a1, b0, b1);
        }
        Emit(Op::Same, tail);
    }

    // Matches the lines that occur once in each stretch, in the longest chain that keeps their
    // order, and diffs between them; false when there are none.
    bool ByUniqueLines(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1, int depth) {
        if (depth >= kMaxDepth) return false;
        // An open-addressing table from a line's hash to how often it occurs on each side and where.
        // Only lines of a are entered; counts stop at 2, which is all uniqueness needs.
        struct Slot {
            std::uint64_t hash = 0;
            std::uint32_t atB = 0;
            std::uint8_t inA = 0, inB = 0;
        };
        std::size_t size = 16;
        while (size < 2 * (a1 - a0))
            size *= 2;
        std::vector<Slot> table(size);
        auto slotOf = [&](std::uint64_t hash) -> Slot& {
            for (std::size_t k = hash & (size - 1);; k = (k + 1) & (size - 1))
                if ((table[k].inA == 0 && table[k].inB == 0) || table[k].hash == hash) return table[k];
        };
        for (std::size_t i = a0; i < a1; ++i) {
            Slot& slot = slotOf(hashA_[i]);
            slot.hash = hashA_[i];
            slot.inA = std::min(slot.inA + 1, 2);
        }
        for (std::size_t j = b0; j < b1; ++j) {
            Slot& slot = slotOf(hashB_[j]);
            if (slot.inA == 0) continue; // in b only: the slot stays free
            slot.inB = std::min(slot.inB + 1, 2);
            slot.atB = static_cast<std::uint32_t>(j);
        }
        std::vector<std::pair<std::size_t, std::size_t>> pairs; // (in a, in b), in a's order
        for (std::size_t i = a0; i < a1; ++i) {
            const Slot& slot = slotOf(hashA_[i]);
            // Lines of one hash are taken for one line only when they are equal indeed.
            if (slot.inA == 1 && slot.inB == 1 && a_[i] == b_[slot.atB]) pairs.emplace_back(i, slot.atB);
        }
        if (pairs.empty()) return false;
        // The longest chain increasing in b (patience sorting, with links back).
        std::vector<std::size_t> tops, back(pairs.size());
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            const auto pile =
                std::lower_bound(tops.begin(), tops.end(), pairs[k].second,
                                 [&](std::size_t top, std::size_t b) { return pairs[top].second < b; });
            back[k] = pile == tops.begin() ? SIZE_MAX : *(pile - 1);
            if (pile == tops.end())
                tops.push_back(k);
            else
                *pile = k;
        }
        std::vector<std::size_t> chain;
        for (std::size_t k = tops.back(); k != SIZE_MAX; k = back[k])
            chain.push_back(k);
        std::reverse(chain.begin(), chain.end());
        for (const std::size_t k : chain) {
            Diff(a0, pairs[k].first, b0, pairs[k].second, depth + 1);
            Emit(Op::Same, 1);
            a0 = pairs[k].first + 1;
            b0 = pairs[k].second + 1;
        }
        Diff(a0, a1, b0, b1, depth + 1);
        return true;
    }

    // The classic table of the longest common lines, for a small stretch; else all removed, all added.
    void ByTable(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1) {
        const std::size_t n = a1 - a0, m = b1 - b0;
        if (n * m > kTableCells) {
            Emit(Op::Removed, n);
            Emit(Op::Added, m);
            return;
        }
        // common[i][j]: common lines of a[a0+i..a1) and b[b0+j..b1).
        std::vector<std::uint32_t> common((n + 1) * (m + 1), 0);
        auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return common[i * (m + 1) + j]; };
        for (std::size_t i = n; i-- > 0;)
            for (std::size_t j = m; j-- > 0;)
                at(i, j) =
                    Equal(a0 + i, b0 + j) ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
        std::size_t i = 0, j = 0;
        while (i < n && j < m) {
            if (Equal(a0 + i, b0 + j)) {
                Emit(Op::Same, 1);
                ++i;
                ++j;
            } else if (at(i + 1, j) >= at(i, j + 1)) {
                Emit(Op::Removed, 1);
                ++i;
            } else {
                Emit(Op::Added, 1);
                ++j;
            }
        }
        Emit(Op::Removed, n - i);
        Emit(Op::Added, m - j);
    }

    const std::vector<Line>& a_;
    const std::vector<Line>& b_;
    const std::vector<std::uint64_t>& hashA_;
    const std::vector<std::uint64_t>& hashB_;
    std::vector<Op> ops_;
};

// A line as shown: without its line end, escaped bytes as U+FFFD.
void AppendShown(String& out, char16_t mark, Line line) {
    out.push_back(mark);
    std::size_t n = line.size();
    if (n > 0 && line[n - 1] == u'\n') --n;
    if (n > 0 && line[n - 1] == u'\r') --n;
    const std::size_t at = out.size();
    out.append(line.data(), n);
    for (std::size_t i = at; i < out.size(); ++i)
        if (IsEscapedByte(out[i])) out[i] = u'\uFFFD';
    out.push_back(u'\n');
    if (line.empty() || line.back() != u'\n') out += u"\\ No newline at end of file\n";
}

String Range(std::size_t start, std::size_t count) {
    // "start,count", the start being the line before an empty range, and ",1" left out.
    std::string text = std::to_string(count == 0 ? start : start + 1);
    if (count != 1) text += "," + std::to_string(count);
    return String(text.begin(), text.end());
}

} // namespace

String UnifiedDiff(std::u16string_view before, std::u16string_view after, const String& beforeName,
                   const String& afterName, int context) {
    if (before == after) return String();
    const TLines splitA = SplitLines(before), splitB = SplitLines(after);
    const std::vector<Op> ops = Differ(splitA, splitB).Run();
    const std::vector<Line>& a = splitA.lines;
    const std::vector<Line>& b = splitB.lines;
    const std::size_t c = static_cast<std::size_t>(std::max(context, 0));

    String out = u"--- " + beforeName + u"\n+++ " + afterName + u"\n";
    std::size_t k = 0, ia = 0, ib = 0; // position in ops, and the lines of a and b before it
    while (k < ops.size()) {
        if (ops[k] == Op::Same) {
            ++k, ++ia, ++ib;
            continue;
        }
        // A hunk: from `c` lines before this change to `c` lines after the last change that lies
        // within 2c unchanged lines of the one before it.
        const std::size_t lead = std::min({c, ia, ib});
        std::size_t end = k, sameRun = 0;
        for (std::size_t e = k; e < ops.size(); ++e) {
            if (ops[e] != Op::Same) {
                sameRun = 0;
                end = e + 1;
            } else if (++sameRun > 2 * c) {
                break;
            }
        }
        const std::size_t trail = std::min(
            c, static_cast<std::size_t>(std::count(
                   ops.begin() + static_cast<std::ptrdiff_t>(end),
                   ops.begin() + static_cast<std::ptrdiff_t>(std::min(end + c, ops.size())), Op::Same)));
        std::size_t countA = lead + trail, countB = lead + trail;
        for (std::size_t e = k; e < end; ++e) {
            countA += ops[e] != Op::Added;
            countB += ops[e] != Op::Removed;
        }
        out += u"@@ -" + Range(ia - lead, countA) + u" +" + Range(ib - lead, countB) + u" @@\n";
        for (std::size_t l = lead; l > 0; --l)
            AppendShown(out, u' ', a[ia - l]);
        for (; k < end; ++k) {
            switch (ops[k]) {
            case Op::Same:
                AppendShown(out, u' ', a[ia++]);
                ++ib;
                break;
            case Op::Removed:
                AppendShown(out, u'-', a[ia++]);
                break;
            case Op::Added:
                AppendShown(out, u'+', b[ib++]);
                break;
            }
        }
        for (std::size_t l = 0; l < trail; ++l, ++k)
            AppendShown(out, u' ', a[ia++]), ++ib;
    }
    return out;
}

} // namespace zanvo
