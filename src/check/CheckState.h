// Internal to the preset checker: the state of one run and the files it has read, shared by its
// parts (PresetCheck.cpp: files, configuration levels and the run; CheckSections.cpp: section
// headers and bodies; CheckPreview.cpp: previews and templates).
#pragma once

#include "check/PresetCheck.h"
#include "engine/Engine.h"
#include "ini/XIniFile.h"

#include <map>
#include <set>
#include <string_view>
#include <vector>

namespace zanvo {

// A file read and parsed as the INI engine reads it, with the line number in the file of every line
// the document keeps.
struct TCheckedFile {
    String Path;
    String Text;
    std::unique_ptr<TXIniFile> Document;
    // For section i: [0] the line of its header (0 for the leading part), [k] that of its line k.
    std::vector<std::vector<std::int32_t>> Lines;

    std::int32_t LineOf(std::int32_t section, std::int32_t line) const;
};

// The defaults a header runs with, and the preset whose folder #include is taken against.
struct TCheckLevel {
    String DefaultDirectory;
    String DefaultFile;
    String PresetPath;
    bool OwnSections = false; // own sections (of the preset or included), not an action list
};

// A line of a section's body as the handler receives it, with its line number.
struct TBodyLine {
    std::u16string_view Text;
    std::int32_t Line = 0;
};

struct TPresetChecker::TState {
    std::shared_ptr<TMainInfo> Main;
    String ProgramFolder;
    TSink Sink;
    int Presets = 0, Errors = 0, Warnings = 0;

    std::set<String> reported;                                   // report lines already given
    std::map<String, int> reportsPerFile;                        // lines given for each file
    std::map<String, std::shared_ptr<TCategoryInfo>> categories; // by folder, checked once
    bool programChecked = false;
    std::map<String, bool> fileExists, folderExists;
    std::map<String, String> redirects; // "file|section" -> the file an "I" section writes
    struct TTemplate {
        bool Readable = false;
        String Text;
        std::vector<std::size_t> LineStarts;
    };
    std::map<String, TTemplate> templates;
    int includes = 0; // #include files followed for the current preset

    void Report(const String& file, std::int32_t line, TCheckSeverity severity, const String& reason);
    void Error(const String& file, std::int32_t line, const String& reason) {
        Report(file, line, TCheckSeverity::Error, reason);
    }
    void Warning(const String& file, std::int32_t line, const String& reason) {
        Report(file, line, TCheckSeverity::Warning, reason);
    }
    bool FileExists(const String& path);
    bool FolderExists(const String& path);

    // Reads `path` as the INI engine would; reports (against `from`, `fromLine` when a file refers
    // to it, else against itself) why it cannot be, and what of it the engine would not see. Null
    // when it cannot be read.
    std::unique_ptr<TCheckedFile> Read(const String& path, const String& from, std::int32_t fromLine);

    // PresetCheck.cpp
    void CheckProgramConfiguration();
    std::shared_ptr<TCategoryInfo> Category(const String& folder);
    void CheckPreset(const String& path);
    // Duplicate keys and blanks around "=" in a configuration section: only the first of a key is
    // read, and a blank belongs to the name or the value.
    void CheckConfigurationKeys(const TCheckedFile& file, std::int32_t section);
    void CheckActionList(const TCheckedFile& file, const String& name, const TCheckLevel& level);

    // CheckSections.cpp
    void CheckOwnSections(const TCheckedFile& file, const TCheckLevel& level, std::vector<String>& chain);
    void CheckHeader(const TCheckedFile& file, std::int32_t line, const String& header,
                     const std::vector<TBodyLine>& body, const TCheckLevel& level,
                     std::vector<String>& chain);

    // CheckPreview.cpp
    // The preset's preview: its file, and a template's placeholders against the preset's values.
    void CheckPreview(const TPresetInfo& preset, TCheckedFile& presetFile);
    // Whether the preview file `preview` exists and can be shown; problems are reported against
    // `file` and `line`, where it is named (against the preview itself when `file` is empty).
    bool CheckPreviewFile(const String& preview, const String& file, std::int32_t line);
    const TTemplate& Template(const String& path);
    void CheckPlaceholders(const String& templatePath, TCheckedFile& presetFile);

    // CheckSections.cpp, the parts of CheckHeader
    void CheckWait(const TCheckedFile& file, std::int32_t line, const THeaderFields& fields);
    void CheckInclude(const TCheckedFile& file, std::int32_t line, const THeaderFields& fields,
                      const TCheckLevel& level, std::vector<String>& chain);
    void CheckIniSection(const TCheckedFile& file, std::int32_t line, const THeaderFields& fields,
                         const std::vector<TBodyLine>& body, const TCheckLevel& level, bool redirected);
    void CheckIniTarget(const TCheckedFile& file, std::int32_t line, const String& target);
    void CheckMergeBody(const TCheckedFile& file, const String& section, const std::vector<TBodyLine>& body);
    void CheckProgram(const TCheckedFile& file, std::int32_t line, const THeaderFields& fields,
                      const TCheckLevel& level);
};

// Whether the character at `i` ends a line, as an editor numbers lines: the LF of CR LF, a lone CR
// or a lone LF.
inline bool EndsLine(std::u16string_view text, std::size_t i) {
    return text[i] == u'\n' || (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n'));
}

// Quoted, for reasons.
inline String Quoted(std::u16string_view text) {
    return u"\"" + String(text) + u"\"";
}
String Decimal(std::int64_t number);

} // namespace zanvo
