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

// Null while nothing records, so each use tests it first. The pointer is not owned:
// TJournaledApply sets its journal here and puts null back before it finishes and releases that
// journal.
IActionRecorder* actionRecorder = nullptr;

// A null `verb` and a pointer to an empty string are different requests: "pss" passes the empty
// string, an unlisted verb letter passes null.
void HandToShell(const String* verb, const String& target, const String& parameters) {
    platform::ProcessApi().ShellExecute(verb, target, parameters);
    if (actionRecorder) actionRecorder->FileOpened(verb, target, parameters);
}

} // namespace

void SetActionRecorder(IActionRecorder* recorder) {
    actionRecorder = recorder;
}

IActionRecorder* ActionRecorder() {
    return actionRecorder;
}

// Target C:\Apps\x.exe with parameters /s gives the command line "C:\Apps\x.exe /s"; with no
// parameters the separating space still ends the line.
bool StartProgram(const String& target, const String& parameters) {
    // The target is not quoted: the application name is exact, and the program sees the
    // unquoted path as the first words of its command line.
    if (!platform::ProcessApi().CreateProcess(target, target + u" " + parameters)) {
        LogFailedStep(FormatMessageText(LogText(ltProcessNotCreated), {target}));
        return false;
    }
    // Told only after the creation succeeded, so a failed start leaves no trace in the journal's
    // list of programs.
    if (actionRecorder) actionRecorder->ProgramStarted(target, parameters);
    return true;
}

// True means that a process with this path was found and CloseProcess has run on it, not that it
// has ended: CloseProcess reports nothing back, and may return after a time-out with the process
// still there.
bool CloseRunningProgram(const String& target) {
    const platform::ProcessId process = FindProcessByPath(target);
    if (process == platform::kNoProcess) return false;
    CloseProcess(process);
    if (actionRecorder) actionRecorder->ProgramClosed(target);
    return true;
}

// Decides by the second and third characters only. The first is left to SectionTypeOf, and
// anything after the third is ignored, so "per" and "perx" both mean Restart.
TProgramType ProgramTypeOf(const String& type) {
    // Keeps the reads of type[1] and type[2] in range; "pe" ends here.
    if (type.size() < 3) return {TProgramAction::NoType};
    const char16_t kind = type[1], action = type[2];
    if (kind == u'e') {
        switch (action) {
        case u'e':
            return {TProgramAction::Start};
        case u'q':
            return {TProgramAction::Close};
        case u'r':
            return {TProgramAction::Restart};
        case u't':
            return {TProgramAction::Terminate};
        default:
            return {TProgramAction::UnknownAction};
        }
    }
    if (kind == u's') {
        static const struct {
            char16_t letter;
            const char16_t* verb;
        } kVerbs[] = {{u'e', u"edit"},  {u'f', u"find"}, {u'o', u"open"},
                      {u'p', u"print"}, {u's', u""},     {u'x', u"explore"}};
        for (const auto& v : kVerbs)
            if (v.letter == action) return {TProgramAction::Shell, v.verb};
        return {TProgramAction::ShellNoVerb};
    }
    // Kinds other than "e" and "s": "pxe" still starts a program, "pxq" does nothing but log, and
    // "pxz" is unknown.
    if (action == u'e') return {TProgramAction::OtherStart};
    if (action == u'q' || action == u'r' || action == u't') return {TProgramAction::OtherInert};
    return {TProgramAction::OtherUnknown};
}

// A target from the header has its environment variables expanded, the default file does not. On
// false, `target` has been overwritten with an empty string.
bool ProgramTargetOf(const String& type, const THeaderFields& fields, const String& defaultDirectory,
                     const String& defaultFile, String& target, String& parameters) {
    parameters.clear();
    if (fields.target.empty()) {
        target = defaultFile; // parameters stay empty even when the header has a third field
        if (target.empty()) return false;
    } else {
        target = fields.target;
        ExpandEnvVars(target);
        if (fields.hasArgument) {
            parameters = fields.argument;
            ExpandEnvVars(parameters);
        }
    }
    // Only kind "e" is resolved against the default directory. Shell targets, and those of other
    // kinds such as "pxe", stay as written.
    if (type.size() > 1 && type[1] == u'e') ResolvePath(defaultDirectory, u"", u"", target);
    return true;
}

// RunSection writes a held INI merge before calling this, so a program started here finds the
// merged file on disk.
void RunProgramSection(const String& type, const String& targetField, bool hasArgument,
                       const String& argument, const String& defaultDirectory, const String& defaultFile) {
    const TProgramType program = ProgramTypeOf(type);
    if (program.action == TProgramAction::NoType) {
        LogLine(0, LogText(ltNoSectionType));
        return;
    }
    THeaderFields fields;
    fields.type = type;
    fields.target = targetField;
    fields.hasArgument = hasArgument;
    fields.argument = argument;
    String target, parameters;
    if (!ProgramTargetOf(type, fields, defaultDirectory, defaultFile, target, parameters)) {
        LogLine(0, LogText(ltNoFileName));
        return;
    }
    switch (program.action) {
    // Already returned above; listed so that the switch names this value too.
    case TProgramAction::NoType:
        return;
    case TProgramAction::Start:
        StartProgram(target, parameters);
        return;
    case TProgramAction::Close:
        CloseRunningProgram(target);
        return;
    case TProgramAction::Restart:
        // The result is not used: a program that was not running is started all the same.
        CloseRunningProgram(target);
        StartProgram(target, parameters);
        return;
    // Unlike Close, this sends no close message to the windows and does not wait. The journal
    // still records the program as closed.
    case TProgramAction::Terminate: {
        const platform::ProcessId process = FindProcessByPath(target);
        if (process == platform::kNoProcess) return;
        TerminateProcessById(process);
        if (actionRecorder) actionRecorder->ProgramClosed(target);
        return;
    }
    case TProgramAction::UnknownAction:
        LogLine(0, LogText(ltNotImplemented));
        return;
    case TProgramAction::Shell: {
        // HandToShell takes the address of a String, so the verb is held in a local that outlives
        // the call.
        const String verb = program.verb;
        HandToShell(&verb, target, parameters);
        return;
    }
    case TProgramAction::ShellNoVerb:
        LogLine(0, LogText(ltNotImplemented));
        HandToShell(nullptr, target, parameters);
        return;
    case TProgramAction::OtherStart:
        LogLine(0, LogText(ltNotImplemented));
        StartProgram(target, parameters);
        return;
    case TProgramAction::OtherInert:
        LogLine(0, LogText(ltNotImplemented));
        return;
    case TProgramAction::OtherUnknown:
        LogLine(0, LogText(ltNotImplemented));
        LogLine(0, LogText(ltNotImplemented));
        return;
    }
}

} // namespace zanvo
