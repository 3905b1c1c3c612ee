// The command-line step of start-up: loads the program configuration and, for the modes that apply
// presets (/a, /A, package files), applies them; the caller then ends the process with exit code 0
// without showing a window. Portable: the window parts of start-up live beside it.
#pragma once

#include "platform/Platform.h"

namespace zanvo {

enum class TCommandLineOutcome {
    OpenWindow, // no applying mode: the main window opens
    Exit,       // presets were applied (or there were none to apply): end with exit code 0
};

// Category folders named after /c; no further effect.
extern StringList CommandLineCategories;

// The exit code of a mode that ends the process: 0, or what /check answers (1: a preset has an
// error, 2: no preset was named).
extern int CommandLineExitCode;

// Looks at the arguments (argument 0, the program itself, excluded). An argument "/v" before the
// mode argument makes the applying modes write every log line to standard output as UTF-8, in the
// configured language's texts. "/check FILE.znv ..." checks presets without applying them and writes
// its report to standard output.
TCommandLineOutcome ProcessCommandLine(const StringList& arguments);

} // namespace zanvo
