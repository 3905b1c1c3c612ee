// The INI engine: document, parser, lookups, edits and writer.
//
// The text a document is read from is split into lines at CR LF, a lone CR or a lone LF. Each line
// is stripped of characters with codes up to 32 at its start; a line with nothing left is dropped.
// A line starting ";[" is a commented-out section header, stored as a section whose name is
// U+FFFD followed by the text up to the first "]" (all of it without one), with the rest of the
// line, unchanged, as its line 0. A line starting "[" is a section header: the name is the text up
// to the first "]", exactly, and the rest of the line, stripped at its end, is line 0. Any other
// line is stripped at its end and belongs to the current section (the leading part before the
// first header). Nothing else has a meaning here: no escapes, quotes, continuations or includes,
// and no line is rejected. A key line's name is the text before its first "=", its value all that
// follows; nothing is trimmed around the "=".
//
// Written back, the leading part's lines come first (followed by an empty line when there are
// any), then each section: its header, line 0 on the same line, its lines, and one empty line.
// CR LF ends every line written.
#include "ini/XIniFile.h"

#include <algorithm>
#include <cstring>

namespace zanvo {

namespace {

constexpr int kIndexThreshold = 32; // sections with fewer lines are searched line by line

inline std::size_t NameEnd(std::u16string_view line) {
    const std::size_t eq = line.find(u'=');
    return eq == std::u16string_view::npos ? line.size() : eq;
}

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

std::uint64_t HashName(const char16_t* p, std::size_t n, bool caseSensitive) {
    std::uint64_t h = 1469598103934665603ull;
    if (caseSensitive) {
        for (std::size_t i = 0; i < n; ++i)
            h = (h ^ p[i]) * 1099511628211ull;
    } else {
        for (std::size_t i = 0; i < n; ++i)
            h = (h ^ FoldKey(p[i], false)) * 1099511628211ull;
    }
    return h ^ (h >> 29);
}

// Whether the key name of `line` equals `key` (already folded when comparing without case), for a
// key without "=": the line must start with the key and go on with "=" or end there.
inline bool KeyNameEquals(std::u16string_view line, const String& key, bool caseSensitive) {
    const std::size_t n = key.size();
    if (line.size() < n || (line.size() > n && line[n] != u'=')) return false;
    if (caseSensitive) return std::char_traits<char16_t>::compare(line.data(), key.data(), n) == 0;
    for (std::size_t i = 0; i < n; ++i)
        if (FoldKey(line[i], false) != key[i]) return false;
    return true;
}

inline std::uint32_t TagOf(std::uint64_t hash) {
    return static_cast<std::uint32_t>(hash >> 32);
}

inline bool IsBlank(char16_t unit) {
    return unit <= 32;
}

// The position of the first CR or LF from `pos` on, or `n`. Four units at a time: a lane of a word
// is zero exactly when (lane - 1) & ~lane has its top bit set.
inline std::size_t LineEnd(const char16_t* p, std::size_t pos, std::size_t n) {
    constexpr std::uint64_t kOnes = 0x0001000100010001ull, kTops = 0x8000800080008000ull;
    while (pos + 4 <= n) {
        std::uint64_t word;
        std::memcpy(&word, p + pos, 8);
        const std::uint64_t cr = word ^ (kOnes * u'\r'), lf = word ^ (kOnes * u'\n');
        if ((((cr - kOnes) & ~cr) | ((lf - kOnes) & ~lf)) & kTops) break;
        pos += 4;
    }
    while (pos < n && p[pos] != u'\r' && p[pos] != u'\n')
        ++pos;
    return pos;
}

// Splits text into lines at CR LF, lone CR and lone LF, as SectionData's copy through text does.
// Text after the last line break is the last line; nothing follows a final break.
void SplitLines(const String& text, StringList& out) {
    std::size_t pos = 0;
    const std::size_t n = text.size();
    while (pos < n) {
        std::size_t end = pos;
        while (end < n && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        out.emplace_back(text, pos, end - pos);
        if (end < n && text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n') ++end;
        pos = end + 1;
    }
}

} // namespace

// ---- TLineList ------------------------------------------------------------------------------

const StringList& TLineList::Lines() const {
    Materialize();
    return lines_;
}

std::u16string_view TLineList::View(int index) const {
    if (!text_) return lines_[static_cast<std::size_t>(index)];
    const Ref& ref = refs_[static_cast<std::size_t>(index)];
    if (ref.owned >= 0) return owned_[static_cast<std::size_t>(ref.owned)];
    return std::u16string_view(ref.data, ref.length);
}

void TLineList::UseText(const std::shared_ptr<const String>& text) {
    if (text_ == text) return;
    if (text_) {
        for (Ref& ref : refs_)
            if (ref.owned < 0) {
                owned_.emplace_back(ref.data, ref.length);
                ref = Ref{nullptr, 0, static_cast<std::int32_t>(owned_.size() - 1)};
            }
    } else {
        refs_.reserve(lines_.size());
        for (String& line : lines_) {
            owned_.push_back(std::move(line));
            refs_.push_back(Ref{nullptr, 0, static_cast<std::int32_t>(owned_.size() - 1)});
        }
        lines_.clear();
    }
    text_ = text;
}

void TLineList::AppendView(const char16_t* data, std::size_t length) {
    if (length > UINT32_MAX) {
        PushLine(String(data, length));
        return;
    }
    refs_.push_back(Ref{data, static_cast<std::uint32_t>(length), -1});
    indexValid_ = false;
}

void TLineList::SetLine(int index, String line) {
    if (!text_) {
        lines_[static_cast<std::size_t>(index)] = std::move(line);
        return;
    }
    Ref& ref = refs_[static_cast<std::size_t>(index)];
    if (ref.owned >= 0) {
        owned_[static_cast<std::size_t>(ref.owned)] = std::move(line);
        return;
    }
    owned_.push_back(std::move(line));
    ref = Ref{nullptr, 0, static_cast<std::int32_t>(owned_.size() - 1)};
}

void TLineList::PushLine(String line) {
    if (!text_) {
        lines_.push_back(std::move(line));
        return;
    }
    owned_.push_back(std::move(line));
    refs_.push_back(Ref{nullptr, 0, static_cast<std::int32_t>(owned_.size() - 1)});
}

void TLineList::EraseLine(int index) {
    if (!text_) {
        lines_.erase(lines_.begin() + index);
        return;
    }
    const Ref ref = refs_[static_cast<std::size_t>(index)];
    if (ref.owned >= 0) owned_[static_cast<std::size_t>(ref.owned)] = String(); // its slot stays unused
    refs_.erase(refs_.begin() + index);
}

void TLineList::Materialize() const {
    if (!text_) return;
    StringList lines;
    lines.reserve(refs_.size());
    for (const Ref& ref : refs_) {
        if (ref.owned >= 0)
            lines.push_back(std::move(owned_[static_cast<std::size_t>(ref.owned)]));
        else
            lines.emplace_back(ref.data, ref.length);
    }
    // The lines and their order stay as they were, so the index stays right.
    lines_ = std::move(lines);
    refs_ = std::vector<Ref>();
    owned_ = StringList();
    text_.reset();
}

void TLineList::Add(String line) {
    Materialize();
    lines_.push_back(std::move(line));
    indexValid_ = false;
}

void TLineList::Insert(int index, String line) {
    if (index < 0 || index > Count()) return;
    Materialize();
    lines_.insert(lines_.begin() + index, std::move(line));
    indexValid_ = false;
}

void TLineList::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    Materialize();
    lines_.erase(lines_.begin() + index);
    indexValid_ = false;
}

void TLineList::Put(int index, String line) {
    if (index < 0 || index >= Count()) return;
    Materialize();
    lines_[static_cast<std::size_t>(index)] = std::move(line);
    indexValid_ = false;
}

void TLineList::Clear() {
    lines_.clear();
    text_.reset();
    refs_.clear();
    owned_.clear();
    indexValid_ = false;
}

void TLineList::BuildIndex(bool caseSensitive) const {
    const std::size_t count = static_cast<std::size_t>(Count());
    std::size_t capacity = 64;
    while (capacity < count * 2)
        capacity *= 2;
    index_.assign(capacity, Slot{0, 0});
    indexValid_ = true;
    indexCaseSensitive_ = caseSensitive;
    indexed_ = 0;
    scanned_ = 0;
    // The hashes first, in one pass over the lines, so that entering them can fetch the slots a
    // few lines ahead: the table is too large for the caches, and its slots are hit at random.
    std::vector<std::uint64_t> hashes(count);
    for (std::size_t i = 1; i < count; ++i) {
        const std::u16string_view line = View(static_cast<int>(i));
        hashes[i] = HashName(line.data(), NameEnd(line), caseSensitive);
    }
    constexpr std::size_t kAhead = 8;
    const std::size_t mask = capacity - 1;
    for (std::size_t i = 1; i < count; ++i) {
        if (i + kAhead < count) __builtin_prefetch(&index_[hashes[i + kAhead] & mask]);
        EnterIntoIndex(static_cast<int>(i), hashes[i]);
    }
}

void TLineList::InsertIntoIndex(int lineIndex) const {
    if ((indexed_ + 1) * 2 > index_.size()) {
        BuildIndex(indexCaseSensitive_); // grows the table and enters every line, this one too
        return;
    }
    const std::u16string_view line = View(lineIndex);
    EnterIntoIndex(lineIndex, HashName(line.data(), NameEnd(line), indexCaseSensitive_));
}

void TLineList::EnterIntoIndex(int lineIndex, std::uint64_t hash) const {
    const std::uint32_t tag = TagOf(hash);
    const std::size_t mask = index_.size() - 1;
    std::size_t slot = hash & mask;
    while (index_[slot].line != 0) {
        if (index_[slot].tag == tag) { // the names are compared only when the hash bits agree
            const std::u16string_view line = View(lineIndex);
            const std::size_t n = NameEnd(line);
            const std::u16string_view other = View(index_[slot].line - 1);
            bool same = NameEnd(other) == n;
            for (std::size_t i = 0; same && i < n; ++i)
                same = FoldKey(other[i], indexCaseSensitive_) == FoldKey(line[i], indexCaseSensitive_);
            if (same) return; // an earlier line holds this name: lookups find that one first
        }
        slot = (slot + 1) & mask;
    }
    index_[slot] = Slot{lineIndex + 1, tag};
    ++indexed_;
}

int TLineList::FindKeyLine(const String& key, bool caseSensitive) const {
    // A key name ends before the first "=", so a key holding one is no line's name.
    if (key.find(u'=') != String::npos) return -1;
    const int count = Count();
    if (count > kIndexThreshold) {
        if (!indexValid_ || indexCaseSensitive_ != caseSensitive) {
            // Plain scans first: comparing a line costs a small part of entering it into the index,
            // so a section looked up only a few times is not worth indexing.
            if (scanned_ < 4 * static_cast<std::size_t>(count)) {
                scanned_ += static_cast<std::size_t>(count);
                for (int i = 1; i < count; ++i)
                    if (KeyNameEquals(View(i), key, caseSensitive)) return i;
                return -1;
            }
            BuildIndex(caseSensitive);
        }
        // `key` is folded already, so hashing it again with folding changes nothing.
        const std::uint64_t hash = HashName(key.data(), key.size(), caseSensitive);
        const std::uint32_t tag = TagOf(hash);
        const std::size_t mask = index_.size() - 1;
        for (std::size_t slot = hash & mask; index_[slot].line != 0; slot = (slot + 1) & mask) {
            const int line = index_[slot].line - 1;
            if (index_[slot].tag == tag && KeyNameEquals(View(line), key, caseSensitive)) return line;
        }
        return -1;
    }
    for (int i = 1; i < count; ++i)
        if (KeyNameEquals(View(i), key, caseSensitive)) return i;
    return -1;
}

void TLineList::AppendKeyLine(String line, bool caseSensitive) {
    PushLine(std::move(line));
    if (indexValid_ && indexCaseSensitive_ == caseSensitive)
        InsertIntoIndex(Count() - 1);
    else
        indexValid_ = false;
}

// ---- TSectionList ---------------------------------------------------------------------------

void TSectionList::Append(String name, std::unique_ptr<TLineList> lines) {
    entries_.push_back(Entry{std::move(name), std::move(lines)});
    if (!byNameValid_) return;
    String key = entries_.back().name;
    for (char16_t& c : key)
        c = FoldSection(c, byNameCaseSensitive_);
    byName_.emplace(std::move(key), Count() - 1); // keeps an earlier section of that name
}

int TSectionList::IndexOf(const String& name, bool caseSensitive) const {
    if (entries_.size() <= 8) {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const String& other = entries_[i].name;
            if (other.size() != name.size()) continue;
            bool same = true;
            for (std::size_t k = 0; same && k < name.size(); ++k)
                same = FoldSection(other[k], caseSensitive) == FoldSection(name[k], caseSensitive);
            if (same) return static_cast<int>(i);
        }
        return -1;
    }
    if (!byNameValid_ || byNameCaseSensitive_ != caseSensitive) {
        byName_.clear();
        byName_.reserve(entries_.size());
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            String key = entries_[i].name;
            for (char16_t& c : key)
                c = FoldSection(c, caseSensitive);
            byName_.emplace(std::move(key), static_cast<int>(i));
        }
        byNameValid_ = true;
        byNameCaseSensitive_ = caseSensitive;
    }
    if (caseSensitive) {
        const auto it = byName_.find(name);
        return it == byName_.end() ? -1 : it->second;
    }
    String key = name;
    for (char16_t& c : key)
        c = FoldSection(c, false);
    const auto it = byName_.find(key);
    return it == byName_.end() ? -1 : it->second;
}

