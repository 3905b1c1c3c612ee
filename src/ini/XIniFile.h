// The system's own INI engine: a whole file held in memory with every section and every non-blank
// line in file order (comments, commented-out sections and duplicates included), lookups and edits
// on it, and the writer that puts it back in the file's own encoding with everything the edit did
// not touch still in place.
//
// How text reads: it is split into lines at CR LF, a lone CR or a lone LF. Each line is stripped of
// characters with codes up to 32 at its start; a line with nothing left is dropped. A line starting
// ";[" is a commented-out section header, stored as a section whose name is CommentedSectionMark
// followed by the text up to the first "]" (all of it without one), with the rest of the line,
// unchanged, as its line 0. A line starting "[" is a section header: the name is the text up to the
// first "]", exactly, and the rest of the line, stripped at its end, is line 0. Any other line is
// stripped at its end and belongs to the current section (the leading part before the first
// header). Nothing else has a meaning: no escapes, quotes, continuations or includes, and no line is
// rejected. A key line's name is the text before its first "=", its value all that follows; nothing
// is trimmed around the "=".
//
// How it is written: the leading part's lines first (followed by an empty line when there are any),
// then each section: its header, line 0 on the same line, its lines, and one empty line. CR LF ends
// every line written.
#pragma once

#include "foundation/TextEncoding.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace zanvo {

namespace ini {
struct Store;
struct DocumentAccess;
} // namespace ini

// Prefix of the stored name of a section whose header was written ";[Name]".
constexpr char16_t CommentedSectionMark = u'\uFFFD';

enum TIniMode : std::uint8_t { imRead = 0, imWrite = 1 };

enum TKeyStatus : std::uint8_t {
    ksValue = 0,   // a key line was found
    ksBare = 1,    // no key line, but a line (line 0 included) equals the key as a whole
    ksMissing = 2, // no such key, or no such section
};

// A section's line list. Line 0 is the rest of the header line after its "]"; lines 1 and up are
// the section's non-blank lines. A document hands out the live list of a section (SectionLines);
// callers may change it in place, and the document writes what they leave.
class TLineList {
public:
    TLineList() = default;
    explicit TLineList(StringList lines) : lines_(std::move(lines)) {}

    int Count() const { return static_cast<int>(lines_.size()); }
    const String& operator[](int index) const { return lines_[static_cast<std::size_t>(index)]; }
    const StringList& Lines() const { return lines_; }
    std::u16string_view View(int index) const { return lines_[static_cast<std::size_t>(index)]; }

    // Changes out of range do nothing.
    void Add(String line);
    void Insert(int index, String line);
    void Delete(int index);
    void Put(int index, String line);
    void Clear();

    // How many changes the list has had: what the document derives from the lines (the key index of
    // a large section) is made again once it has changed.
    std::uint64_t Changes() const { return changes_; }

private:
    StringList lines_;
    std::uint64_t changes_ = 0;
};

// The sections of a document in file order. Entry 0 is the part before the first header, named "".
class TSectionList {
public:
    TSectionList();
    ~TSectionList();

    int Count() const;
    const String& Name(int index) const;
    // The section's live line list. A section the document still keeps as the text it was read from
    // is made a list now, for good: its lines then cost a string each.
    TLineList& Lines(int index) const;

private:
    friend struct ini::DocumentAccess;
    std::unique_ptr<ini::Store> store_;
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
    // The lines of section `index`, line 0 first, as copies: the section stays as it is kept (an
    // index out of range gives no lines).
    void CopySectionLines(std::int32_t index, StringList& lines) const;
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

    // Parses `text` into this document's sections: its lines before the first header continue the
    // last section, its sections follow. The document keeps the text and its lines refer to it. A
    // text of 2^32 units or more is not read: the document then stays as it was, and never Lossless.
    void Parse(const String& text);
    void Parse(String&& text);

private:
    bool ValidIndex(std::int32_t index) const { return index >= 0 && index < Sections.Count(); }
    void Edited();

    String read_; // the value ValueString read last
};

// Reads `fileName` into a new document (CaseSensitive and AutoSave set, Mode imRead, the leading
// part selected). A missing file gives an empty document; a file that exists but cannot be opened,
// or whose text has 2^32 units or more, gives no document.
std::unique_ptr<TXIniFile> LoadXIniFile(const String& fileName);
// LoadXIniFile, then the two flags.
std::unique_ptr<TXIniFile> OpenXIniFile(const String& fileName, bool caseSensitive, bool autoSave);

// The key name of a line: the text before its first "=", the whole line when it has none.
std::u16string_view KeyNameOf(std::u16string_view line);

// The decimal reading of stored integers: an optional sign as the very first character, then
// digits up to the first non-digit, wrapping modulo 2^32; anything else reads as 0.
std::int32_t ParseIniInteger(const String& text);

} // namespace zanvo
