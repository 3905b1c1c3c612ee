// The INI format's line rules, the one place they are written: what is blank, where a line ends and
// the next one starts, what a line is (blank, a header or commented-out header with its name and the
// rest after "]", or a body line), where a key name ends, how names compare with and without case,
// and how a header is written. Internal to the INI engine.
//
// Every form a document is kept in reads its lines through these: the bytes of an ANSI or UTF-8
// file (`Unit` char: every structure character of the format is ASCII, and in those readings an
// ASCII byte is always that character), UTF-16 text (`Unit` char16_t), and plain lists of strings.
// Comparisons take a cursor that reads a line as UTF-16 units, whatever it is kept as.
#pragma once

#include "ini/XIniFile.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace zanvo::ini {

// Characters with codes up to 32 are blank: stripped at a line's start, at a body line's end and at
// the end of a header's rest.
template <class Unit> constexpr bool IsBlank(Unit unit) {
    return static_cast<std::make_unsigned_t<Unit>>(unit) <= 32;
}

template <class Unit> constexpr bool IsBreak(Unit unit) {
    return unit == Unit('\r') || unit == Unit('\n');
}

// Whether CR LF stands at `at` among `n` units: such a pair is one line break. Both units are
// compared as one word.
template <class Unit> bool IsCrLf(const Unit* p, std::size_t at, std::size_t n) {
    using Pair = std::conditional_t<sizeof(Unit) == 1, std::uint16_t, std::uint32_t>;
    constexpr Unit kCrLf[2] = {Unit('\r'), Unit('\n')};
    Pair pair = 0, crlf = 0;
    std::memcpy(&crlf, kCrLf, sizeof crlf);
    if (at + 1 < n) std::memcpy(&pair, p + at, sizeof pair);
    return pair == crlf;
}

// The length of the line break that starts at `end` (a CR or LF, end < n).
template <class Unit> std::size_t BreakLength(const Unit* p, std::size_t end, std::size_t n) {
    return IsCrLf(p, end, n) ? 2 : 1;
}

// The first line start after `at` that the units before `readable` settle: just past a LF, or past
// a CR whose next unit is there and is no LF; `none` when there is none.
template <class Unit>
std::size_t LineStartAfter(const Unit* p, std::size_t at, std::size_t readable, std::size_t none) {
    for (std::size_t i = at; i + 1 < readable; ++i)
        if (p[i] == Unit('\n') || (p[i] == Unit('\r') && p[i + 1] != Unit('\n'))) return i + 1;
    return none;
}

enum class LineKind : std::uint8_t {
    Blank,           // nothing but blanks: dropped
    Header,          // "[Name]rest": a section starts
    CommentedHeader, // ";[Name]rest": a commented-out section starts, named with the mark
    Body,            // any other line, the current section's
};

// The parts of a line, as positions in the text it stands in. Only those of its kind are set.
struct LineParts {
    LineKind kind;
    std::size_t start; // the first unit that is not blank
    // A body line's end without its blanks; a header's name and its rest after the "]" (for a
    // plain header without the blanks at its end, for a commented one as it stands).
    std::size_t end;
    std::size_t nameBegin, nameEnd;
    std::size_t restBegin, restEnd;
    bool closed; // a header's name ended at a "]"
};