// ---- TXIniFile: life and parsing --------------------------------------------------------------

TXIniFile::TXIniFile() {
    Sections.Append(String(), std::make_unique<TLineList>(StringList{String()}));
}

TXIniFile::~TXIniFile() {
    if (AutoSave) Save();
}

void TXIniFile::Parse(const String& text) {
    Parse(String(text));
}

void TXIniFile::Parse(String&& text) {
    // The lines refer to one shared copy of the text; no line is copied on its own. A decoder may
    // have left the text much more room than it fills (UTF-8 sized by its bytes): the document
    // keeps the text, so that room is given back.
    if (text.capacity() - text.size() > text.size() / 4) text.shrink_to_fit();
    const auto shared = std::make_shared<const String>(std::move(text));
    TLineList* current = &Sections.Lines(Sections.Count() - 1);
    current->UseText(shared);
    const char16_t* p = shared->data();
    const std::size_t n = shared->size();
    std::size_t pos = 0;
    while (pos < n) {
        std::size_t end = LineEnd(p, pos, n);
        std::size_t next = end + 1;
        if (end < n && p[end] == u'\r' && end + 1 < n && p[end + 1] == u'\n') next = end + 2;
        std::size_t start = pos;
        pos = next;
        while (start < end && IsBlank(p[start]))
            ++start;
        if (start == end) continue;

        const bool commented = p[start] == u';' && start + 1 < end && p[start + 1] == u'[';
        if (commented || p[start] == u'[') {
            const std::size_t nameStart = start + (commented ? 2 : 1);
            std::size_t close = nameStart;
            while (close < end && p[close] != u']')
                ++close;
            String name;
            if (commented) name.push_back(CommentedSectionMark);
            name.append(p + nameStart, close - nameStart);
            std::size_t restStart = close < end ? close + 1 : end;
            std::size_t restEnd = end;
            if (!commented)
                while (restEnd > restStart && IsBlank(p[restEnd - 1]))
                    --restEnd;
            auto lines = std::make_unique<TLineList>();
            lines->text_ = shared;
            lines->AppendView(p + restStart, restEnd - restStart);
            current = lines.get();
            Sections.Append(std::move(name), std::move(lines));
            continue;
        }
        while (end > start && IsBlank(p[end - 1]))
            --end;
        current->AppendView(p + start, end - start);
    }
}

