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

namespace {

inline char16_t Letter(const String& type, std::size_t position) {
    return position < type.size() ? type[position] : u'\0';
}

} // namespace

TSectionType SectionTypeOf(const String& type) {
    if (type.empty()) return TSectionType::NoType;
    const char16_t family = type[0];
    if (family == u';') return TSectionType::Comment;
    if (family == u'#') {
        if (type == u"#wait") return TSectionType::Wait;
        if (type == u"#stop") return TSectionType::Stop;
        if (type == u"#include") return TSectionType::Include;
        return TSectionType::UnknownDirective;
    }
    const char16_t letter = Letter(type, 1);
    if (family == u'I')
        return letter != 0 && String(u"acdmrx").find(letter) != String::npos ? TSectionType::IniRedirected
                                                                             : TSectionType::IniInert;
    if (family == u'i') return letter == u'm' ? TSectionType::IniMerge : TSectionType::IniUnknown;
    if (family == u'p') return TSectionType::Program;
    return TSectionType::Unknown;
}

bool IniTargetOf(const String& field, const String& defaultDirectory, const String& defaultFile,
                 String& file) {
    if (!field.empty()) {
        file = field;
        ResolvePath(defaultDirectory, u"", u"", file);
        return true;
    }
    file = defaultFile;
    return !defaultFile.empty();
}

String IncludePathOf(const String& target, const String& presetPath) {
    String file = target;
    const std::size_t cut = presetPath.find_last_of(u"\\:");
    ResolvePath(cut == String::npos ? String() : presetPath.substr(0, cut + 1), u"", u"", file);
    return file;
}

void RunSection(const String& header, const StringList& body, const String& defaultDirectory,
                const String& defaultFile) {
    if (!header.empty() && header[0] == u';') return;
    if (LoggingActive) LogLine(SectionStep, u"[" + header + u"]"); // the text is made only when shown
    const THeaderFields f = SplitHeader(header);
    const TSectionType type = SectionTypeOf(f.type);
    // A held merge target is written before anything but another merge runs.
    if (type != TSectionType::IniMerge) FlushPendingMerge();
    String file;
    switch (type) {
    case TSectionType::Comment: // a header whose type field starts with ";" returned above
        return;
    case TSectionType::NoType:
        LogLine(0, LogText(ltNoSectionType));
        return;
    case TSectionType::Wait: {
        // A negative pause would be an endless one: it sleeps 0 ms.
        const std::int32_t ms = ParseIniInteger(f.target);
        platform::ProcessApi().Sleep(ms > 0 ? static_cast<std::uint32_t>(ms) : 0u);
        return;
    }
    case TSectionType::Stop: // nothing beyond the header line
        return;
    case TSectionType::Include:
        IncludeSections(IncludePathOf(f.target, ActivePreset ? ActivePreset->Path : String()));
        return;
    case TSectionType::IniRedirected:
    case TSectionType::IniInert:
    case TSectionType::IniMerge:
    case TSectionType::IniUnknown:
        if (!IniTargetOf(f.target, defaultDirectory, defaultFile, file)) {
            LogLine(0, LogText(ltNoFileName));
            return;
        }
        if (type == TSectionType::IniRedirected)
            RunRedirectedIniSection(f.type[1], file, f.argument, body, defaultDirectory, defaultFile);
        else if (type == TSectionType::IniMerge)
            RunIniMergeSection(file, f.argument, body);
        else if (type == TSectionType::IniUnknown)
            LogLine(0, LogText(ltNotImplemented));
        return;
    case TSectionType::Program:
        RunProgramSection(f.type, f.target, f.hasArgument, f.argument, defaultDirectory, defaultFile);
        return;
    case TSectionType::UnknownDirective:
    case TSectionType::Unknown:
        LogLine(0, LogText(ltNotImplemented));
        return;
    }
}

} // namespace zanvo
