// Sections kept as the text they were read from: the bytes of a UTF-8 or single-byte ANSI file, or
// UTF-16 text. Each line is a record of where it stands, in the text or (once an edit stored it) in
// a pool of edited UTF-16 lines; lines are found, compared, replaced and added without the text
// being decoded, and what nobody changed is written back as the text it was read from. One template
// serves both kinds of text. A section leaves this form for good when a caller wants it as a plain
// list. Internal to the INI engine.
#pragma once

#include "ini/KeyIndex.h"
#include "ini/Tuning.h"
#include "ini/UnitReading.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zanvo::ini {

class OutputSink;

// A line of a kept section: where it stands, in the text or (stored) in the pool, and what a search
// compares first: the signature of its key name, or the name's hash once it is `hashed`.
struct LineRecord {
    std::uint32_t offset; // units into the text, or (stored) into the pool
    std::uint32_t length; // units
    std::uint32_t key;
    std::uint16_t stored;
    std::uint16_t hashed;
};
// An empty stored line: the leading part's line 0, and the room after a section's lines.
inline constexpr LineRecord kEmptyLine{0, 0, 0, 1, 1};

// A little room after a section's lines: the first lines an edit adds need no block of their own.
inline std::size_t RoomFor(std::size_t count) {
    return count + 4 + count / 16;
}

// A section of a kept text.
struct KeptSection {
    LineRecord* lines = nullptr;                  // line 0, in a block of the parse or in `own`
    std::uint32_t count = 0;                      // lines, line 0 included
    std::uint32_t room = 0;                       // lines there is room for
    std::unique_ptr<std::vector<LineRecord>> own; // the lines, once they outgrew their room
    // The text the section stood in; whether it is written back as exactly that text (unchanged
    // since it was read, and it stood there just as it is written: header, lines, CR LF after each,
    // one empty line after them); whether every line break it had was CR LF; and where its header
    // stands as it is written ("[", the name, "]", line 0, CR LF), UINT32_MAX when it does not.
    std::uint32_t spanBegin = 0;
    std::uint32_t spanEnd = 0;
    std::uint32_t headerBegin = UINT32_MAX;
    bool exact = false;
    bool crlfOnly = false;
    KeyIndex index;
    // While parsing: which pass's block holds the lines, and where line 0 stands in it.
    bool second = false;
    std::uint32_t first = 0;
};

// What a parse of a kept text found: the blocks of line records of its passes, the sections (section
// 0 the leading part) and the names of the sections after it.
struct ParsedSections {
    std::vector<LineRecord> first;
    std::vector<LineRecord> second;
    std::vector<KeptSection> sections;
    std::vector<String> names;
};

// The operations a document uses on its kept sections, whatever text they are kept in. Lines are
// numbered as in a TLineList. An edit answers false, having changed nothing, when the pool of edited
// lines cannot take the line (it is addressed in 32 bits): the section must leave this form first.
class KeptSections {
public:
    virtual ~KeptSections() = default;

    virtual int Count(int section) const = 0;
    // The first line (from line 1 on) whose key name is `key` (folded when comparing without case;
    // its hash `hash`), or -1.
    virtual int FindKeyLine(int section, const String& key, bool caseSensitive, const LazyNameHash& hash) = 0;
    // Whether line `line` is `name` as a whole.
    virtual bool LineEquals(int section, int line, const String& name, bool caseSensitive) const = 0;
    // The value of key line `line`: what follows its first "=", and whether there is one.
    virtual void Value(int section, int line, String& value, bool& hasEquals) const = 0;
    // Line `line`, which FindKeyLine found for `key`, becomes key=value, the index kept right.
    virtual bool SetKeyLine(int section, int line, const String& key, const String& value,
                            const LazyNameHash& hash, bool caseSensitive) = 0;
    // Line `line` becomes key=value, a line whose name hashes to `hash`; the index is dropped.
    virtual bool SetLine(int section, int line, const String& key, const String& value,
                         std::uint32_t hash) = 0;
    virtual bool AppendKeyLine(int section, const String& key, const String& value, const LazyNameHash& hash,
                               bool caseSensitive) = 0;
    virtual void EraseLine(int section, int line) = 0;
    // Adds a section that holds only its empty line 0; returns its number.
    virtual int AddSection() = 0;
    // The section's lines as strings; TakeLines also ends the section's kept form.
    virtual void CopyLines(int section, StringList& lines) const = 0;
    virtual StringList TakeLines(int section) = 0;
    // Units the section takes when written, about.
    virtual std::size_t WrittenLength(int section, const String& name) const = 0;
    virtual void Write(int section, const String& name, bool leading, OutputSink& sink) const = 0;
};

