// The history of applies: an apply's journal entry, undo file by file (as the apply left it, edited
// since, forced, created by the apply), the programs closed and started again around the restore,
// the depth the history is kept to, and damaged entries and folders that cannot be written.
#include "engine/History.h"
#include "TestSupport.h"
#include "config/Presets.h"
#include "engine/Engine.h"
#include "progress/Log.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zanvo {
namespace {

using test::TempDir;
using test::U8;
using test::W;

// Each HistoryTest case applies a small preset through the real engine, with the history settings,
// the log and the process functions replaced by the fixture's own, and then looks at the journal
// with ListHistory or takes the apply back with UndoLastApply. Results are judged by the exact
// bytes of the files, the recorded log lines and the calls made to the one fake program. The
// replacements are global to the process, so SetUp installs them before the first apply. The last
// test needs none of this and checks only how entry names are recognised and ordered.
class RecordingLog : public ILogSink {
public:
    std::vector<std::string> lines;
    void WriteLogLine(std::int32_t, const String& text) override { lines.push_back(U8(text)); }
    // Compares whole lines, marks included, so a test has to give the exact text.
    bool Has(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

// One program, "app.exe" in the scratch folder, which runs until it is asked to close and runs
// again when it is started; what is asked of it is recorded.
class OneProgram : public platform::IProcessApi {
public:
    String path;
    // The state behind the other answers: while it is false, the program is missing from the
    // snapshot, cannot be opened and has no window.
    bool running = true;
    // Closes and starts in the order they were asked for; tests clear it between an apply and its
    // undo.
    std::vector<std::string> calls;
    bool SnapshotProcesses(std::vector<platform::ProcessEntry>& list) override {
        if (running) list.push_back({7, "app.exe"});
        return true;
    }
    platform::ProcessHandle OpenProcess(platform::ProcessId id, std::uint32_t) override {
        // 7 is the program's one process id, as in the snapshot and the window list; a handle of 0
        // means it could not be opened.
        return running && id == 7 ? 1 : 0;
    }
    void CloseProcessHandle(platform::ProcessHandle) override {}
    String MainModulePath(platform::ProcessHandle) override { return path; }
    String ImageFileName(platform::ProcessHandle) override { return String(); }
    bool QueryDosDevice(const String&, String&) override { return false; }
    std::vector<platform::TopLevelWindow> TopLevelWindows() override {
        if (!running) return {};
        // Window 42 belongs to process 7, which is how a close request finds its way to the
        // program.
        return {{42, 7}};
    }
    // The program ends at once, so WaitForExit can report Ended without waiting.
    void SendCloseMessage(platform::WindowHandle, std::uint32_t) override {
        calls.push_back("close");
        running = false;
    }
    platform::WaitResult WaitForExit(platform::ProcessHandle, std::uint32_t) override {
        return platform::WaitResult::Ended;
    }
    // Ending it by force fails, so a close message is the one way to stop this program.
    bool TerminateProcess(platform::ProcessHandle, std::uint32_t) override { return false; }
    bool CreateProcess(const String& application, const String& commandLine) override {
        // The command line begins with the application's path, which is cut off to keep the record
        // independent of the scratch folder. The blank before the parameters stays, hence the two
        // blanks in "start  -x".
        calls.push_back("start " + U8(commandLine.substr(application.size())));
        running = true;
        return true;
    }
    void ShellExecute(const String*, const String&, const String&) override {}
    void Sleep(std::uint32_t) override {}
};

class HistoryTest : public ::testing::Test {
protected:
    TempDir dir;
    RecordingLog log;
    OneProgram program;
    test::SavedEngineState saved;
    THistorySettings settings;

    void SetUp() override {
        settings.Folders = {dir.Path("History\\")};
        // More than the other tests apply, so old entries are dropped only where a test lowers it.
        settings.Depth = 20;
        // Tests that change the settings call this again before their next apply.
        UseHistory(settings);
        SetLogSink(&log);
        LoggingActive = true;
        program.path = dir.Path("app.exe");
        // Has to be in place before an apply, so that closing and starting reach the fake and not
        // the programs of the machine.
        platform::SetProcessApi(&program);
        test::UseCloseSettings(100, false);
    }
    void TearDown() override {
        UseHistory(THistorySettings());
        // The fake is a member of the fixture and is destroyed after this; the engine may not keep
        // a pointer to it.
        platform::SetProcessApi(nullptr);
    }
    // Applies a preset file (UTF-8) whose text is `sections`, its default directory the scratch folder.
    bool Apply(const std::string& sections) {
        // The leading mark makes the preset UTF-8, so the bytes C3 A9 in a section are read as one
        // letter. Every call overwrites the same file, which is why each entry is named after
        // P.znv.
        dir.Write("P.znv",
                  "\xEF\xBB\xBF[Configuration]\r\nDefaultDirectory=" + U8(dir.Path()) + "\r\n" + sections);
        return ApplyPresetFile(dir.Path("P.znv"));
    }
    // Counts every folder in the history, also one that is no entry.
    std::size_t Entries() const {
        std::size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.Native() / "History"))
            n += e.is_directory();
        return n;
    }
};

TEST_F(HistoryTest, UndoGivesEveryFileItsBytesBackInEveryEncoding) {
    const char* encodings[] = {"ansi", "utf8", "utf16le", "utf16be", "utf32le", "utf32be"};
    std::string sections;
    for (const char* e : encodings) {
        dir.Write(std::string(e) + ".ini", test::FixtureBytes(std::string("encodings/") + e + ".ini"));
        sections += "[im|" + std::string(e) + ".ini|Colors]\r\nBackground=#FFFFFF\r\nAdded=\xC3\xA9\r\n";
    }
    // A Latin-1 byte in a UTF-8 file, and a file the apply creates.
    dir.Write("latin.ini", "\xEF\xBB\xBF[Colors]\r\nName=caf\xE9\r\n");
    sections += "[im|latin.ini|Colors]\r\nBackground=1\r\n[im|created.ini|New]\r\nk=1\r\n";
    // Filled after the inputs are written and before the apply, so created.ini is not in it; the
    // extension filter leaves out anything that is not an .ini file.
    std::map<std::string, std::string> before;
    for (const auto& e : std::filesystem::directory_iterator(dir.Native()))
        if (e.path().extension() == ".ini")
            before[e.path().filename().string()] = dir.Read(e.path().filename().string());

    ASSERT_TRUE(Apply(sections));
    // Without this check, a file the apply had left alone would pass the comparison after the undo
    // for nothing.
    for (const auto& [name, bytes] : before)
        EXPECT_NE(dir.Read(name), bytes) << name << " was written";
    ASSERT_TRUE(dir.Exists("created.ini"));
    const std::vector<THistoryEntry> entries = ListHistory(settings);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(entries[0].Damaged);
    EXPECT_TRUE(entries[0].Complete);
    EXPECT_EQ(entries[0].Preset, u"P.znv");
    // Six encodings, latin.ini and created.ini: a file that did not exist before is journaled too,
    // or the undo could not know to remove it.
    EXPECT_EQ(entries[0].Files.size(), 8u);

    log.lines.clear();
    EXPECT_TRUE(UndoLastApply(settings, false));
    // The lone byte E9 in latin.ini is not valid UTF-8, so it comes back only if the undo restores
    // the kept bytes instead of decoding and writing text.
    for (const auto& [name, bytes] : before)
        EXPECT_EQ(dir.Read(name), bytes) << name << " has its bytes back";
    EXPECT_FALSE(dir.Exists("created.ini")) << "the apply created it";
    EXPECT_TRUE(log.Has(" > \"" + U8(dir.Path("created.ini")) + "\" removed (the apply created it)."));
    EXPECT_EQ(log.lines.back(), " > The apply of \"P.znv\" is undone.");
    // An undone entry stays in the list and is marked; the next undo passes over it.
    EXPECT_FALSE(ListHistory(settings)[0].Undone.empty());

    log.lines.clear();
    EXPECT_FALSE(UndoLastApply(settings, false)) << "nothing is left to undo";
    EXPECT_EQ(log.lines, std::vector<std::string>{" > Nothing to undo."});
}

TEST_F(HistoryTest, AFileChangedSinceIsSkippedUnlessForcedAndUndoWalksBack) {
    dir.Write("t.ini", "[S]\r\nk=0\r\n");
    ASSERT_TRUE(Apply("[im|t.ini|S]\r\nk=1\r\n"));
    ASSERT_TRUE(Apply("[im|t.ini|S]\r\nk=2\r\n[im|u.ini|S]\r\nx=1\r\n"));
    dir.Write("t.ini", "[S]\r\nk=by hand\r\n");

    log.lines.clear();
    // One skipped file makes the result false, although u.ini was already taken back. The entry
    // then does not count as undone and can be tried again.
    EXPECT_FALSE(UndoLastApply(settings, false));
    const std::string skipped =
        ">>! \"" + U8(dir.Path("t.ini")) + "\" WAS CHANGED SINCE THE APPLY: SKIPPED (/force restores it) !<<";
    EXPECT_TRUE(log.Has(skipped));
    EXPECT_EQ(dir.Read("t.ini"), "[S]\r\nk=by hand\r\n") << "the hand edit stays";
    EXPECT_FALSE(dir.Exists("u.ini")) << "the other file of the entry is restored";
    EXPECT_EQ(log.lines.back(), " >! The apply of \"P.znv\" was undone with errors !<");

    // Not undone yet: the same entry again, forced, and u.ini, already as before, is left alone.
    log.lines.clear();
    EXPECT_TRUE(UndoLastApply(settings, true));
    // The state before the second apply, k=1 with the blank line the first apply left, and not the
    // original file.
    EXPECT_EQ(dir.Read("t.ini"), "[S]\r\nk=1\r\n\r\n");
    EXPECT_FALSE(log.Has(skipped));
    // Walking back: the first apply.
    EXPECT_TRUE(UndoLastApply(settings, false));
    // No force is needed here: the undo before gave back exactly the bytes the first apply had
    // left, so the file does not count as changed.
    EXPECT_EQ(dir.Read("t.ini"), "[S]\r\nk=0\r\n");
    EXPECT_FALSE(UndoLastApply(settings, false));
}

TEST_F(HistoryTest, ProgramsClosedAndStartedAgainAreSoAroundTheRestore) {
    dir.Write("t.ini", "[S]\r\nk=0\r\n");
    const std::string app = U8(dir.Path("app.exe"));
    // As the recorded calls show, the first section closes the program and the last starts it with
    // -x, with the file written between them.
    ASSERT_TRUE(Apply("[peq|" + app + "]\r\n[im|t.ini|S]\r\nk=1\r\n[pee|" + app + "|-x]\r\n"));
    EXPECT_EQ(program.calls, (std::vector<std::string>{"close", "start  -x"}));
    const std::vector<THistoryEntry> entries = ListHistory(settings);
    // Closing and starting the same program give one record with both marks set, together with the
    // parameters needed to start it again.
    ASSERT_EQ(entries[0].Programs.size(), 1u);
    EXPECT_TRUE(entries[0].Programs[0].Closed && entries[0].Programs[0].Started);
    EXPECT_EQ(entries[0].Programs[0].Parameters, u"-x");

    program.calls.clear();
    EXPECT_TRUE(UndoLastApply(settings, false));
    // The undo closes the running program again and starts it with the journaled parameters, in
    // the same order as the apply.
    EXPECT_EQ(program.calls, (std::vector<std::string>{"close", "start  -x"}));
    EXPECT_EQ(dir.Read("t.ini"), "[S]\r\nk=0\r\n");
}

TEST_F(HistoryTest, OnlyTheNewestEntriesUpToTheDepthAreKept) {
    settings.Depth = 3;
    UseHistory(settings);
    dir.Write("t.ini", "[S]\r\nk=0\r\n");
    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE(Apply("[im|t.ini|S]\r\nk=" + std::to_string(i) + "\r\n"));
    EXPECT_EQ(Entries(), 3u);
    // Three undos lead back to k=2, the value before the oldest entry kept.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(UndoLastApply(settings, false));
    // Entries 3, 4 and 5 are left of the five. The oldest of them holds the file as it was before
    // k=3 was written, so the walk ends at k=2.
    EXPECT_EQ(dir.Read("t.ini"), "[S]\r\nk=2\r\n\r\n");
    EXPECT_FALSE(UndoLastApply(settings, false));
    // A folder of another name in the history is never touched.
    std::filesystem::create_directory(dir.Native() / "History" / "mine");
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(Apply("[im|t.ini|S]\r\nk=x\r\n"));
    EXPECT_TRUE(std::filesystem::exists(dir.Native() / "History" / "mine"));
    EXPECT_EQ(Entries(), 4u); // three entries and the other folder
}

TEST_F(HistoryTest, ADamagedEntryIsRefusedAndNothingRestoredFromIt) {
    struct Case {
        const char* name;
        std::string file; // inside the entry's folder
        // Changes the bytes of the file in place; null means that the file is removed.
        std::function<void(std::string&)> damage;
    };
    const Case cases[] = {
        {"a changed byte in entry.ini", "entry.ini", [](std::string& b) { b[b.find("Preset=") + 7] ^= 1; }},
        {"entry.ini cut short", "entry.ini", [](std::string& b) { b.resize(b.size() / 2); }},
        {"a kept copy changed", "1.old", [](std::string& b) { b[0] ^= 1; }},
        {"a kept copy missing", "1.old", nullptr},
    };
    // The history is removed on each round, so exactly one entry exists and its name can be taken
    // from the list. The damage is done after the apply has finished writing it. The first case
    // flips one bit in the preset's name, which leaves a readable entry.np that only a check of
    // its content can refuse.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir.Native() / "History");
        dir.Write("t.ini", "[S]\r\nk=0\r\n");
        ASSERT_TRUE(Apply("[im|t.ini|S]\r\nk=1\r\n"));
        const std::vector<THistoryEntry> entries = ListHistory(settings);
        ASSERT_EQ(entries.size(), 1u);
        const std::string file = "History/" + U8(entries[0].Name) + "/" + c.file;
        if (c.damage) {
            std::string bytes = dir.Read(file);
            c.damage(bytes);
            dir.Write(file, bytes);
        } else {
            std::filesystem::remove(dir.Native() / file);
        }
        log.lines.clear();
        // Force overrides an edit made to the target since the apply, but not damage to the entry
        // itself.
        EXPECT_FALSE(UndoLastApply(settings, true)) << "even forced";
        EXPECT_EQ(log.lines, std::vector<std::string>{">>! HISTORY ENTRY \"" + U8(entries[0].Folder) +
                                                      "\" IS DAMAGED: NOTHING RESTORED FROM IT !<<"});
        EXPECT_EQ(dir.Read("t.ini"), "[S]\r\nk=1\r\n\r\n");
    }
}

