// The window-free part of "Undo last apply" and "Show changes": the confirmation's text, the dry
// run of a preset as the window asks for it, the kind of each report line and the coloured RTF.
#include "ui/ChangesAndUndo.h"
#include "TestSupport.h"
#include "config/Presets.h"
#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zanvo {
namespace {

using test::TempDir;
using test::U8;
using test::W;

// ---- The confirmation -----------------------------------------------------------------------------

THistoryEntry EntryWithFiles(std::size_t count) {
    THistoryEntry entry;
    entry.Folder = u"C:\\Zanvo\\History\\20261218-071502-123\\";
    entry.Preset = u"Ocean.znv";
    // The hour differs from the one in the folder name, so the expected texts show that the
    // confirmation takes this field as it stands and does not derive the time from the folder.
    entry.Time = u"2026-12-18 08:15:02";
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = "C:\\t\\" + std::to_string(i) + ".ini";
        entry.Files.push_back({W(name), true, "d", true, "e"});
    }
    return entry;
}

TEST(UndoConfirmation, NamesThePresetTheTimeTheFilesAndTheProgramsRestarted) {
    const TInterfaceTexts english = BuiltInInterfaceTexts();
    // Replacing the texts with short, unusual ones proves that no English wording is built into
    // the function. The two "%s" are filled in order, preset first and time second.
    TInterfaceTexts other = english;
    other.UndoQuestion = u"%s / %s ?";
    other.UndoFiles = u"F:";
    other.UndoPrograms = u"P:";
    other.UndoDamaged = u"Damaged.";

    // Two files qualify and a third does not. Of the three programs only the one with both flags
    // set, closed and started, may appear, because the others were not restarted.
    THistoryEntry written = EntryWithFiles(2);
    written.Files.push_back({u"C:\\t\\read-only.ini", true, "d", false, ""}); // not written: not restored
    written.Programs.push_back({u"C:\\p\\editor.exe", u"-x", true, true});
    written.Programs.push_back({u"C:\\p\\closed-only.exe", u"", true, false});
    written.Programs.push_back({u"C:\\p\\started-only.exe", u"", false, true});
    // Two files over the limit: the list must stop after kListedUndoFiles names and close with a
    // single "..." line, however many are left out.
    THistoryEntry many = EntryWithFiles(kListedUndoFiles + 2);
    // Only the folder and the flag are filled in. The expected text is the damage message and the
    // folder, with no question and no headings.
    THistoryEntry damaged;
    damaged.Folder = u"C:\\Zanvo\\History\\20261218-071502-124\\";
    damaged.Damaged = true;
    // With nothing to list, the headings for files and programs must disappear along with their
    // blank lines, leaving the question alone.
    THistoryEntry nothing = EntryWithFiles(0);

    std::string manyFiles;
    // Built from the constant, so the expected list follows when the limit is changed.
    for (std::size_t i = 0; i < kListedUndoFiles; ++i)
        manyFiles += "\nC:\\t\\" + std::to_string(i) + ".ini";
    struct Case {
        const char* name;
        // The cases hold references, so the entries and texts above must be complete before the
        // table is used and must outlive it.
        const THistoryEntry& entry;
        const TInterfaceTexts& texts;
        std::string expected;
    };
    const Case cases[] = {
        {"files written and a program restarted", written, english,
         "Undo the apply of \"Ocean.znv\" of 2026-12-18 08:15:02?\n\n"
         "These files get back what they held before it (a file changed since is left as it is):\n"
         "C:\\t\\0.ini\nC:\\t\\1.ini\n\n"
         "These programs are closed and started again:\nC:\\p\\editor.exe"},
        {"the language's texts", written, other,
         "Ocean.znv / 2026-12-18 08:15:02 ?\n\nF:\nC:\\t\\0.ini\nC:\\t\\1.ini\n\nP:\nC:\\p\\editor.exe"},
        {"a long list is cut", many, other, "Ocean.znv / 2026-12-18 08:15:02 ?\n\nF:" + manyFiles + "\n..."},
        {"no files, no programs", nothing, other, "Ocean.znv / 2026-12-18 08:15:02 ?"},
        {"a damaged entry", damaged, other, "Damaged.\n\nC:\\Zanvo\\History\\20261218-071502-124\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(U8(UndoConfirmationText(c.entry, c.texts)), c.expected);
    }
}

// ---- The kinds of the report's lines ------------------------------------------------------------------

TEST(ChangesReport, EachLineIsReadByItsPlaceInTheDiff) {
    using K = TChangeLine;
    struct Case {
        const char* name;
        String text;
        // One kind for each line in order. As whole vectors are compared, the final newline of a
        // text must not produce an extra empty line.
        std::vector<K> kinds;
    };
    const Case cases[] = {
        {"actions, then a file's hunk",
         u"# would close \"a.exe\"\n--- C:\\t.ini\n+++ C:\\t.ini\n@@ -1,3 +1,3 @@\n [S]\n-k=0\n+k=1\n x=2\n",
         {K::Note, K::FileHeader, K::FileHeader, K::Hunk, K::Context, K::Removed, K::Added, K::Context}},
        {"a removed \"-- x\" and an added \"++ y\" are body lines, not headers",
         u"--- a\n+++ a\n@@ -1,2 +1,2 @@\n--- x\n+++ y\n 1\n",
         {K::FileHeader, K::FileHeader, K::Hunk, K::Removed, K::Added, K::Context}},
        {"counts left out are 1; a new file; no newline at the end",
         u"--- a\n+++ a\n@@ -1 +1 @@\n-k\n\\ No newline at end of file\n+k=1\n--- /dev/null\n+++ b\n"
         u"@@ -0,0 +1,2 @@\n+[T]\n+z\n\\ No newline at end of file\n",
         {K::FileHeader, K::FileHeader, K::Hunk, K::Removed, K::NoNewline, K::Added, K::FileHeader,
          K::FileHeader, K::Hunk, K::Added, K::Added, K::NoNewline}},
        {"two hunks; a note between files",
         u"--- a\n+++ a\n@@ -1 +1 @@\n-1\n+x\n@@ -9,2 +9 @@\n 9\n-10\n# \"c\" would be written as UTF-16 "
         u"LE\n",
         {K::FileHeader, K::FileHeader, K::Hunk, K::Removed, K::Added, K::Hunk, K::Context, K::Removed,
          K::Note}},
        {"outside a diff nothing is a header or a hunk",
         u"@@ -1 +1 @@\n--- a\n-x\n+y\n Nothing would change.\n",
         {K::Note, K::Note, K::Note, K::Note, K::Note}},
        {"a line after the hunk's counts are used up is read afresh",
         u"--- a\n+++ a\n@@ -1 +1 @@\n-1\n+2\n-3\n>>! FAILED !<<\n",
         {K::FileHeader, K::FileHeader, K::Hunk, K::Removed, K::Added, K::Note, K::Note}},
        {"a malformed hunk header is a note",
         u"--- a\n+++ a\n@@ -x +1 @@\n-1\n",
         {K::FileHeader, K::FileHeader, K::Note, K::Note}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClassifyReportLines(ReportLines(c.text)), c.kinds);
    }
}

TEST(ChangesReport, TheRtfColoursEachKindAndEscapesEveryCharacter) {
    // The text holds one character of each awkward sort: RTF's own backslash and braces, a Latin
    // and a Cyrillic letter, a tab, a lone CR and a character outside the 16-bit range.
    const String report = u"# would start \"C:\\{a}.exe\"\n--- t\n+++ t\n@@ -1 +1 @@\n-k=caf\u00E9\n"
                          u"+k=\u0416\tz\r\U0001F600\n";
    const std::string expected =
        "{\\rtf1\\ansi\\deff0\\deftab960{\\fonttbl{\\f0\\fmodern\\fprq1\\fcharset0 Courier New;}}"
        "{\\colortbl;\\red176\\green0\\blue0;\\red0\\green120\\blue0;\\red0\\green70\\blue190;"
        "\\red96\\green96\\blue96;\\red120\\green40\\blue140;}\\pard\\li90\\f0\\fs20 "
        "\\plain\\f0\\fs20\\cf5 # would start \"C:\\\\\\{a\\}.exe\""
        "\\par\n\\plain\\f0\\fs20\\cf4\\b --- t"
        "\\par\n\\plain\\f0\\fs20\\cf4\\b +++ t"
        "\\par\n\\plain\\f0\\fs20\\cf3 @@ -1 +1 @@"
        "\\par\n\\plain\\f0\\fs20\\cf1 -k=caf\\u233?"
        "\\par\n\\plain\\f0\\fs20\\cf2 +k=\\u1046?\\tab z\\u9229?\\u-10179?\\u-8704?}";
    EXPECT_EQ(ChangesRtf(report), expected);
    // An empty report still has to be a complete RTF document: everything before the first line's
    // \plain, then the closing brace.
    EXPECT_EQ(ChangesRtf(u""), expected.substr(0, expected.find("\\plain")) + "}");
}

// ---- The dry run the window asks for -------------------------------------------------------------------

class ShowChangesTest : public ::testing::Test {
protected:
    TempDir dir;
    test::RecordingLog log;
    test::OneRunningProgram processes;
    test::SavedEngineState saved;
    THistorySettings history;
    TInterfaceTexts texts = BuiltInInterfaceTexts();

    void SetUp() override {
        // The journal lies inside the temporary folder, so a test can tell from the existence of
        // "History" whether anything was recorded.
        history.Folders = {dir.Path("History\\")};
        history.Depth = 20;
        UseHistory(history);
        SetLogSink(&log);
        LoggingActive = false; // as before the window's first apply
        // The fake program has the path that the preset closes and starts, so a step carried out
        // for real would concern this very process.
        processes.path = dir.Path("app.exe");
        platform::SetProcessApi(&processes);
        test::UseCloseSettings(100, false);
    }
    void TearDown() override {
        UseHistory(THistorySettings());
        // The fake is a member of the fixture and is destroyed after this, so the pointer to it
        // has to be withdrawn first.
        platform::SetProcessApi(nullptr);
    }
    std::shared_ptr<TPresetInfo> Preset(const std::string& sections) {
        // DefaultDirectory lets the sections name files relative to the temporary folder. Every
        // call overwrites P.znv, so a test has one preset at a time.
        dir.Write("P.znv", "[Configuration]\r\nDefaultDirectory=" + U8(dir.Path()) + "\r\n" + sections);
        return LoadPreset(dir.Path("P.znv"), NewEmptyCategoryInfo());
    }
};

TEST_F(ShowChangesTest, ReportsWhatWouldChangeAndTouchesNothing) {
    // The file ends with the blank line that the engine writes after a section, so the key is the
    // only difference the diff can show.
    dir.Write("t.ini", "[S]\r\nk=0\r\n\r\n");
    // Taken before the dry run: a rewrite with identical bytes would pass the content check but
    // not this one.
    const auto written = std::filesystem::last_write_time(dir.Native() / "t.ini");
    const std::string app = U8(dir.Path("app.exe")), t = U8(dir.Path("t.ini"));
    // One step of this preset cannot succeed and stands between others that can. The report must
    // still cover the steps after it, so one failure does not end the dry run.
    const auto preset =
        Preset("[peq|" + app + "]\r\n[im|t.ini|S]\r\nk=1\r\n[im|missing\\u.ini|S]\r\nk=2\r\n[pee|" + app +
               "|-x]\r\n");
    const TChangesReport report = DryRunPreset(preset, texts);
    EXPECT_TRUE(report.WouldChange);
    EXPECT_TRUE(report.Failed) << "the folder of u.ini does not exist";
    // The failed step's line leads the report.
    EXPECT_EQ(U8(report.Text), ">>! \"" + U8(dir.Path("missing\\u.ini")) +
                                   "\" WAS NOT WRITTEN: not found !<<\n" + "# would close \"" + app +
                                   "\"\n# would start \"" + app + "\" -x\n--- " + t + "\n+++ " + t +
                                   "\n@@ -1,3 +1,3 @@\n [S]\n-k=0\n+k=1\n \n");

    // The "would close" line therefore comes from the preset alone, without a check whether the
    // program is running.
    EXPECT_EQ(processes.calls, 0) << "nothing asked of any process";
    EXPECT_EQ(dir.Read("t.ini"), "[S]\r\nk=0\r\n\r\n");
    EXPECT_EQ(std::filesystem::last_write_time(dir.Native() / "t.ini"), written);
    EXPECT_FALSE(dir.Exists("History")) << "a dry run leaves nothing to undo";
    EXPECT_TRUE(log.entries.empty()) << "the window's log sees nothing of it";
    EXPECT_FALSE(LoggingActive);
    // The sink must be the same object as before, not merely some sink, or later applies would log
    // elsewhere.
    EXPECT_EQ(CurrentLogSink(), &log);
    // If the journal stayed off, the next real apply could not be undone.
    EXPECT_EQ(CurrentHistory().Folders, history.Folders) << "the journal is on again afterwards";
}

TEST_F(ShowChangesTest, SaysSoWhenNothingWouldChange) {
    // The key already holds the preset's value, so the step succeeds without a difference.
    dir.Write("t.ini", "[S]\r\nk=1\r\n\r\n");
    texts.NothingWouldChange = u"Nothing: %s";
    const TChangesReport report = DryRunPreset(Preset("[im|t.ini|S]\r\nk=1\r\n"), texts);
    EXPECT_FALSE(report.WouldChange);
    EXPECT_FALSE(report.Failed);
    // The "%s" is filled with the preset's file name without its folder, and the line ends with a
    // newline like any other report line.
    EXPECT_EQ(report.Text, u"Nothing: P.znv\n");
    EXPECT_EQ(ClassifyReportLines(ReportLines(report.Text)), std::vector<TChangeLine>{TChangeLine::Note});
    // No preset gives an empty text, not the message that nothing would change.
    EXPECT_EQ(DryRunPreset(nullptr, texts).Text, u"");
}

} // namespace
} // namespace zanvo