// What the line [begin, end) (its break not included) is. A header's name is the text up to the
// first "]", exactly (all of the rest of the line without one). Kept inside the parse loop.
template <class Unit>
[[gnu::always_inline]] inline LineParts ReadLine(const Unit* p, std::size_t begin, std::size_t end) {
    LineParts line;
    line.kind = LineKind::Blank;
    std::size_t start = begin;
    while (start < end && IsBlank(p[start]))
        ++start;
    line.start = start;
    if (start == end) return line;
    const bool commented = p[start] == Unit(';') && start + 1 < end && p[start + 1] == Unit('[');
    if (!commented && p[start] != Unit('[')) {
        line.kind = LineKind::Body;
        line.end = end;
        while (line.end > start && IsBlank(p[line.end - 1]))
            --line.end;
        return line;
    }
    line.kind = commented ? LineKind::CommentedHeader : LineKind::Header;
    line.nameBegin = start + (commented ? 2 : 1);
    const Unit* close = std::char_traits<Unit>::find(p + line.nameBegin, end - line.nameBegin, Unit(']'));
    line.closed = close != nullptr;
    line.nameEnd = close ? static_cast<std::size_t>(close - p) : end;
    line.restBegin = close ? line.nameEnd + 1 : end;
    line.restEnd = end;
    if (!commented)
        while (line.restEnd > line.restBegin && IsBlank(p[line.restEnd - 1]))
            --line.restEnd;
    return line;
}

// ---- names ----------------------------------------------------------------------------------------

// Where a line's key name ends: at its first "=", or with the line.
inline std::size_t NameEnd(std::u16string_view line) {
    const std::size_t eq = line.find(u'=');
    return eq == std::u16string_view::npos ? line.size() : eq;
}

// A key holding "=" is no line's key name: names end before the first one.
bool HoldsEquals(std::u16string_view key);

// Without case, key names compare lower-cased and section names upper-cased, each unit as the
// system maps it (ASCII letters directly).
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

// `key` folded as key names are compared without case (as it is with case).
String FoldedKey(const String& key, bool caseSensitive);

bool SameSectionName(std::u16string_view a, std::u16string_view b, bool caseSensitive);

// Cursors read a line as UTF-16 units: Next(unit) gives the next one, or false at the line's end.

// A line held as UTF-16.
class UnitCursor {
public:
    explicit UnitCursor(std::u16string_view line) : p_(line.data()), end_(line.data() + line.size()) {}
    bool Next(char16_t& unit) {
        if (p_ == end_) return false;
        unit = *p_++;
        return true;
    }

private:
    const char16_t* p_;
    const char16_t* end_;
};

// Whether the key name of the line `line` reads equals `key` (already folded when comparing without
// case), for a key without "=": the line must go on with "=" after the key, or end there.
template <class Cursor> bool KeyNameEquals(Cursor line, std::u16string_view key, bool caseSensitive) {
    char16_t unit = 0;
    for (const char16_t wanted : key)
        if (!line.Next(unit) || FoldKey(unit, caseSensitive) != wanted) return false;
    return !line.Next(unit) || unit == u'=';
}

// Whether the line `line` reads is `name` as a whole.
template <class Cursor> bool LineEquals(Cursor line, std::u16string_view name, bool caseSensitive) {
    char16_t unit = 0;
    for (const char16_t wanted : name)
        if (!line.Next(unit) || FoldKey(unit, caseSensitive) != FoldKey(wanted, caseSensitive)) return false;
    return !line.Next(unit);
}

// Whether two lines have the same key name.
template <class CursorA, class CursorB> bool SameKeyName(CursorA a, CursorB b, bool caseSensitive) {
    for (;;) {
        char16_t x = u'=', y = u'=';
        const bool moreA = a.Next(x) && x != u'=';
        const bool moreB = b.Next(y) && y != u'=';
        if (!moreA || !moreB) return moreA == moreB;
        if (FoldKey(x, caseSensitive) != FoldKey(y, caseSensitive)) return false;
    }
}

// ---- headers as written -----------------------------------------------------------------------------

inline bool IsCommentedName(std::u16string_view name) {
    return !name.empty() && name[0] == CommentedSectionMark;
}

// A section's header is written "[Name]", a commented-out one ";[Name]" with the name after its
// mark; line 0 follows on the same line. A name read from "[Name]" that starts with the mark is thus
// written back as a commented-out header.
inline std::u16string_view HeaderOpening(std::u16string_view name) {
    return IsCommentedName(name) ? u";[" : u"[";
}
inline std::u16string_view ShownName(std::u16string_view name) {
    return IsCommentedName(name) ? name.substr(1) : name;
}

} // namespace zanvo::ini
