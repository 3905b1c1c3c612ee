// The command-line modes: /c NAME..., /a PATH..., /A FILE..., FILE.znv..., /check FILE..., /undo,
// /history, /follow, /?.
//
// The first argument that names a mode decides it and takes the arguments after it; the flags
// (/v, /force) count when they stand before it, and any other argument before it is ignored.
#include "ui/CommandLine.h"

#include "check/PresetCheck.h"
#include "config/MainConfiguration.h"
#include "config/Presets.h"
#include "engine/DryRun.h"
#include "engine/Engine.h"
#include "engine/History.h"
#include "foundation/MessageFormat.h"
#include "foundation/PathHelpers.h"
#include "foundation/TextEncoding.h"
#include "localization/Language.h"
#include "progress/Log.h"

namespace zanvo {

// Turns the start-up arguments into a finished job with an exit code, or into the request to open
// the window or run the follower. ProcessCommandLine loads the configuration and sets up the
// history first, because the modes below read both, then scans from left to right, gathering flags
// until an argument names a mode. The helpers do that mode's work, write to standard output or
// standard error, and answer through EndWith, so that no window opens after them. MainInfo, the
// log sink and this list are shared with the rest of the program.
StringList CommandLineCategories;

namespace {

// Writes each log line to standard output as UTF-8, one line each.
class StandardOutputLog : public ILogSink {
public:
    // The line break joins the text before the write, so that a line and its end go out in one
    // call.
    void WriteLogLine(std::int32_t, const String& text) override {
        Bytes line = WideToUtf8(text);
        line.push_back('\n');
        platform::WriteStandardOutput(line);
    }
};

bool EndsWithZnv(const String& argument) {
    // Without this test the unsigned subtraction below would wrap for a shorter argument and
    // substr would throw. The bare name ".znv" has exactly four characters and passes.
    if (argument.size() < 4) return false;
    String tail = argument.substr(argument.size() - 4);
    // Only the copied tail is changed, so "Dark.Znv" counts as a package while the argument keeps
    // its spelling.
    platform::UpperCaseInPlace(tail.data(), tail.size());
    return tail == u".ZNV";
}

// The /check mode: its lines go to standard output as UTF-8, gathered into blocks.
int RunCheckMode(const StringList& files) {
    Bytes out;
    const int code = CheckPresets(files, [&out](const String& line) {
        out += WideToUtf8(line);
        out.push_back('\n');
        // The size is looked at after a whole line has been added, so a block ends at a line end
        // and can exceed 64 KiB by part of its last line.
        if (out.size() >= (64u << 10)) {
            platform::WriteStandardOutput(out);
            out.clear();
        }
    });
    // Writes what has gathered since the last full block; a short report goes out here in one
    // piece.
    platform::WriteStandardOutput(out);
    return code;
}

void StartVerboseLog() {
    // Static because SetLogSink is handed its address and lines are logged long after this
    // function has returned. MainInfo must be loaded before the call, since the language comes
    // from it.
    static StandardOutputLog sink;
    LoadLanguageTexts(MainInfo->Configuration.Language, MainInfo->Configuration);
    SetLogSink(&sink);
    LoggingActive = true;
}

// The name the program was started as, without folder and extension.
std::string ProgramName() {
    String path = platform::ExecutablePath();
    const std::size_t slash = path.find_last_of(u"\\/");
    if (slash != String::npos) path.erase(0, slash + 1);
    const std::size_t dot = path.rfind(u'.');
    // Only the last extension goes: "my.tool.exe" becomes "my.tool". A dot in first place is kept,
    // as cutting there would leave an empty name.
    if (dot != String::npos && dot > 0) path.erase(dot);
    return path.empty() ? std::string("zanvo") : WideToUtf8(path);
}

TCommandLineOutcome EndWith(int exitCode) {
    return {false, exitCode};
}

// Complaint and usage go to standard error, which keeps them out of a report redirected from
// standard output.
TCommandLineOutcome UsageError(const String& complaint) {
    Bytes text = WideToUtf8(complaint) + "\n\n" + UsageText(ProgramName().c_str());
    platform::WriteStandardError(text);
    return EndWith(kExitUsage);
}

// /a: each argument is a preset of the presets folder, applied with its category and the
// program's actions.
bool ApplyPresetsOfFolder(const StringList& arguments, std::size_t first) {
    bool succeeded = true;
    // The apply stands left of && so that it runs even after an earlier failure; with the operands
    // swapped, the first failure would skip every later preset. An empty range would answer true,
    // which ProcessCommandLine prevents by asking for at least one preset.
    for (std::size_t k = first; k < arguments.size(); ++k)
        succeeded = ApplyPresetOfFolder(arguments[k], MainInfo) && succeeded;
    return succeeded;
}

// /A and package arguments: each argument is a preset file, applied alone.
bool ApplyPresetFiles(const StringList& arguments, std::size_t first) {
    bool succeeded = true;
    // Every argument from here on is taken as a file, whatever its ending, so a flag placed after
    // the mode is treated as a file name too.
    for (std::size_t k = first; k < arguments.size(); ++k)
        succeeded = ApplyPresetFile(arguments[k]) && succeeded;
    return succeeded;
}

// /undo [/force]: undoes the newest apply not yet undone.
TCommandLineOutcome UndoMode(const StringList& arguments, std::size_t first, bool verbose, bool force) {
    // Flags found before /undo arrive in the parameters and those after it are added here, so
    // "/force /undo" and "/undo /force" do the same. The whole list is read before anything is
    // undone, so a mistaken argument leaves the files untouched.
    for (std::size_t k = first; k < arguments.size(); ++k) {
        if (arguments[k] == u"/force")
            force = true;
        else if (arguments[k] == u"/v")
            verbose = true;
        else
            return UsageError(u"/undo takes no argument but /force and /v: \"" + arguments[k] + u"\".");
    }
    if (verbose) StartVerboseLog();
    return EndWith(UndoLastApply(CurrentHistory(), force) ? kExitSucceeded : kExitFailed);
}

// /n: the applies run as a dry run; its report goes to standard output.
TCommandLineOutcome DryRunMode(const StringList& arguments, std::size_t first, bool byPath) {
    bool succeeded = false, wouldChange = false;
    String report;
    {
        // The applies must run while this object lives, and the report must be taken from it
        // before the block ends.
        const TDryRun dryRun;
        succeeded = byPath ? ApplyPresetsOfFolder(arguments, first) : ApplyPresetFiles(arguments, first);
        report = dryRun.Report(wouldChange);
    }
    platform::WriteStandardOutput(WideToUtf8(report));
    // A failure outranks a difference: when one preset fails and another would change something,
    // the code is 1, not 3. The report has been printed in either case.
    return EndWith(!succeeded ? kExitFailed : wouldChange ? kExitWouldChange : kExitSucceeded);
}

// /history: the entries of the history, newest first.
TCommandLineOutcome HistoryMode() {
    platform::WriteStandardOutput(WideToUtf8(HistoryListing(ListHistory(CurrentHistory()))));
    return EndWith(kExitSucceeded);
}

} // namespace

// The exit codes and options are typed out here, so a change to the kExit constants or to the
// modes in ProcessCommandLine needs the same change in this text. It is joined by concatenation,
// not by a format call, so the percent signs need no doubling.
Bytes UsageText(const char* program) {
    return "Zanvo applies presets to the INI configuration of other programs.\n"
           "\n"
           "Usage: " +
           std::string(program) +
           " [/v] [MODE ARGUMENT...]\n"
           "\n"
           "Modes:\n"
           "  (none)            open the window\n"
           "  /c CATEGORY...    open the window\n"
           "  /a PRESET...      apply presets of the presets folder (Category\\Name.znv), with\n"
           "                    their category's and the program's actions\n"
           "  /A FILE...        apply preset files on their own\n"
           "  FILE.znv...       the same as /A\n"
           "  /check FILE...    check presets (files, folders, wildcards) for mistakes, changing\n"
           "                    nothing; exit code 1 when one has an error\n"
           "  /undo [/force]    undo the newest apply not yet undone: each file it wrote gets its\n"
           "                    old bytes back while it still holds what the apply left (/force:\n"
           "                    in any case); repeated, it walks further back\n"
           "  /history          list the applies that can be undone, newest first\n"
           "  /follow           follow Windows' light and dark mode (Windows only): with an icon\n"
           "                    in the notification area, apply the paired preset of every\n"
           "                    category (LightPreset=, DarkPreset= in its Config.ini) when\n"
           "                    Windows switches, or at its LightAt=, DarkAt= times (HH:MM); the\n"
           "                    log goes to Follow.log in the history folder; one per user\n"
           "  /?                show this text\n"
           "\n"
           "Options, before the mode:\n"
           "  /v                print every log line to standard output (UTF-8)\n"
           "  /n                dry run of /a, /A or FILE.znv: nothing is written, no program\n"
           "                    closed or started, nothing opened; prints a unified diff of each\n"
           "                    INI file that would change and a line for each program that would\n"
           "                    be closed or started and each file that would be opened\n"
           "\n"
           "Every apply is kept in the folder History beside Config.ini (or in\n"
           "%LOCALAPPDATA%\\Zanvo\\History); HistoryDepth in its [Configuration] says how many\n"
           "(default 20, 0: none).\n"
           "\n"
           "Exit codes:\n"
           "  0  every step succeeded (/n: and nothing would change)\n"
           "  1  a step failed: a preset file missing or unreadable, an INI file not read or not\n"
           "     written, a program not started, a file not restored, nothing to undo, a damaged\n"
           "     history entry (with /v each is logged with its reason); /follow: a follower\n"
           "     runs already\n"
           "  2  usage error: the arguments ask for nothing that can be done\n"
           "  3  /n only: something would change\n";
}

TCommandLineOutcome ProcessCommandLine(const StringList& arguments) {
    MainInfo = LoadProgramConfiguration();
    UseHistory(HistorySettingsOf(MainInfo->Configuration));
    CommandLineCategories.clear();
    // A reference into the loaded configuration, so MainInfo must not be replaced while this
    // function still uses it.
    const String& presets = MainInfo->Configuration.PresetsDirectoryResolved;
    bool verbose = false, force = false, dryRun = false;
    // A flag given to a mode it does not go with is a usage error.
    auto misplaced = [&](bool applying, bool undoing) -> const char16_t* {
        // Captures by reference, so it sees the flags as they stand at the call, not as they were
        // here. /force is tested first, so "/force /n /c" complains about /force. /v is never
        // misplaced; modes without a use for it ignore it.
        if (force && !undoing) return u"/force goes with /undo only.";
        if (dryRun && !applying) return u"/n goes with /a, /A or FILE.znv only.";
        return nullptr;
    };
    const std::size_t n = arguments.size();
    for (std::size_t i = 0; i < n; ++i) {
        const String& a = arguments[i];
        if (a == u"/v" || a == u"/force" || a == u"/n") {
            (a == u"/v" ? verbose : a == u"/n" ? dryRun : force) = true;
            continue;
        }
        if (a == u"/?") {
            platform::WriteStandardOutput(UsageText(ProgramName().c_str()));
            return EndWith(kExitSucceeded);
        }
        // Mode names are compared with their case, because /a and /A are different modes; only the
        // .znv ending ignores it.
        const bool byPath = a == u"/a", alone = a == u"/A", package = EndsWithZnv(a);
        const bool undo = a == u"/undo",
                   other = a == u"/c" || a == u"/check" || a == u"/history" || a == u"/follow";
        if (!byPath && !alone && !package && !undo && !other) continue;
        if (const char16_t* complaint = misplaced(byPath || alone || package, undo))
            return UsageError(complaint);
        if (a == u"/c") {
            // Each name is joined directly to the presets path, which must therefore end in its
            // separator. Names without an existing folder are skipped silently, and the window
            // opens even when none is left.
            for (std::size_t k = i + 1; k < n; ++k) {
                const String folder = WithTrailingBackslash(presets + arguments[k]);
                if (platform::DirectoryExists(folder)) CommandLineCategories.push_back(folder);
            }
            return {};
        }
        if (a == u"/check")
            return EndWith(RunCheckMode(
                StringList(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end())));
        if (a == u"/history") return HistoryMode();
        if (undo) return UndoMode(arguments, i + 1, verbose, force);
        if (a == u"/follow") {
            if (i + 1 < n) return UsageError(u"/follow takes no argument: \"" + arguments[i + 1] + u"\".");
            // OpenWindow is false here as well, so the caller has to look at RunFollower before it
            // ends the process with this exit code.
            TCommandLineOutcome follow = EndWith(kExitSucceeded);
            follow.RunFollower = true;
            return follow;
        }
        // A package argument is itself a preset and may stand last; /a and /A need one after them.
        // From here on the range to apply holds at least one argument.
        if (!package && i + 1 == n) return UsageError(a + u" needs at least one preset after it.");
        if (verbose) StartVerboseLog();
        // In "/v /A x.znv" the mode has index 1 and the files start at 2; in "/v x.znv" the file
        // itself has index 1 and is the start.
        const std::size_t first = byPath || alone ? i + 1 : i;
        // A dry run's report comes after the applies: the memory of their documents serves it.
        if (dryRun) return DryRunMode(arguments, first, byPath);
        KeepDocumentsUntilExit = true; // the process ends when these have been applied
        const bool succeeded =
            byPath ? ApplyPresetsOfFolder(arguments, first) : ApplyPresetFiles(arguments, first);
        return EndWith(succeeded ? kExitSucceeded : kExitFailed);
    }
    // Reached when no argument named a mode: /force or /n alone is an error, while /v alone still
    // opens the window.
    if (const char16_t* complaint = misplaced(false, false)) return UsageError(complaint);
    return {};
}

} // namespace zanvo
