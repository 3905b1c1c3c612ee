// The document of XIniFile.h: its lookups and edits in both styles, parsing a text into it, loading
// a file, and writing it back. The rules themselves live in the units it calls: LineGrammar (lines),
// SectionEdits (lookups and edits), Parser (text to sections), Writer (layout).
#include "ini/XIniFile.h"

#include "ini/Parser.h"
#include "ini/SectionEdits.h"
#include "ini/Store.h"
#include "ini/Writer.h"

#include <string>

namespace zanvo {

using ini::DocumentAccess;

// Keeps an INI document in one store, reached through DocumentAccess, and moves text between it
// and a file. A load either adopts the file's bytes as they stand or decodes them and hands the
// text to Parse. Lookups and edits work on a section index; the current-section calls pass on
// SectionIndex, and the calls by section name resolve it first. SetValue, the deletes and a
// writing SectionData finish in Edited, which marks the document and, with AutoSave, writes the
// file at once. A section is either kept text (kept >= 0) or a line list, and the writing code
// must handle both.
std::u16string_view KeyNameOf(std::u16string_view line) {
    return line.substr(0, ini::NameEnd(line));
}

// Reads the sign, then digits until something else comes: "-12x" gives 12, stops at "x" and
// returns -12. Empty text, " 5" and "+-5" all give 0, because no digit stands where the loop
// starts.
std::int32_t ParseIniInteger(const String& text) {
    std::size_t i = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == u'-' || text[0] == u'+')) {
        negative = text[0] == u'-';
        i = 1;
    }
    // Unsigned arithmetic makes overflow wrap instead of being undefined: "4294967297" comes out
    // as 1.
    std::uint32_t number = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        number = number * 10u + (text[i] - u'0');
    if (negative) number = 0u - number;
    return static_cast<std::int32_t>(number);
}

namespace {

// Splits text into lines at CR LF, lone CR and lone LF, as SectionData's copy through text does.
// Text after the last line break is the last line; nothing follows a final break.
void SplitLines(const String& text, StringList& out) {
    // Empty lines are kept and `out` is appended to, not cleared. "a", CR LF, CR LF, "b" adds "a",
    // "" and "b"; an empty text adds nothing.
    std::size_t pos = 0;
    const std::size_t n = text.size();
    while (pos < n) {
        std::size_t end = pos;
        while (end < n && !ini::IsBreak(text[end]))
            ++end;
        out.emplace_back(text, pos, end - pos);
        pos = end < n ? end + ini::BreakLength(text.data(), end, n) : n;
    }
}

} // namespace

// ---- life and parsing -------------------------------------------------------------------------------

TXIniFile::TXIniFile() = default;

TXIniFile::~TXIniFile() {
    // The body runs before the members are destroyed, so the sections, FileName and Encoding can
    // still be used for writing.
    if (AutoSave) Save();
}

// The document keeps the text it parses, so a caller's const text is copied once here and the copy
// is moved in.
void TXIniFile::Parse(const String& text) {
    Parse(String(text));
}

void TXIniFile::Parse(String&& text) {
    ini::Store& store = DocumentAccess::Of(*this);
    if (text.size() >= ini::kKeptUnitsLimit) {
        Lossless = false; // what could not be read must never be written over
        return;
    }
    // The document keeps the text. A decoder may have left it much more room than it fills (UTF-8
    // sized by its bytes): that room is given back.
    if (text.capacity() - text.size() > text.size() / 4) text.shrink_to_fit();
    ini::ParsedSections parsed;
    std::size_t got = 0;
    ini::ParseText(text.data(), text.size(), ini::TextReading{}, store.tuning, nullptr, parsed, got);
    // Adopt takes the names separately, so they are moved out before `parsed` goes into the
    // KeptText.
    std::vector<String> names = std::move(parsed.names);
    store.Adopt(std::make_unique<ini::KeptText<char16_t>>(std::move(text), ini::TextReading{},
                                                          std::move(parsed), store.tuning),
                names);
}