TEST_F(HistoryTest, AHistoryThatCannotBeWrittenLetsTheApplyRunAndSaysSo) {
    // A plain file with the folder's name makes it impossible to create the history folder.
    dir.Write("History", "a file where the folder would be");
    dir.Write("t.ini", "[S]\r\nk=0\r\n");
    ASSERT_TRUE(Apply("[im|t.ini|S]\r\nk=1\r\n"));
    EXPECT_EQ(dir.Read("t.ini"), "[S]\r\nk=1\r\n\r\n");
    EXPECT_TRUE(log.Has(" >! This apply cannot be undone: the history folder \"" + U8(dir.Path("History\\")) +
                        "\" cannot be written !<"));
    // With a second folder, the entry goes there.
    settings.Folders.push_back(dir.Path("Local\\Zanvo\\History\\"));
    UseHistory(settings);
    log.lines.clear();
    ASSERT_TRUE(Apply("[im|t.ini|S]\r\nk=2\r\n"));
    // The first folder still fails, but no warning is due as long as another one takes the entry.
    EXPECT_FALSE(log.Has(" >! This apply cannot be undone: the history folder \"" +
                         U8(dir.Path("History\\")) + "\" cannot be written !<"));
    EXPECT_TRUE(UndoLastApply(settings, false));
    // The first apply was not journaled, so k=1 is as far back as an undo can lead.
    EXPECT_EQ(dir.Read("t.ini"), "[S]\r\nk=1\r\n\r\n");
}

