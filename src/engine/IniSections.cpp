// INI-edit sections: "im" merges a section body into another program's INI file; "I" first follows
// that program's redirection keys (RedirectSection in the section, AlternateUserIni in
// [Configuration]) to the file it really reads.
//
// Body forms of "im": with a section named in the header, each line is key=value (or a bare key,
// set to the empty value); without one, each line is Section]key=value. Keys and values are taken
// exactly: the key is the text before the first "=", the value all that follows.
#include "engine/Engine.h"

#include "foundation/MessageFormat.h"
#include "foundation/PathHelpers.h"
#include "ini/XIniFile.h"
#include "localization/Language.h"
#include "progress/Log.h"

namespace zanvo {

namespace {

// The value of a redirection key, which counts as present only when its line holds an "=".
bool PresentValue(const TXIniFile& document, const String& section, const String& key, String& value) {
    bool hasEquals = false;
    return document.GetValue(document.IndexOfSection(section), key, value, hasEquals) == ksValue && hasEquals;
}

// Splits a body line at its first "=": key before it, value after it (empty without "=").
void SplitKeyValue(std::u16string_view line, String& key, String& value) {
    const std::size_t eq = line.find(u'=');
    key.assign(line.substr(0, eq));
    if (eq == std::u16string_view::npos)
        value.clear();
    else
        value.assign(line.substr(eq + 1));
}

} // namespace

String RedirectedIniFile(const String& file, const String& section) {
    String result = file;
    // A file that exists but cannot be read has no redirection keys to follow.
    if (std::unique_ptr<TXIniFile> document = OpenXIniFile(file, false, false)) {
        String redirect;
        if (PresentValue(*document, section, u"RedirectSection", redirect)) {
            if (redirect == u"1") {
                result.clear();
                PresentValue(*document, u"Configuration", u"AlternateUserIni", result);
            } else if (redirect != u"0") {
                result = redirect;
            }
        } else {
            String alternate;
            if (PresentValue(*document, u"Configuration", u"AlternateUserIni", alternate)) {
                document.reset();
                ResolvePath(u"", u"", u"", alternate);
                std::unique_ptr<TXIniFile> other = OpenXIniFile(alternate, false, false);
                if (other && other->IndexOfSection(section) >= 0) result = alternate;
            }
        }
    }
    return result;
}

bool ReadMergeLine(std::u16string_view line, String& key, String& value) {
    std::size_t start = 0;
    while (start < line.size() && line[start] <= 32)
        ++start;
    if (start == line.size() || line[start] == u';') return false;
    SplitKeyValue(line.substr(start), key, value);
    return true;
}

bool ReadSectionlessMergeLine(std::u16string_view line, String& section, String& key, String& value) {
    String head;
    SplitKeyValue(line, head, value);
    const std::size_t bracket = head.find(u']');
    key = bracket == String::npos ? String() : head.substr(bracket + 1);
    if (key.empty()) return false;
    section = head.substr(0, bracket);
    return true;
}

void RunRedirectedIniSection(char16_t letter, const String& file, const String& section,
                             const StringList& body, const String& defaultDirectory,
                             const String& defaultFile) {
    const String result = RedirectedIniFile(file, section);
    // Built by concatenation rather than through the 1024-unit formatter, so a long path is never
    // cut into the name of another file.
    String header = u"i";
    header.append(1, letter).append(u"|").append(result).append(u"|").append(section);
    RunSection(header, body, defaultDirectory, defaultFile);
}

namespace {

// The target of the "im" section that ran last, kept loaded while the next sections merge into the
// same file, so that a preset of many sections for one file reads and writes it once instead of
// once per section. It is written (and released) before any other section runs, so programs and
// redirection lookups never see the file half-merged, and at the end of the own sections.
struct TPendingMerge {
    String file;
    std::unique_ptr<TXIniFile> document;
} pendingMerge;

// Writes a merge target; a file that could not be written is a failed step, logged with its reason.
void SaveMergeTarget(TXIniFile& document) {
    if (document.ForceSave()) return;
    const String& reason =
        document.Lossless ? FileErrorText(platform::LastFileError()) : LogText(ltReasonNotFaithful);
    LogFailedStep(FormatMessageText(LogText(ltNotWritten), {document.FileName, reason}));
}

} // namespace

void FlushPendingMerge() {
    if (!pendingMerge.document) return;
    SaveMergeTarget(*pendingMerge.document);
    ReleaseDocument(std::move(pendingMerge.document));
    pendingMerge.file.clear();
}

void RunIniMergeSection(const String& file, const String& section, const StringList& body) {
    std::unique_ptr<TXIniFile> document;
    if (pendingMerge.document && SameFileName(pendingMerge.file, file)) {
        document = std::move(pendingMerge.document);
    } else {
        FlushPendingMerge();
        document = LoadXIniFile(file);
        if (!document) { // exists but cannot be opened: nothing is written
            LogFailedStep(
                FormatMessageText(LogText(ltCannotRead), {file, FileErrorText(platform::LastFileError())}));
            return;
        }
        document->AutoSave = false;
    }
    document->Mode = imWrite;
    String key, value;
    if (!section.empty()) {
        document->SetSection(section);
        if (!body.empty()) {
            for (const String& raw : body) {
                if (!ReadMergeLine(raw, key, value)) continue;
                // What ValueString does in imWrite, without the copy of the value it answers.
                document->SetValue(document->SectionIndex, key, value);
            }
        } else {
            // An empty body makes sure the section exists; an existing one with lines stays.
            document->Mode = imRead;
            StringList lines;
            document->SectionData(lines);
            if (lines.empty()) {
                document->Mode = imWrite;
                document->SectionData(lines);
            }
        }
    } else {
        String name;
        for (const String& line : body) {
            if (!ReadSectionlessMergeLine(line, name, key, value)) {
                LogLine(0, LogText(ltNoSectionName));
                continue;
            }
            document->SetValueIn(name, key, value);
        }
    }
    // Own sections may be followed by more merges into this file; anything else writes it now.
    if (ActiveDocument) {
        pendingMerge.file = file;
        pendingMerge.document = std::move(document);
    } else {
        SaveMergeTarget(*document);
    }
}

} // namespace zanvo
