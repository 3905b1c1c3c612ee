#include "ini/ByteSections.h"

#include "foundation/AsciiBlocks.h"
#include "ini/IniNames.h"
#include "platform/HelperThreads.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <stdexcept>

namespace zanvo {

using namespace ininames;

namespace {

inline bool IsBlank(unsigned char byte) {
    return byte <= 32;
}

// A little room after a section's lines: the first lines an edit adds need no block of their own.
std::size_t RoomFor(std::size_t count) {
    return count + 4 + count / 16;
}

// Whether the `n` bytes at `p` are ASCII; `readable`: how many bytes from `p` on may be read.
bool AsciiBytes(const char* p, std::size_t n, std::size_t readable) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= readable; i += 16) {
        int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
        if (n - i < 16) high &= (1 << (n - i)) - 1;
        if (high != 0) return false;
        if (n - i <= 16) return true;
    }
#endif
    for (; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
    return true;
}

} // namespace

const ByteReading* AnsiByteReading() {
    static const std::unique_ptr<ByteReading> reading = []() -> std::unique_ptr<ByteReading> {
        const unsigned codePage = platform::AnsiCodePage();
        if (!platform::IsSingleByteCodePage(codePage)) return nullptr;
        auto table = std::make_unique<ByteReading>();
        table->utf8 = false;
        for (unsigned b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            const String unit = platform::CodePageToWide(codePage, &byte, 1);
            if (unit.size() != 1) return nullptr;
            // ASCII stays ASCII, and no other byte reads as ASCII or as the replacement character.
            if (b < 0x80 ? unit[0] != b : (unit[0] < 0x80 || unit[0] == u'\uFFFD')) return nullptr;
            table->units[b] = unit[0];
        }
        // Bytes compare as their units only when no two bytes read as the same unit.
        std::array<char16_t, 256> sorted = table->units;
        std::sort(sorted.begin(), sorted.end());
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return nullptr;
        return table;
    }();
    return reading.get();
}

void DecodeBytes(const ByteReading& reading, const char* bytes, std::size_t count, String& out) {
    if (reading.utf8 && !AsciiBytes(bytes, count, count)) {
        out += Utf8ToWide(bytes, count);
        return;
    }
    // A unit for each byte: ASCII as it stands, or the code page's unit. Written straight into the
    // room made for them.
    const std::size_t at = out.size();
    out.resize_and_overwrite(at + count, [&](char16_t* units, std::size_t) {
        for (std::size_t i = 0; i < count; ++i) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            units[at + i] = reading.utf8 ? byte : reading.units[byte];
        }
        return at + count;
    });
}

ByteSections::ByteSections(Bytes bytes, const ByteReading& reading)
    : bytes_(std::move(bytes)), p_(bytes_.data()), n_(bytes_.size()), reading_(reading) {}

// ---- reading ------------------------------------------------------------------------------------

template <class Use> auto ByteSections::WithUnits(const char* name, std::size_t length, Use&& use) const {
    // A line has at least as many bytes as units.
    if (char16_t small[128]; length <= std::size(small)) {
        const Line line{static_cast<std::uint32_t>(name - p_), static_cast<std::uint32_t>(length), 0, 0, 0};
        return use(std::u16string_view(small, Units(line, small, std::size(small))));
    }
    String units;
    Decode(name, length, units);
    return use(std::u16string_view(units));
}

std::uint32_t ByteSections::Signature(const char* name, std::size_t length, bool ascii) const {
    if (ascii) return NameSignature(name, length);
    return WithUnits(name, length,
                     [](std::u16string_view units) { return NameSignature(units.data(), units.size()); });
}

namespace {

// The first line start from `from` on that the bytes after `readable` cannot change: past a LF, or
// past a CR whose next byte is there and is no LF; `none` when there is none.
std::size_t MeetingLineStart(const char* p, std::size_t from, std::size_t readable, std::size_t none) {
    for (std::size_t i = from; i + 1 < readable; ++i)
        if (p[i] == '\n' || (p[i] == '\r' && p[i + 1] != '\n')) return i + 1;
    return none;
}

} // namespace