namespace ini {

std::unique_ptr<TXIniFile> NewDocument(const Tuning& tuning) {
    auto document = std::make_unique<TXIniFile>();
    DocumentAccess::Of(*document).tuning = tuning;
    return document;
}

// Tries the cheap route first: readKept runs inside LoadTextBytes and leaves its result in `kept`
// and `names`. Whether that result is used is decided afterwards, once file.Encoding and
// file.Lossless are known; otherwise the text is decoded and goes through Parse.
std::unique_ptr<TXIniFile> LoadXIniFile(const String& fileName, const Tuning& tuning) {
    auto document = NewDocument(tuning);
    document->FileName = fileName;
    // FileName is already set at this point, so an edit of a missing file's document has a place
    // to be saved to.
    if (!platform::FileExists(fileName)) return document;
    document->FileExisted = true;
    // ANSI and UTF-8 bytes that suit are kept as they are, parsed as they are read; others are
    // decoded as a whole.
    std::unique_ptr<KeptText<char>> kept;
    std::vector<String> names;
    const auto readKept = [&](TTextEncoding encoding, Bytes& bytes, const platform::RangeReader& reader) {
        const ByteReading* reading = encoding == teUtf8 ? &Utf8Reading() : AnsiByteReading();
        // Without a reading for the bytes, or with too many of them, the buffer is only filled
        // from offset 0, and the decoding below takes over.
        if (!reading || bytes.size() >= kKeptUnitsLimit) return reader(bytes.data(), bytes.size(), 0);
        ParsedSections parsed;
        std::size_t got = 0;
        // The reader is handed to the parser so that reading and parsing go together. The buffer
        // moves into `kept` only on success; after a failure it stays with the caller to be
        // decoded.
        if (ParseText(bytes.data(), bytes.size(), *reading, tuning, &reader, parsed, got)) {
            names = std::move(parsed.names);
            kept = std::make_unique<KeptText<char>>(std::move(bytes), *reading, std::move(parsed), tuning);
        }
        return got;
    };
    TTextFile file;
    if (!LoadTextBytes(fileName, file, readKept)) {
        document->AutoSave = false; // nothing to write, and the document is not handed out
        return nullptr;
    }
    document->Encoding = file.Encoding;
    // Lossless keeps its default, true, on this route, because a kept parse is adopted only for a
    // lossless file.
    if (kept && file.Lossless) {
        DocumentAccess::Of(*document).Adopt(std::move(kept), names);
        return document;
    }
    if (file.Encoding == teAnsi || file.Encoding == teUtf8) DecodeTextBytes(file);
    // The temporary takes the raw bytes and dies with the statement, so they are not held beside
    // the text during the parse.
    Bytes().swap(file.Source); // the text now stands for the bytes
    // Parse would merely return and leave an empty document, so the limit is checked here, where
    // the load can still fail.
    if (file.Text.size() >= kKeptUnitsLimit) {
        document->AutoSave = false;
        return nullptr;
    }
    // Parse can only lower Lossless, never raise it, so the file's own result is set before the
    // call.
    document->Lossless = file.Lossless;
    document->Parse(std::move(file.Text));
    return document;
}

} // namespace ini

std::unique_ptr<TXIniFile> LoadXIniFile(const String& fileName) {
    return ini::LoadXIniFile(fileName, ini::Tuning());
}

std::unique_ptr<TXIniFile> OpenXIniFile(const String& fileName, bool caseSensitive, bool autoSave) {
    auto document = LoadXIniFile(fileName);
    if (document) {
        document->CaseSensitive = caseSensitive;
        // Set after loading. With false neither an edit nor the destructor writes; the caller has
        // to call Save or ForceSave.
        document->AutoSave = autoSave;
    }
    return document;
}

// ---- lookups ----------------------------------------------------------------------------------------

std::int32_t TXIniFile::IndexOfSection(const String& name) const {
    return DocumentAccess::Of(*this).sections.IndexOf(name, CaseSensitive);
}

// An index out of range leaves `name` as the caller had it; it is not cleared.
void TXIniFile::SectionNameAt(std::int32_t index, String& name) const {
    if (ValidIndex(index)) name = Sections.Name(index);
}

// Changes made through the pointer do not pass through Edited. The caller must set Modified or
// call ForceSave to get them written.
TLineList* TXIniFile::SectionLines(std::int32_t index) {
    return ValidIndex(index) ? &Sections.Lines(index) : nullptr;
}

void TXIniFile::CopySectionLines(std::int32_t index, StringList& lines) const {
    lines.clear();
    if (ValidIndex(index)) ini::CopyLines(DocumentAccess::Of(*this), index, lines);
}

TKeyStatus TXIniFile::GetValue(std::int32_t index, const String& key, String& value) const {
    bool hasEquals = false;
    return GetValue(index, key, value, hasEquals);
}

TKeyStatus TXIniFile::GetValue(std::int32_t index, const String& key, String& value, bool& hasEquals) const {
    // Both results are reset before the index check, so a missing section never leaves a caller
    // with values from an earlier call.
    value.clear();
    hasEquals = false;
    if (!ValidIndex(index)) return ksMissing;
    return ini::ReadValue(DocumentAccess::Of(*this), index, key, CaseSensitive, value, hasEquals);
}

