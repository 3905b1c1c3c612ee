// The window-free part of the undo and "Show changes" commands (see ChangesAndUndo.h).
#include "ui/ChangesAndUndo.h"

#include "engine/DryRun.h"
#include "engine/Engine.h"
#include "foundation/MessageFormat.h"
#include "progress/Log.h"

#include <cstdio>

namespace zanvo {

// ---- Undo ---------------------------------------------------------------------------------------

String UndoConfirmationText(const THistoryEntry& entry, const TInterfaceTexts& texts) {
    // A damaged entry returns here, so its file and program lists are never read.
    if (entry.Damaged) return texts.UndoDamaged + u"\n\n" + entry.Folder;
    String text = FormatMessageText(texts.UndoQuestion, {entry.Preset, entry.Time});
    StringList files;
    for (const THistoryFile& f : entry.Files)
        if (f.Written) files.push_back(f.Path);
    if (!files.empty()) {
        text += u"\n\n" + texts.UndoFiles;
        for (std::size_t i = 0; i < files.size() && i < kListedUndoFiles; ++i)
            text += u"\n" + files[i];
        // Exactly ten written files are all named without dots; with twelve, ten are named and
        // "..." stands for the other two.
        if (files.size() > kListedUndoFiles) text += u"\n...";
    }
    // The heading waits for the first program that passes the test below, so an entry with none to
    // restart gets no empty section.
    bool first = true;
    for (const THistoryProgram& p : entry.Programs) {
        if (!p.Closed || !p.Started) continue; // undo restarts only what the apply restarted
        if (first) text += u"\n\n" + texts.UndoPrograms;
        first = false;
        text += u"\n" + p.Path;
    }
    return text;
}

// ---- Show changes -------------------------------------------------------------------------------

namespace {

// While it lives, log lines reach no window; the lines of failed steps are kept.
class TFailedStepLines : public ILogSink {
public:
    StringList lines;

    // The count of failed steps is taken at the start, so failures from before this object are not
    // put down to the run it watches.
    TFailedStepLines() : sink_(CurrentLogSink()), logging_(LoggingActive), failed_(FailedSteps) {
        SetLogSink(this);
        LoggingActive = true;
    }
    ~TFailedStepLines() override {
        SetLogSink(sink_);
        LoggingActive = logging_;
    }
    // A copy would put the saved sink and flag back a second time when it is destroyed.
    TFailedStepLines(const TFailedStepLines&) = delete;
    TFailedStepLines& operator=(const TFailedStepLines&) = delete;