bool ByteSections::ParseChecked(std::vector<String>& names, const platform::RangeReader& read,
                                std::size_t& got) {
    char* const bytes = bytes_.data();
    // Offsets, lengths and line numbers are kept in 32 bits; such bytes are read for the caller
    // all the same.
    if (n_ >= (std::size_t(1) << 31)) {
        got = read(bytes, n_, 0);
        return false;
    }
    // Large files are read and parsed in two halves at once, each read by the thread that parses
    // it and checked as it is parsed (a line start is the start of a character in either reading).
    // The halves meet at the first line start after the middle, which this thread looks for in the
    // bytes it reads beyond it. A file that turns out not to suit leaves its parse unused.
    Pass first, second;
    bool firstSuits = false, secondSuits = false;
    std::size_t mid = n_;
    if (n_ >= ParallelUnits) {
        const std::size_t half = n_ / 2;
        const std::size_t ahead = std::min(n_, half + std::max<std::size_t>(SplitLookahead, 1));
        std::size_t headGot = 0, tailGot = 0;
        platform::RaisedFlag midKnown;
        const bool ran = platform::RunBeside(
            [&] {
                tailGot = read(bytes + ahead, n_ - ahead, ahead);
                midKnown.Wait();
                if (mid < n_ && tailGot == n_ - ahead) secondSuits = Run(second, mid, n_, false);
            },
            [&] {
                {
                    const platform::RaisedFlag::RaiseOnExit known{midKnown};
                    headGot = read(bytes, ahead, 0);
                    if (headGot == ahead) mid = MeetingLineStart(p_, half, ahead, n_);
                }
                if (mid < n_) firstSuits = Run(first, 0, mid, true);
            });
        if (!ran) {
            mid = n_;
            got = read(bytes, n_, 0);
        } else {
            got = headGot < ahead ? headGot : ahead + tailGot;
        }
    } else {
        got = read(bytes, n_, 0);
    }
    if (got != n_) return false;
    if (mid < n_) {
        if (!firstSuits || !secondSuits) return false;
        Join(first, second);
    } else {
        // One pass: a small file, no line start near the middle, or no second thread.
        if (!Run(first, 0, n_, true)) return false;
        Close(first, first.open, n_, first.sections.size() == 1);
    }
    lines_ = std::move(first.lines);
    second_ = std::move(second.lines);
    sections_ = std::move(first.sections);
    for (Section& section : sections_)
        section.lines = (section.second ? second_ : lines_).data() + section.first;
    names = std::move(first.names);
    return true;
}

void ByteSections::Join(Pass& first, Pass& second) const {
    // The lines of the second stretch up to its first header continue the first pass's open
    // section: they keep it exact only when they are, and when no blank line came before them.
    const State& lead = second.led ? second.leadState : second.open;
    const std::size_t leadCount = second.led ? second.leadCount : second.lines.size();
    State& open = first.open;
    open.exact = open.exact && lead.exact && (open.blanks == 0 || leadCount == 0);
    open.blanks += lead.blanks;
    open.blanksExact = open.blanksExact && lead.blanksExact;
    open.crlfOnly = open.crlfOnly && lead.crlfOnly;
    // The open section's lines with the room Close leaves after them, made at once: they then move
    // only here.
    const std::size_t openFirst = first.sections.back().first;
    first.lines.reserve(openFirst + RoomFor(first.lines.size() + leadCount - openFirst));
    first.lines.insert(first.lines.end(), second.lines.begin(),
                       second.lines.begin() + static_cast<std::ptrdiff_t>(leadCount));
    if (!second.led) {
        Close(first, open, n_, first.sections.size() == 1);
        return;
    }
    Close(first, open, second.leadEnd, first.sections.size() == 1);
    Close(second, second.open, n_, false);
    // The second pass's sections stay in its block.
    for (Section& section : second.sections) {
        section.second = true;
        first.sections.push_back(std::move(section));
    }
    for (String& name : second.names)
        first.names.push_back(std::move(name));
}

