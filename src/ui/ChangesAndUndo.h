// What the window's "Undo last apply" and "Show changes" commands say and show, worked out without
// a window: the confirmation that names the apply an undo would take back, the dry run of a preset
// with its report, the kind of each line of that report, and the report as coloured RTF.
#pragma once

#include "config/Records.h"
#include "engine/History.h"
#include "localization/Language.h"

#include <vector>

namespace zanvo {

// ---- Undo ---------------------------------------------------------------------------------------

// The question asked before undoing `entry` (the one LastUndoable gives): its preset and time, the
// files it wrote (each gets back what it held before) and the programs it closed and started (each
// is closed and started again). At most `kListedUndoFiles` files are named, then "...". For a
// damaged entry, which nothing is restored from, the message that says so, with its folder.
constexpr std::size_t kListedUndoFiles = 10;
String UndoConfirmationText(const THistoryEntry& entry, const TInterfaceTexts& texts);

// ---- Show changes -------------------------------------------------------------------------------

struct TChangesReport {
    // The lines of every step that failed, then the dry run's report, or the text that nothing
    // would change; every line ends with "\n".
    String Text;
    bool WouldChange = false;
    bool Failed = false;
};

// Applies `preset` (its program's, category's and own actions, as the Apply command does) as a dry
// run: nothing is written, no program closed or started, no file opened, nothing recorded in the
// history. Log lines go to no window while it runs; the lines of failed steps are kept for the report.
TChangesReport DryRunPreset(const std::shared_ptr<TPresetInfo>& preset, const TInterfaceTexts& texts);

// What a line of a report is, for its colour.
enum class TChangeLine {
    Note,       // an action that would run, a failed step, "nothing would change"
    FileHeader, // "--- old" and "+++ new"
    Hunk,       // "@@ -a,b +c,d @@"
    Context,    // " text"
    Removed,    // "-text"
    Added,      // "+text"
    NoNewline,  // "\ No newline at end of file"
};

// The report's lines, without their line ends.
StringList ReportLines(const String& text);
// The kind of each line. Inside a hunk its line counts decide what is a body line, so a removed
// "-- x" (shown "--- x") or an added "++ x" is never taken for a file header.
std::vector<TChangeLine> ClassifyReportLines(const StringList& lines);

// The report as RTF for the rich-text box: a monospaced font, a small indent, removed lines red,
// added lines green, hunk headers blue, file headers bold grey, notes purple. Plain ASCII; other
// characters are written as \u escapes, control characters as their visible pictures (U+2400 on).
Bytes ChangesRtf(const String& text);

} // namespace zanvo
