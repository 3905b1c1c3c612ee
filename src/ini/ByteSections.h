// The sections of a file kept as the file's own bytes. Internal to the INI engine.
#pragma once

#include "ini/XIniFile.h"

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace zanvo {

// How the bytes of a file read as UTF-16: well-formed UTF-8, or a single-byte code page that
// keeps ASCII as it is and gives every other byte one unit of its own, above ASCII.
struct ByteReading {
    bool utf8 = true;
    std::array<char16_t, 256> units{}; // code page: the unit of each byte
};

// The reading of the system's ANSI code page, when it is such a code page; null otherwise.
const ByteReading* AnsiByteReading();
// Appends the units of `bytes` in `reading` to `out`.
void DecodeBytes(const ByteReading& reading, const char* bytes, std::size_t count, String& out);

// The sections of a file as its bytes: lines are found, compared, replaced and added without the
// file being decoded as a whole, and what nobody changed is written back as the bytes it was read
// from. Lines that edits write are kept as UTF-16. Every structure character of the format (line
// breaks, blanks, "[", "]", ";", "=") is ASCII, and in these readings an ASCII byte is always that
// character: the lines and sections found in the bytes are those of the decoded text.
//
// A section leaves this form for good when a caller wants it as a TLineList: it is then decoded
// into a plain list. The line numbers, names and first-match rules are those of TLineList.
class ByteSections {
public:
    struct Line {
        std::uint32_t offset; // in the bytes, or (stored) in the pool
        std::uint32_t length; // bytes, or (stored) units
        std::uint32_t key;    // the signature of the line's key name, or its hash once `hashed`
        std::uint16_t stored;
        std::uint16_t hashed;
    };
    // An empty stored line: a placeholder line 0, and the room after a section's lines.
    static constexpr Line kEmptyLine{0, 0, 0, 1, 1};

    ByteSections(Bytes bytes, const ByteReading& reading);
    ByteSections(const ByteSections&) = delete;
    ByteSections& operator=(const ByteSections&) = delete;

    // Reads the bytes, which the constructor was handed unread (sized only), through `read`, and
    // then into sections when they suit this form: well-formed UTF-8 (or any bytes of the code
    // page), no zero byte, and offsets that fit the line records. `got` receives how many bytes were
    // read from the start without a gap. False (and no sections kept) when they are not all there
    // or do not suit. Section 0 is the leading part, whose line 0 is an empty placeholder; `names`
    // receives the name of each section after it.
    bool ParseChecked(std::vector<String>& names, const platform::RangeReader& read, std::size_t& got);

    int Count(int section) const { return static_cast<int>(sections_[Index(section)].count); }
    // The first line (from line 1 on) whose key name equals `key` (folded when !caseSensitive;
    // its hash `hash`), or -1.
    int FindKeyLine(int section, const String& key, bool caseSensitive, const ininames::LazyNameHash& hash);
    // Whether line `line` equals `name` as a whole (compared as TXIniFile::SameName does).
    bool LineEquals(int section, int line, const String& name, bool caseSensitive) const;
    // The value of key line `line`: what follows its first "=", and whether there is one.
    void Value(int section, int line, String& value, bool& hasEquals) const;
    // Line `line` becomes first + second + third, a line whose name hashes to `hash`.
    void SetLine(int section, int line, std::u16string_view first, std::u16string_view second,
                 std::u16string_view third, std::uint32_t hash);
    // SetLine for a line FindKeyLine found for `key`, keeping the index right.
    void SetKeyLine(int section, int line, const String& key, const String& value,
                    const ininames::LazyNameHash& hash, bool caseSensitive);
    void AppendKeyLine(int section, const String& key, const String& value,
                       const ininames::LazyNameHash& hash, bool caseSensitive);
    // Drops the key index of a section (after a change that may leave it wrong).
    void ForgetIndex(int section) { sections_[Index(section)].indexValid = false; }

    // Adds a section that holds only its empty line 0, written after a header made from its name;
    // returns its number.
    int AddSection();

    // The section as a plain list of its lines; it then leaves this form.
    std::unique_ptr<TLineList> TakeLines(int section);

    // The bytes back, when they did not suit.
    Bytes TakeBytes() { return std::move(bytes_); }

    // Where a section's record, lines and bytes lie, for fetching them ahead.
    const void* SectionAddress(int section) const { return &sections_[Index(section)]; }
    const void* LinesAddress(int section) const { return Lines(sections_[Index(section)]); }
    const void* BytesAddress(int section) const { return p_ + sections_[Index(section)].spanBegin; }
    std::size_t BytesLength(int section) const {
        const Section& s = sections_[Index(section)];
        return s.spanEnd - s.spanBegin;
    }

    // ---- writing ----
    // Units the section takes when written, about.
    std::size_t WrittenLength(int section, const String& name) const;
    // Writes the section to `sink` (as the leading part when `leading`), which takes units through
    // Put(std::u16string_view), a line and its CR LF through PutLine(std::u16string_view) and bytes
    // of this reading through PutBytes(const char*, size, reading).
    template <class Sink> void Write(int section, const String& name, bool leading, Sink& sink) const;

    void Decode(const char* bytes, std::size_t count, String& out) const {
        DecodeBytes(reading_, bytes, count, out);
    }

private:
    // A slot of a key index, as ininames::IndexSlot packs it.
    using Slot = std::uint32_t;
    struct Section {
        Line* lines = nullptr;   // line 0, in a block of the parse or in own
        std::uint32_t count = 0; // lines, line 0 included
        std::uint32_t room = 0;  // lines there is room for
        // Key index of a large section, as TLineList keeps it.
        bool indexValid = false;
        bool indexCaseSensitive = true;
        bool second = false;     // parsed by the second pass
        std::uint32_t first = 0; // while parsing: line 0 in its pass's block
        // The lines, once they outgrew their room in the block.
        std::unique_ptr<std::vector<Line>> own;
        // The bytes the section stood in, and whether it is written back as exactly those (see
        // TLineList::exact_), whether all its line breaks were CR LF, and where its header stands
        // as it is written (UINT32_MAX when it does not).
        std::uint32_t spanBegin = 0;
        std::uint32_t spanEnd = 0;
        std::uint32_t headerBegin = UINT32_MAX;
        bool exact = false;
        bool crlfOnly = false;
        // Whether each parsed line followed the one before it in the bytes with just CR LF between
        // them (each line ending with CR LF, so its lines are also `crlfOnly`): lines no edit stored then go
        // out as the bytes between the stored ones, whose numbers are marked, a bit a line: lines 0 to 63 in
        // `storedLow` (most sections have no more), the others in `storedHigh`.
        bool joined = false;
        std::vector<Slot> index;
        std::uint32_t lineBits = 0; // of a slot, for the line number
        std::size_t indexed = 0;
        std::size_t scanned = 0;
        std::uint64_t storedLow = 0;
        std::vector<std::uint64_t> storedHigh;
    };
    // What the lines of a section read so far say about writing it back.
    struct State {
        bool exact = true;
        std::size_t blanks = 0;
        bool blanksExact = true;
        bool crlfOnly = true;
    };

    static std::size_t Index(int section) { return static_cast<std::size_t>(section); }
    Line* Lines(Section& s) { return s.lines; }
    const Line* Lines(const Section& s) const { return s.lines; }
    // The first `limit` units of a line from the bytes at most (all of it when it has fewer) into
    // `out`; returns how many.
    std::size_t Units(const Line& line, char16_t* out, std::size_t limit) const;
    // Calls `use` with the units of the bytes [name, name + length) of a line, decoded on the stack
    // when they are few.
    template <class Use> auto WithUnits(const char* name, std::size_t length, Use&& use) const;
    // Room for the units of a line decoded to be compared.
    struct UnitBuffer {
        char16_t small[128];
        String large;
    };
    // The first `limit` units of a line at most, in `buffer` or (stored) in the pool.
    std::u16string_view Prefix(const Line& line, std::size_t limit, UnitBuffer& buffer) const;
    std::u16string_view Stored(const Line& line) const {
        return std::u16string_view(pool_.data() + line.offset, line.length);
    }
    bool KeyNameEquals(const Line& line, const String& key, bool caseSensitive) const;
    bool SameKeyName(const Line& a, const Line& b, bool caseSensitive) const;
    std::uint32_t LineHash(Line& line) const;
    std::uint32_t Signature(const char* name, std::size_t length, bool ascii) const;
    void BuildIndex(Section& s, bool caseSensitive);
    // Enters a line into the index unless an earlier line holds its name. With `compare` clear,
    // meeting a line of the same hash stops it and gives that line (else -1).
    int EnterIntoIndex(Section& s, int line, std::uint32_t hash, bool compare);
    // Stores a line in the pool, carrying the hash of its name (`hashed`) or its signature, as a
    // parsed line of a small section does (the hash is then made when needed).
    Line Store(std::u16string_view first, std::u16string_view second, std::u16string_view third,
               std::uint32_t key, bool hashed);
    // Line `line` becomes `stored`.
    void Replace(int section, int line, const Line& stored);
    // Marks line `line` as stored, for writing.
    static void MarkStored(Section& s, std::uint32_t line);
    void Discard(const Line& line);
    // The lines and sections one pass of the parser found in a stretch of the bytes. The last
    // section is left open (its state in `open`). A stretch parsed beside the one before it starts
    // with no section: its lines up to its first header (the lead) belong to the section open where
    // it begins, known only when both are done.
    struct Pass {
        std::vector<Line> lines;
        std::vector<Section> sections;
        std::vector<String> names;
        std::size_t first = 0; // where the open section's lines (or the lead) start in `lines`
        State open;
        bool led = false; // the lead ended at a header: its state, its lines and where it ended
        State leadState;
        std::size_t leadCount = 0;
        std::size_t leadEnd = 0;
    };
    // Parses [from, to), which starts at a line start, with the leading part open when `leading`;
    // false (and the pass unusable) when the bytes there do not suit this form.
    bool Run(Pass& pass, std::size_t from, std::size_t to, bool leading) const;
    // Whether bytes [from, to) hold no zero byte and, in UTF-8, are well-formed.
    bool Suits(std::size_t from, std::size_t to) const;
    // Joins the pass over the stretch that follows `first`'s (up to the end) to it, and closes
    // their sections.
    void Join(Pass& first, Pass& second) const;
    void Close(Pass& pass, const State& state, std::size_t at, bool leading) const;
    // Adds a line; no byte before `marked` is beyond ASCII.
    void AddLine(Pass& pass, std::size_t offset, std::size_t length, std::size_t nameLength,
                 std::size_t marked) const;
    // Hashes lines that carry their signature.
    void HashLines(Line* lines, std::size_t count) const;

    Bytes bytes_;
    const char* p_;
    std::size_t n_;
    ByteReading reading_;
    std::vector<Line> lines_;  // the lines the parse found: its first pass's
    std::vector<Line> second_; // and its second's
    std::vector<Section> sections_;
    String pool_;             // lines edits stored
    std::size_t garbage_ = 0; // units of the pool no line uses any more
};

template <class Sink>
void ByteSections::Write(int section, const String& name, bool leading, Sink& sink) const {
    static constexpr std::u16string_view kBreak = u"\r\n";
    const Section& s = sections_[Index(section)];
    if (s.exact) {
        sink.PutBytes(p_ + s.spanBegin, s.spanEnd - s.spanBegin, reading_);
        return;
    }
    const Line* lines = Lines(s);
    // Lines `first` to `last`, which follow each other in the bytes with CR LF between them, go out
    // as one piece of the bytes, with the CR LF after the last of them when the bytes hold it there.
    const auto putRun = [&](std::uint32_t first, std::uint32_t last) {
        const std::uint32_t begin = lines[first].offset;
        const std::uint32_t end = lines[last].offset + lines[last].length;
        if (end + 2 <= n_ && p_[end] == '\r' && p_[end + 1] == '\n') {
            sink.PutBytes(p_ + begin, end + 2 - begin, reading_);
        } else {
            sink.PutBytes(p_ + begin, end - begin, reading_);
            sink.Put(kBreak);
        }
    };
    // In a section whose lines joined, the runs are the lines between the stored ones, which are
    // found from their marks alone.
    const auto putJoinedLines = [&](std::uint32_t from) {
        std::uint32_t run = from; // the first line of the run not yet put
        for (std::size_t word = from / 64; word <= s.storedHigh.size(); ++word) {
            std::uint64_t bits = word == 0 ? s.storedLow : s.storedHigh[word - 1];
            if (word == from / 64) bits &= ~std::uint64_t(0) << (from % 64);
            for (; bits != 0; bits &= bits - 1) {
                const auto line = static_cast<std::uint32_t>(word * 64 + std::countr_zero(bits));
                if (line >= s.count) break;
                __builtin_prefetch(pool_.data() + lines[line].offset);
                if (line > run) putRun(run, line - 1);
                sink.PutLine(Stored(lines[line]));
                run = line + 1;
            }
        }
        if (run < s.count) putRun(run, s.count - 1);
    };
    // Elsewhere each line is looked at: a run goes on while the next line follows in the bytes.
    const auto putLines = [&](std::uint32_t from) {
        if (s.joined) {
            putJoinedLines(from);
            return;
        }
        for (std::uint32_t i = from; i < s.count; ++i) {
            if (lines[i].stored) {
                sink.PutLine(Stored(lines[i]));
                continue;
            }
            const std::uint32_t first = i;
            while (s.crlfOnly && i + 1 < s.count && !lines[i + 1].stored &&
                   lines[i + 1].offset == lines[i].offset + lines[i].length + 2) {
                ++i;
            }
            putRun(first, i);
        }
    };
    if (leading) {
        putLines(1);
        if (s.count > 1) sink.Put(kBreak);
        return;
    }
    if (s.headerBegin != UINT32_MAX && !lines[0].stored) {
        // The header as it stands, line 0 and its CR LF included.
        sink.PutBytes(p_ + s.headerBegin, lines[0].offset + lines[0].length + 2 - s.headerBegin, reading_);
        putLines(1);
    } else {
        const bool commented = !name.empty() && name[0] == CommentedSectionMark;
        sink.Put(commented ? u";[" : u"[");
        sink.Put(std::u16string_view(name).substr(commented ? 1 : 0));
        sink.Put(u"]");
        putLines(0);
    }
    sink.Put(kBreak);
}

} // namespace zanvo
