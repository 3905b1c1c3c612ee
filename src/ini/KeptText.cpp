// The kept sections of KeptText.h: lookups, edits, taking a section out as strings, and writing it
// back, for the bytes of a file and for UTF-16 text alike.
#include "ini/KeptText.h"

#include "ini/Writer.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zanvo::ini {

namespace {

// A kept section's lines as KeyIndex and FindKeyLine take them.
template <class Unit> class IndexedLines {
public:
    IndexedLines(const KeptText<Unit>& kept, const KeptSection& s) : kept_(kept), s_(s) {}

    std::uint32_t Count() const { return s_.count; }
    std::uint32_t Hash(int line) const { return kept_.LineHash(s_.lines[line]); }
    bool SameKeyName(int a, int b, bool caseSensitive) const {
        return kept_.SameKeyName(s_.lines[a], s_.lines[b], caseSensitive);
    }
    const void* TextAddress(int line) const {
        const LineRecord& record = s_.lines[line];
        return record.stored ? static_cast<const void*>(kept_.Stored(record).data())
                             : static_cast<const void*>(kept_.TextOf(record));
    }
    bool KeyNameEquals(int line, const String& key, bool caseSensitive) const {
        return kept_.KeyNameEquals(s_.lines[line], key, caseSensitive);
    }
    // A line carries the hash of its name or, until it is hashed, the name's signature: either
    // rules out nearly every line without reading its text.
    int Scan(const String& key, bool caseSensitive, const LazyNameHash& hash) const;

private:
    const KeptText<Unit>& kept_;
    const KeptSection& s_;
};

template <class Unit>
int IndexedLines<Unit>::Scan(const String& key, bool caseSensitive, const LazyNameHash& hash) const {
    const int count = static_cast<int>(s_.count);
    const LineRecord* lines = s_.lines;
    const std::uint32_t signature = hash.Signature();
    int i = 1;
#if defined(__SSE2__)
    // Four records at a time: their keys and flags are gathered into a vector each, and only the
    // lines whose key is the one they would carry for this name are compared. The name's hash is
    // made only when a block holds a hashed line.
    static_assert(sizeof(LineRecord) == 16 && offsetof(LineRecord, key) == 8 &&
                  offsetof(LineRecord, hashed) == 14);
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
            if (kept_.KeyNameEquals(lines[line], key, caseSensitive)) return line;
        }
    }
#endif
    for (; i < count; ++i)
        if (lines[i].key == (lines[i].hashed ? hash() : signature) &&
            kept_.KeyNameEquals(lines[i], key, caseSensitive))
            return i;
    return -1;
}

// A kept section as WriteSection takes it.
template <class Unit> class WrittenSection {
public:
    WrittenSection(const KeptText<Unit>& kept, const KeptSection& s) : kept_(kept), s_(s) {}
    int Count() const { return static_cast<int>(s_.count); }
    bool PutWhole(OutputSink& sink) const {
        if (!s_.exact) return false;
        kept_.PutText(s_.spanBegin, s_.spanEnd, sink);
        return true;
    }
    bool PutHeader(OutputSink& sink) const {
        const LineRecord& rest = s_.lines[0];
        if (s_.headerBegin == UINT32_MAX || rest.stored) return false;
        kept_.PutText(s_.headerBegin, std::size_t(rest.offset) + rest.length + 2, sink);
        return true;
    }
    void PutLines(int from, OutputSink& sink) const {
        kept_.PutLines(s_, static_cast<std::uint32_t>(from), sink);
    }

private:
    const KeptText<Unit>& kept_;
    const KeptSection& s_;
};

} // namespace

template <class Unit>
KeptText<Unit>::KeptText(Text text, const Reading& reading, ParsedSections parsed, const Tuning& tuning)
    : text_(std::move(text)), reading_(reading), tuning_(tuning), first_(std::move(parsed.first)),
      second_(std::move(parsed.second)), sections_(std::move(parsed.sections)) {
    for (KeptSection& s : sections_)
        s.lines = (s.second ? second_ : first_).data() + s.first;
}