// A name is eight digits, six digits and three digits joined by hyphens, with an optional hyphen
// and number at the end. Anything else, such as the folder "mine", is not an entry.
TEST(HistoryEntry, NamesOfEntryFoldersAreRecognisedExactlyAndOrderedInTime) {
    const std::pair<const char16_t*, bool> cases[] = {
        {u"20261218-071502-123", true},
        {u"20261218-071502-123-1", true},
        {u"20261218-071502-123-99999", true},
        {u"20261218-071502-12", false},
        {u"20261218-071502-123-", false},
        {u"20261218_071502-123", false},
        {u"2026121x-071502-123", false},
        {u"20261218-071502-123-1a", false},
        {u"mine", false},
        {u"", false},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(IsEntryName(name), expected) << U8(name);
    // The number at the end is compared as a number: 9 comes before 10, which a comparison of the
    // texts would turn round. A name without it comes before the same name with -1.
    const char16_t* ordered[] = {u"20261218-071502-123",   u"20261218-071502-123-1",
                                 u"20261218-071502-123-9", u"20261218-071502-123-10",
                                 u"20261218-071502-124",   u"20261219-000000-000"};
    for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
        EXPECT_TRUE(EntryNameBefore(ordered[i], ordered[i + 1])) << i;
        // Testing each pair the other way round as well rules out an order that calls both names
        // earlier.
        EXPECT_FALSE(EntryNameBefore(ordered[i + 1], ordered[i])) << i;
    }
}

} // namespace
} // namespace zanvo