// Kept inside the parse loop: a call for each line would cost about what hashing its name does.
[[gnu::always_inline]] inline void ByteSections::AddLine(Pass& pass, std::size_t offset, std::size_t length,
                                                         std::size_t nameLength, std::size_t marked) const {
    std::vector<Line>& lines = pass.lines;
    const char* name = p_ + offset;
    const bool ascii = marked >= offset + nameLength || AsciiBytes(name, nameLength, n_ - offset);
    const auto at = static_cast<std::uint32_t>(offset);
    const auto bytes = static_cast<std::uint32_t>(length);
    // A section large enough has its lines hashed now, while they are at hand; the others get the
    // signature.
    const std::size_t held = lines.size() - pass.first;
    if (held < HashedSectionLines) [[likely]] {
        lines.push_back(Line{
            at, bytes, ascii ? NameSignature(name, nameLength) : Signature(name, nameLength, false), 0, 0});
        return;
    }
    // The section has just grown this large: its earlier lines are hashed too.
    if (held == HashedSectionLines) HashLines(lines.data() + pass.first, held);
    std::uint32_t key;
    if (ascii) {
        key = AsciiNameHash(name, nameLength, n_ - offset);
    } else {
        Line named{at, bytes, 0, 0, 0};
        key = LineHash(named);
    }
    // Made whole here rather than field by field in memory, which would make the copy into the
    // vector wait for those stores.
    lines.push_back(Line{at, bytes, key, 0, 1});
}

void ByteSections::HashLines(Line* lines, std::size_t count) const {
    for (std::size_t i = 0; i < count; ++i)
        LineHash(lines[i]);
}

// Inlined into the parse loop, which can then keep the state of the open section in registers.
[[gnu::always_inline]] inline void ByteSections::Close(Pass& pass, const State& state, std::size_t at,
                                                       bool leading) const {
    Section& s = pass.sections.back();
    s.count = static_cast<std::uint32_t>(pass.lines.size() - s.first);
    const bool withoutLines = leading && s.count <= 1;
    s.exact = state.exact && state.blanksExact && state.blanks == (withoutLines ? 0 : 1);
    s.crlfOnly = state.crlfOnly;
    s.joined = state.exact;
    s.spanEnd = static_cast<std::uint32_t>(at);
    s.room = static_cast<std::uint32_t>(RoomFor(s.count));
    pass.lines.resize(s.first + s.room, kEmptyLine);
}

bool ByteSections::Suits(std::size_t from, std::size_t to) const {
    return reading_.utf8 ? IsZeroFreeUtf8(p_ + from, to - from)
                         : std::memchr(p_ + from, 0, to - from) == nullptr;
}