// ---- lines ----------------------------------------------------------------------------------------

template <class Unit> std::uint32_t KeptText<Unit>::LineHash(LineRecord& line) const {
    if (line.hashed) return line.key;
    line.key = line.stored ? NameHash(pool_.data() + line.offset, line.length)
                           : NameHashOf(reading_, TextOf(line), NameLength(TextOf(line), line.length),
                                        text_.size() - line.offset);
    line.hashed = 1;
    return line.key;
}

template <class Unit>
bool KeptText<Unit>::KeyNameEquals(const LineRecord& line, const String& key, bool caseSensitive) const {
    if (line.stored) return ini::KeyNameEquals(StoredCursor(line), key, caseSensitive);
    // A line has at least as many units of text as it reads as UTF-16.
    return line.length >= key.size() &&
           ini::KeyNameEquals(CursorOf(reading_, TextOf(line), line.length), key, caseSensitive);
}

template <class Unit>
bool KeptText<Unit>::SameKeyName(const LineRecord& a, const LineRecord& b, bool caseSensitive) const {
    const auto cursor = [this](const LineRecord& line) {
        return CursorOf(reading_, TextOf(line), line.length);
    };
    if (a.stored && b.stored) return ini::SameKeyName(StoredCursor(a), StoredCursor(b), caseSensitive);
    if (a.stored) return ini::SameKeyName(StoredCursor(a), cursor(b), caseSensitive);
    if (b.stored) return ini::SameKeyName(cursor(a), StoredCursor(b), caseSensitive);
    return ini::SameKeyName(cursor(a), cursor(b), caseSensitive);
}

template <class Unit> void KeptText<Unit>::AppendLine(const LineRecord& line, String& out) const {
    if (line.stored)
        out.append(Stored(line));
    else
        AppendUnits(reading_, TextOf(line), line.length, out);
}

template <class Unit>
int KeptText<Unit>::FindKeyLine(int section, const String& key, bool caseSensitive,
                                const LazyNameHash& hash) {
    KeptSection& s = At(section);
    // A section large enough to have been hashed while parsing is indexed at once; others once
    // their scans have cost about what building the index does, each name being read again then.
    const bool hashed = s.count > tuning_.hashedSectionLines;
    return ini::FindKeyLine(IndexedLines<Unit>(*this, s), s.index, key, caseSensitive, hash, hashed, 32);
}

template <class Unit>
bool KeptText<Unit>::LineEquals(int section, int line, const String& name, bool caseSensitive) const {
    const LineRecord& l = At(section).lines[line];
    if (l.stored) return ini::LineEquals(StoredCursor(l), name, caseSensitive);
    return l.length >= name.size() &&
           ini::LineEquals(CursorOf(reading_, TextOf(l), l.length), name, caseSensitive);
}

template <class Unit>
void KeptText<Unit>::Value(int section, int line, String& value, bool& hasEquals) const {
    const LineRecord& l = At(section).lines[line];
    value.clear();
    if (l.stored) {
        const std::u16string_view text = Stored(l);
        const std::size_t eq = text.find(u'=');
        hasEquals = eq != std::u16string_view::npos;
        if (hasEquals) value.assign(text.substr(eq + 1));
        return;
    }
    const Unit* text = TextOf(l);
    const Unit* eq = std::char_traits<Unit>::find(text, l.length, Unit('='));
    hasEquals = eq != nullptr;
    if (hasEquals) AppendUnits(reading_, eq + 1, static_cast<std::size_t>(text + l.length - eq - 1), value);
}

// ---- edits ----------------------------------------------------------------------------------------

