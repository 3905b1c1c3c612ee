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

#include "foundation/AsciiBlocks.h"
#include "ini/ByteSections.h"
#include "ini/IniNames.h"
#include "platform/HelperThreads.h"

#include <algorithm>
#include <cstring>

namespace zanvo {

using namespace ininames;

std::uint32_t KeyNameHash(std::u16string_view line) {
    return NameHash(line.data(), line.size());
}

std::u16string_view KeyNameOf(std::u16string_view line) {
    return line.substr(0, NameEnd(line));
}

namespace {

inline bool IsBlank(char16_t unit) {
    return unit <= 32;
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

bool TLineList::LineEquals(int index, const String& name, bool caseSensitive) const {
    const std::u16string_view line = View(index);
    if (caseSensitive) return line == name;
    if (line.size() != name.size()) return false;
    for (std::size_t i = 0; i < line.size(); ++i)
        if (FoldKey(line[i], false) != FoldKey(name[i], false)) return false;
    return true;
}

void TLineList::Value(int index, String& value, bool& hasEquals) const {
    const std::u16string_view line = View(index);
    const std::size_t eq = line.find(u'=');
    hasEquals = eq != std::u16string_view::npos;
    if (hasEquals) value.assign(line.data() + eq + 1, line.size() - eq - 1);
}

const StringList& TLineList::Lines() const {
    Materialize();
    return lines_;
}

std::u16string_view TLineList::View(int index) const {
    if (!text_) return lines_[static_cast<std::size_t>(index)];
    const Ref& ref = refs_[static_cast<std::size_t>(index)];
    return std::u16string_view((ref.stored ? pool_.data() : base_) + ref.offset, ref.length);
}

TLineList::Ref TLineList::Store(std::u16string_view first, std::u16string_view second,
                                std::u16string_view third, std::uint32_t hash) {
    // The pool grows in steps large enough for a few lines at first: most sections an edit reaches
    // get several lines stored, and each step is a new block.
    const std::size_t offset = StoreInPool(pool_, first, second, third, 120);
    return Ref{offset, 1, 1, static_cast<std::uint32_t>(pool_.size() - offset), hash};
}

void TLineList::Discard(const Ref& ref) {
    if (!ref.stored) return;
    DiscardFromPool(pool_, garbage_, ref.length, 4096, [this](const auto& relocate) {
        for (Ref& r : refs_)
            if (r.stored) r.offset = relocate(r.offset, r.length);
    });
}

void TLineList::UseText(const std::shared_ptr<const String>& text) {
    if (text_ == text) return;
    exact_ = false;
    if (text_) {
        for (Ref& ref : refs_)
            if (!ref.stored) {
                const bool hashed = ref.hashed;
                ref = Store(std::u16string_view(base_ + ref.offset, ref.length), {}, {}, ref.hash);
                ref.hashed = hashed;
            }
    } else {
        refs_.reserve(lines_.size());
        for (const String& line : lines_) {
            refs_.push_back(Store(line, {}, {}, LineSignature(line)));
            refs_.back().hashed = 0;
        }
        lines_ = StringList();
    }
    text_ = text;
    base_ = text->data();
}

void TLineList::SetLine(int index, std::u16string_view first, std::u16string_view second,
                        std::u16string_view third, std::uint32_t hash) {
    exact_ = false;
    if (!text_) {
        String& line = lines_[static_cast<std::size_t>(index)];
        line.assign(first.data(), first.size())
            .append(second.data(), second.size())
            .append(third.data(), third.size());
        return;
    }
    Ref& ref = refs_[static_cast<std::size_t>(index)];
    const Ref old = ref;
    ref = Store(first, second, third, hash);
    Discard(old);
}

void TLineList::PushLine(std::u16string_view first, std::u16string_view second, std::u16string_view third,
                         std::uint32_t hash) {
    exact_ = false;
    if (!text_) {
        String line;
        AppendParts(line, first, second, third);
        lines_.push_back(std::move(line));
        return;
    }
    refs_.push_back(Store(first, second, third, hash));
}

void TLineList::EraseLine(int index) {
    exact_ = false;
    if (!text_) {
        lines_.erase(lines_.begin() + index);
        return;
    }
    const Ref old = refs_[static_cast<std::size_t>(index)];
    refs_.erase(refs_.begin() + index);
    Discard(old);
}

void TLineList::Materialize() const {
    if (!text_) return;
    StringList lines;
    lines.reserve(refs_.size());
    for (int i = 0; i < Count(); ++i) {
        const std::u16string_view line = View(i);
        lines.emplace_back(line.data(), line.size());
    }
    // The lines and their order stay as they were, so the index stays right.
    lines_ = std::move(lines);
    refs_ = std::vector<Ref>();
    pool_ = String();
    garbage_ = 0;
    text_.reset();
    base_ = nullptr;
    exact_ = false;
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
    base_ = nullptr;
    exact_ = false;
    refs_.clear();
    pool_.clear();
    garbage_ = 0;
    indexValid_ = false;
}

std::uint32_t TLineList::LineHash(int index) const {
    if (!text_) {
        const String& line = lines_[static_cast<std::size_t>(index)];
        return NameHash(line.data(), line.size());
    }
    Ref& ref = refs_[static_cast<std::size_t>(index)];
    if (!ref.hashed) {
        // A line in the text may be read in whole blocks up to the text's end.
        const char16_t* line = (ref.stored ? pool_.data() : base_) + ref.offset;
        const std::size_t readable = ref.stored ? 0 : text_->size() - ref.offset;
        ref.hash = NameHash(line, ref.length, readable);
        ref.hashed = 1;
    }
    return ref.hash;
}

void TLineList::BuildIndex(bool caseSensitive) const {
    const auto count = static_cast<std::uint32_t>(Count());
    const KeyIndexShape shape = KeyIndexShapeFor(count);
    index_.assign(shape.capacity, 0);
    lineBits_ = shape.lineBits;
    indexValid_ = true;
    indexCaseSensitive_ = caseSensitive;
    scanned_ = 0;
    // A line whose hash equals that of a line already entered nearly always repeats its key name:
    // such lines are compared after the pass, fetched ahead, and only those that turn out to hold a
    // name of their own are entered then. Every line of a name meets the same slots, so all lines of
    // such a name wait, and its first line is still entered first.
    std::vector<std::pair<int, int>> repeats; // a line and the entered line with its hash
    if (text_) {
        // The names of a large section were hashed while parsing; others are hashed as they come.
        const Ref* refs = refs_.data();
        indexed_ = FillKeyIndex(
            index_.data(), shape, count,
            [this, refs](std::uint32_t i) {
                return refs[i].hashed ? refs[i].hash : LineHash(static_cast<int>(i));
            },
            repeats);
    } else {
        std::vector<std::uint32_t> hashes(count);
        for (std::uint32_t i = 1; i < count; ++i)
            hashes[i] = LineHash(static_cast<int>(i));
        indexed_ = FillKeyIndex(
            index_.data(), shape, count, [&hashes](std::uint32_t i) { return hashes[i]; }, repeats);
    }
    constexpr std::size_t kAhead = 8;
    std::size_t own = 0; // repeats that hold a name of their own, moved to the front
    for (std::size_t k = 0; k < repeats.size(); ++k) {
        if (k + kAhead < repeats.size()) {
            __builtin_prefetch(View(repeats[k + kAhead].first).data());
            __builtin_prefetch(View(repeats[k + kAhead].second).data());
        }
        if (!SameKeyName(repeats[k].first, repeats[k].second, caseSensitive)) repeats[own++] = repeats[k];
    }
    for (std::size_t k = 0; k < own; ++k)
        EnterIntoIndex(repeats[k].first, LineHash(repeats[k].first), true);
}

void TLineList::InsertIntoIndex(int lineIndex) const {
    if (IndexOutgrown(indexed_, index_.size(), static_cast<std::size_t>(lineIndex), lineBits_)) {
        BuildIndex(indexCaseSensitive_); // grows the table and enters every line, this one too
        return;
    }
    EnterIntoIndex(lineIndex, LineHash(lineIndex), true);
}

bool TLineList::SameKeyName(int a, int b, bool caseSensitive) const {
    const std::u16string_view first = View(a), second = View(b);
    const std::size_t n = NameEnd(first);
    if (NameEnd(second) != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (FoldKey(first[i], caseSensitive) != FoldKey(second[i], caseSensitive)) return false;
    return true;
}

int TLineList::EnterIntoIndex(int lineIndex, std::uint32_t hash, bool compare) const {
    const std::size_t mask = index_.size() - 1;
    std::size_t slot = hash & mask;
    while (index_[slot] != 0) {
        if (SameIndexTag(index_[slot], hash, lineBits_)) { // names are compared only when hashes agree
            const int held = IndexSlotLine(index_[slot], lineBits_);
            if (!compare) return held;
            // An earlier line holds this name: lookups find that one first.
            if (SameKeyName(lineIndex, held, indexCaseSensitive_)) return -1;
        }
        slot = (slot + 1) & mask;
    }
    index_[slot] = IndexSlot(static_cast<std::uint32_t>(lineIndex), hash, lineBits_);
    ++indexed_;
    return -1;
}

int TLineList::FindKeyLine(const String& key, bool caseSensitive, const LazyNameHash& hash) const {
    // A key name ends before the first "=", so a key holding one is no line's name.
    if (HoldsEquals(key)) return -1;
    const int count = Count();
    if (count > kIndexThreshold && (indexValid_ && indexCaseSensitive_ == caseSensitive)) {
        const std::size_t mask = index_.size() - 1;
        const std::uint32_t tag = hash();
        for (std::size_t slot = tag & mask; index_[slot] != 0; slot = (slot + 1) & mask) {
            if (!SameIndexTag(index_[slot], tag, lineBits_)) continue;
            const int line = IndexSlotLine(index_[slot], lineBits_);
            if (KeyNameEquals(View(line), key, caseSensitive)) return line;
        }
        return -1;
    }
    if (count > kIndexThreshold) {
        // Plain scans first: a scan costs a small part of building the index, so a section looked
        // up only a few times is not worth indexing. A section whose lines were not hashed while
        // parsing costs more to index, each name being read again; one large enough to have been
        // hashed is indexed at once, which costs a few scans of it.
        const bool hashed = text_ && static_cast<std::size_t>(count) > HashedSectionLines;
        const std::size_t scans = text_ ? 32 : 2;
        if (hashed || scanned_ >= scans * static_cast<std::size_t>(count)) {
            BuildIndex(caseSensitive);
            return FindKeyLine(key, caseSensitive, hash);
        }
        scanned_ += static_cast<std::size_t>(count);
    }
    if (text_) {
        // A line carries the hash of its name or, until it is hashed, the name's signature: either
        // rules out nearly every line without reading its text.
        // Lines stored here always carry their hash: the key's is made at once.
        const std::uint32_t signature = NameSignature(key.data(), key.size()), keyHash = hash();
        const Ref* refs = refs_.data();
        for (int i = 1; i < count; ++i)
            if (refs[i].hash == (refs[i].hashed ? keyHash : signature) &&
                KeyNameEquals(View(i), key, caseSensitive))
                return i;
        return -1;
    }
    for (int i = 1; i < count; ++i)
        if (KeyNameEquals(View(i), key, caseSensitive)) return i;
    return -1;
}

void TLineList::SetKeyLine(int index, const String& key, const String& value, const LazyNameHash& hash,
                           bool caseSensitive) {
    // The line keeps its key name, so the index stays right; only a match without case may change
    // the case of the name, which an index that tells names apart by case does not survive.
    if (!caseSensitive && indexValid_ && indexCaseSensitive_ && View(index).substr(0, key.size()) != key)
        indexValid_ = false;
    SetLine(index, key, u"=", value, hash());
}

void TLineList::AppendKeyLine(const String& key, const String& value, const LazyNameHash& hash,
                              bool caseSensitive) {
    // A list holding its lines itself keeps no hashes: the key's hash is not made for it.
    PushLine(key, u"=", value, text_ ? hash() : 0);
    if (indexValid_ && indexCaseSensitive_ == caseSensitive)
        InsertIntoIndex(Count() - 1);
    else
        indexValid_ = false;
}

// ---- TSectionList ---------------------------------------------------------------------------

namespace {

std::uint64_t SectionHash(std::u16string_view name, bool caseSensitive) {
    std::uint64_t h = 1469598103934665603ull;
    for (const char16_t unit : name)
        h = (h ^ FoldSection(unit, caseSensitive)) * 1099511628211ull;
    return h ^ (h >> 29);
}

// Starts fetching the first `lines` cache lines of the `bytes` bytes at `at` into the cache.
inline void Prefetch(std::uintptr_t at, std::size_t bytes, std::size_t lines) {
    for (std::size_t k = 0; k < lines && 64 * k < bytes; ++k)
        __builtin_prefetch(reinterpret_cast<const void*>(at + 64 * k));
}

bool SameSectionName(std::u16string_view a, std::u16string_view b, bool caseSensitive) {
    if (a.size() != b.size()) return false;
    if (caseSensitive) return a == b;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (FoldSection(a[k], false) != FoldSection(b[k], false)) return false;
    return true;
}

} // namespace

TSectionList::TSectionList() = default;
TSectionList::~TSectionList() = default;

TLineList& TSectionList::Lines(int index) const {
    Entry& entry = entries_[static_cast<std::size_t>(index)];
    if (entry.bytes >= 0) {
        entry.lines = bytes_->TakeLines(entry.bytes);
        entry.bytes = -1;
    }
    return *entry.lines;
}

void TSectionList::AppendBytes(String name, std::int32_t section) {
    Entry entry{std::move(name), nullptr, section};
    entry.refsHint = reinterpret_cast<std::uintptr_t>(bytes_->LinesAddress(section));
    entry.refsBytes = static_cast<std::uint32_t>(
        std::min<std::size_t>(bytes_->Count(section) * sizeof(ByteSections::Line), UINT32_MAX));
    entry.textHint = reinterpret_cast<std::uintptr_t>(bytes_->BytesAddress(section));
    entry.textBytes =
        static_cast<std::uint32_t>(std::min<std::size_t>(bytes_->BytesLength(section), UINT32_MAX));
    Push(std::move(entry));
}

void TSectionList::Push(Entry entry) {
    entries_.push_back(std::move(entry));
    if (!byNameValid_) return;
    if ((named_ + 1) * 2 > byName_.size())
        byNameValid_ = false; // rebuilt larger on the next lookup
    else
        EnterName(Count() - 1);
}

void TSectionList::AppendNew(String name) {
    if (bytes_)
        AppendBytes(std::move(name), bytes_->AddSection());
    else
        Append(std::move(name), std::make_unique<TLineList>(StringList{String()}));
}

void TSectionList::Append(String name, std::unique_ptr<TLineList> lines) {
    Entry entry{std::move(name), std::move(lines)};
    if (const TLineList& list = *entry.lines; list.text_) {
        entry.refsHint = reinterpret_cast<std::uintptr_t>(list.refs_.data());
        entry.refsBytes = static_cast<std::uint32_t>(
            std::min<std::size_t>(list.refs_.size() * sizeof(TLineList::Ref), UINT32_MAX));
        entry.textHint = reinterpret_cast<std::uintptr_t>(list.base_ + list.spanBegin_);
        entry.textBytes = static_cast<std::uint32_t>(
            std::min<std::size_t>((list.spanEnd_ - list.spanBegin_) * 2, UINT32_MAX));
    }
    Push(std::move(entry));
}

void TSectionList::BuildNameTable(bool caseSensitive) const {
    std::size_t capacity = 16;
    while (capacity < entries_.size() * 2 + 2)
        capacity *= 2;
    byName_.assign(capacity, NameSlot{0, 0});
    named_ = 0;
    scanned_ = 0;
    byNameValid_ = true;
    byNameCaseSensitive_ = caseSensitive;
    for (std::size_t i = 0; i < entries_.size(); ++i)
        EnterName(static_cast<int>(i));
}

void TSectionList::EnterName(int index) const {
    const String& name = entries_[static_cast<std::size_t>(index)].name;
    const std::uint64_t hash = SectionHash(name, byNameCaseSensitive_);
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    const std::size_t mask = byName_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const NameSlot held = byName_[slot];
        if (held.section == 0) {
            byName_[slot] = NameSlot{index + 1, tag};
            ++named_;
            return;
        }
        if (held.tag == tag && SameSectionName(entries_[static_cast<std::size_t>(held.section - 1)].name,
                                               name, byNameCaseSensitive_))
            return; // an earlier section of that name is the one found
    }
}

int TSectionList::IndexOf(const String& name, bool caseSensitive) const {
    if (!byNameValid_ || byNameCaseSensitive_ != caseSensitive) {
        // Plain scans until they have cost about what building the table costs: a document asked
        // for a few sections only (a preset's reserved ones) is not worth the table.
        if (scanned_ < 2 * entries_.size() + 16) {
            scanned_ += entries_.size();
            for (std::size_t i = 0; i < entries_.size(); ++i)
                if (SameSectionName(entries_[i].name, name, caseSensitive)) return static_cast<int>(i);
            return -1;
        }
        BuildNameTable(caseSensitive);
    }
    const std::uint64_t hash = SectionHash(name, caseSensitive);
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    const std::size_t mask = byName_.size() - 1;
    for (std::size_t slot = hash & mask; byName_[slot].section != 0; slot = (slot + 1) & mask) {
        const int index = byName_[slot].section - 1;
        if (byName_[slot].tag != tag) continue;
        const Entry& entry = entries_[static_cast<std::size_t>(index)];
        // The section found is mostly edited next: its list, line references and first lines are
        // fetched while the name is compared, instead of one after the other.
        if (entry.lines)
            Prefetch(reinterpret_cast<std::uintptr_t>(entry.lines.get()), sizeof(TLineList), 4);
        else if (entry.bytes >= 0)
            Prefetch(reinterpret_cast<std::uintptr_t>(bytes_->SectionAddress(entry.bytes)), 128, 2);
        Prefetch(entry.refsHint, entry.refsBytes, 8);
        Prefetch(entry.textHint, entry.textBytes, 16);
        if (SameSectionName(entry.name, name, caseSensitive)) return index;
    }
    return -1;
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

// One pass of the parser over a stretch of the text that starts at a line start. The lines before
// the stretch's first header belong to the section open where it begins: `open`, or, for a stretch
// parsed beside the one before it (open is null), a section only known when both are done: the
// pass then keeps those lines and what they tell about the section as its lead, for Absorb.
class ParsePass {
public:
    ParsePass(const std::shared_ptr<const String>& text, TLineList* open, const TLineList* leading,
              bool exact)
        : text_(text), p_(text->data()), n_(text->size()), current_(open), leading_(leading) {
        state_.exact = exact;
    }

    void Run(std::size_t from, std::size_t to);
    // Joins the pass over the stretch that follows this one's: its lead continues this pass's open
    // section, and its sections follow.
    void Absorb(ParsePass& next);
    // Ends the open section with the text and hands every section this pass started to `sections`.
    void Finish(TSectionList& sections);

private:
    // What a section's lines so far say about writing it back (see TLineList::exact_).
    struct State {
        bool exact = true;       // written back exactly as it stands, so far
        std::size_t blanks = 0;  // empty lines since the section's last line
        bool blanksExact = true; // each of them just a CR LF
        bool crlfOnly = true;    // every line of the section, blank ones included, ended by CR LF
    };

    void HashLine(TLineList::Ref& ref) const {
        ref.hash = NameHash(p_ + ref.offset, ref.length, n_ - ref.offset);
        ref.hashed = 1;
    }
    void AddLine(const char16_t* data, std::size_t length, std::uint32_t signature);
    // Hands the gathered lines to `list`, with room for a few more.
    void HandOver(TLineList& list);
    static std::size_t RoomFor(std::size_t count);
    // Ends the open section at `at`, where the next header line or the text's end begins. Written
    // back, a section ends with one empty line; the leading part only when it has lines.
    void Close(std::size_t at);

    std::shared_ptr<const String> text_;
    const char16_t* p_;
    std::size_t n_;
    TLineList* current_;                // the open section, null in the lead of a pass without one
    const TLineList* leading_;          // the document's leading part
    std::vector<TLineList::Ref> lines_; // the open section's lines not yet handed over
    State state_;
    std::size_t spanBegin_ = 0;
    std::vector<TSectionList::Entry> sections_;
    // The lead of a pass without an open section: its lines, their state and where it ends.
    bool led_ = false; // the lead ended at a header
    std::vector<TLineList::Ref> lead_;
    State leadState_;
    std::size_t leadEnd_ = 0;
};

void ParsePass::AddLine(const char16_t* data, std::size_t length, std::uint32_t signature) {
    if (length <= UINT32_MAX) {
        lines_.push_back(TLineList::Ref{static_cast<std::uint64_t>(data - p_), 0, 0,
                                        static_cast<std::uint32_t>(length), signature});
        // A section large enough has its lines hashed now, while their text is at hand, rather
        // than when the index is built.
        if (lines_.size() > HashedSectionLines) {
            if (lines_.size() == HashedSectionLines + 1)
                for (TLineList::Ref& ref : lines_)
                    HashLine(ref);
            else
                HashLine(lines_.back());
        }
        return;
    }
    // Beyond what a reference holds: the section becomes a plain list of strings. (Only a text of
    // more than 2^32 units holds such a line; it is parsed in one pass, so there is an open section.)
    HandOver(*current_);
    current_->Materialize();
    current_->PushLine(std::u16string_view(data, length), {}, {}, 0);
    state_.exact = false;
}

std::size_t ParsePass::RoomFor(std::size_t count) {
    // A little room beyond: the first lines an edit adds need no new block (and a large section is
    // not copied whole for the first few it gets).
    return count + 4 + count / 16;
}

void ParsePass::HandOver(TLineList& list) {
    if (list.text_) {
        const std::size_t room = RoomFor(list.refs_.size() + lines_.size());
        if (list.refs_.empty() && lines_.size() >= 4096 && lines_.capacity() >= room) {
            // A large section's gathered lines are handed over as they are, not copied; the
            // next section gathers its lines in a block of its own.
            list.refs_ = std::move(lines_);
            lines_ = std::vector<TLineList::Ref>();
            lines_.reserve(64);
        } else {
            list.refs_.reserve(room);
            list.refs_.insert(list.refs_.end(), lines_.begin(), lines_.end());
        }
    } else {
        for (const TLineList::Ref& ref : lines_)
            list.lines_.emplace_back(p_ + ref.offset, ref.length);
    }
    list.indexValid_ = false;
    lines_.clear();
}

void ParsePass::Close(std::size_t at) {
    if (!current_) { // the lead ends here
        led_ = true;
        lead_ = std::move(lines_);
        lines_.clear();
        leadState_ = state_;
        leadEnd_ = at;
        return;
    }
    HandOver(*current_);
    const bool leadingWithoutLines = current_ == leading_ && current_->Count() <= 1;
    current_->exact_ = state_.exact && state_.blanksExact && state_.blanks == (leadingWithoutLines ? 0 : 1);
    current_->crlfOnly_ = state_.crlfOnly;
    current_->spanBegin_ = spanBegin_;
    current_->spanEnd_ = at;
}

void ParsePass::Run(std::size_t from, std::size_t to) {
    const char16_t* p = p_;
    ascii::LineScanner scanner(p, to);
    std::size_t pos = from;
    while (pos < to) {
        const std::size_t lineStart = pos;
        std::size_t equals = 0;
        std::size_t end = scanner.Next(pos, equals);
        std::size_t next = end + 1;
        if (end < to && p[end] == u'\r' && end + 1 < to && p[end + 1] == u'\n') next = end + 2;
        const bool crlf = next == end + 2;
        state_.crlfOnly = state_.crlfOnly && crlf;
        std::size_t start = pos;
        pos = next;
        while (start < end && IsBlank(p[start]))
            ++start;
        if (start == end) {
            ++state_.blanks;
            state_.blanksExact = state_.blanksExact && lineStart == end && crlf;
            continue;
        }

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
            Close(lineStart);
            auto list = std::make_unique<TLineList>();
            list->text_ = text_;
            list->base_ = p;
            current_ = list.get();
            sections_.push_back(TSectionList::Entry{std::move(name), std::move(list)});
            AddLine(p + restStart, restEnd - restStart,
                    LineSignature(std::u16string_view(p + restStart, restEnd - restStart)));
            // A name that starts with the mark of commented sections is written back as one.
            const bool marked = !commented && close > nameStart && p[nameStart] == CommentedSectionMark;
            state_ = State{};
            state_.exact = start == lineStart && crlf && close < end && restEnd == end && !marked;
            if (state_.exact) current_->headerBegin_ = lineStart;
            state_.crlfOnly = crlf;
            spanBegin_ = lineStart;
            continue;
        }
        const std::size_t lineEnd = end;
        while (end > start && IsBlank(p[end - 1]))
            --end;
        // The name ends at the first "=", or with the line (blanks cannot hold an "=").
        AddLine(p + start, end - start, NameSignature(p + start, std::min(equals, end) - start));
        state_.exact = state_.exact && state_.blanks == 0 && start == lineStart && end == lineEnd && crlf;
    }
}

void ParsePass::Absorb(ParsePass& next) {
    // The lines of the next stretch up to its first header continue this pass's open section: they
    // keep it exact only when they are, and when no blank line came before them.
    const bool led = next.led_;
    std::vector<TLineList::Ref>& lead = led ? next.lead_ : next.lines_;
    const State& leadState = led ? next.leadState_ : next.state_;
    state_.exact = state_.exact && leadState.exact && (state_.blanks == 0 || lead.empty());
    state_.blanks += leadState.blanks;
    state_.blanksExact = state_.blanksExact && leadState.blanksExact;
    state_.crlfOnly = state_.crlfOnly && leadState.crlfOnly;
    lines_.reserve(RoomFor(lines_.size() + lead.size())); // as HandOver wants it
    lines_.insert(lines_.end(), lead.begin(), lead.end());
    if (!led) return;
    Close(next.leadEnd_);
    for (TSectionList::Entry& entry : next.sections_)
        sections_.push_back(std::move(entry));
    current_ = next.current_;
    lines_ = std::move(next.lines_);
    state_ = next.state_;
    spanBegin_ = next.spanBegin_;
}

void ParsePass::Finish(TSectionList& sections) {
    Close(n_);
    for (TSectionList::Entry& entry : sections_)
        sections.Append(std::move(entry.name), std::move(entry.lines));
    sections_.clear();
}

namespace {

// The first line start after `at`: just past a LF, or past a CR that no LF follows; `n` if none.
std::size_t LineStartAfter(const char16_t* p, std::size_t n, std::size_t at) {
    for (std::size_t i = at; i < n; ++i)
        if (p[i] == u'\n' || (p[i] == u'\r' && (i + 1 == n || p[i + 1] != u'\n'))) return i + 1;
    return n;
}

} // namespace

std::size_t ParallelUnits = std::size_t(1) << 18;
std::size_t SplitLookahead = std::size_t(1) << 16;
std::size_t HashedSectionLines = 1024;

void TXIniFile::Parse(String&& text) {
    // The lines refer to one shared copy of the text; no line is copied on its own. A decoder may
    // have left the text much more room than it fills (UTF-8 sized by its bytes): the document
    // keeps the text, so that room is given back.
    if (text.capacity() - text.size() > text.size() / 4) text.shrink_to_fit();
    const auto shared = std::make_shared<const String>(std::move(text));
    parsed_ = shared;
    Bytes().swap(source_); // bytes of an earlier text
    const std::size_t n = shared->size();
    TLineList* open = &Sections.Lines(Sections.Count() - 1);
    // Only a section this parse starts can be written back exactly as it stands in the text, the
    // leading part of a new document included.
    const bool exact = Sections.Count() == 1 && open->Count() == 1 && !open->text_;
    open->UseText(shared);
    ParsePass first(shared, open, &Sections.Lines(0), exact);
    ParsePass second(shared, nullptr, nullptr, true);
    const std::size_t mid =
        n >= ParallelUnits && n <= UINT32_MAX ? LineStartAfter(shared->data(), n, n / 2) : n;
    if (mid < n && platform::RunBeside([&] { second.Run(mid, n); }, [&] { first.Run(0, mid); }))
        first.Absorb(second);
    else
        first.Run(0, n);
    first.Finish(Sections);
}

std::unique_ptr<TXIniFile> LoadXIniFile(const String& fileName) {
    auto document = std::make_unique<TXIniFile>();
    document->FileName = fileName;
    if (!platform::FileExists(fileName)) return document;
    document->FileExisted = true;
    TTextFile file;
    // ANSI and UTF-8 bytes every line of which reads back as they stand are kept as they are, and
    // parsed as they are read; others are decoded as a whole.
    std::unique_ptr<ByteSections> parsed;
    std::vector<String> names;
    const auto readKept = [&](TTextEncoding encoding, Bytes& bytes, const platform::RangeReader& reader) {
        static const ByteReading utf8;
        const ByteReading* reading = encoding == teUtf8 ? &utf8 : AnsiByteReading();
        if (!reading) return reader(bytes.data(), bytes.size(), 0);
        auto sections = std::make_unique<ByteSections>(std::move(bytes), *reading);
        std::size_t got = 0;
        if (sections->ParseChecked(names, reader, got))
            parsed = std::move(sections);
        else
            bytes = sections->TakeBytes();
        return got;
    };
    if (!LoadTextBytes(fileName, file, readKept)) {
        document->AutoSave = false; // nothing to write, and the document is not handed out
        return nullptr;
    }
    document->Encoding = file.Encoding;
    if (parsed && file.Lossless) {
        document->UseBytes(std::move(parsed), names);
        return document;
    }
    if (file.Encoding == teAnsi || file.Encoding == teUtf8) DecodeTextBytes(file);
    document->Lossless = file.Lossless;
    document->Parse(std::move(file.Text));
    if (!file.Source.empty()) {
        document->source_ = std::move(file.Source);
        document->sourceEncoding_ = file.Encoding;
    }
    return document;
}

void TXIniFile::UseBytes(std::unique_ptr<ByteSections> sections, std::vector<String>& names) {
    Sections.bytes_ = std::move(sections);
    // The new document's leading part becomes the bytes' section 0.
    Sections.entries_.clear();
    Sections.entries_.reserve(names.size() + 1 + names.size() / 4 + 16); // and room for new ones
    Sections.byNameValid_ = false;
    Sections.AppendBytes(String(), 0);
    for (std::size_t i = 0; i < names.size(); ++i)
        Sections.AppendBytes(std::move(names[i]), static_cast<std::int32_t>(i + 1));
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

namespace {

// A section kept as bytes, with the operations the document's lookups and edits use on a line list.
struct ByteSection {
    ByteSections& bytes;
    int section;

    int Count() const { return bytes.Count(section); }
    int FindKeyLine(const String& key, bool caseSensitive, const LazyNameHash& hash) const {
        return bytes.FindKeyLine(section, key, caseSensitive, hash);
    }
    bool LineEquals(int line, const String& name, bool caseSensitive) const {
        return bytes.LineEquals(section, line, name, caseSensitive);
    }
    void Value(int line, String& value, bool& hasEquals) const {
        bytes.Value(section, line, value, hasEquals);
    }
    void SetKeyLine(int line, const String& key, const String& value, const LazyNameHash& hash,
                    bool caseSensitive) const {
        bytes.SetKeyLine(section, line, key, value, hash, caseSensitive);
    }
    void SetLine(int line, std::u16string_view first, std::u16string_view second, std::u16string_view third,
                 std::uint32_t hash) const {
        bytes.SetLine(section, line, first, second, third, hash);
    }
    void AppendKeyLine(const String& key, const String& value, const LazyNameHash& hash,
                       bool caseSensitive) const {
        bytes.AppendKeyLine(section, key, value, hash, caseSensitive);
    }
    void ForgetIndex() const { bytes.ForgetIndex(section); }
};

} // namespace

// A line, line 0 included, that equals the key as a whole. From line 1 on only a key holding "="
// can match here: any other such line is a key line and was found by FindKeyLine already.
template <class Lines> int TXIniFile::FindBareLine(const Lines& lines, const String& key) const {
    if (lines.Count() > 0 && lines.LineEquals(0, key, CaseSensitive)) return 0;
    if (!HoldsEquals(key)) return -1;
    for (int i = 1; i < lines.Count(); ++i)
        if (lines.LineEquals(i, key, CaseSensitive)) return i;
    return -1;
}

template <class Lines>
int TXIniFile::FindKey(const Lines& lines, const String& key, const LazyNameHash& hash) const {
    // Names that are equal without case hash alike, so the key's own hash serves either way.
    return CaseSensitive ? lines.FindKeyLine(key, true, hash)
                         : lines.FindKeyLine(KeyForSearch(key), false, hash);
}

template <class Lines> int TXIniFile::LocateKey(const Lines& lines, const String& key, bool& keyLine) const {
    const LazyNameHash hash(key);
    const int found = FindKey(lines, key, hash);
    keyLine = found >= 0;
    return keyLine ? found : FindBareLine(lines, key);
}

template <class Lines>
TKeyStatus TXIniFile::ReadValue(const Lines& lines, const String& key, String& value, bool& hasEquals) const {
    bool keyLine = false;
    const int found = LocateKey(lines, key, keyLine);
    if (keyLine) {
        lines.Value(found, value, hasEquals);
        return ksValue;
    }
    return found >= 0 ? ksBare : ksMissing;
}

template <class Lines> void TXIniFile::WriteValue(Lines& lines, const String& key, const String& value) {
    // The line written is key=value, whose name hashes as the key does.
    const LazyNameHash hash(key);
    const int found = FindKey(lines, key, hash);
    if (found >= 0) {
        lines.SetKeyLine(found, key, value, hash, CaseSensitive);
        return;
    }
    // Line 0 is the rest of the header line: a key written there would be glued to the header and
    // could never be read back, so a bare match there is left alone.
    const int bare = FindBareLine(lines, key);
    if (bare > 0) {
        lines.SetLine(bare, key, u"=", value, hash());
        lines.ForgetIndex();
    } else {
        lines.AppendKeyLine(key, value, hash, CaseSensitive);
    }
}

int TXIniFile::FindKey(const TLineList& lines, const String& key) const {
    return FindKey(lines, key, LazyNameHash(key));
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
    if (const int section = Sections.BytesOf(index); section >= 0)
        return ReadValue(ByteSection{*Sections.bytes_, section}, key, value, hasEquals);
    return ReadValue(Sections.Lines(index), key, value, hasEquals);
}

std::int32_t TXIniFile::KeyLineIndex(std::int32_t index, const String& key) const {
    if (!ValidIndex(index)) return -1;
    bool keyLine = false;
    if (const int section = Sections.BytesOf(index); section >= 0)
        return LocateKey(ByteSection{*Sections.bytes_, section}, key, keyLine);
    return LocateKey(Sections.Lines(index), key, keyLine);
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
        Sections.AppendNew(Section);
        SectionIndex = index = LastSectionIndex();
    }
    if (const int section = index < Sections.Count() ? Sections.BytesOf(index) : -1; section >= 0) {
        ByteSection lines{*Sections.bytes_, section};
        WriteValue(lines, key, value);
    } else if (index < Sections.Count()) {
        WriteValue(Sections.Lines(index), key, value);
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
        Sections.AppendNew(section);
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

const String& TXIniFile::ValueString(const String& key, const String& value) {
    if (Mode == imWrite) {
        SetValue(SectionIndex, key, value);
        return value;
    }
    String stored;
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
        TSectionList::Entry& entry = Sections.entries_[static_cast<std::size_t>(SectionIndex)];
        entry.lines = std::make_unique<TLineList>(std::move(body));
        entry.bytes = -1;
    }
    Edited();
}

// ---- writing --------------------------------------------------------------------------------

namespace {

// Collects the written text in a string.
class StringSink {
public:
    explicit StringSink(String& text) : text_(text) {}
    void UseText(const String*) {}
    void Put(std::u16string_view piece) { text_.append(piece.data(), piece.size()); }
    void PutLine(std::u16string_view line) { text_.append(line.data(), line.size()).append(u"\r\n"); }
    void PutBytes(const char* bytes, std::size_t count, const ByteReading& reading) {
        DecodeBytes(reading, bytes, count, text_);
    }

private:
    String& text_;
};

// The bytes a text was decoded from: ANSI with a byte for each unit, or UTF-8.
struct SourceBytes {
    const char16_t* text;
    const char* bytes;
    std::size_t size;
    bool utf8;
};

// Hands the written text to a writer in runs of the document's own text: a piece that starts where
// the run ends there, or repeats the units that follow the run there, extends the run. Lines nobody
// edited, with the line breaks and headers between them, thus reach the writer as one piece.
class RunSink {
public:
    explicit RunSink(TTextWriter& out, const SourceBytes* source = nullptr) : out_(out), source_(source) {}
    ~RunSink() { Flush(); }

    void UseText(const String* text) {
        const char16_t* begin = text ? text->data() : nullptr;
        if (begin == textBegin_) return;
        Flush();
        textBegin_ = begin;
        textEnd_ = text ? begin + text->size() : nullptr;
    }

    void Put(std::u16string_view piece) {
        const std::size_t n = piece.size();
        if (n == 0) return;
        if (runEnd_) {
            const std::size_t room = static_cast<std::size_t>(textEnd_ - runEnd_);
            if (n <= room && (piece.data() == runEnd_ || std::memcmp(runEnd_, piece.data(), 2 * n) == 0)) {
                runEnd_ += n;
                return;
            }
            Flush();
        }
        if (InText(piece)) {
            runBegin_ = piece.data();
            runEnd_ = runBegin_ + n;
            return;
        }
        out_.Append(piece);
    }

    // A line and its CR LF. A line that may extend a run of the text is put as the other pieces
    // are; any other goes to the writer whole.
    void PutLine(std::u16string_view line) {
        if (runEnd_ || InText(line)) {
            Put(line);
            Put(u"\r\n");
            return;
        }
        out_.AppendLine(line.data(), line.size());
    }

    void Flush() {
        if (runEnd_ && !PutSource()) out_.Append(runBegin_, static_cast<std::size_t>(runEnd_ - runBegin_));
        runBegin_ = runEnd_ = nullptr;
    }

    // Bytes of a section kept as the file's bytes: as they are when the writer writes that reading.
    void PutBytes(const char* bytes, std::size_t count, const ByteReading& reading) {
        Flush();
        if (out_.Encoding() == (reading.utf8 ? teUtf8 : teAnsi)) {
            out_.AppendEncoded(bytes, count);
            return;
        }
        String units;
        DecodeBytes(reading, bytes, count, units);
        out_.Append(units);
    }

private:
    // Whether `piece` lies in the document's text.
    bool InText(std::u16string_view piece) const {
        const auto at = reinterpret_cast<std::uintptr_t>(piece.data());
        return textBegin_ && at >= reinterpret_cast<std::uintptr_t>(textBegin_) &&
               at + 2 * piece.size() <= reinterpret_cast<std::uintptr_t>(textEnd_);
    }

    // Writes the run as the bytes it was read from, when there are such bytes.
    bool PutSource() {
        if (!source_ || textBegin_ != source_->text) return false;
        const std::size_t begin = static_cast<std::size_t>(runBegin_ - textBegin_);
        const std::size_t end = static_cast<std::size_t>(runEnd_ - textBegin_);
        if (!source_->utf8) {
            out_.AppendEncoded(source_->bytes + begin, end - begin);
            return true;
        }
        // UTF-8: where the run's bytes start is counted on from where the last run ended (runs
        // mostly follow each other through the text). A run that cuts a surrogate pair has no
        // bytes of its own.
        if (IsLowSurrogate(runBegin_[0]) || IsHighSurrogate(runEnd_[-1])) return false;
        if (begin < unitAt_) unitAt_ = byteAt_ = 0;
        const std::size_t from = byteAt_ + Utf8Length(textBegin_ + unitAt_, begin - unitAt_);
        const std::size_t to = from + Utf8Length(runBegin_, end - begin);
        if (to > source_->size) {
            unitAt_ = byteAt_ = 0;
            return false;
        }
        unitAt_ = end;
        byteAt_ = to;
        out_.AppendEncoded(source_->bytes + from, to - from);
        return true;
    }

    TTextWriter& out_;
    const SourceBytes* source_;
    std::size_t unitAt_ = 0; // UTF-8: a position in the source's text and its byte
    std::size_t byteAt_ = 0;
    const char16_t* textBegin_ = nullptr;
    const char16_t* textEnd_ = nullptr;
    const char16_t* runBegin_ = nullptr;
    const char16_t* runEnd_ = nullptr;
};

} // namespace

std::size_t TXIniFile::TextLength() const {
    std::size_t total = 0;
    for (int s = 0; s < Sections.Count(); ++s) {
        if (const int section = Sections.BytesOf(s); section >= 0) {
            total += Sections.bytes_->WrittenLength(section, Sections.Name(s));
            continue;
        }
        const TLineList& lines = Sections.Lines(s);
        if (lines.exact_) {
            total += lines.spanEnd_ - lines.spanBegin_;
            continue;
        }
        total += Sections.Name(s).size() + 6;
        for (int i = 0; i < lines.Count(); ++i)
            total += lines.View(i).size() + 2;
    }
    return total;
}

template <class Sink> void TXIniFile::WriteText(Sink& sink) const {
    static constexpr std::u16string_view kBreak = u"\r\n";
    // A section nobody changed that stood in the text just as it is written goes out as that text.
    auto putExact = [&sink](const TLineList& lines) {
        if (!lines.exact_) return false;
        sink.UseText(lines.text_.get());
        sink.Put(std::u16string_view(lines.base_ + lines.spanBegin_, lines.spanEnd_ - lines.spanBegin_));
        return true;
    };
    // Each line followed by a line break. Lines that still follow each other in the text with CR LF
    // between them go out as one piece of it, found from their references alone.
    auto putLines = [&sink](const TLineList& lines, int first) {
        const int count = lines.Count();
        const TLineList::Ref* refs = lines.text_ && lines.crlfOnly_ ? lines.refs_.data() : nullptr;
        // Edited lines lie in the pool in the order they were edited: the text of a line a few
        // lines ahead is fetched while this one is written.
        constexpr int kAhead = 32;
        const auto textAhead = [&lines, refs, count](int i) -> const void* {
            if (i + kAhead >= count) return lines.base_;
            const TLineList::Ref& ahead = refs[i + kAhead];
            return (ahead.stored ? lines.pool_.data() : lines.base_) + ahead.offset;
        };
        for (int i = first; i < count; ++i) {
            if (refs) __builtin_prefetch(textAhead(i));
            if (refs && !refs[i].stored) {
                const std::size_t begin = refs[i].offset;
                std::size_t end = begin + refs[i].length;
                while (i + 1 < count && !refs[i + 1].stored && refs[i + 1].offset == end + 2) {
                    ++i;
                    __builtin_prefetch(textAhead(i));
                    end = refs[i].offset + refs[i].length;
                }
                sink.Put(std::u16string_view(lines.base_ + begin, end - begin));
                sink.Put(kBreak);
            } else {
                sink.PutLine(lines.View(i));
            }
        }
    };
    // A header that still stands in the text as it is written goes out as that text, line 0 and
    // its line break included.
    auto putHeader = [&sink](const TLineList& lines, const String& name) {
        if (!lines.text_ || lines.headerBegin_ == SIZE_MAX || lines.refs_.empty() || lines.refs_[0].stored)
            return false;
        const TLineList::Ref& rest = lines.refs_[0];
        const char16_t* text = lines.base_ + lines.headerBegin_;
        const bool commented = !name.empty() && name[0] == CommentedSectionMark;
        const std::size_t open = commented ? 2 : 1;
        const std::u16string_view shown = std::u16string_view(name).substr(commented ? 1 : 0);
        if (lines.headerBegin_ + open + shown.size() + 1 != rest.offset) return false;
        if (commented ? (text[0] != u';' || text[1] != u'[') : text[0] != u'[') return false;
        if (std::u16string_view(text + open, shown.size()) != shown || text[open + shown.size()] != u']')
            return false;
        sink.Put(std::u16string_view(text, rest.offset + rest.length + 2 - lines.headerBegin_));
        return true;
    };
    for (int s = 0; s < Sections.Count(); ++s) {
        if (const int section = Sections.BytesOf(s); section >= 0) {
            Sections.bytes_->Write(section, Sections.Name(s), s == 0, sink);
            continue;
        }
        const TLineList& lines = Sections.Lines(s);
        if (s == 0) {
            if (!putExact(lines)) {
                sink.UseText(lines.text_.get());
                putLines(lines, 1);
                if (lines.Count() > 1) sink.Put(kBreak);
            }
            continue;
        }
        if (putExact(lines)) continue;
        sink.UseText(lines.text_.get());
        const String& name = Sections.Name(s);
        // Line 0 goes out with a header written as text; else the header is made from the name.
        const bool headerAsText = putHeader(lines, name);
        if (!headerAsText) {
            const bool commented = !name.empty() && name[0] == CommentedSectionMark;
            sink.Put(commented ? u";[" : u"[");
            sink.Put(std::u16string_view(name).substr(commented ? 1 : 0));
            sink.Put(u"]");
        }
        putLines(lines, headerAsText ? 1 : 0);
        sink.Put(kBreak);
    }
}

String TXIniFile::SerializeText() const {
    String text;
    text.reserve(TextLength());
    StringSink sink(text);
    WriteText(sink);
    return text;
}

bool TXIniFile::WriteXIniFile(const String& fileName, TTextEncoding encoding) {
    if (!Lossless) return false;
    SourceBytes source{};
    const bool fromSource = !source_.empty() && encoding == sourceEncoding_;
    if (fromSource) source = {parsed_->data(), source_.data(), source_.size(), encoding == teUtf8};
    return SaveTextFile(fileName, encoding, [this, &source, fromSource](TTextWriter& writer) {
        RunSink sink(writer, fromSource ? &source : nullptr);
        WriteText(sink);
    });
}

void TXIniFile::Save() {
    if (Modified) WriteXIniFile(FileName, Encoding);
    Modified = false;
}

bool TXIniFile::ForceSave() {
    const bool written = WriteXIniFile(FileName, Encoding);
    Modified = false;
    return written;
}

} // namespace zanvo