bool ByteSections::Run(Pass& pass, std::size_t from, std::size_t to, bool leading) const {
    const char* p = p_;
    const std::size_t n = to;
    // About a line for every 16 bytes, the room after each section included.
    pass.lines.reserve((to - from) / 16 + 64);
    // The open section's state is kept here while the lines are read, and in the pass at the end.
    State state{};
    if (leading) {
        pass.sections.emplace_back();
        pass.lines.push_back(kEmptyLine); // the leading part's placeholder line 0
    }
    pass.first = 0;
    ascii::ByteLineScanner scanner(p, n);
    std::size_t pos = from;
    while (pos < n) {
        const std::size_t lineStart = pos;
        std::size_t equals = 0;
        std::size_t marked = 0; // the first byte that is zero or beyond ASCII
        std::size_t end = scanner.Next(pos, equals, marked);
        // A line holding a zero byte or bytes beyond ASCII is checked from there on. Every byte
        // between lines is a line break, and no UTF-8 sequence holds an ASCII byte: checking the
        // lines one by one checks the whole stretch.
        if (marked != SIZE_MAX && !Suits(marked, end)) {
            pass.open = state;
            return false;
        }
        // Whether the break is CR LF: its two bytes compared as one 16-bit word.
        std::uint16_t pair = 0;
        if (end + 1 < n) std::memcpy(&pair, p + end, 2);
        constexpr std::uint16_t kCrLf = std::endian::native == std::endian::little ? 0x0A0D : 0x0D0A;
        const bool crlf = pair == kCrLf;
        const std::size_t next = end + 1 + crlf;
        state.crlfOnly &= crlf;
        std::size_t start = pos;
        pos = next;
        while (start < end && IsBlank(static_cast<unsigned char>(p[start])))
            ++start;
        if (start == end) {
            ++state.blanks;
            state.blanksExact = state.blanksExact && lineStart == end && crlf;
            continue;
        }
        const bool commented = p[start] == ';' && start + 1 < end && p[start + 1] == '[';
        if (commented || p[start] == '[') {
            const std::size_t nameStart = start + (commented ? 2 : 1);
            const void* bracket = std::memchr(p + nameStart, ']', end - nameStart);
            const std::size_t close =
                bracket ? static_cast<std::size_t>(static_cast<const char*>(bracket) - p) : end;
            String name;
            if (commented) name.push_back(CommentedSectionMark);
            Decode(p + nameStart, close - nameStart, name);
            const std::size_t restStart = close < end ? close + 1 : end;
            std::size_t restEnd = end;
            if (!commented)
                while (restEnd > restStart && IsBlank(static_cast<unsigned char>(p[restEnd - 1])))
                    --restEnd;
            if (!pass.sections.empty()) {
                Close(pass, state, lineStart, leading && pass.sections.size() == 1);
            } else if (!pass.led) { // the lead of a stretch without an open section ends here
                pass.led = true;
                pass.leadState = state;
                pass.leadCount = pass.lines.size();
                pass.leadEnd = lineStart;
            }
            pass.sections.emplace_back();
            Section& s = pass.sections.back();
            s.first = static_cast<std::uint32_t>(pass.lines.size());
            pass.first = pass.lines.size();
            s.spanBegin = static_cast<std::uint32_t>(lineStart);
            // A name that starts with the mark of commented sections is written back as one.
            const bool markedName = !commented && !name.empty() && name[0] == CommentedSectionMark;
            const bool exact = start == lineStart && crlf && close < end && restEnd == end && !markedName;
            if (exact) s.headerBegin = static_cast<std::uint32_t>(lineStart);
            const char* rest = p + restStart;
            const std::size_t restLength = restEnd - restStart;
            const void* eq = std::memchr(rest, '=', restLength);
            const std::size_t restName =
                eq ? static_cast<std::size_t>(static_cast<const char*>(eq) - rest) : restLength;
            AddLine(pass, restStart, restLength, restName, marked);
            state = State{};
            state.exact = exact;
            state.crlfOnly = crlf;
            pass.names.push_back(std::move(name));
            continue;
        }
        const std::size_t lineEnd = end;
        while (end > start && IsBlank(static_cast<unsigned char>(p[end - 1])))
            --end;
        // The name ends at the first "=", or with the line (blanks cannot hold an "=").
        const std::size_t nameEnd = std::min(equals, end);
        AddLine(pass, start, end - start, nameEnd - start, marked);
        state.exact &= (state.blanks == 0) & (start == lineStart) & (end == lineEnd) & crlf;
    }
    pass.open = state;
    return true;
}

// ---- lines ----------------------------------------------------------------------------------------