template <class Unit>
bool KeptText<Unit>::Store(const String& name, const String& value, std::uint32_t key, bool hashed,
                           LineRecord& stored) {
    // Records hold 32-bit offsets and lengths into the pool.
    const std::size_t length = name.size() + 1 + value.size();
    const std::size_t at = pool_.size();
    if (at + length > UINT32_MAX) return false;
    // Room for the lines a preset typically writes, made once.
    if (pool_.capacity() < at + length)
        pool_.reserve(std::max({at + length, 2 * pool_.capacity(), text_.size() / 8 + 256}));
    pool_.resize_and_overwrite(at + length, [&](char16_t* units, std::size_t) {
        std::memcpy(units + at, name.data(), 2 * name.size());
        units[at + name.size()] = u'=';
        std::memcpy(units + at + name.size() + 1, value.data(), 2 * value.size());
        return at + length;
    });
    stored = LineRecord{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(length), key, 1,
                        static_cast<std::uint16_t>(hashed)};
    return true;
}

template <class Unit> void KeptText<Unit>::Discard(const LineRecord& line) {
    if (!line.stored) return;
    garbage_ += line.length;
    // Lines stored again and again leave their old text behind: when that is most of the pool, the
    // pool is written anew with the lines still in use.
    if (garbage_ <= 65536 || garbage_ * 2 <= pool_.size()) return;
    String kept;
    kept.reserve(pool_.size() - garbage_);
    for (KeptSection& s : sections_)
        for (std::uint32_t i = 0; i < s.count; ++i)
            if (LineRecord& l = s.lines[i]; l.stored && l.length != 0) {
                const std::size_t at = kept.size();
                kept.append(pool_, l.offset, l.length);
                l.offset = static_cast<std::uint32_t>(at);
            }
    pool_ = std::move(kept);
    garbage_ = 0;
}

template <class Unit> void KeptText<Unit>::Replace(KeptSection& s, int line, const LineRecord& stored) {
    s.exact = false;
    const LineRecord old = s.lines[line];
    s.lines[line] = stored;
    Discard(old);
}

template <class Unit>
bool KeptText<Unit>::SetKeyLine(int section, int line, const String& key, const String& value,
                                const LazyNameHash& hash, bool caseSensitive) {
    KeptSection& s = At(section);
    LineRecord stored;
    if (!Store(key, value, hash.Known() ? hash() : hash.Signature(), hash.Known(), stored)) return false;
    // The line keeps its key name, so the index stays right; only a match without case may change
    // the case of the name, which an index that tells names apart by case does not survive.
    if (!caseSensitive && s.index.Valid() && s.index.CaseSensitive() &&
        !KeyNameEquals(s.lines[line], key, true))
        s.index.Forget();
    Replace(s, line, stored);
    return true;
}

template <class Unit>
bool KeptText<Unit>::SetLine(int section, int line, const String& key, const String& value,
                             std::uint32_t hash) {
    KeptSection& s = At(section);
    LineRecord stored;
    if (!Store(key, value, hash, true, stored)) return false;
    Replace(s, line, stored);
    s.index.Forget();
    return true;
}

template <class Unit>
bool KeptText<Unit>::AppendKeyLine(int section, const String& key, const String& value,
                                   const LazyNameHash& hash, bool caseSensitive) {
    KeptSection& s = At(section);
    const bool indexed = s.index.Answers(caseSensitive);
    LineRecord stored;
    if (!Store(key, value, indexed ? hash() : hash.Signature(), indexed, stored)) return false;
    s.exact = false;
    if (s.count == s.room) {
        // Out of room: the lines move to a block of their own, with room for more.
        auto own = std::make_unique<std::vector<LineRecord>>();
        own->reserve(RoomFor(s.count));
        own->assign(s.lines, s.lines + s.count);
        own->resize(own->capacity(), kEmptyLine);
        s.room = static_cast<std::uint32_t>(own->size());
        s.lines = own->data();
        s.own = std::move(own);
    }
    s.lines[s.count++] = stored;
    if (indexed)
        s.index.AppendLast(IndexedLines<Unit>(*this, s));
    else
        s.index.Forget();
    return true;
}

