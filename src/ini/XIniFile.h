// The system's own INI engine: a whole file held in memory with every section and every non-blank
// line in file order (comments, commented-out sections and duplicates included), lookups and edits
// on it, and the writer that puts it back in the file's own encoding with everything the edit did
// not touch still in place.
#pragma once

#include "foundation/TextEncoding.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace zanvo {

namespace ininames {
class LazyNameHash;
}

class ParsePass;
class ByteSections;
struct ByteReading;

// Prefix of the stored name of a section whose header was written ";[Name]".
constexpr char16_t CommentedSectionMark = u'\uFFFD';

enum TIniMode : std::uint8_t { imRead = 0, imWrite = 1 };

enum TKeyStatus : std::uint8_t {
    ksValue = 0,   // a key line was found
    ksBare = 1,    // no key line, but a line (line 0 included) equals the key as a whole
    ksMissing = 2, // no such key, or no such section
};

// A section's line list. Line 0 is the rest of the header line after its "]"; lines 1 and up are
// the section's non-blank lines. Callers may change a list they got from SectionLines in place;
// the document writes what they leave.
//
// A list the parser fills refers to the document's text instead of holding a string per line, and
// keeps the lines that edits store beside it; the first call that needs its lines as strings
// (operator[], Lines, or a change through the operations below) turns it into a plain list.
class TLineList {
public:
    TLineList() = default;
    explicit TLineList(StringList lines) : lines_(std::move(lines)) {}

    int Count() const { return static_cast<int>(text_ ? refs_.size() : lines_.size()); }
    const String& operator[](int index) const { return Lines()[static_cast<std::size_t>(index)]; }
    const StringList& Lines() const;
    // Line `index` without making a string of it; valid until the list changes.
    std::u16string_view View(int index) const;

    void Add(String line);
    void Insert(int index, String line);
    void Delete(int index);
    void Put(int index, String line);
    void Clear();

private:
    friend class TXIniFile;
    friend class TSectionList;
    friend class ParsePass;

    // A line of a list that refers to the text: where it is, in the text or (stored) in the
    // list's pool of lines that edits made; and either the hash of its key name (`hashed`) or, for
    // a parsed line whose hash nobody has needed yet, the name's cheap signature. Either rules out
    // most lines of a search without reading them; an index needs the hashes.
    struct Ref {
        std::uint64_t offset : 62;
        std::uint64_t stored : 1;
        std::uint64_t hashed : 1;
        std::uint32_t length;
        std::uint32_t hash;
    };

    // From now on the list refers to `text`; lines it held or referred to elsewhere are stored.
    void UseText(const std::shared_ptr<const String>& text);
    // Stores the line first + second + third in the pool, returning its reference.
    Ref Store(std::u16string_view first, std::u16string_view second, std::u16string_view third,
              std::uint32_t hash);
    // Counts a reference's stored line as unused, writing the pool anew when that is most of it.
    void Discard(const Ref& ref);
    // Replaces a line, or appends one (first + second + third, whose key name hashes to `hash`),
    // or removes one, in either form of the list.
    void SetLine(int index, std::u16string_view first, std::u16string_view second, std::u16string_view third,
                 std::uint32_t hash);
    void PushLine(std::u16string_view first, std::u16string_view second, std::u16string_view third,
                  std::uint32_t hash);
    void EraseLine(int index);
    // Makes the list a plain list of strings.
    void Materialize() const;

    // The first line (from line 1 on) whose key name equals `key` (already lower-cased when
    // `caseSensitive` is clear; its name hash `hash`), or -1.
    int FindKeyLine(const String& key, bool caseSensitive, const ininames::LazyNameHash& hash) const;
    // Whether line `index` equals `name` as a whole, and the value of key line `index`: what
    // follows its first "=", and whether there is one.
    bool LineEquals(int index, const String& name, bool caseSensitive) const;
    void Value(int index, String& value, bool& hasEquals) const;
    void ForgetIndex() const { indexValid_ = false; }
    // Makes line `index`, which FindKeyLine found for `key`, key=value, keeping the index right.
    void SetKeyLine(int index, const String& key, const String& value, const ininames::LazyNameHash& hash,
                    bool caseSensitive);
    // Appends key=value, keeping the index current.
    void AppendKeyLine(const String& key, const String& value, const ininames::LazyNameHash& hash,
                       bool caseSensitive);
    std::uint32_t LineHash(int index) const;
    void BuildIndex(bool caseSensitive) const;
    void InsertIntoIndex(int lineIndex) const;
    // Enters a line into the index (with room in the table) unless an earlier line holds its key
    // name. With `compare` clear, meeting a line of the same hash stops it and gives that line
    // (else -1), leaving the names to be compared by the caller.
    int EnterIntoIndex(int lineIndex, std::uint32_t hash, bool compare) const;
    // Whether lines `a` and `b` have the same key name.
    bool SameKeyName(int a, int b, bool caseSensitive) const;