std::unique_ptr<TXIniFile> LoadXIniFile(const String& fileName) {
    auto document = std::make_unique<TXIniFile>();
    document->FileName = fileName;
    if (!platform::FileExists(fileName)) return document;
    document->FileExisted = true;
    TTextFile file;
    if (!LoadTextFile(fileName, file)) {
        document->AutoSave = false; // nothing to write, and the document is not handed out
        return nullptr;
    }
    document->Encoding = file.Encoding;
    document->Lossless = file.Lossless;
    document->Parse(std::move(file.Text));
    return document;
}

std::unique_ptr<TXIniFile> OpenXIniFile(const String& fileName, bool caseSensitive, bool autoSave) {
    auto document = LoadXIniFile(fileName);
    if (document) {
        document->CaseSensitive = caseSensitive;
        document->AutoSave = autoSave;
    }
    return document;
}

// ---- lookups --------------------------------------------------------------------------------

String TXIniFile::KeyForSearch(const String& key) const {
    if (CaseSensitive) return key;
    String folded = key;
    for (char16_t& c : folded)
        c = FoldKey(c, false);
    return folded;
}

bool TXIniFile::SameName(std::u16string_view a, std::u16string_view b) const {
    if (CaseSensitive) return a == b;
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldKey(a[i], false) != FoldKey(b[i], false)) return false;
    return true;
}

