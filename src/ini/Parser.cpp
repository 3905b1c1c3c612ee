// The parser of Parser.h. A pass reads a stretch of the text line by line; the lines and sections it
// finds go into a block of line records, with a little room after each section's lines. Each
// section's records also say whether it can be written back as the text it stands in.
#include "ini/Parser.h"

#include "platform/HelperThreads.h"
#include "text/AsciiBlocks.h"

#include <algorithm>
#include <cstring>

namespace zanvo::ini {

namespace {

// What the lines of a section read so far say about writing it back (see KeptSection::exact).
struct State {
    bool exact = true;       // written back exactly as it stands, so far
    std::size_t blanks = 0;  // empty lines since the section's last line
    bool blanksExact = true; // each of them just a CR LF
    bool crlfOnly = true;    // every line of the section, blank ones included, ended by CR LF
};

// The lines and sections one pass found in a stretch of the text. The last section is left open
// (its state in `open`). A stretch parsed beside the one before it starts with no section: its lines
// up to its first header (the lead) belong to the section open where it begins, known only when
// both are done.
struct Pass {
    std::vector<LineRecord> lines;
    std::vector<KeptSection> sections;
    std::vector<String> names;
    std::size_t first = 0; // where the open section's lines (or the lead) start in `lines`
    State open;
    bool led = false; // the lead ended at a header: its state, its lines and where it ended
    State leadState;
    std::size_t leadCount = 0;
    std::size_t leadEnd = 0;
};

template <class Unit> class Parser {
public:
    Parser(const Unit* p, std::size_t n, const ReadingOf<Unit>& reading, const Tuning& tuning)
        : p_(p), n_(n), reading_(reading), tuning_(tuning) {}

    // Parses [from, to), which starts at a line start, with the leading part open when `leading`;
    // false (and the pass unusable) when the bytes there do not suit a kept text.
    bool Run(Pass& pass, std::size_t from, std::size_t to, bool leading) const;
    // Ends the pass's open section at `at`, where the next header line or the text's end begins.
    // Written back, a section ends with one empty line; the leading part only when it has lines.
    void Close(Pass& pass, const State& state, std::size_t at, bool leading) const;
    // Joins the pass over the stretch that follows `first`'s (up to the end) to it, and closes
    // their sections.
    void Join(Pass& first, Pass& second) const;

private:
    // Adds a line of `length` units at `offset`, whose key name takes `nameLength`; `marked` (bytes
    // only) is the line's first byte that is zero or beyond ASCII.
    void AddLine(Pass& pass, std::size_t offset, std::size_t length, std::size_t nameLength,
                 std::size_t marked) const;
    // Whether bytes [from, to) hold no zero byte and, in UTF-8, are well formed.
    bool Suits(std::size_t from, std::size_t to) const;

    const Unit* p_;
    std::size_t n_;
    const ReadingOf<Unit>& reading_;
    const Tuning& tuning_;
};

template <class Unit> bool Parser<Unit>::Suits(std::size_t from, std::size_t to) const {
    if constexpr (sizeof(Unit) == 1)
        return reading_.utf8 ? IsZeroFreeUtf8(p_ + from, to - from)
                             : std::memchr(p_ + from, 0, to - from) == nullptr;
    else
        return true;
}

// Kept inside the parse loop: a call for each line would cost about what hashing its name does.
template <class Unit>
[[gnu::always_inline]] inline void Parser<Unit>::AddLine(Pass& pass, std::size_t offset, std::size_t length,
                                                         std::size_t nameLength, std::size_t marked) const {
    std::vector<LineRecord>& lines = pass.lines;
    const Unit* name = p_ + offset;
    // Bytes: a name that ends before the line's first byte beyond ASCII is ASCII.
    bool ascii = false;
    if constexpr (sizeof(Unit) == 1)
        ascii = marked >= offset + nameLength || AsciiBytes(name, nameLength, n_ - offset);
    const auto at = static_cast<std::uint32_t>(offset);
    const auto units = static_cast<std::uint32_t>(length);
    // A section large enough has its lines hashed now, while they are at hand; the others get the
    // signature.
    const std::size_t held = lines.size() - pass.first;
    if (held < tuning_.hashedSectionLines) [[likely]] {
        lines.push_back(LineRecord{at, units, SignatureOf(reading_, name, nameLength, ascii), 0, 0});
        return;
    }
    // The section has just grown this large: its earlier lines are hashed too.
    if (held == tuning_.hashedSectionLines)
        for (std::size_t i = pass.first; i < lines.size(); ++i) {
            LineRecord& line = lines[i];
            if (!line.hashed) {
                const Unit* text = p_ + line.offset;
                line.key = NameHashOf(reading_, text, NameLength(text, line.length), n_ - line.offset);
                line.hashed = 1;
            }
        }
    // Made whole here rather than field by field in memory, which would make the copy into the
    // vector wait for those stores.
    lines.push_back(LineRecord{at, units, NameHashOf(reading_, name, nameLength, n_ - offset, ascii), 0, 1});
}

template <class Unit>
[[gnu::always_inline]] inline void Parser<Unit>::Close(Pass& pass, const State& state, std::size_t at,
                                                       bool leading) const {
    KeptSection& s = pass.sections.back();
    s.count = static_cast<std::uint32_t>(pass.lines.size() - s.first);
    const bool withoutLines = leading && s.count <= 1;
    s.exact = state.exact && state.blanksExact && state.blanks == (withoutLines ? 0 : 1);
    s.crlfOnly = state.crlfOnly;
    s.spanEnd = static_cast<std::uint32_t>(at);
    s.room = static_cast<std::uint32_t>(RoomFor(s.count));
    pass.lines.resize(s.first + s.room, kEmptyLine);
}

template <class Unit>
bool Parser<Unit>::Run(Pass& pass, std::size_t from, std::size_t to, bool leading) const {
    const Unit* p = p_;
    // About a line for every 16 units, the room after each section included.
    pass.lines.reserve((to - from) / 16 + 64);
    // The open section's state is kept here while the lines are read, and in the pass at the end.
    State state{};
    if (leading) {
        pass.sections.emplace_back();
        pass.lines.push_back(kEmptyLine); // the leading part's placeholder line 0
    }
    pass.first = 0;
    ascii::BasicLineScanner<Unit> scanner(p, to);
    std::size_t pos = from;
    while (pos < to) {
        const std::size_t lineStart = pos;
        std::size_t equals = 0;
        std::size_t marked = SIZE_MAX; // bytes: the first byte that is zero or beyond ASCII
        const std::size_t end = scanner.Next(pos, equals, marked);
        // A line holding a zero byte or bytes beyond ASCII is checked from there on. Every byte
        // between lines is a line break, and no UTF-8 sequence holds an ASCII byte: checking the
        // lines one by one checks the whole stretch.
        if (marked != SIZE_MAX && !Suits(marked, end)) {
            pass.open = state;
            return false;
        }
        const bool crlf = IsCrLf(p, end, to);
        pos = end + 1 + crlf;
        state.crlfOnly &= crlf;
        const LineParts line = ReadLine(p, lineStart, end);
        if (line.kind == LineKind::Blank) {
            ++state.blanks;
            state.blanksExact = state.blanksExact && lineStart == end && crlf;
            continue;
        }
        if (line.kind == LineKind::Body) {
            // The name ends at the first "=", or with the line (blanks cannot hold an "=").
            AddLine(pass, line.start, line.end - line.start, std::min(equals, line.end) - line.start, marked);
            state.exact &= (state.blanks == 0) & (line.start == lineStart) & (line.end == end) & crlf;
            continue;
        }
        const bool commented = line.kind == LineKind::CommentedHeader;
        String name;
        if (commented) name.push_back(CommentedSectionMark);
        AppendUnits(reading_, p + line.nameBegin, line.nameEnd - line.nameBegin, name);
        if (!pass.sections.empty()) {
            Close(pass, state, lineStart, leading && pass.sections.size() == 1);
        } else if (!pass.led) { // the lead of a stretch without an open section ends here
            pass.led = true;
            pass.leadState = state;
            pass.leadCount = pass.lines.size();
            pass.leadEnd = lineStart;
        }
        KeptSection& s = pass.sections.emplace_back();
        s.first = static_cast<std::uint32_t>(pass.lines.size());
        pass.first = pass.lines.size();
        s.spanBegin = static_cast<std::uint32_t>(lineStart);
        // A name that starts with the mark of commented sections is written back as one.
        const bool markedName = !commented && IsCommentedName(name);
        const bool exact =
            line.start == lineStart && crlf && line.closed && line.restEnd == end && !markedName;
        if (exact) s.headerBegin = static_cast<std::uint32_t>(lineStart);
        const std::size_t restLength = line.restEnd - line.restBegin;
        const Unit* eq = std::char_traits<Unit>::find(p + line.restBegin, restLength, Unit('='));
        AddLine(pass, line.restBegin, restLength,
                eq ? static_cast<std::size_t>(eq - (p + line.restBegin)) : restLength, marked);
        state = State{};
        state.exact = exact;
        state.crlfOnly = crlf;
        pass.names.push_back(std::move(name));
    }
    pass.open = state;
    return true;
}

template <class Unit> void Parser<Unit>::Join(Pass& first, Pass& second) const {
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
        std::vector<LineRecord>().swap(second.lines); // all of them moved to the first block
        return;
    }
    Close(first, open, second.leadEnd, first.sections.size() == 1);
    Close(second, second.open, n_, false);
    // The second pass's sections stay in its block.
    for (KeptSection& section : second.sections) {
        section.second = true;
        first.sections.push_back(std::move(section));
    }
    for (String& name : second.names)
        first.names.push_back(std::move(name));
}

} // namespace