template <class Unit> class KeptText final : public KeptSections {
public:
    using Text = std::basic_string<Unit>;
    using Reading = ReadingOf<Unit>;

    // Keeps `text` and the sections a parse of it found.
    KeptText(Text text, const Reading& reading, ParsedSections parsed, const Tuning& tuning);
    KeptText(const KeptText&) = delete;
    KeptText& operator=(const KeptText&) = delete;

    int Count(int section) const override { return static_cast<int>(At(section).count); }
    int FindKeyLine(int section, const String& key, bool caseSensitive, const LazyNameHash& hash) override;
    bool LineEquals(int section, int line, const String& name, bool caseSensitive) const override;
    void Value(int section, int line, String& value, bool& hasEquals) const override;
    bool SetKeyLine(int section, int line, const String& key, const String& value, const LazyNameHash& hash,
                    bool caseSensitive) override;
    bool SetLine(int section, int line, const String& key, const String& value, std::uint32_t hash) override;
    bool AppendKeyLine(int section, const String& key, const String& value, const LazyNameHash& hash,
                       bool caseSensitive) override;
    void EraseLine(int section, int line) override;
    int AddSection() override;
    void CopyLines(int section, StringList& lines) const override;
    StringList TakeLines(int section) override;
    std::size_t WrittenLength(int section, const String& name) const override;
    void Write(int section, const String& name, bool leading, OutputSink& sink) const override;

    // ---- for the section views of KeptText.cpp ----
    const KeptSection& At(int section) const { return sections_[static_cast<std::size_t>(section)]; }
    KeptSection& At(int section) { return sections_[static_cast<std::size_t>(section)]; }
    // A line's units as UTF-16, one at a time, and the hash of its key name (kept in the record).
    UnitCursor StoredCursor(const LineRecord& line) const { return UnitCursor(Stored(line)); }
    std::u16string_view Stored(const LineRecord& line) const {
        return std::u16string_view(pool_.data() + line.offset, line.length);
    }
    const Unit* TextOf(const LineRecord& line) const { return text_.data() + line.offset; }
    std::uint32_t LineHash(LineRecord& line) const;
    bool KeyNameEquals(const LineRecord& line, const String& key, bool caseSensitive) const;
    bool SameKeyName(const LineRecord& a, const LineRecord& b, bool caseSensitive) const;
    // Appends a line's units to `out`.
    void AppendLine(const LineRecord& line, String& out) const;
    // Puts lines [from, count) of a section to `sink`, each with CR LF; unedited lines that follow
    // each other in the text with CR LF between them go out as one piece of it.
    void PutLines(const KeptSection& s, std::uint32_t from, OutputSink& sink) const;
    void PutText(std::size_t begin, std::size_t end, OutputSink& sink) const;
    const Text& Units() const { return text_; }
    const Tuning& Tunes() const { return tuning_; }

private:
    // Stores key=value in the pool, carrying `key` as a hash (`hashed`) or a signature; false when
    // the pool cannot take it.
    bool Store(const String& name, const String& value, std::uint32_t key, bool hashed, LineRecord& stored);
    // Line `line` of a section becomes `stored`; its old text, if stored, is counted as unused.
    void Replace(KeptSection& s, int line, const LineRecord& stored);
    void Discard(const LineRecord& line);

    Text text_;
    Reading reading_;
    Tuning tuning_;
    std::vector<LineRecord> first_;  // the line records of the parse's first pass
    std::vector<LineRecord> second_; // and of its second
    std::vector<KeptSection> sections_;
    String pool_;             // lines edits stored
    std::size_t garbage_ = 0; // units of the pool no line uses any more
};

extern template class KeptText<char>;
extern template class KeptText<char16_t>;

} // namespace zanvo::ini
