// The preset checker behind "zanvo /check": reads preset files, and the category Config.ini and the
// program Config.ini they would be applied with, and reports what an apply would do wrong or not at
// all, one line each with the file, the line number and the reason. Every rule it checks is the one
// the code that applies presets follows (the section grammar, the INI engine, the path resolution,
// the preview's placeholder reader and colour parser); the checker only looks. It never writes a
// file and never starts a program.
#pragma once

#include "config/Records.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace zanvo {

enum class TCheckSeverity : std::uint8_t {
    Warning, // the preset works, but perhaps not as its author thinks
    Error,   // part of the preset does nothing, or fails, when it is applied
};

struct TCheckReport {
    String File;           // full path of the file the problem lies in
    std::int32_t Line = 0; // from 1; 0 for the file as a whole
    TCheckSeverity Severity = TCheckSeverity::Error;
    String Reason;
};

// "FILE:LINE: error: REASON", or "FILE: error: REASON" for the file as a whole; "warning" for a
// warning.
String FormatCheckReport(const TCheckReport& report);

class TPresetChecker {
public:
    using TSink = std::function<void(const TCheckReport&)>;

    // Checks under the program configuration `main`, whose Config.ini lies in `programFolder`
    // (ending with a backslash; empty: there is none), reporting to `sink` as problems are found.
    // A problem found again (the same file, line and reason) is reported once.
    TPresetChecker(std::shared_ptr<TMainInfo> main, const String& programFolder, TSink sink);
    ~TPresetChecker();
    TPresetChecker(const TPresetChecker&) = delete;
    TPresetChecker& operator=(const TPresetChecker&) = delete;

    // Checks the preset file `path` (a full path) in the category of its folder, as the window and
    // "/a" load it; the category's and the program's Config.ini are checked the first time they
    // are met.
    void CheckPreset(const String& path);

    int Presets() const;
    int Errors() const;
    int Warnings() const;

private:
    struct TState;
    std::unique_ptr<TState> state_;
};

// The preset files one argument of /check names, sorted: the file itself (environment references
// expanded, a relative path taken against the current directory), the packages (*.znv) of a folder,
// or the files a wildcard in the last part of the path matches. Empty when it names nothing.
StringList PresetFilesOf(const String& argument);

// The /check mode: checks every preset the arguments name under the program configuration loaded
// from the executable's folder, hands each report line and a closing summary to `write`, and returns
// the exit code: 0 when there is no error (warnings allowed), 1 otherwise, 2 without arguments.
int CheckPresets(const StringList& arguments, const std::function<void(const String& line)>& write);

} // namespace zanvo