    mutable StringList lines_;                   // the lines, while the list holds them itself
    mutable std::shared_ptr<const String> text_; // the text the lines refer to, or null
    mutable const char16_t* base_ = nullptr;     // its first unit
    // Whether the list is unchanged since it was read and its lines stood in the text exactly as
    // they are written back (header, line breaks, one empty line after them): it is then written
    // as text[spanBegin_, spanEnd_) in one piece. Any change clears it.
    mutable bool exact_ = false;
    std::size_t spanBegin_ = 0;
    std::size_t spanEnd_ = 0;
    // Where the section's header line starts in the text, when it stood there just as it is
    // written ("[", the name, "]", line 0, CR LF); SIZE_MAX otherwise. While line 0 still refers to
    // the text and the name still reads there, the header goes out as that text.
    std::size_t headerBegin_ = SIZE_MAX;
    // Whether every line break the parser met in the section was CR LF: two lines still referring
    // to the text, the second starting two units after the first ends, then stand there with
    // exactly CR LF between them, as they are written.
    bool crlfOnly_ = false;
    mutable std::vector<Ref> refs_;
    mutable String pool_;             // lines stored by edits while the list refers to the text
    mutable std::size_t garbage_ = 0; // units of the pool no line uses any more
    // Open-addressing index from key name to the first line holding it. Built for a large section
    // once plain scans have cost about as much as building it; dropped by any outside change.
    mutable std::vector<std::uint32_t> index_; // slots as ininames::IndexSlot packs them
    mutable std::uint32_t lineBits_ = 0;
    mutable std::size_t indexed_ = 0; // lines entered into the index
    mutable std::size_t scanned_ = 0; // lines compared by plain scans since the index was built
    mutable bool indexValid_ = false;
    mutable bool indexCaseSensitive_ = true;
};

// The sections of a document in file order. Entry 0 is the part before the first header, named "".
// The sections of a UTF-8 or single-byte ANSI file are kept as the file's own bytes (ByteSections)
// until a caller wants one as a list: lookups, edits and writing work on the bytes directly.
class TSectionList {
public:
    TSectionList();
    ~TSectionList();
    TSectionList(const TSectionList&) = delete;
    TSectionList& operator=(const TSectionList&) = delete;

    int Count() const { return static_cast<int>(entries_.size()); }
    const String& Name(int index) const { return entries_[static_cast<std::size_t>(index)].name; }
    // The section's live line list (a section still kept as the file's bytes becomes one now).
    TLineList& Lines(int index) const;

private:
    friend class TXIniFile;
    friend class ParsePass;
    struct Entry {
        String name;
        std::unique_ptr<TLineList> lines; // null while the section is kept as bytes
        std::int32_t bytes = -1;          // the section in bytes_, or -1
        // Where the list's line references and its text lay when it was appended, and how many
        // bytes: fetched ahead while a lookup compares the name. Kept as plain numbers, never read
        // through: once stale they only cost a useless fetch.
        std::uintptr_t refsHint = 0;
        std::uintptr_t textHint = 0;
        std::uint32_t refsBytes = 0;
        std::uint32_t textBytes = 0;
    };

    void Append(String name, std::unique_ptr<TLineList> lines);
    // Appends section `section` of bytes_.
    void AppendBytes(String name, std::int32_t section);
    // Appends a new section without lines: kept among bytes_, when the document is, like the
    // sections read.
    void AppendNew(String name);
    // Appends an entry, entering its name into the name table when there is one.
    void Push(Entry entry);
    int IndexOf(const String& name, bool caseSensitive) const;
    // The section of bytes_ that entry `index` still is, or -1.
    std::int32_t BytesOf(int index) const { return entries_[static_cast<std::size_t>(index)].bytes; }