// A line, line 0 included, that equals the key as a whole. From line 1 on only a key holding "="
// can match here: any other such line is a key line and was found by FindKeyLine already.
int TXIniFile::FindBareLine(const TLineList& lines, const String& key) const {
    if (lines.Count() > 0 && SameName(lines.View(0), key)) return 0;
    if (key.find(u'=') == String::npos) return -1;
    for (int i = 1; i < lines.Count(); ++i)
        if (SameName(lines.View(i), key)) return i;
    return -1;
}

int TXIniFile::FindKey(const TLineList& lines, const String& key) const {
    return CaseSensitive ? lines.FindKeyLine(key, true) : lines.FindKeyLine(KeyForSearch(key), false);
}

std::int32_t TXIniFile::IndexOfSection(const String& name) const {
    return Sections.IndexOf(name, CaseSensitive);
}

void TXIniFile::SectionNameAt(std::int32_t index, String& name) const {
    if (ValidIndex(index)) name = Sections.Name(index);
}

TLineList* TXIniFile::SectionLines(std::int32_t index) {
    return ValidIndex(index) ? &Sections.Lines(index) : nullptr;
}

TKeyStatus TXIniFile::GetValue(std::int32_t index, const String& key, String& value) const {
    bool hasEquals = false;
    return GetValue(index, key, value, hasEquals);
}