    // If the count goes from 3 to 4, the next line logged is kept; the line after it, still at 4,
    // is dropped.
    void WriteLogLine(std::int32_t, const String& text) override {
        // A failed step is counted just before its line is logged.
        if (FailedSteps != failed_) lines.push_back(text);
        failed_ = FailedSteps;
    }

private:
    ILogSink* sink_;
    bool logging_;
    std::int32_t failed_;
};

} // namespace

TChangesReport DryRunPreset(const std::shared_ptr<TPresetInfo>& preset, const TInterfaceTexts& texts) {
    TChangesReport report;
    if (!preset || !preset->Category) return report; // nothing that could be applied
    String changes;
    {
        // Declared before the dry run and so destroyed after it: lines logged while the dry run
        // ends still come here. The kept lines must be copied out before this block closes.
        TFailedStepLines failures;
        {
            const TDryRun dryRun;
            report.Failed = !ApplyPreset(preset);
            // Asked for while the dry run still lives, and held back so that the failed steps come
            // first in the text.
            changes = dryRun.Report(report.WouldChange);
        }
        for (const String& line : failures.lines)
            report.Text += line + u"\n";
    }
    report.Text += changes;
    // This depends on the dry run's answer alone, so the text can follow lines of failed steps.
    if (!report.WouldChange)
        report.Text += FormatMessageText(texts.NothingWouldChange, {preset->FileName}) + u"\n";
    return report;
}

// "a\n\nb\n" gives "a", "" and "b": empty lines inside are kept, and the last line end adds none.
StringList ReportLines(const String& text) {
    StringList lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(u'\n', start);
        if (end == String::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

namespace {

bool StartsWith(const String& line, std::u16string_view prefix) {
    return line.size() >= prefix.size() && std::u16string_view(line).substr(0, prefix.size()) == prefix;
}

// The line counts of a hunk header "@@ -a[,b] +c[,d] @@" (a count left out is 1); false when the
// line is no hunk header.
bool HunkCounts(const String& line, long& removed, long& added) {
    if (!StartsWith(line, u"@@ -")) return false;
    std::size_t at = 4;
    auto number = [&line, &at](long& value) {
        const std::size_t first = at;
        value = 0;
        // The bound stops the value at 999999999 at most, which fits a 32-bit long. Digits beyond
        // that stay unread, so the separator expected next is not found and the line is no header.
        while (at < line.size() && line[at] >= u'0' && line[at] <= u'9' && value < 100000000)
            value = value * 10 + (line[at++] - u'0');
        return at > first;
    };
    auto range = [&](long& count) {
        long start = 0;
        if (!number(start)) return false;
        count = 1;
        if (at < line.size() && line[at] == u',') {
            ++at;
            if (!number(count)) return false;
        }
        return true;
    };
    // "@@ -3 +3,2 @@" gives 1 removed and 2 added. Text after the closing "@@" is not looked at.
    if (!range(removed) || !StartsWith(line.substr(at), u" +")) return false;
    at += 2;
    return range(added) && StartsWith(line.substr(at), u" @@");
}

} // namespace

std::vector<TChangeLine> ClassifyReportLines(const StringList& lines) {
    std::vector<TChangeLine> kinds(lines.size(), TChangeLine::Note);
    long removedLeft = 0, addedLeft = 0; // body lines still to come in the current hunk
    bool inDiff = false;                 // after a file header, until the next note
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const String& line = lines[i];
        // While a hunk has lines to come, this test goes before the one for file headers, which a
        // removed "-- x" would otherwise pass.
        if (removedLeft > 0 || addedLeft > 0) {
            // An empty line counts as a context line that has lost its leading space.
            const char16_t first = line.empty() ? u' ' : line[0];
            // The marker belongs to the line before it, so it uses up neither count.
            if (first == u'\\') {
                kinds[i] = TChangeLine::NoNewline;
                continue;
            }
            if (first == u'-' && removedLeft > 0) {
                kinds[i] = TChangeLine::Removed;
                --removedLeft;
                continue;
            }
            if (first == u'+' && addedLeft > 0) {
                kinds[i] = TChangeLine::Added;
                --addedLeft;
                continue;
            }
            // A context line stands in both the old and the new text, so it needs and uses one of
            // each count.
            if (first == u' ' && removedLeft > 0 && addedLeft > 0) {
                kinds[i] = TChangeLine::Context;
                --removedLeft;
                --addedLeft;
                continue;
            }
            removedLeft = addedLeft = 0; // not a line of this hunk after all: read it afresh
        }
        long removed = 0, added = 0;
        // Both lines are needed, so a note that merely starts with "--- " stays a note. The second
        // is marked here and skipped.
        if (StartsWith(line, u"--- ") && i + 1 < lines.size() && StartsWith(lines[i + 1], u"+++ ")) {
            kinds[i] = kinds[i + 1] = TChangeLine::FileHeader;
            ++i;
            inDiff = true;
        } else if (inDiff && HunkCounts(line, removed, added)) {
            kinds[i] = TChangeLine::Hunk;
            removedLeft = removed;
            addedLeft = added;
        } else if (inDiff && line.size() >= 1 && line[0] == u'\\') {
            kinds[i] = TChangeLine::NoNewline; // after a hunk's last line
        } else {
            // The line keeps the kind Note it was given at the start, and a later "@@" line is no
            // hunk until another file header comes.
            inDiff = false;
        }
    }
    return kinds;
}

namespace {

struct TLineStyle {
    // The numbers in StyleOf follow the order of the colour table in ChangesRtf; change both
    // together.
    int Color; // index in the colour table; 0 the default
    bool Bold;
    bool Italic;
};

TLineStyle StyleOf(TChangeLine kind) {
    switch (kind) {
    case TChangeLine::Note:
        return {5, false, false};
    case TChangeLine::FileHeader:
        return {4, true, false};
    case TChangeLine::Hunk:
        return {3, false, false};
    case TChangeLine::Context:
        return {0, false, false};
    case TChangeLine::Removed:
        return {1, false, false};
    case TChangeLine::Added:
        return {2, false, false};
    case TChangeLine::NoNewline:
        return {4, false, true};
    }
    return {0, false, false};
}

void AppendEscaped(Bytes& rtf, const String& line) {
    for (char16_t unit : line) {
        if (unit == u'\t') {
            // The space ends the control word and is not shown.
            rtf += "\\tab ";
            continue;
        }
        if (unit < 0x20 || unit == 0x7F)
            unit = unit == 0x7F ? u'\u2421' : static_cast<char16_t>(0x2400 + unit);
        if (unit == u'\\' || unit == u'{' || unit == u'}') {
            rtf += '\\';
            rtf += static_cast<char>(unit);
        } else if (unit < 0x80) {
            rtf += static_cast<char>(unit);
        } else {
            // \uN takes a signed 16-bit number; the "?" after it is what a reader without Unicode shows.
            char escape[16];
            std::snprintf(escape, sizeof escape, "\\u%d?", static_cast<int>(static_cast<std::int16_t>(unit)));
            rtf += escape;
        }
    }
}

} // namespace

Bytes ChangesRtf(const String& text) {
    // The colour table opens with an empty entry, index 0, the reader's default colour; red is
    // therefore 1 and purple 5.
    Bytes rtf = "{\\rtf1\\ansi\\deff0\\deftab960"
                "{\\fonttbl{\\f0\\fmodern\\fprq1\\fcharset0 Courier New;}}"
                "{\\colortbl;\\red176\\green0\\blue0;\\red0\\green120\\blue0;\\red0\\green70\\blue190;"
                "\\red96\\green96\\blue96;\\red120\\green40\\blue140;}"
                "\\pard\\li90\\f0\\fs20 ";
    const StringList lines = ReportLines(text);
    const std::vector<TChangeLine> kinds = ClassifyReportLines(lines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TLineStyle style = StyleOf(kinds[i]);
        if (i > 0) rtf += "\\par\n";
        // \plain drops the colour, bold and italic of the line before, and the font and size with
        // them, so these two are set again.
        rtf += "\\plain\\f0\\fs20";
        if (style.Color != 0) rtf += "\\cf" + std::to_string(style.Color);
        if (style.Bold) rtf += "\\b";
        if (style.Italic) rtf += "\\i";
        // Without this space a line starting with "5" would turn \fs20 into \fs205.
        rtf += ' ';
        AppendEscaped(rtf, lines[i]);
    }
    rtf += "}";
    return rtf;
}

} // namespace zanvo