    // The sections of a file read as its own bytes, while any entry still is one of them.
    std::unique_ptr<ByteSections> bytes_;
    mutable std::vector<Entry> entries_;
    // Open-addressing table from a section name (compared as IndexOf compares) to the first
    // section of that name: slots hold index + 1 (0 when free) and bits of the name's hash, so that
    // names are compared only when those agree. Rebuilt when stale.
    struct NameSlot {
        std::int32_t section;
        std::uint32_t tag;
    };
    mutable std::vector<NameSlot> byName_;
    mutable std::size_t named_ = 0;   // sections entered into the table
    mutable std::size_t scanned_ = 0; // names compared by plain scans while there was no table
    mutable bool byNameValid_ = false;
    mutable bool byNameCaseSensitive_ = true;

    void BuildNameTable(bool caseSensitive) const;
    // Enters section `index` unless an earlier section has its name (with room in the table).
    void EnterName(int index) const;
};

class TXIniFile {
public:
    TXIniFile();
    // Releasing the document writes it when AutoSave is set and it is still Modified.
    ~TXIniFile();
    TXIniFile(const TXIniFile&) = delete;
    TXIniFile& operator=(const TXIniFile&) = delete;

    String FileName;
    TSectionList Sections;
    TTextEncoding Encoding = teAnsi;
    std::int32_t SectionIndex = 0;
    String Section;
    TIniMode Mode = imRead;
    bool CaseSensitive = true;
    bool AutoSave = true;
    bool Modified = false;
    bool FileExisted = false;
    // Whether the text holds every byte of the file. A file cut at a zero character, with a broken
    // last code unit or with a UTF-32 unit that had to be replaced is never written back: the
    // bytes the text could not hold would be lost. (Malformed UTF-8 is held, as escaped bytes.)
    bool Lossless = true;

    // ---- current-section style ----
    void SetSection(const String& name);
    void SetSectionIndex(std::int32_t index);
    // Writes `value` in imWrite and returns it; in imRead returns the stored value, or `value` when
    // there is none. The result refers to `value` or to the document's copy of what it read, so it
    // holds until the next call: callers keep a copy, and a write costs no copy of the value.
    const String& ValueString(const String& key, const String& value);
    bool ValueBoolean(const String& key, bool value);
    std::int32_t ValueInteger(const String& key, std::int32_t value);
    void SectionData(StringList& lines);
    void ClearKey(const String& key);
    TKeyStatus GetCurrentValue(const String& key, String& value) const;

    // ---- explicit style ----
    std::int32_t IndexOfSection(const String& name) const;
    std::int32_t LastSectionIndex() const { return Sections.Count() - 1; }
    void SectionNameAt(std::int32_t index, String& name) const;
    TLineList* SectionLines(std::int32_t index);
    TKeyStatus GetValue(std::int32_t index, const String& key, String& value) const;
    // GetValue that also tells whether the key line found holds an "=" (a line holding the key
    // alone also answers ksValue, with the empty value).
    TKeyStatus GetValue(std::int32_t index, const String& key, String& value, bool& hasEquals) const;
    TKeyStatus GetValueIn(const String& section, const String& key, String& value) const;
    // The index of the line that GetValue reads for `key` in section `index`: its key line, or else
    // a line that equals the key as a whole (line 0 included); -1 when there is none.
    std::int32_t KeyLineIndex(std::int32_t index, const String& key) const;
    TKeyStatus GetBool(std::int32_t index, const String& key, bool& value) const;
    TKeyStatus GetInt(std::int32_t index, const String& key, std::int32_t& value) const;
    void SetValue(std::int32_t index, const String& key, const String& value);
    void SetBool(std::int32_t index, const String& key, bool value);
    void SetInt(std::int32_t index, const String& key, std::int32_t value);
    void SetValueIn(const String& section, const String& key, const String& value);
    void DeleteKey(std::int32_t index, const String& key);
    void DeleteSection(std::int32_t index);
    void InsertSection(std::int32_t index, const String& name, std::unique_ptr<TLineList> lines);

