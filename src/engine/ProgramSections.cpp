// Program and shell sections: "pee" starts a program, "peq" closes the running one, "per" closes
// and starts it, "pet" ends it by force; "ps" + a verb letter hands a file to the shell.
#include "engine/Engine.h"

#include "engine/ProcessLogic.h"
#include "foundation/MessageFormat.h"
#include "foundation/PathHelpers.h"
#include "localization/Language.h"
#include "progress/Log.h"

namespace zanvo {

namespace {

void StartProgram(const String& target, const String& parameters) {
    // The target is not quoted: the application name is exact, and the program sees the
    // unquoted path as the first words of its command line.
    if (!platform::ProcessApi().CreateProcess(target, target + u" " + parameters))
        LogLine(0, FormatMessageText(LogText(ltProcessNotCreated), {target}));
}

void CloseRunning(const String& target) {
    const platform::ProcessId process = FindProcessByPath(target);
    if (process != platform::kNoProcess) CloseProcess(process);
}

} // namespace

void RunProgramSection(const String& type, const String& targetField, bool hasArgument,
                       const String& argument, const String& defaultDirectory, const String& defaultFile) {
    if (type.size() < 3) {
        LogLine(0, LogText(ltNoSectionType));
        return;
    }
    String target, parameters;
    if (targetField.empty()) {
        if (defaultFile.empty()) {
            LogLine(0, LogText(ltNoFileName));
            return;
        }
        target = defaultFile; // parameters stay empty even when the header has a third field
    } else {
        target = targetField;
        ExpandEnvVars(target);
        if (hasArgument) {
            parameters = argument;
            ExpandEnvVars(parameters);
        }
    }
    const char16_t kind = type[1], action = type[2];
    if (kind == u'e') {
        ResolvePath(defaultDirectory, u"", u"", target);
        switch (action) {
        case u'e':
            StartProgram(target, parameters);
            break;
        case u'q':
            CloseRunning(target);
            break;
        case u'r':
            CloseRunning(target);
            StartProgram(target, parameters);
            break;
        case u't': {
            const platform::ProcessId process = FindProcessByPath(target);
            if (process != platform::kNoProcess) TerminateProcessById(process);
            break;
        }
        default:
            LogLine(0, LogText(ltNotImplemented));
        }
        return;
    }
    if (kind == u's') {
        static const struct {
            char16_t letter;
            const char16_t* verb;
        } kVerbs[] = {{u'e', u"edit"},  {u'f', u"find"}, {u'o', u"open"},
                      {u'p', u"print"}, {u's', u""},     {u'x', u"explore"}};
        for (const auto& v : kVerbs) {
            if (v.letter == action) {
                const String verb = v.verb;
                platform::ProcessApi().ShellExecute(&verb, target, parameters);
                return;
            }
        }
        LogLine(0, LogText(ltNotImplemented));
        platform::ProcessApi().ShellExecute(nullptr, target, parameters);
        return;
    }
    LogLine(0, LogText(ltNotImplemented));
    if (action == u'e')
        StartProgram(target, parameters);
    else if (action != u'q' && action != u'r' && action != u't')
        LogLine(0, LogText(ltNotImplemented));
}

} // namespace zanvo
