// A document's sections in file order, each kept as a plain list or as a section of the document's
// kept text, and the table that finds a section by its name. Internal to the INI engine.
#pragma once

#include "ini/KeyIndex.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zanvo::ini {

struct SectionEntry {
    static SectionEntry Listed(String name, std::unique_ptr<TLineList> lines) {
        SectionEntry entry;
        entry.name = std::move(name);
        entry.list = std::move(lines);
        return entry;
    }
    static SectionEntry Kept(String name, int section) {
        SectionEntry entry;
        entry.name = std::move(name);
        entry.kept = section;
        return entry;
    }

    String name;
    // The section as a plain list, or null while it is kept (in section `kept` of the kept text).
    std::unique_ptr<TLineList> list;
    int kept = -1;
    // A plain list's key index, and the count of the list's changes it was made at: a change made
    // from outside, through the list itself, leaves it stale.
    KeyIndex index;
    std::uint64_t indexedAt = 0;
};

class SectionTable {
public:
    int Count() const { return static_cast<int>(entries_.size()); }
    SectionEntry& At(int index) { return entries_[static_cast<std::size_t>(index)]; }
    const SectionEntry& At(int index) const { return entries_[static_cast<std::size_t>(index)]; }

    void Append(SectionEntry entry);
    void Insert(int index, SectionEntry entry);
    void Erase(int index);
    void Reserve(std::size_t count) { entries_.reserve(count); }

    // The first section named `name` (compared without case when `caseSensitive` is clear), or -1.
    int IndexOf(const String& name, bool caseSensitive) const;

private:
    void BuildNameTable(bool caseSensitive) const;
    // Enters section `index` unless an earlier section has its name (with room in the table).
    void EnterName(int index) const;

    std::vector<SectionEntry> entries_;
    // Open-addressing table from a section name (compared as IndexOf compares) to the first section
    // of that name: slots hold index + 1 (0 when free) and bits of the name's hash, so that names are
    // compared only when those agree. Made when plain scans have cost about what making it does;
    // made anew when stale.
    struct NameSlot {
        std::int32_t section;
        std::uint32_t tag;
    };
    mutable std::vector<NameSlot> byName_;
    mutable std::size_t named_ = 0;   // sections entered into the table
    mutable std::size_t scanned_ = 0; // names compared by plain scans while there was no table
    mutable bool byNameValid_ = false;
    mutable bool byNameCaseSensitive_ = true;
};

} // namespace zanvo::ini
