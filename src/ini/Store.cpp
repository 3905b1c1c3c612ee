// A document's store (Store.h) and the public lists over it: TLineList and TSectionList.
#include "ini/Store.h"

namespace zanvo {

// ---- TLineList --------------------------------------------------------------------------------------

void TLineList::Add(String line) {
    lines_.push_back(std::move(line));
    // The count is how a key index made earlier is seen to be stale, so every change to the lines
    // has to raise it.
    ++changes_;
}

void TLineList::Insert(int index, String line) {
    // An index equal to Count() is allowed and appends; any other index outside the list changes
    // nothing, the change count included.
    if (index < 0 || index > Count()) return;
    lines_.insert(lines_.begin() + index, std::move(line));
    ++changes_;
}

void TLineList::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    lines_.erase(lines_.begin() + index);
    ++changes_;
}

void TLineList::Put(int index, String line) {
    if (index < 0 || index >= Count()) return;
    lines_[static_cast<std::size_t>(index)] = std::move(line);
    ++changes_;
}

void TLineList::Clear() {
    lines_.clear();
    ++changes_;
}

// ---- TSectionList -----------------------------------------------------------------------------------

TSectionList::TSectionList() : store_(std::make_unique<ini::Store>()) {
    store_->sections.Append(
        ini::SectionEntry::Listed(String(), std::make_unique<TLineList>(StringList{String()})));
}

TSectionList::~TSectionList() = default;

int TSectionList::Count() const {
    return store_->sections.Count();
}

const String& TSectionList::Name(int index) const {
    return store_->sections.At(index).name;
}

TLineList& TSectionList::Lines(int index) const {
    // Asking for the lines turns a kept section into a plain list, even if the caller only reads
    // them.
    return store_->ListOf(index);
}

namespace ini {

// ---- the store --------------------------------------------------------------------------------------

TLineList& Store::ListOf(int index) {
    SectionEntry& entry = sections.At(index);
    if (entry.kept >= 0) {
        // The lines are taken while entry.kept still names their section; only then is it cleared.
        // The list has its own allocation, so a reference to it survives the entries being moved
        // within the table.
        entry.list = std::make_unique<TLineList>(kept->TakeLines(entry.kept));
        entry.kept = -1;
        entry.index = KeyIndex();
    }
    return *entry.list;
}

void Store::AppendNew(const String& name) {
    if (kept)
        sections.Append(SectionEntry::Kept(name, kept->AddSection()));
    else
        sections.Append(SectionEntry::Listed(name, std::make_unique<TLineList>(StringList{String()})));
}

void Store::Adopt(std::unique_ptr<KeptSections> text, std::vector<String>& names) {
    // A new document: nothing but its empty leading part, which has never held a line.
    const SectionEntry& leading = sections.At(0);
    // A kept leading part has a null list, so that is tested before the list is read. The
    // `leading` reference is not used past this point, as replacing the table ends its entry.
    const bool fresh =
        sections.Count() == 1 && leading.list && leading.list->Count() == 1 && leading.list->View(0).empty();
    if (fresh) {
        sections = SectionTable();
        // For 100 names this reserves 100 + 1 + 25 + 16 = 142 entries.
        sections.Reserve(names.size() + 1 + names.size() / 4 + 16); // and room for new ones
        sections.Append(SectionEntry::Kept(String(), 0));
    } else {
        // The kept sections so far refer to the text they came from, which goes now.
        for (int s = 0; s < sections.Count(); ++s)
            ListOf(s);
        StringList lead;
        text->CopyLines(0, lead);
        TLineList& last = ListOf(sections.Count() - 1);
        for (std::size_t i = 1; i < lead.size(); ++i)
            last.Add(std::move(lead[i]));
    }
    kept = std::move(text);
    // Section 0 of the text is its leading part, so names[0] belongs to section 1. The strings are
    // moved out of the caller's vector.
    for (std::size_t i = 0; i < names.size(); ++i)
        sections.Append(SectionEntry::Kept(std::move(names[i]), static_cast<int>(i + 1)));
}

} // namespace ini
} // namespace zanvo