TKeyStatus TXIniFile::GetValue(std::int32_t index, const String& key, String& value, bool& hasEquals) const {
    value.clear();
    hasEquals = false;
    if (!ValidIndex(index)) return ksMissing;
    const TLineList& lines = Sections.Lines(index);
    const int found = FindKey(lines, key);
    if (found >= 0) {
        const std::u16string_view line = lines.View(found);
        const std::size_t eq = line.find(u'=');
        hasEquals = eq != std::u16string_view::npos;
        if (hasEquals) value.assign(line.data() + eq + 1, line.size() - eq - 1);
        return ksValue;
    }
    return FindBareLine(lines, key) >= 0 ? ksBare : ksMissing;
}

TKeyStatus TXIniFile::GetValueIn(const String& section, const String& key, String& value) const {
    return GetValue(IndexOfSection(section), key, value);
}

TKeyStatus TXIniFile::GetBool(std::int32_t index, const String& key, bool& value) const {
    String text;
    const TKeyStatus status = GetValue(index, key, text);
    value = text == u"1";
    return status;
}

std::int32_t ParseIniInteger(const String& text) {
    std::size_t i = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == u'-' || text[0] == u'+')) {
        negative = text[0] == u'-';
        i = 1;
    }
    std::uint32_t number = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        number = number * 10u + (text[i] - u'0');
    if (negative) number = 0u - number;
    return static_cast<std::int32_t>(number);
}

TKeyStatus TXIniFile::GetInt(std::int32_t index, const String& key, std::int32_t& value) const {
    String text;
    const TKeyStatus status = GetValue(index, key, text);
    value = ParseIniInteger(text);
    return status;
}

// ---- edits ----------------------------------------------------------------------------------

void TXIniFile::Edited() {
    Modified = true;
    if (AutoSave) Save();
}

void TXIniFile::SetValue(std::int32_t index, const String& key, const String& value) {
    if (index < 0) {
        if (Section.empty()) return;
        Sections.Append(Section, std::make_unique<TLineList>(StringList{String()}));
        SectionIndex = index = LastSectionIndex();
    }
    if (index < Sections.Count()) {
        TLineList& lines = Sections.Lines(index);
        String line;
        line.reserve(key.size() + 1 + value.size());
        line.append(key).append(1, u'=').append(value);
        const int found = FindKey(lines, key);
        // The found line keeps its key name, so the index stays right.
        if (found >= 0) {
            lines.SetLine(found, std::move(line));
        } else {
            // Line 0 is the rest of the header line: a key written there would be glued to the
            // header and could never be read back, so a bare match there is left alone.
            const int bare = FindBareLine(lines, key);
            if (bare > 0) {
                lines.SetLine(bare, std::move(line));
                lines.indexValid_ = false;
            } else {
                lines.AppendKeyLine(std::move(line), CaseSensitive);
            }
        }
    }
    Edited();
}

void TXIniFile::SetBool(std::int32_t index, const String& key, bool value) {
    SetValue(index, key, value ? u"1" : u"0");
}

void TXIniFile::SetInt(std::int32_t index, const String& key, std::int32_t value) {
    const std::string digits = std::to_string(value);
    SetValue(index, key, String(digits.begin(), digits.end()));
}

void TXIniFile::SetValueIn(const String& section, const String& key, const String& value) {
    std::int32_t index = IndexOfSection(section);
    if (index < 0) {
        Sections.Append(section, std::make_unique<TLineList>(StringList{String()}));
        index = LastSectionIndex();
    }
    SetValue(index, key, value);
}

