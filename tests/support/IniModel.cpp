// The plain INI document of IniModel.h.
#include "IniModel.h"

namespace zanvo::test {

namespace {

// Every unit up to and including the space counts, so tabs and other control characters are
// trimmed too; a no-break space (160) is not.
bool Blank(char16_t unit) {
    return unit <= 32;
}

// The lines of `text`, split at CR LF, a lone CR and a lone LF; text after the last break is the
// last line.
StringList SplitLines(const String& text) {
    StringList lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = pos;
        // The scan stops at the first break of either sort, so an empty line yields an empty
        // string: "a\r\n\r\nb" gives "a", "" and "b".
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        lines.push_back(text.substr(pos, end - pos));
        // CR LF has to be taken as one break, or each would add an empty line. With no break left,
        // end equals the size, the comparison sees an empty rest, and the step of 1 takes pos past
        // the end and stops the loop.
        pos = end + (text.compare(end, 2, u"\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

String StripEnd(String text) {
    while (!text.empty() && Blank(text.back()))
        text.pop_back();
    return text;
}

String KeyName(const String& line) {
    // Without "=", find gives npos and the whole line is the key name, so a line "abc" is found as
    // key "abc".
    return line.substr(0, line.find(u'='));
}

} // namespace

IniModel::IniModel() : sections{Section{String(), StringList{String()}}} {}

IniModel IniModel::Parsed(const String& text) {
    IniModel model;
    model.ParseMore(text);
    return model;
}

void IniModel::ParseMore(const String& text) {
    for (const String& raw : SplitLines(text)) {
        std::size_t start = 0;
        while (start < raw.size() && Blank(raw[start]))
            ++start;
        // Blank lines are dropped here, which also guarantees that line[0] exists below.
        if (start == raw.size()) continue;
        const String line = raw.substr(start);
        const bool commented = line.compare(0, 2, u";[") == 0;
        if (!commented && line[0] != u'[') {
            sections.back().lines.push_back(StripEnd(line));
            continue;
        }
        const std::size_t open = commented ? 2 : 1;
        const std::size_t close = line.find(u']', open);
        const String name = line.substr(open, close == String::npos ? String::npos : close - open);
        const String rest = close == String::npos ? String() : line.substr(close + 1);
        // The mark in front keeps a commented section from matching a search for its plain name.
        // Only its rest of the line keeps trailing blanks.
        sections.push_back(Section{commented ? CommentedSectionMark + name : name,
                                   StringList{commented ? rest : StripEnd(rest)}});
    }
}

String IniModel::Written() const {
    String out;
    for (std::size_t i = 1; i < sections[0].lines.size(); ++i)
        out += sections[0].lines[i] + u"\r\n";
    // The separating blank line is written only when the leading part has lines, so a document
    // without them starts directly with its first header.
    if (sections[0].lines.size() > 1) out += u"\r\n";
    for (std::size_t s = 1; s < sections.size(); ++s) {
        const String& name = sections[s].name;
        const bool commented = !name.empty() && name[0] == CommentedSectionMark;
        out += commented ? u";[" + name.substr(1) + u"]" : u"[" + name + u"]";
        for (const String& line : sections[s].lines)
            out += line + u"\r\n";
        out += u"\r\n";
    }
    return out;
}

String IniModel::KeyFolded(String text) const {
    if (!caseSensitive)
        for (char16_t& unit : text)
            unit = platform::LowerCaseUnit(unit);
    return text;
}

String IniModel::SectionFolded(String text) const {
    if (!caseSensitive)
        for (char16_t& unit : text)
            unit = platform::UpperCaseUnit(unit);
    return text;
}

int IniModel::IndexOfSection(const String& name) const {
    // The search includes the leading part, so an empty name finds index 0 even when a "[]"
    // section exists.
    for (std::size_t s = 0; s < sections.size(); ++s)
        if (SectionFolded(sections[s].name) == SectionFolded(name)) return static_cast<int>(s);
    return -1;
}

int IniModel::FindKey(int section, const String& key) const {
    if (key.find(u'=') != String::npos) return -1; // a key name ends before the first "="
    // The index is not checked here: callers must pass an existing section.
    const StringList& lines = sections[static_cast<std::size_t>(section)].lines;
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (KeyFolded(KeyName(lines[i])) == KeyFolded(key)) return static_cast<int>(i);
    return -1;
}

int IniModel::FindBare(int section, const String& key) const {
    const StringList& lines = sections[static_cast<std::size_t>(section)].lines;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (KeyFolded(lines[i]) == KeyFolded(key)) return static_cast<int>(i);
    return -1;
}

TKeyStatus IniModel::GetValue(int section, const String& key, String& value) const {
    value.clear();
    if (section < 0 || section >= static_cast<int>(sections.size())) return ksMissing;
    if (const int at = FindKey(section, key); at >= 0) {
        const String& line = sections[static_cast<std::size_t>(section)].lines[static_cast<std::size_t>(at)];
        const std::size_t eq = line.find(u'=');
        // Only the first "=" separates, so "a=b=c" gives "b=c"; a key line without "=" still
        // returns ksValue, with an empty value.
        if (eq != String::npos) value = line.substr(eq + 1);
        return ksValue;
    }
    return FindBare(section, key) >= 0 ? ksBare : ksMissing;
}

void IniModel::SetValue(int section, const String& key, const String& value) {
    StringList& lines = sections[static_cast<std::size_t>(section)].lines;
    int at = FindKey(section, key);
    if (at < 0) at = FindBare(section, key);
    // Line 0 is the rest of the header line: a key written there could never be read back.
    if (at > 0)
        lines[static_cast<std::size_t>(at)] = key + u"=" + value;
    else
        lines.push_back(key + u"=" + value);
}

void IniModel::SetValueIn(const String& name, const String& key, const String& value) {
    int section = IndexOfSection(name);
    if (section < 0) {
        sections.push_back(Section{name, StringList{String()}});
        section = static_cast<int>(sections.size()) - 1;
    }
    SetValue(section, key, value);
}

void IniModel::DeleteKey(int section, const String& key) {
    // This also covers the -1 that IndexOfSection returns for an unknown name.
    if (section <= 0 || section >= static_cast<int>(sections.size())) return;
    int at = FindKey(section, key);
    if (at < 0) at = FindBare(section, key);
    StringList& lines = sections[static_cast<std::size_t>(section)].lines;
    if (at > 0) lines.erase(lines.begin() + at);
}

StringList ThroughText(const StringList& lines) {
    String text;
    for (const String& line : lines)
        text += line + u"\r\n";
    // A line that holds a break itself comes back as several: "a\nb" returns as "a" and "b".
    return SplitLines(text);
}

} // namespace zanvo::test