std::int32_t TXIniFile::KeyLineIndex(std::int32_t index, const String& key) const {
    if (!ValidIndex(index)) return -1;
    bool keyLine = false;
    return ini::LocateKey(DocumentAccess::Of(*this), index, key, CaseSensitive, keyLine);
}

TKeyStatus TXIniFile::GetValueIn(const String& section, const String& key, String& value) const {
    // An unknown section gives a negative index, which GetValue answers with ksMissing.
    return GetValue(IndexOfSection(section), key, value);
}

TKeyStatus TXIniFile::GetBool(std::int32_t index, const String& key, bool& value) const {
    String text;
    const TKeyStatus status = GetValue(index, key, text);
    // Only the exact text "1" is true; "true", "01" and a missing key all give false, so the
    // status is needed to tell absent from false.
    value = text == u"1";
    return status;
}

TKeyStatus TXIniFile::GetInt(std::int32_t index, const String& key, std::int32_t& value) const {
    String text;
    const TKeyStatus status = GetValue(index, key, text);
    // A missing key leaves the text empty and therefore reads as 0; the status tells it from a
    // stored 0.
    value = ParseIniInteger(text);
    return status;
}

// ---- edits ------------------------------------------------------------------------------------------

void TXIniFile::Edited() {
    // Must come before Save, which writes nothing unless Modified is set.
    Modified = true;
    if (AutoSave) Save();
}

void TXIniFile::SetValue(std::int32_t index, const String& key, const String& value) {
    ini::Store& store = DocumentAccess::Of(*this);
    // A negative index stands for a current section that does not exist yet. After SetSection with
    // an unknown name, the first write appends that section and moves SectionIndex to it, so the
    // next write finds it instead of appending another. Without a name there is nothing to create.
    if (index < 0) {
        if (Section.empty()) return;
        store.AppendNew(Section);
        SectionIndex = index = LastSectionIndex();
    }
    if (index < Sections.Count()) ini::WriteValue(store, index, key, value, CaseSensitive);
    Edited();
}

void TXIniFile::SetBool(std::int32_t index, const String& key, bool value) {
    SetValue(index, key, value ? u"1" : u"0");
}

void TXIniFile::SetInt(std::int32_t index, const String& key, std::int32_t value) {
    const std::string digits = std::to_string(value);
    // The digits and the minus sign have the same codes in UTF-16, so widening each char is a full
    // conversion.
    SetValue(index, key, String(digits.begin(), digits.end()));
}

// Creates the section when it is missing, but leaves Section and SectionIndex alone, so the
// current section stays selected.
void TXIniFile::SetValueIn(const String& section, const String& key, const String& value) {
    std::int32_t index = IndexOfSection(section);
    if (index < 0) {
        DocumentAccess::Of(*this).AppendNew(section);
        index = LastSectionIndex();
    }
    SetValue(index, key, value);
}

void TXIniFile::DeleteKey(std::int32_t index, const String& key) {
    // Index 0, the part before the first header, is refused along with indexes out of range.
    if (index <= 0 || index > LastSectionIndex()) return;
    ini::DeleteKey(DocumentAccess::Of(*this), index, key, CaseSensitive);
    Edited();
}

void TXIniFile::DeleteSection(std::int32_t index) {
    if (index <= 0 || index > LastSectionIndex()) return;
    // Later sections move down by one: after deleting 2, the former 3 is 2. SectionIndex is not
    // adjusted, so callers select again.
    DocumentAccess::Of(*this).sections.Erase(index);
    Edited();
}

void TXIniFile::InsertSection(std::int32_t index, const String& name, std::unique_ptr<TLineList> lines) {
    // An index equal to the section count is allowed and appends. The list must not be null, as
    // the entry takes ownership of it.
    if (index < 0 || index > LastSectionIndex() + 1 || !lines) return;
    DocumentAccess::Of(*this).sections.Insert(index, ini::SectionEntry::Listed(name, std::move(lines)));
}

// ---- current-section style --------------------------------------------------------------------------

void TXIniFile::SetSection(const String& name) {
    Section = name;
    // For an unknown name this is negative: reads then give defaults, and the first write creates
    // the section from the name stored above.
    SectionIndex = IndexOfSection(name);
}

void TXIniFile::SetSectionIndex(std::int32_t index) {
    // An index out of range selects the leading part. Section keeps its former name.
    SectionIndex = ValidIndex(index) ? index : 0;
}

TKeyStatus TXIniFile::GetCurrentValue(const String& key, String& value) const {
    return GetValue(SectionIndex, key, value);
}