std::size_t ByteSections::Units(const Line& line, char16_t* out, std::size_t limit) const {
    const auto* b = reinterpret_cast<const unsigned char*>(p_ + line.offset);
    const auto* e = b + line.length;
    std::size_t k = 0;
    if (!reading_.utf8) {
        while (k < limit && b < e)
            out[k++] = reading_.units[*b++];
        return k;
    }
    // Well-formed UTF-8 (checked when the bytes were taken), and no sequence crosses a line's end.
    while (k < limit && b < e) {
        const unsigned c = *b;
        if (c < 0x80) {
            out[k++] = static_cast<char16_t>(c);
            ++b;
        } else if (c < 0xE0) {
            out[k++] = static_cast<char16_t>((c & 0x1F) << 6 | (b[1] & 0x3F));
            b += 2;
        } else if (c < 0xF0) {
            out[k++] = static_cast<char16_t>((c & 0x0F) << 12 | (b[1] & 0x3F) << 6 | (b[2] & 0x3F));
            b += 3;
        } else {
            const std::uint32_t cp =
                (c & 0x07) << 18 | (b[1] & 0x3Fu) << 12 | (b[2] & 0x3Fu) << 6 | (b[3] & 0x3Fu);
            b += 4;
            out[k++] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            if (k < limit) out[k++] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
    }
    return k;
}

std::u16string_view ByteSections::Prefix(const Line& line, std::size_t limit, UnitBuffer& buffer) const {
    if (line.stored) return Stored(line).substr(0, limit);
    char16_t* units = buffer.small;
    if (limit > std::size(buffer.small)) {
        buffer.large.resize(limit);
        units = buffer.large.data();
    }
    return std::u16string_view(units, Units(line, units, limit));
}

bool ByteSections::KeyNameEquals(const Line& line, const String& key, bool caseSensitive) const {
    const std::size_t n = key.size();
    if (line.stored) return ininames::KeyNameEquals(Stored(line), key, caseSensitive);
    // A line holds at least as many bytes as units: the first n + 1 units tell.
    if (line.length < n) return false;
    // Mostly the name is ASCII and can be compared as it stands; a byte beyond ASCII sends the
    // comparison the long way (without case, a character beyond ASCII may fold to an ASCII one).
    const auto* text = reinterpret_cast<const unsigned char*>(p_ + line.offset);
    std::size_t i = 0;
    while (i < n && text[i] < 0x80 && FoldKey(text[i], caseSensitive) == key[i])
        ++i;
    if (i == n) return line.length == n || text[n] == '=';
    if (text[i] < 0x80) return false;
    UnitBuffer buffer;
    return ininames::KeyNameEquals(Prefix(line, n + 1, buffer), key, caseSensitive);
}

bool ByteSections::LineEquals(int section, int line, const String& name, bool caseSensitive) const {
    const Line& l = Lines(sections_[Index(section)])[line];
    const std::size_t n = name.size();
    if (l.length < n) return false; // a line holds at least as many bytes as units
    UnitBuffer buffer;
    const std::u16string_view units = Prefix(l, n + 1, buffer);
    if (units.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (FoldKey(units[i], caseSensitive) != FoldKey(name[i], caseSensitive)) return false;
    return true;
}

bool ByteSections::SameKeyName(const Line& a, const Line& b, bool caseSensitive) const {
    if (!a.stored && !b.stored) {
        // Equal bytes are equal units in either reading; without case, ASCII names are compared
        // as they stand too.
        const char* first = p_ + a.offset;
        const char* second = p_ + b.offset;
        const void* eqA = std::memchr(first, '=', a.length);
        const void* eqB = std::memchr(second, '=', b.length);
        const std::size_t nameA =
            eqA ? static_cast<std::size_t>(static_cast<const char*>(eqA) - first) : a.length;
        const std::size_t nameB =
            eqB ? static_cast<std::size_t>(static_cast<const char*>(eqB) - second) : b.length;
        if (caseSensitive) {
            if (nameA != nameB) return false;
            return std::memcmp(first, second, nameA) == 0;
        }
        if (AsciiBytes(first, nameA, n_ - a.offset) && AsciiBytes(second, nameB, n_ - b.offset)) {
            if (nameA != nameB) return false;
            for (std::size_t i = 0; i < nameA; ++i)
                if (FoldKey(static_cast<unsigned char>(first[i]), false) !=
                    FoldKey(static_cast<unsigned char>(second[i]), false))
                    return false;
            return true;
        }
    }
    // The names, up to their "=" or the end of the line (a line has no more units than bytes).
    UnitBuffer bufferA, bufferB;
    std::u16string_view first = Prefix(a, a.length, bufferA), second = Prefix(b, b.length, bufferB);
    first = first.substr(0, NameEnd(first));
    second = second.substr(0, NameEnd(second));
    if (first.size() != second.size()) return false;
    for (std::size_t i = 0; i < first.size(); ++i)
        if (FoldKey(first[i], caseSensitive) != FoldKey(second[i], caseSensitive)) return false;
    return true;
}

std::uint32_t ByteSections::LineHash(Line& line) const {
    if (line.hashed) return line.key;
    if (line.stored) {
        line.key = NameHash(pool_.data() + line.offset, line.length);
    } else {
        const char* text = p_ + line.offset;
        const void* eq = std::memchr(text, '=', line.length);
        const std::size_t name =
            eq ? static_cast<std::size_t>(static_cast<const char*>(eq) - text) : line.length;
        if (AsciiBytes(text, name, n_ - line.offset)) {
            line.key = AsciiNameHash(text, name, n_ - line.offset);
        } else {
            line.key = WithUnits(text, name, [](std::u16string_view units) {
                return FoldedNameHash(units.data(), units.size());
            });
        }
    }
    line.hashed = 1;
    return line.key;
}

void ByteSections::Value(int section, int line, String& value, bool& hasEquals) const {
    const Line& l = Lines(sections_[Index(section)])[line];
    value.clear();
    if (l.stored) {
        const std::u16string_view text = Stored(l);
        const std::size_t eq = text.find(u'=');
        hasEquals = eq != std::u16string_view::npos;
        if (hasEquals) value.assign(text.data() + eq + 1, text.size() - eq - 1);
        return;
    }
    const char* text = p_ + l.offset;
    const void* eq = std::memchr(text, '=', l.length);
    hasEquals = eq != nullptr;
    if (!hasEquals) return;
    const char* after = static_cast<const char*>(eq) + 1;
    Decode(after, static_cast<std::size_t>(text + l.length - after), value);
}

// ---- lookups --------------------------------------------------------------------------------------

int ByteSections::EnterIntoIndex(Section& s, int line, std::uint32_t hash, bool compare) {
    Line* lines = Lines(s);
    const std::size_t mask = s.index.size() - 1;
    const std::uint32_t bits = s.lineBits;
    std::size_t slot = hash & mask;
    while (s.index[slot] != 0) {
        if (SameIndexTag(s.index[slot], hash, bits)) { // the names are compared only when the hashes agree
            const int held = IndexSlotLine(s.index[slot], bits);
            if (!compare) return held;
            // An earlier line holds this name: lookups find that one first.
            if (SameKeyName(lines[line], lines[held], s.indexCaseSensitive)) return -1;
        }
        slot = (slot + 1) & mask;
    }
    s.index[slot] = IndexSlot(static_cast<std::uint32_t>(line), hash, bits);
    ++s.indexed;
    return -1;
}

void ByteSections::BuildIndex(Section& s, bool caseSensitive) {
    const KeyIndexShape shape = KeyIndexShapeFor(s.count);
    s.index.assign(shape.capacity, 0);
    s.lineBits = shape.lineBits;
    s.indexValid = true;
    s.indexCaseSensitive = caseSensitive;
    s.scanned = 0;
    Line* lines = Lines(s);
    // The names of a large section were hashed while parsing; others are hashed as they come.
    std::vector<std::pair<int, int>> repeats;
    s.indexed = FillKeyIndex(
        s.index.data(), shape, s.count,
        [this, lines](std::uint32_t i) { return lines[i].hashed ? lines[i].key : LineHash(lines[i]); },
        repeats);
    // Only the repeats that turn out to hold a name of their own are entered, after the lines of their
    // hash (as TLineList::BuildIndex does).
    constexpr std::size_t kAhead = 8;
    const auto textOf = [this, lines](int line) {
        return lines[line].stored ? static_cast<const void*>(pool_.data() + lines[line].offset)
                                  : static_cast<const void*>(p_ + lines[line].offset);
    };
    std::size_t own = 0;
    for (std::size_t k = 0; k < repeats.size(); ++k) {
        if (k + kAhead < repeats.size()) {
            __builtin_prefetch(textOf(repeats[k + kAhead].first));
            __builtin_prefetch(textOf(repeats[k + kAhead].second));
        }
        if (!SameKeyName(lines[repeats[k].first], lines[repeats[k].second], caseSensitive))
            repeats[own++] = repeats[k];
    }
    for (std::size_t k = 0; k < own; ++k)
        EnterIntoIndex(s, repeats[k].first, lines[repeats[k].first].key, true);
}

int ByteSections::FindKeyLine(int section, const String& key, bool caseSensitive, const LazyNameHash& hash) {
    if (HoldsEquals(key)) return -1;
    Section& s = sections_[Index(section)];
    const int count = static_cast<int>(s.count);
    const Line* lines = Lines(s);
    if (count > kIndexThreshold && s.indexValid && s.indexCaseSensitive == caseSensitive) {
        const std::size_t mask = s.index.size() - 1;
        const std::uint32_t tag = hash();
        for (std::size_t slot = tag & mask; s.index[slot] != 0; slot = (slot + 1) & mask) {
            if (!SameIndexTag(s.index[slot], tag, s.lineBits)) continue;
            const int line = IndexSlotLine(s.index[slot], s.lineBits);
            if (KeyNameEquals(lines[line], key, caseSensitive)) return line;
        }
        return -1;
    }
    if (count > kIndexThreshold) {
        // A section large enough to have been hashed while parsing is indexed at once: building the
        // index costs a few scans of it. Others are scanned first, until the scans have cost about
        // what building the index would, each name being read again.
        const bool hashed = static_cast<std::size_t>(count) > HashedSectionLines;
        if (hashed || s.scanned >= 32 * static_cast<std::size_t>(count)) {
            BuildIndex(s, caseSensitive);
            return FindKeyLine(section, key, caseSensitive, hash);
        }
        s.scanned += static_cast<std::size_t>(count);
    }
    const std::uint32_t signature = hash.Signature();
    int i = 1;
#if defined(__SSE2__)
    // Four line records at a time: their keys and flags are gathered into a vector each, and only
    // the lines whose key is the one they would carry for this name are compared. The name's hash
    // is made only when a block holds a hashed line.
    static_assert(sizeof(Line) == 16 && offsetof(Line, key) == 8 && offsetof(Line, hashed) == 14);
    const __m128i signatures = _mm_set1_epi32(static_cast<int>(signature));
    __m128i hashes = signatures;
    bool hashKnown = false;
    for (; i + 4 <= count; i += 4) {
        const auto* block = reinterpret_cast<const __m128i*>(lines + i);
        const __m128i high01 = _mm_unpackhi_epi32(_mm_loadu_si128(block), _mm_loadu_si128(block + 1));
        const __m128i high23 = _mm_unpackhi_epi32(_mm_loadu_si128(block + 2), _mm_loadu_si128(block + 3));
        const __m128i keys = _mm_unpacklo_epi64(high01, high23);
        // The last word of each record holds `stored` in its low half and `hashed` in its high half:
        // all ones here where a line is not hashed.
        const __m128i unhashed =
            _mm_cmpeq_epi32(_mm_srli_epi32(_mm_unpackhi_epi64(high01, high23), 16), _mm_setzero_si128());
        if (!hashKnown && _mm_movemask_epi8(unhashed) != 0xFFFF) {
            hashes = _mm_set1_epi32(static_cast<int>(hash()));
            hashKnown = true;
        }
        const __m128i wanted =
            _mm_or_si128(_mm_and_si128(unhashed, signatures), _mm_andnot_si128(unhashed, hashes));
        for (auto found =
                 static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(keys, wanted))));
             found != 0; found &= found - 1) {
            const int line = i + std::countr_zero(found);
            if (KeyNameEquals(lines[line], key, caseSensitive)) return line;
        }
    }
