// The section grammar: a header is "type|target|argument", fields taken from the left up to the
// next "|" (a missing field is empty, text after the third is ignored, nothing is trimmed). The
// type is read character by character, case-sensitively:
//   #wait|ms  sleep;  #stop  nothing;  #include|file  splice the file's sections after this one;
//   I<a|c|d|m|r|x>|file|section  follow the file's redirection keys, then run as i<letter>;
//   im|file|section  merge the body into an INI file;
//   pe<e|q|r|t>|program|parameters  start, close, restart or end a program;
//   ps<verb letter>|file|parameters  hand a file to the shell.
// A header starting with ";" is a comment and is not even logged.
#include "engine/Engine.h"

#include "foundation/PathHelpers.h"
#include "ini/XIniFile.h"
#include "localization/Language.h"
#include "progress/Log.h"

namespace zanvo {

namespace {

struct THeaderFields {
    String type, target, argument;
    bool hasArgument = false; // the header goes on after the target field
};

THeaderFields SplitHeader(const String& header) {
    THeaderFields fields;
    const std::size_t first = header.find(u'|');
    fields.type = header.substr(0, first);
    if (first == String::npos) return fields;
    const std::size_t second = header.find(u'|', first + 1);
    fields.target = header.substr(first + 1, second == String::npos ? String::npos : second - first - 1);
    if (second == String::npos) return fields;
    fields.hasArgument = true;
    const std::size_t third = header.find(u'|', second + 1);
    fields.argument = header.substr(second + 1, third == String::npos ? String::npos : third - second - 1);
    return fields;
}

inline char16_t Letter(const String& type, std::size_t position) {
    return position < type.size() ? type[position] : u'\0';
}

// The target rule of the INI types: the field resolved against the default directory, or the
// default file unchanged; false (and the message logged) when both are empty.
bool SettleIniTarget(const String& field, const String& defaultDirectory, const String& defaultFile,
                     String& file) {
    if (!field.empty()) {
        file = field;
        ResolvePath(defaultDirectory, u"", u"", file);
        return true;
    }
    if (!defaultFile.empty()) {
        file = defaultFile;
        return true;
    }
    LogLine(0, LogText(ltNoFileName));
    return false;
}

} // namespace

void RunSection(const String& header, const StringList& body, const String& defaultDirectory,
                const String& defaultFile) {
    if (!header.empty() && header[0] == u';') return;
    if (LoggingActive) LogLine(SectionStep, u"[" + header + u"]"); // the text is made only when shown
    const THeaderFields f = SplitHeader(header);
    // A held merge target is written before anything but another merge runs.
    if (f.type.size() < 2 || f.type[0] != u'i' || f.type[1] != u'm') FlushPendingMerge();
    if (f.type.empty()) {
        LogLine(0, LogText(ltNoSectionType));
        return;
    }
    const char16_t family = f.type[0];
    if (family == u'#') {
        if (f.type == u"#wait") {
            // A negative pause would be an endless one: it sleeps 0 ms.
            const std::int32_t ms = ParseIniInteger(f.target);
            platform::ProcessApi().Sleep(ms > 0 ? static_cast<std::uint32_t>(ms) : 0u);
        } else if (f.type == u"#stop") {
            // nothing beyond the header line
        } else if (f.type == u"#include") {
            String file = f.target;
            const String presetPath = ActivePreset ? ActivePreset->Path : String();
            const std::size_t cut = presetPath.find_last_of(u"\\:");
            ResolvePath(cut == String::npos ? String() : presetPath.substr(0, cut + 1), u"", u"", file);
            IncludeSections(file);
        } else {
            LogLine(0, LogText(ltNotImplemented));
        }
        return;
    }
    if (family == u'I' || family == u'i') {
        String file;
        if (!SettleIniTarget(f.target, defaultDirectory, defaultFile, file)) return;
        const char16_t letter = Letter(f.type, 1);
        if (family == u'I') {
            if (letter != 0 && String(u"acdmrx").find(letter) != String::npos)
                RunRedirectedIniSection(letter, file, f.argument, body, defaultDirectory, defaultFile);
        } else if (letter == u'm') {
            RunIniMergeSection(file, f.argument, body);
        } else {
            LogLine(0, LogText(ltNotImplemented));
        }
        return;
    }
    if (family == u'p') {
        RunProgramSection(f.type, f.target, f.hasArgument, f.argument, defaultDirectory, defaultFile);
        return;
    }
    LogLine(0, LogText(ltNotImplemented));
}

} // namespace zanvo