template <class Unit> void KeptText<Unit>::EraseLine(int section, int line) {
    KeptSection& s = At(section);
    const LineRecord old = s.lines[line];
    std::copy(s.lines + line + 1, s.lines + s.count, s.lines + line);
    s.lines[--s.count] = kEmptyLine;
    s.exact = false;
    s.index.Forget();
    Discard(old);
}

template <class Unit> int KeptText<Unit>::AddSection() {
    KeptSection s;
    // Line 0, the rest of the header line, is an empty stored line: no text holds the section, and
    // its header is made from its name when it is written.
    s.own = std::make_unique<std::vector<LineRecord>>(RoomFor(1), kEmptyLine);
    s.lines = s.own->data();
    s.count = 1;
    s.room = static_cast<std::uint32_t>(s.own->size());
    sections_.push_back(std::move(s));
    return static_cast<int>(sections_.size()) - 1;
}

template <class Unit> void KeptText<Unit>::CopyLines(int section, StringList& lines) const {
    const KeptSection& s = At(section);
    lines.clear();
    lines.reserve(s.count);
    for (std::uint32_t i = 0; i < s.count; ++i) {
        lines.emplace_back();
        AppendLine(s.lines[i], lines.back());
    }
}

template <class Unit> StringList KeptText<Unit>::TakeLines(int section) {
    StringList lines;
    CopyLines(section, lines);
    KeptSection& s = At(section);
    for (std::uint32_t i = 0; i < s.count; ++i)
        if (s.lines[i].stored) garbage_ += s.lines[i].length;
    s = KeptSection();
    return lines;
}

// ---- writing --------------------------------------------------------------------------------------

template <class Unit> std::size_t KeptText<Unit>::WrittenLength(int section, const String& name) const {
    const KeptSection& s = At(section);
    if (s.exact) return s.spanEnd - s.spanBegin;
    std::size_t units = 0;
    for (std::uint32_t i = 0; i < s.count; ++i)
        units += s.lines[i].length;
    return ini::WrittenLength(name, s.count, units);
}

template <class Unit>
void KeptText<Unit>::Write(int section, const String& name, bool leading, OutputSink& sink) const {
    WriteSection(WrittenSection<Unit>(*this, At(section)), name, leading, sink);
}

template <class Unit>
void KeptText<Unit>::PutText(std::size_t begin, std::size_t end, OutputSink& sink) const {
    if constexpr (sizeof(Unit) == 1)
        sink.PutKept(text_.data() + begin, end - begin, reading_);
    else
        sink.PutKept(text_.data() + begin, end - begin);
}

template <class Unit>
void KeptText<Unit>::PutLines(const KeptSection& s, std::uint32_t from, OutputSink& sink) const {
    const LineRecord* lines = s.lines;
    const Unit* p = text_.data();
    for (std::uint32_t i = from; i < s.count; ++i) {
        if (lines[i].stored) {
            sink.PutLine(Stored(lines[i]));
            continue;
        }
        // A run goes on while the next line follows in the text with just CR LF between them (a
        // section whose breaks were all CR LF has nothing else there).
        const std::size_t begin = lines[i].offset;
        std::size_t end = begin + lines[i].length;
        if (s.crlfOnly)
            for (; i + 1 < s.count && !lines[i + 1].stored && lines[i + 1].offset == end + 2; ++i)
                end = std::size_t(lines[i + 1].offset) + lines[i + 1].length;
        if (IsCrLf(p, end, text_.size())) {
            PutText(begin, end + 2, sink);
        } else {
            PutText(begin, end, sink);
            sink.Put(kLineBreak);
        }
    }
}

template class KeptText<char>;
template class KeptText<char16_t>;

} // namespace zanvo::ini