template <class Unit>
bool ParseText(Unit* text, std::size_t n, const ReadingOf<Unit>& reading, const Tuning& tuning,
               const platform::RangeReader* read, ParsedSections& parsed, std::size_t& got) {
    char* const bytes = reinterpret_cast<char*>(text);
    // Reads units [from, from + count) into place, when they are to be read; how many it read.
    const auto readUnits = [&](std::size_t from, std::size_t count) {
        return read ? (*read)(bytes + from * sizeof(Unit), count * sizeof(Unit), from * sizeof(Unit)) /
                          sizeof(Unit)
                    : count;
    };
    const Parser<Unit> parser(text, n, reading, tuning);
    // A large text is read and parsed in two halves at once. The halves meet at the first line
    // start past the middle, which this thread looks for in the units it reads beyond it. A text
    // that turns out not to suit leaves its parse unused.
    Pass first, second;
    bool firstSuits = false, secondSuits = false;
    std::size_t mid = n;
    if (n >= tuning.parallelUnits) {
        const std::size_t half = n / 2;
        const std::size_t ahead = std::min(n, half + std::max<std::size_t>(tuning.splitLookahead, 1));
        std::size_t headGot = 0, tailGot = 0;
        platform::RaisedFlag midKnown;
        const bool ran = platform::RunBeside(
            [&] {
                tailGot = readUnits(ahead, n - ahead);
                midKnown.Wait();
                if (mid < n && tailGot == n - ahead) secondSuits = parser.Run(second, mid, n, false);
            },
            [&] {
                headGot = readUnits(0, ahead);
                if (headGot == ahead) mid = LineStartAfter(text, half, ahead, n);
                midKnown.Raise();
                if (mid < n) firstSuits = parser.Run(first, 0, mid, true);
            });
        if (!ran) {
            mid = n;
            got = readUnits(0, n);
        } else {
            got = headGot < ahead ? headGot : ahead + tailGot;
        }
    } else {
        got = readUnits(0, n);
    }
    if (got != n) return false;
    if (mid < n) {
        if (!firstSuits || !secondSuits) return false;
        parser.Join(first, second);
    } else {
        // One pass: a small text, no line start near the middle, or no second thread.
        if (!parser.Run(first, 0, n, true)) return false;
        parser.Close(first, first.open, n, first.sections.size() == 1);
    }
    parsed.first = std::move(first.lines);
    parsed.second = std::move(second.lines);
    parsed.sections = std::move(first.sections);
    parsed.names = std::move(first.names);
    return true;
}

template bool ParseText<char>(char*, std::size_t, const ByteReading&, const Tuning&,
                              const platform::RangeReader*, ParsedSections&, std::size_t&);
template bool ParseText<char16_t>(char16_t*, std::size_t, const TextReading&, const Tuning&,
                                  const platform::RangeReader*, ParsedSections&, std::size_t&);

} // namespace zanvo::ini