#endif
    for (; i < count; ++i)
        if (lines[i].key == (lines[i].hashed ? hash() : signature) &&
            KeyNameEquals(lines[i], key, caseSensitive))
            return i;
    return -1;
}

// ---- edits ----------------------------------------------------------------------------------------

ByteSections::Line ByteSections::Store(std::u16string_view first, std::u16string_view second,
                                       std::u16string_view third, std::uint32_t key, bool hashed) {
    // Line records hold 32-bit offsets and lengths: more than 4 GiB units of edited lines is more
    // than a document can take.
    const std::size_t length = first.size() + second.size() + third.size();
    if (pool_.size() + length > UINT32_MAX) throw std::length_error("INI document: edited lines too long");
    // Room for the lines a preset typically writes, made once.
    const std::size_t offset = StoreInPool(pool_, first, second, third, n_ / 8 + 256);
    return Line{static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length), key, 1,
                static_cast<std::uint16_t>(hashed)};
}

void ByteSections::Discard(const Line& line) {
    if (!line.stored) return;
    DiscardFromPool(pool_, garbage_, line.length, 65536, [this](const auto& relocate) {
        for (Section& s : sections_) {
            Line* lines = Lines(s);
            for (std::uint32_t i = 0; i < s.count; ++i)
                if (lines[i].stored && lines[i].length != 0)
                    lines[i].offset = static_cast<std::uint32_t>(relocate(lines[i].offset, lines[i].length));
        }
    });
}