    // ---- writing ----
    void Save();
    // Writes the document whether or not it was modified; returns whether the file was written.
    bool ForceSave();
    // Serialises the document and stores it under `fileName` in `encoding`. Returns whether the
    // file was written (callers following the silent rule ignore it).
    bool WriteXIniFile(const String& fileName, TTextEncoding encoding);
    // The document as the text it is written as.
    String SerializeText() const;

    // Parses `text` into this document's sections (after the leading part it starts with). The
    // document keeps the text and its lines refer to it.
    void Parse(const String& text);
    void Parse(String&& text);

private:
    bool ValidIndex(std::int32_t index) const { return index >= 0 && index < Sections.Count(); }
    String KeyForSearch(const String& key) const;
    // Lookups and edits on a section's lines: a TLineList, or a section kept as bytes seen through
    // the same operations. FindKey: the line FindKeyLine finds for `key`, whose name hashes to
    // `hash`. FindBareLine: a line, line 0 included, that equals `key` as a whole.
    template <class Lines>
    int FindKey(const Lines& lines, const String& key, const ininames::LazyNameHash& hash) const;
    int FindKey(const TLineList& lines, const String& key) const;
    template <class Lines> int FindBareLine(const Lines& lines, const String& key) const;
    // The line a lookup of `key` reads: its key line (`keyLine` set), or a bare line; -1 for none.
    template <class Lines> int LocateKey(const Lines& lines, const String& key, bool& keyLine) const;
    template <class Lines>
    TKeyStatus ReadValue(const Lines& lines, const String& key, String& value, bool& hasEquals) const;
    template <class Lines> void WriteValue(Lines& lines, const String& key, const String& value);
    // Takes sections read and parsed from a file's bytes as the document's (a new document only).
    void UseBytes(std::unique_ptr<ByteSections> sections, std::vector<String>& names);
    void Edited();
    // The number of units the written text takes, about.
    std::size_t TextLength() const;
    // Puts the text the document is written as into `sink`, piece by piece.
    template <class Sink> void WriteText(Sink& sink) const;

    friend std::unique_ptr<TXIniFile> LoadXIniFile(const String& fileName);
    String read_;                          // the value ValueString read last
    std::shared_ptr<const String> parsed_; // the text the last Parse read
    // The bytes of the file that text was decoded from (after its mark), empty when there are none:
    // what stands unchanged in the text is written as these bytes again.
    Bytes source_;
    TTextEncoding sourceEncoding_ = teAnsi;
};

// Texts of at least this many units are parsed in two halves at once, the second on a thread of its
// own. Tests lower it to check that the halves join exactly as one pass reads the text.
extern std::size_t ParallelUnits;
// A file read in halves meets in a line start this many bytes past its middle at most (else it is
// read in one pass). Tests lower it so that the second half is read beside the first.
extern std::size_t SplitLookahead;

// Sections that reach this many lines have their key names hashed while the text is parsed, on the
// parser's processors: their index nearly always pays. Smaller sections are hashed only when they
// are searched often enough to be indexed. Tests lower it to reach both.
extern std::size_t HashedSectionLines;

// Reads `fileName` into a new document (CaseSensitive and AutoSave set, Mode imRead, the leading
// part selected). A missing file gives an empty document; a file that exists but cannot be opened
// gives no document.
std::unique_ptr<TXIniFile> LoadXIniFile(const String& fileName);
// LoadXIniFile, then the two flags.
std::unique_ptr<TXIniFile> OpenXIniFile(const String& fileName, bool caseSensitive, bool autoSave);

// The hash under which a line is found by its key name (the text before its first "="). Names that
// are equal with or without case hash alike, and different names may share a hash: tests use it to
// find such names.
std::uint32_t KeyNameHash(std::u16string_view line);

// The key name of a line: the text before its first "=", the whole line when it has none.
std::u16string_view KeyNameOf(std::u16string_view line);

// The decimal reading of stored integers: an optional sign as the very first character, then
// digits up to the first non-digit, wrapping modulo 2^32; anything else reads as 0.
std::int32_t ParseIniInteger(const String& text);

} // namespace zanvo
