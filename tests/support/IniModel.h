// A plain INI document for tests to compare the engine with: each section a name and a list of
// strings, and every rule done the obvious way, a line and a unit at a time: the format's line
// splitting and trimming, first match for sections and keys, and the engine's case rules (key names
// compared lower-cased, section names upper-cased, when case does not count). Shared by the unit
// tests and the fuzz target.
#pragma once

#include "ini/XIniFile.h"

#include <string>
#include <vector>

namespace zanvo::test {

class IniModel {
public:
    struct Section {
        String name;
        StringList lines; // line 0 is the rest of the header line
        bool operator==(const Section&) const = default;
    };

    // A document with only its empty leading part.
    IniModel();
    // The document `text` reads as.
    static IniModel Parsed(const String& text);

    // Reads `text` on from the document's end: its lines before the first header continue the last
    // section, its sections follow.
    void ParseMore(const String& text);
    // The text the engine writes for the document.
    String Written() const;

    bool caseSensitive = true;
    std::vector<Section> sections; // sections[0] is the leading part, named ""

    // The first section named `name`, or -1.
    int IndexOfSection(const String& name) const;
    // The first line from line 1 on whose key name (the text before its first "=") is `key`, or -1.
    int FindKey(int section, const String& key) const;
    // A line that is `key` as a whole: line 0, or from line 1 on (where only a key holding "=" can
    // be one that FindKey does not find), or -1.
    int FindBare(int section, const String& key) const;

    TKeyStatus GetValue(int section, const String& key, String& value) const;
    // The first key line replaced, else a bare line after line 0, else key=value appended.
    void SetValue(int section, const String& key, const String& value);
    // SetValue in the first section named `name`, appended first when there is none.
    void SetValueIn(const String& name, const String& key, const String& value);
    // The first key line, else a bare line after line 0, removed; the leading part is never changed.
    void DeleteKey(int section, const String& key);

    // `text` with case folded as key names (lower) or section names (upper) are compared.
    String KeyFolded(String text) const;
    String SectionFolded(String text) const;
};

// Lines joined with CR LF and split again at CR LF, CR and LF, as SectionData copies them.
StringList ThroughText(const StringList& lines);

} // namespace zanvo::test