void ByteSections::SetLine(int section, int line, std::u16string_view first, std::u16string_view second,
                           std::u16string_view third, std::uint32_t hash) {
    Replace(section, line, Store(first, second, third, hash, true));
}

inline void ByteSections::MarkStored(Section& s, std::uint32_t line) {
    const std::uint64_t bit = std::uint64_t(1) << (line % 64);
    const std::size_t word = line / 64;
    if (word == 0) {
        s.storedLow |= bit;
        return;
    }
    // Room for the marks of every line the section has room for, made once.
    if (word > s.storedHigh.size()) s.storedHigh.resize(std::max<std::size_t>(word, (s.room + 63) / 64 - 1));
    s.storedHigh[word - 1] |= bit;
}

void ByteSections::Replace(int section, int line, const Line& stored) {
    Section& s = sections_[Index(section)];
    s.exact = false;
    MarkStored(s, static_cast<std::uint32_t>(line));
    Line& target = Lines(s)[line];
    const Line old = target;
    target = stored;
    Discard(old);
}

void ByteSections::SetKeyLine(int section, int line, const String& key, const String& value,
                              const LazyNameHash& hash, bool caseSensitive) {
    Section& s = sections_[Index(section)];
    // Only a match without case may change the case of the name, which an index that tells names
    // apart by case does not survive.
    if (!caseSensitive && s.indexValid && s.indexCaseSensitive && !KeyNameEquals(Lines(s)[line], key, true))
        s.indexValid = false;
    Replace(section, line, Store(key, u"=", value, hash.Known() ? hash() : hash.Signature(), hash.Known()));
}