void TXIniFile::DeleteKey(std::int32_t index, const String& key) {
    if (index <= 0 || index > LastSectionIndex()) return;
    TLineList& lines = Sections.Lines(index);
    int found = FindKey(lines, key);
    // Line 0 is never removed: the first body line would take its place after the header.
    if (found < 0) found = FindBareLine(lines, key);
    if (found > 0) {
        lines.EraseLine(found);
        lines.indexValid_ = false;
    }
    Edited();
}

void TXIniFile::DeleteSection(std::int32_t index) {
    if (index <= 0 || index > LastSectionIndex()) return;
    Sections.entries_.erase(Sections.entries_.begin() + index);
    Sections.byNameValid_ = false;
    Edited();
}

void TXIniFile::InsertSection(std::int32_t index, const String& name, std::unique_ptr<TLineList> lines) {
    if (index < 0 || index > LastSectionIndex() + 1 || !lines) return;
    Sections.entries_.insert(Sections.entries_.begin() + index, TSectionList::Entry{name, std::move(lines)});
    Sections.byNameValid_ = false;
}

// ---- current-section style ------------------------------------------------------------------

void TXIniFile::SetSection(const String& name) {
    Section = name;
    SectionIndex = IndexOfSection(name);
}

void TXIniFile::SetSectionIndex(std::int32_t index) {
    SectionIndex = ValidIndex(index) ? index : 0;
}

TKeyStatus TXIniFile::GetCurrentValue(const String& key, String& value) const {
    return GetValue(SectionIndex, key, value);
}

String TXIniFile::ValueString(const String& key, const String& value) {
    if (Mode == imWrite) {
        SetValue(SectionIndex, key, value);
        return value;
    }
    String stored;
    return GetValue(SectionIndex, key, stored) == ksValue ? stored : value;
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
        const TLineList& section = Sections.Lines(SectionIndex);
        for (int i = 1; i < section.Count(); ++i) {
            const std::u16string_view line = section.View(i);
            text.append(line.data(), line.size()).append(u"\r\n");
        }
        SplitLines(text, lines);
        return;
    }
    for (const String& line : lines)
        text.append(line).append(u"\r\n");
    StringList body{String()};
    SplitLines(text, body);
    if (SectionIndex < 0 || SectionIndex >= Sections.Count()) {
        Sections.Append(Section, std::make_unique<TLineList>(std::move(body)));
        SectionIndex = LastSectionIndex();
    } else {
        Sections.entries_[static_cast<std::size_t>(SectionIndex)].lines =
            std::make_unique<TLineList>(std::move(body));
    }
    Edited();
}

// ---- writing --------------------------------------------------------------------------------

String TXIniFile::SerializeText() const {
    std::size_t total = 0;
    for (int s = 0; s < Sections.Count(); ++s) {
        const TLineList& lines = Sections.Lines(s);
        total += Sections.Name(s).size() + 6;
        for (int i = 0; i < lines.Count(); ++i)
            total += lines.View(i).size() + 2;
    }
    String text;
    text.reserve(total);
    auto appendLine = [&text](std::u16string_view line) {
        text.append(line.data(), line.size()).append(u"\r\n", 2);
    };
    const TLineList& leading = Sections.Lines(0);
    for (int i = 1; i < leading.Count(); ++i)
        appendLine(leading.View(i));
    if (leading.Count() > 1) text.append(u"\r\n");
    for (int s = 1; s < Sections.Count(); ++s) {
        const String& name = Sections.Name(s);
        if (!name.empty() && name[0] == CommentedSectionMark)
            text.append(u";[").append(name, 1, String::npos).append(u"]");
        else
            text.append(u"[").append(name).append(u"]");
        const TLineList& lines = Sections.Lines(s);
        for (int i = 0; i < lines.Count(); ++i)
            appendLine(lines.View(i));
        text.append(u"\r\n");
    }
    return text;
}

bool TXIniFile::WriteXIniFile(const String& fileName, TTextEncoding encoding) {
    if (!Lossless) return false;
    return SaveTextFile(fileName, SerializeText(), encoding);
}

void TXIniFile::Save() {
    if (Modified) WriteXIniFile(FileName, Encoding);
    Modified = false;
}

void TXIniFile::ForceSave() {
    WriteXIniFile(FileName, Encoding);
    Modified = false;
}

} // namespace zanvo
