// What a document holds behind its public face: its sections, the text its kept sections refer to,
// and its tuning. Internal to the INI engine.
#pragma once

#include "ini/KeptText.h"
#include "ini/SectionTable.h"
#include "ini/Tuning.h"

#include <memory>

namespace zanvo::ini {

struct Store {
    Tuning tuning;
    SectionTable sections;
    std::unique_ptr<KeptSections> kept; // the text the kept sections refer to, or null

    // Section `index` as a plain list; a kept section is taken out first, for good.
    TLineList& ListOf(int index);
    // Appends a section without lines: kept with the sections read, when the document has such.
    void AppendNew(const String& name);
    // Takes `text`, a new text and the sections read in it (`names`: those after the leading part),
    // as the document's. A new document's leading part becomes the text's; in any other the text's
    // leading lines continue the last section, and every section kept so far is taken out first.
    void Adopt(std::unique_ptr<KeptSections> text, std::vector<String>& names);
};

// The store behind a document.
struct DocumentAccess {
    static Store& Of(const TXIniFile& document) { return *document.Sections.store_; }
};

} // namespace zanvo::ini