const String& TXIniFile::ValueString(const String& key, const String& value) {
    if (Mode == imWrite) {
        SetValue(SectionIndex, key, value);
        return value;
    }
    String stored;
    // Only a key line counts. A bare line equal to the key (ksBare) gives the caller's default, as
    // a missing key does.
    if (GetValue(SectionIndex, key, stored) != ksValue) return value;
    read_ = std::move(stored);
    return read_;
}

bool TXIniFile::ValueBoolean(const String& key, bool value) {
    if (Mode == imWrite) {
        SetBool(SectionIndex, key, value);
        return value;
    }
    bool stored = false;
    return GetBool(SectionIndex, key, stored) == ksValue ? stored : value;
}

std::int32_t TXIniFile::ValueInteger(const String& key, std::int32_t value) {
    if (Mode == imWrite) {
        SetInt(SectionIndex, key, value);
        return value;
    }
    std::int32_t stored = 0;
    return GetInt(SectionIndex, key, stored) == ksValue ? stored : value;
}

void TXIniFile::ClearKey(const String& key) {
    DeleteKey(SectionIndex, key);
}

void TXIniFile::SectionData(StringList& lines) {
    // Both directions copy through text, so a line holding a line break arrives as several lines.
    String text;
    if (Mode == imRead) {
        if (!ValidIndex(SectionIndex)) return;
        // Works on copies, so that reading does not turn a kept section into a list.
        StringList section;
        CopySectionLines(SectionIndex, section);
        for (std::size_t i = 1; i < section.size(); ++i)
            text.append(section[i]).append(u"\r\n");
        SplitLines(text, lines);
        return;
    }
    for (const String& line : lines)
        text.append(line).append(u"\r\n");
    StringList body{String()};
    SplitLines(text, body);
    ini::SectionTable& sections = DocumentAccess::Of(*this).sections;
    if (SectionIndex < 0 || SectionIndex >= Sections.Count()) {
        sections.Append(ini::SectionEntry::Listed(Section, std::make_unique<TLineList>(std::move(body))));
        SectionIndex = LastSectionIndex();
    } else {
        ini::SectionEntry& entry = sections.At(SectionIndex);
        entry.list = std::make_unique<TLineList>(std::move(body));
        // -1 makes the writers take the list instead of the kept text, and the key index is reset
        // because it belonged to the old lines.
        entry.kept = -1;
        entry.index = ini::KeyIndex();
    }
    Edited();
}

// ---- writing ----------------------------------------------------------------------------------------

namespace {

// Writes the document's sections to `sink`.
void WriteSections(const ini::Store& store, ini::OutputSink& sink) {
    for (int s = 0; s < store.sections.Count(); ++s) {
        const ini::SectionEntry& entry = store.sections.At(s);
        if (entry.kept >= 0)
            store.kept->Write(entry.kept, entry.name, s == 0, sink);
        else
            ini::WriteSection(ini::ListSection(*entry.list), entry.name, s == 0, sink);
    }
}

} // namespace

String TXIniFile::SerializeText() const {
    const ini::Store& store = DocumentAccess::Of(*this);
    std::size_t length = 0;
    for (int s = 0; s < store.sections.Count(); ++s) {
        const ini::SectionEntry& entry = store.sections.At(s);
        if (entry.kept >= 0) {
            length += store.kept->WrittenLength(entry.kept, entry.name);
            continue;
        }
        std::size_t units = 0;
        for (int i = 0; i < entry.list->Count(); ++i)
            units += entry.list->View(i).size();
        length += ini::WrittenLength(entry.name, static_cast<std::size_t>(entry.list->Count()), units);
    }
    String text;
    text.reserve(length);
    {
        // The block ends the sink's life before `text` is returned: its destructor hands on the
        // last waiting run, which would otherwise be missing from the result.
        ini::OutputSink sink(text);
        WriteSections(store, sink);
    }
    return text;
}

bool TXIniFile::WriteXIniFile(const String& fileName, TTextEncoding encoding) {
    if (!Lossless) return false;
    return SaveTextFile(fileName, encoding, [this](TTextWriter& writer) {
        // The sink is local to the callback, so its last run reaches the writer before
        // SaveTextFile gets control back.
        ini::OutputSink sink(writer);
        WriteSections(DocumentAccess::Of(*this), sink);
    });
}

void TXIniFile::Save() {
    if (Modified) WriteXIniFile(FileName, Encoding);
    Modified = false;
}

bool TXIniFile::ForceSave() {
    const bool written = WriteXIniFile(FileName, Encoding);
    // Cleared whether or not the write succeeded, so the returned value is the caller's only sign
    // of a failure.
    Modified = false;
    return written;
}

} // namespace zanvo
