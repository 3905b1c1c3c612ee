// The lookups and edits of SectionEdits.h: the rules once, as templates over a section's lines, and
// the two forms a section's lines come in (a kept section, a plain list with its key index).
#include "ini/SectionEdits.h"

namespace zanvo::ini {

namespace {

// A kept section.
class KeptLines {
public:
    KeptLines(KeptSections& kept, int section) : kept_(kept), section_(section) {}
    int Count() const { return kept_.Count(section_); }
    int FindKeyLine(const String& key, bool caseSensitive, const LazyNameHash& hash) const {
        return kept_.FindKeyLine(section_, key, caseSensitive, hash);
    }
    bool LineEquals(int line, const String& name, bool caseSensitive) const {
        return kept_.LineEquals(section_, line, name, caseSensitive);
    }
    void Value(int line, String& value, bool& hasEquals) const {
        kept_.Value(section_, line, value, hasEquals);
    }
    bool SetKeyLine(int line, const String& key, const String& value, const LazyNameHash& hash,
                    bool caseSensitive) const {
        return kept_.SetKeyLine(section_, line, key, value, hash, caseSensitive);
    }
    bool SetLine(int line, const String& key, const String& value, std::uint32_t hash) const {
        return kept_.SetLine(section_, line, key, value, hash);
    }
    bool AppendKeyLine(const String& key, const String& value, const LazyNameHash& hash,
                       bool caseSensitive) const {
        return kept_.AppendKeyLine(section_, key, value, hash, caseSensitive);
    }
    void EraseLine(int line) const { kept_.EraseLine(section_, line); }

private:
    KeptSections& kept_;
    int section_;
};

// A plain list's lines as KeyIndex and FindKeyLine take them. Its lines keep no hashes: each is made
// when asked for.
class IndexedList {
public:
    explicit IndexedList(const TLineList& list) : list_(list) {}
    std::uint32_t Count() const { return static_cast<std::uint32_t>(list_.Count()); }
    std::uint32_t Hash(int line) const { return KeyNameHash(list_.View(line)); }
    bool SameKeyName(int a, int b, bool caseSensitive) const {
        return ini::SameKeyName(UnitCursor(list_.View(a)), UnitCursor(list_.View(b)), caseSensitive);
    }
    const void* TextAddress(int line) const { return list_.View(line).data(); }
    bool KeyNameEquals(int line, const String& key, bool caseSensitive) const {
        return ini::KeyNameEquals(UnitCursor(list_.View(line)), key, caseSensitive);
    }
    int Scan(const String& key, bool caseSensitive, const LazyNameHash&) const {
        for (int i = 1; i < list_.Count(); ++i)
            if (KeyNameEquals(i, key, caseSensitive)) return i;
        return -1;
    }

private:
    const TLineList& list_;
};

// A section kept as a plain list, with the key index the document keeps for it: an index made
// before the list was changed from outside is dropped.
class ListLines {
public:
    explicit ListLines(SectionEntry& entry) : entry_(entry), list_(*entry.list) {
        if (entry_.indexedAt != list_.Changes()) {
            entry_.index.Forget();
            entry_.indexedAt = list_.Changes();
        }
    }
    int Count() const { return list_.Count(); }
    int FindKeyLine(const String& key, bool caseSensitive, const LazyNameHash& hash) const {
        // Without hashes kept beside the lines, building the index costs a couple of scans.
        return ini::FindKeyLine(IndexedList(list_), entry_.index, key, caseSensitive, hash, false, 2);
    }
    bool LineEquals(int line, const String& name, bool caseSensitive) const {
        return ini::LineEquals(UnitCursor(list_.View(line)), name, caseSensitive);
    }
    void Value(int line, String& value, bool& hasEquals) const {
        const std::u16string_view text = list_.View(line);
        const std::size_t eq = text.find(u'=');
        hasEquals = eq != std::u16string_view::npos;
        if (hasEquals) value.assign(text.substr(eq + 1));
    }
    bool SetKeyLine(int line, const String& key, const String& value, const LazyNameHash&,
                    bool caseSensitive) const {
        // The line keeps its key name, so the index stays right; only a match without case may
        // change the case of the name, which an index that tells names apart by case does not survive.
        if (!caseSensitive && entry_.index.Valid() && entry_.index.CaseSensitive() &&
            list_.View(line).substr(0, key.size()) != key)
            entry_.index.Forget();
        Changed([&] { list_.Put(line, key + u"=" + value); });
        return true;
    }
    bool SetLine(int line, const String& key, const String& value, std::uint32_t) const {
        Changed([&] { list_.Put(line, key + u"=" + value); });
        entry_.index.Forget();
        return true;
    }
    bool AppendKeyLine(const String& key, const String& value, const LazyNameHash&,
                       bool caseSensitive) const {
        Changed([&] { list_.Add(key + u"=" + value); });
        if (entry_.index.Answers(caseSensitive))
            entry_.index.AppendLast(IndexedList(list_));
        else
            entry_.index.Forget();
        return true;
    }
    void EraseLine(int line) const {
        Changed([&] { list_.Delete(line); });
        entry_.index.Forget();
    }

private:
    // Makes a change the index is kept right through.
    template <class Change> void Changed(Change&& change) const {
        change();
        entry_.indexedAt = list_.Changes();
    }

