// The command-line step of start-up: loads the program configuration and, for the modes that do
// their work without a window (applying presets, /?), does it; the caller then ends the process
// with the exit code it answers. Portable: the window parts of start-up live beside it.
#pragma once

#include "platform/Platform.h"

namespace zanvo {

// Exit codes of the modes that end the process.
constexpr int kExitSucceeded = 0;   // every step succeeded (a dry run: nothing would change)
constexpr int kExitFailed = 1;      // a step failed; each logged a line with its reason
constexpr int kExitUsage = 2;       // the arguments ask for nothing that can be done
constexpr int kExitWouldChange = 3; // a dry run found something that would change

struct TCommandLineOutcome {
    bool OpenWindow = true; // no mode that ends the process: the main window opens
    int ExitCode = kExitSucceeded;
    // /follow: the caller runs the follower of Windows' light and dark mode (the Windows build) or
    // answers that it needs the Windows build.
    bool RunFollower = false;
};

// Category folders named after /c; no further effect.
extern StringList CommandLineCategories;

// Looks at the arguments (argument 0, the program itself, excluded). An argument "/v" before the
// mode argument makes the applying modes write every log line to standard output as UTF-8, in the
// configured language's texts. "/check FILE.znv ..." checks presets without applying them and writes
// its report to standard output.
TCommandLineOutcome ProcessCommandLine(const StringList& arguments);

// What /? prints: every option and exit code, for a program named `program`.
Bytes UsageText(const char* program);

} // namespace zanvo
