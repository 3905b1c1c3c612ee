// The section table of SectionTable.h.
#include "ini/SectionTable.h"

namespace zanvo::ini {

namespace {

// Each unit is folded as the case mode asks before it is mixed in, so names that differ only by
// folded case get the same hash and land on the same probe path.
std::uint64_t SectionHash(std::u16string_view name, bool caseSensitive) {
    std::uint64_t h = 1469598103934665603ull;
    for (const char16_t unit : name)
        h = (h ^ FoldSection(unit, caseSensitive)) * 1099511628211ull;
    // The low bits pick the slot and the top 32 bits become the tag, so the high half is mixed
    // down into the low one.
    return h ^ (h >> 29);
}

} // namespace

void SectionTable::Append(SectionEntry entry) {
    entries_.push_back(std::move(entry));
    if (!byNameValid_) return;
    // Keeps the table at most half full, so a probe always reaches a free slot and ends. With 16
    // slots the eighth distinct name still goes in (8 * 2 = 16), while the ninth drops the table.
    if ((named_ + 1) * 2 > byName_.size())
        byNameValid_ = false; // made anew, larger, on the next lookup
    else
        EnterName(Count() - 1);
}

void SectionTable::Insert(int index, SectionEntry entry) {
    entries_.insert(entries_.begin() + index, std::move(entry));
    // Slots hold section indexes, and those from here on have just shifted by one.
    byNameValid_ = false;
}

void SectionTable::Erase(int index) {
    entries_.erase(entries_.begin() + index);
    byNameValid_ = false;
}

void SectionTable::BuildNameTable(bool caseSensitive) const {
    std::size_t capacity = 16;
    // Doubling from 16 keeps the capacity a power of two, which the slot masks rely on: 7 sections
    // fit in 16 slots, 8 need 18 and so get 32.
    while (capacity < entries_.size() * 2 + 2)
        capacity *= 2;
    byName_.assign(capacity, NameSlot{0, 0});
    named_ = 0;
    scanned_ = 0;
    byNameValid_ = true;
    byNameCaseSensitive_ = caseSensitive;
    // Entering in file order is what makes the first of several sections with one name the one
    // found.
    for (std::size_t i = 0; i < entries_.size(); ++i)
        EnterName(static_cast<int>(i));
}

void SectionTable::EnterName(int index) const {
    const String& name = At(index).name;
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
        if (held.tag == tag && SameSectionName(At(held.section - 1).name, name, byNameCaseSensitive_))
            return; // an earlier section of that name is the one found
    }
}

int SectionTable::IndexOf(const String& name, bool caseSensitive) const {
    if (!byNameValid_ || byNameCaseSensitive_ != caseSensitive) {
        // Plain scans until they have cost about what building the table costs: a document asked
        // for a few sections only (a preset's reserved ones) is not worth the table.
        if (scanned_ < 2 * entries_.size() + 16) {
            // The whole table is charged even if the scan stops early. With 100 sections the limit
            // is 216, so three lookups scan and the fourth builds the table. Lookups in the other
            // case mode are charged here too, before they replace a valid table.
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
    // A free slot ends the search: names are entered at the first free slot of their path, and no
    // slot is ever emptied singly.
    for (std::size_t slot = hash & mask; byName_[slot].section != 0; slot = (slot + 1) & mask) {
        const int index = byName_[slot].section - 1;
        if (byName_[slot].tag == tag && SameSectionName(At(index).name, name, caseSensitive)) return index;
    }
    return -1;
}

} // namespace zanvo::ini