    SectionEntry& entry_;
    TLineList& list_;
};

// ---- the rules ------------------------------------------------------------------------------------

template <class Lines>
int FindKey(const Lines& lines, const String& key, bool caseSensitive, const LazyNameHash& hash) {
    // Names that are equal without case hash alike, so the key's own hash serves either way.
    return caseSensitive ? lines.FindKeyLine(key, true, hash)
                         : lines.FindKeyLine(FoldedKey(key, false), false, hash);
}

// A line, line 0 included, that is the key as a whole. From line 1 on only a key holding "=" can
// match here: any other such line is a key line and was found by FindKey already.
template <class Lines> int FindBareLine(const Lines& lines, const String& key, bool caseSensitive) {
    if (lines.Count() > 0 && lines.LineEquals(0, key, caseSensitive)) return 0;
    if (!HoldsEquals(key)) return -1;
    for (int i = 1; i < lines.Count(); ++i)
        if (lines.LineEquals(i, key, caseSensitive)) return i;
    return -1;
}

template <class Lines>
int LocateKey(const Lines& lines, const String& key, bool caseSensitive, bool& keyLine) {
    const int found = FindKey(lines, key, caseSensitive, LazyNameHash(key));
    keyLine = found >= 0;
    return keyLine ? found : FindBareLine(lines, key, caseSensitive);
}

template <class Lines>
TKeyStatus ReadValue(const Lines& lines, const String& key, bool caseSensitive, String& value,
                     bool& hasEquals) {
    bool keyLine = false;
    const int found = LocateKey(lines, key, caseSensitive, keyLine);
    if (keyLine) {
        lines.Value(found, value, hasEquals);
        return ksValue;
    }
    return found >= 0 ? ksBare : ksMissing;
}

// False, having changed nothing, when a kept section cannot take the line.
template <class Lines>
bool WriteValue(const Lines& lines, const String& key, const String& value, bool caseSensitive) {
    // The line written is key=value, whose name hashes as the key does.
    const LazyNameHash hash(key);
    const int found = FindKey(lines, key, caseSensitive, hash);
    if (found >= 0) return lines.SetKeyLine(found, key, value, hash, caseSensitive);
    // Line 0 is the rest of the header line: a key written there would be glued to the header and
    // could never be read back, so a bare match there is left alone.
    const int bare = FindBareLine(lines, key, caseSensitive);
    if (bare > 0) return lines.SetLine(bare, key, value, hash());
    return lines.AppendKeyLine(key, value, hash, caseSensitive);
}

template <class Lines> void DeleteKey(const Lines& lines, const String& key, bool caseSensitive) {
    bool keyLine = false;
    // Line 0 is never removed: the first body line would take its place after the header.
    if (const int found = LocateKey(lines, key, caseSensitive, keyLine); found > 0) lines.EraseLine(found);
}

// Calls `use` with the lines of section `index` in the form they are kept in.
template <class Use> auto WithLines(Store& store, int index, Use&& use) {
    SectionEntry& entry = store.sections.At(index);
    if (entry.kept >= 0) return use(KeptLines(*store.kept, entry.kept));
    return use(ListLines(entry));
}

} // namespace

int LocateKey(Store& store, int index, const String& key, bool caseSensitive, bool& keyLine) {
    return WithLines(store, index,
                     [&](const auto& lines) { return LocateKey(lines, key, caseSensitive, keyLine); });
}

TKeyStatus ReadValue(Store& store, int index, const String& key, bool caseSensitive, String& value,
                     bool& hasEquals) {
    return WithLines(store, index, [&](const auto& lines) {
        return ReadValue(lines, key, caseSensitive, value, hasEquals);
    });
}

void WriteValue(Store& store, int index, const String& key, const String& value, bool caseSensitive) {
    if (WithLines(store, index,
                  [&](const auto& lines) { return WriteValue(lines, key, value, caseSensitive); }))
        return;
    // A kept section whose line the pool of edited lines could not take goes on as a plain list.
    store.ListOf(index);
    WriteValue(ListLines(store.sections.At(index)), key, value, caseSensitive);
}

void DeleteKey(Store& store, int index, const String& key, bool caseSensitive) {
    WithLines(store, index, [&](const auto& lines) { DeleteKey(lines, key, caseSensitive); });
}

void CopyLines(Store& store, int index, StringList& lines) {
    const SectionEntry& entry = store.sections.At(index);
    if (entry.kept >= 0)
        store.kept->CopyLines(entry.kept, lines);
    else
        lines = entry.list->Lines();
}

} // namespace zanvo::ini