void ByteSections::AppendKeyLine(int section, const String& key, const String& value,
                                 const LazyNameHash& hash, bool caseSensitive) {
    Section& s = sections_[Index(section)];
    const bool indexed = s.indexValid && s.indexCaseSensitive == caseSensitive;
    const Line stored = Store(key, u"=", value, indexed ? hash() : hash.Signature(), indexed);
    s.exact = false;
    if (s.count == s.room) {
        // Out of room: the lines move to a block of their own, with room for more.
        auto own = std::make_unique<std::vector<Line>>();
        own->reserve(RoomFor(s.count));
        own->assign(Lines(s), Lines(s) + s.count);
        own->resize(own->capacity(), kEmptyLine);
        s.room = static_cast<std::uint32_t>(own->size());
        s.lines = own->data();
        s.own = std::move(own);
    }
    Lines(s)[s.count++] = stored;
    MarkStored(s, s.count - 1);
    if (indexed) {
        if (IndexOutgrown(s.indexed, s.index.size(), s.count - 1, s.lineBits))
            BuildIndex(s, s.indexCaseSensitive); // grows the table and enters every line
        else
            EnterIntoIndex(s, static_cast<int>(s.count) - 1, hash(), true);
    } else {
        s.indexValid = false;
    }
}

int ByteSections::AddSection() {
    Section s;
    // Line 0, the rest of the header line, is an empty stored line: no bytes hold the section, and
    // its header is made from its name when it is written.
    s.own = std::make_unique<std::vector<Line>>(RoomFor(1), kEmptyLine);
    s.lines = s.own->data();
    s.count = 1;
    s.room = static_cast<std::uint32_t>(s.own->size());
    sections_.push_back(std::move(s));
    return static_cast<int>(sections_.size()) - 1;
}

std::unique_ptr<TLineList> ByteSections::TakeLines(int section) {
    Section& s = sections_[Index(section)];
    const Line* lines = Lines(s);
    StringList list;
    list.reserve(s.count);
    for (std::uint32_t i = 0; i < s.count; ++i) {
        const Line& line = lines[i];
        if (line.stored) {
            list.emplace_back(Stored(line));
        } else {
            list.emplace_back();
            Decode(p_ + line.offset, line.length, list.back());
        }
    }
    for (std::uint32_t i = 0; i < s.count; ++i)
        if (lines[i].stored) garbage_ += lines[i].length;
    s.own.reset();
    s.lines = nullptr;
    s.index = std::vector<Slot>();
    s.storedLow = 0;
    s.storedHigh = std::vector<std::uint64_t>();
    s.count = 0;
    s.indexValid = false;
    return std::make_unique<TLineList>(std::move(list));
}

std::size_t ByteSections::WrittenLength(int section, const String& name) const {
    const Section& s = sections_[Index(section)];
    if (s.exact) return s.spanEnd - s.spanBegin;
    std::size_t total = name.size() + 6;
    const Line* lines = Lines(s);
    for (std::uint32_t i = 0; i < s.count; ++i)
        total += lines[i].length + 2;
    return total;
}

} // namespace zanvo
