// The preset engine: the order of the levels, the section grammar and its messages, INI merges
// with redirection, #include, and the program and shell actions (on a recording process layer).
#include "engine/Engine.h"
#include "TestSupport.h"
#include "config/MainConfiguration.h"
#include "config/Presets.h"
#include "ini/XIniFile.h"
#include "progress/Log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace zanvo {
namespace {

using test::TempDir;
using test::U8;
using test::W;

// Records what the engine asks of the process layer; no process is ever running.
class RecordingProcesses : public platform::IProcessApi {
public:
    std::vector<std::string> calls;
    bool startSucceeds = true;
    // Succeeds but adds no entry, so the sections that close a program find nothing to close and
    // record no call.
    bool SnapshotProcesses(std::vector<platform::ProcessEntry>&) override { return true; }
    platform::ProcessHandle OpenProcess(platform::ProcessId, std::uint32_t) override { return 0; }
    void CloseProcessHandle(platform::ProcessHandle) override {}
    String MainModulePath(platform::ProcessHandle) override { return String(); }
    String ImageFileName(platform::ProcessHandle) override { return String(); }
    bool QueryDosDevice(const String&, String&) override { return false; }
    std::vector<platform::TopLevelWindow> TopLevelWindows() override { return {}; }
    void SendCloseMessage(platform::WindowHandle, std::uint32_t) override {}
    platform::WaitResult WaitForExit(platform::ProcessHandle, std::uint32_t) override {
        return platform::WaitResult::Failed;
    }
    bool TerminateProcess(platform::ProcessHandle, std::uint32_t) override { return false; }
    // Runs inside CreateProcess, before it returns, so a test can see the files as a started
    // program would find them.
    std::function<void()> onStart;
    bool CreateProcess(const String& application, const String& commandLine) override {
        calls.push_back("start " + U8(application) + " {" + U8(commandLine) + "}");
        if (onStart) onStart();
        return startSucceeds;
    }
    // A null verb is recorded as (none) and an empty one as '', because the engine passes both:
    // "psz" gives the first and "pss" the second.
    void ShellExecute(const String* verb, const String& file, const String& parameters) override {
        calls.push_back("shell " + (verb ? "'" + U8(*verb) + "'" : std::string("(none)")) + " " + U8(file) +
                        " {" + U8(parameters) + "}");
    }
    // Only records the pause, so a section such as "#wait|1500" costs the test no time.
    void Sleep(std::uint32_t milliseconds) override {
        calls.push_back("sleep " + std::to_string(milliseconds));
    }
};

class EngineTest : public ::testing::Test {
protected:
    TempDir dir;
    RecordingProcesses processes;
    test::RecordingLog log;
    bool wasLogging = false;

    void SetUp() override {
        platform::SetProcessApi(&processes);
        SetLogSink(&log);
        wasLogging = LoggingActive;
        LoggingActive = true;
        // The step is global and outlives a preset, so it is reset here to keep the step totals of
        // one test independent of the test before.
        SectionStep = 0;
    }
    // The engine holds plain pointers to the fixture's process layer and log, so both are taken
    // back before those members are destroyed. The active preset is global too and would otherwise
    // stay alive into the next test.
    void TearDown() override {
        platform::SetProcessApi(nullptr);
        SetLogSink(nullptr);
        LoggingActive = wasLogging;
        ActivePreset.reset();
    }
    // Creates the parent folders first, so tests can name files such as "Cat/P.znv" without
    // preparing the category folder.
    void Write(const std::string& relative, const std::string& text) const {
        std::filesystem::create_directories((dir.Native() / relative).parent_path());
        dir.Write(relative, text);
    }
    // A preset in a category "Cat" under a program whose default directory is the scratch folder.
    std::shared_ptr<TPresetInfo> Preset(const std::string& name) {
        // The program level is built in memory and has no file of its own here. Tests that need
        // actions at that level set them on the object reached through the preset's category.
        auto main = std::make_shared<TMainInfo>();
        main->Configuration.DefaultDirectory = dir.Path();
        main->Configuration.PresetsDirectoryResolved = dir.Path();
        auto category = LoadCategory(dir.Path("Cat\\"), main);
        return LoadPreset(dir.Path("Cat\\" + name), category);
    }
    // Runs one section outside any preset, with the scratch folder as default directory. An empty
    // default file is passed on as an empty string, not as a path to the folder.
    void Run(const std::string& header, const StringList& body = {}, const std::string& defaultFile = "") {
        RunSection(W(header), body, dir.Path(), defaultFile.empty() ? String() : dir.Path(defaultFile));
    }
};

// Pre-actions run from the outside in: program, category, preset. Post-actions run in the opposite
// order, with the preset's own sections between the two groups.
TEST_F(EngineTest, RunsTheLevelsInTheirFixedOrder) {
    Write("Cat/Config.ini", "[PreActions]\r\n#stop|cat-pre\r\n[PostActions]\r\n#stop|cat-post\r\n");
    Write("Cat/Ocean.znv", "[Configuration]\r\nName=Ocean\r\n[PreActions]\r\n#stop|preset-pre\r\n"
                           "[PostActions]\r\n#stop|preset-post\r\n[im|target.ini|Colors]\r\nBack=1\r\n"
                           "[im|target.ini|Other]\r\nx=2\r\n");
    auto preset = Preset("Ocean.znv");
    preset->Category->Main->PreActions = {u"#stop|main-pre"};
    preset->Category->Main->PostActions = {u"#stop|main-post"};
    // The new step is worked out only when the own sections begin, so the three pre-actions still
    // advance by 7 each. After that the two own sections give 88 / 2 = 44, which the three
    // post-actions use as well. The whole run adds up to 12 + 21 + 220 + 100 = 353.
    SectionStep = 7; // left from the preset applied before
    ApplyPreset(preset);
    EXPECT_EQ(ActivePreset, preset);
    const std::vector<std::string> expected = {
        " > Applying preset \"Ocean.znv\".",
        " >> [PreActions] (Config.ini):",
        "[#stop|main-pre]",
        " >> [PreActions] (Cat\\Config.ini):",
        "[#stop|cat-pre]",
        " >> [PreActions] (Ocean.znv):",
        "[#stop|preset-pre]",
        " > Own sections of preset \"Ocean.znv\".",
        "[im|target.ini|Colors]",
        "[im|target.ini|Other]",
        " >> [PostActions] (Ocean.znv):",
        "[#stop|preset-post]",
        " >> [PostActions] (Cat\\Config.ini):",
        "[#stop|cat-post]",
        " >> [PostActions] (Config.ini):",
        "[#stop|main-post]",
        " > Preset \"Ocean.znv\" is applied.",
    };
    EXPECT_EQ(log.Utf8(), expected);
    // Level headers 6 x 2, pre-actions 3 x 7 (the step of the preset before), own sections and
    // post-actions 5 x 44 (88 div 2), and the final 100.
    EXPECT_EQ(log.TotalSteps(), 12 + 21 + 5 * 44 + 100);
    // Both sections went into one file that did not exist before. Each section is followed by a
    // blank line, the last one included.
    EXPECT_EQ(dir.Read("target.ini"), "[Colors]\r\nBack=1\r\n\r\n[Other]\r\nx=2\r\n\r\n");
    EXPECT_EQ(ActiveDocument, nullptr);
}

// Reserved sections are skipped only where they lead the file. The second [Configuration] comes
// after an ordinary section, so it is run like any other header and reported as an unknown type.
TEST_F(EngineTest, OwnSectionsSkipReservedCommentedAndEmptyNamedOnes) {
    const std::string presetText =
        "[Configuration]\r\n[Aliases]\r\n[#stop|a]\r\n;[#stop|commented]\r\n[]\r\n[Configuration]\r\n"
        "[im|t.ini|S]rest of header\r\n; comment\r\nk=v\r\n;k2=v2\r\n#k3=v3\r\n";
    Write("Cat/P.znv", presetText);
    auto preset = Preset("P.znv");
    ApplyPreset(preset);
    const std::vector<std::string> lines = log.Utf8();
    // Drops the two opening lines and the closing one. This preset has no actions at any level, so
    // what remains comes from its own sections.
    const std::vector<std::string> own(lines.begin() + 2, lines.end() - 1);
    EXPECT_EQ(own, (std::vector<std::string>{"[#stop|a]", "[Configuration]", ">>! NOT EMPLIMENTED !<<",
                                             "[im|t.ini|S]"}));
    // Five sections share the 88: "#stop|a", the commented one, the one with the empty name, the
    // second [Configuration] and the merge. The integer division gives 17, although two of the
    // five log nothing.
    EXPECT_EQ(SectionStep, 88 / 5) << "every section after the leading part counts";
    // Lines that start with a semicolon are left out of the merge, while "#k3=v3" is an ordinary
    // key. The text after the closing bracket of the header is ignored.
    EXPECT_EQ(dir.Read("t.ini"), "[S]\r\nk=v\r\n#k3=v3\r\n\r\n");
    EXPECT_EQ(dir.Read("Cat/P.znv"), presetText) << "the preset file is never written";

    Write("Cat/Empty.znv", "[Configuration]\r\nName=x\r\n");
    ApplyPreset(Preset("Empty.znv"));
    // With no own sections there is nothing to divide 88 by, and the step is 100.
    EXPECT_EQ(SectionStep, 100);
}

// Types are matched with case: "#WAIT" and "ix" are unknown although "#wait" and "IX" are not. In
// the "p" types the second letter picks program or shell and the third the action. An unknown
// second letter is reported but does not stop the third from being tried, so "pxe" logs a message
// and still starts the program, while "pxx" logs two.
TEST_F(EngineTest, HeadersAreDispatchedByTheirType) {
    struct Case {
        const char* header;
        const char* defaultFile;
        std::vector<std::string> log;   // after the header line
        std::vector<std::string> calls; // process layer
    };
    // Ends with a separator, so a file name can be appended directly. A relative program such as
    // "tool.exe" is expected under this folder, but a shell target such as "readme.txt" is passed
    // on as written.
    const std::string d = U8(dir.Path());
    // The rows also fix how values are read. A wait takes the leading digits, so "250ms" gives
    // 250, while "abc" and "-5" give 0. A command line is the path, a space and the parameters, so
    // it ends in a space when there are none. When the name is empty the default file is used and
    // "-x" is not passed on.
    const Case cases[] = {
        {";pee|x.exe", "", {}, {}},
        {"#wait|1500", "", {}, {"sleep 1500"}},
        {"#wait|abc", "", {}, {"sleep 0"}},
        {"#wait", "", {}, {"sleep 0"}},
        {"#wait|250ms", "", {}, {"sleep 250"}},
        {"#wait|-5", "", {}, {"sleep 0"}},
        {"#WAIT|100", "", {">>! NOT EMPLIMENTED !<<"}, {}},
        {"#stop", "", {}, {}},
        {"#other", "", {">>! NOT EMPLIMENTED !<<"}, {}},
        {"|x", "", {">>! ERROR: NO TYPE OF SECTION !<<"}, {}},
        {"IX|x.ini|S", "", {}, {}},
        {"I", "", {">>! ERROR: NO FILE NAME !<<"}, {}},
        {"ix|x.ini|S", "", {">>! NOT EMPLIMENTED !<<"}, {}},
        {"im", "", {">>! ERROR: NO FILE NAME !<<"}, {}},
        {"X|y", "", {">>! NOT EMPLIMENTED !<<"}, {}},
        {"ps", "", {">>! ERROR: NO TYPE OF SECTION !<<"}, {}},
        {"pe|x.exe", "", {">>! ERROR: NO TYPE OF SECTION !<<"}, {}},
        {"P|x", "", {">>! NOT EMPLIMENTED !<<"}, {}},
        {"pex|x.exe", "", {">>! NOT EMPLIMENTED !<<"}, {}},
        {"pxe|C:\\x.exe", "", {">>! NOT EMPLIMENTED !<<"}, {"start C:\\x.exe {C:\\x.exe }"}},
        {"pxx|x.exe", "", {">>! NOT EMPLIMENTED !<<", ">>! NOT EMPLIMENTED !<<"}, {}},
        {"pxq|x.exe", "", {">>! NOT EMPLIMENTED !<<"}, {}},
        {"pee|tool.exe", "", {}, {"start " + d + "tool.exe {" + d + "tool.exe }"}},
        {"pee|C:\\P\\a b.exe|-x %ZANVO_NONE%",
         "",
         {},
         {"start C:\\P\\a b.exe {C:\\P\\a b.exe -x %ZANVO_NONE%}"}},
        {"pee||-x", "def.exe", {}, {"start " + d + "def.exe {" + d + "def.exe }"}},
        {"pee", "", {">>! ERROR: NO FILE NAME !<<"}, {}},
        {"per|C:\\P\\prog.exe", "", {}, {"start C:\\P\\prog.exe {C:\\P\\prog.exe }"}},
        {"peq|C:\\P\\prog.exe", "", {}, {}},
        {"pet|C:\\P\\prog.exe", "", {}, {}},
        {"pso|readme.txt", "", {}, {"shell 'open' readme.txt {}"}},
        {"pss|readme.txt|a b", "", {}, {"shell '' readme.txt {a b}"}},
        {"pse|x.txt", "", {}, {"shell 'edit' x.txt {}"}},
        {"psf|x", "", {}, {"shell 'find' x {}"}},
        {"psp|x", "", {}, {"shell 'print' x {}"}},
        {"psx|x", "", {}, {"shell 'explore' x {}"}},
        {"psz|readme.txt", "", {">>! NOT EMPLIMENTED !<<"}, {"shell (none) readme.txt {}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        log.Clear();
        processes.calls.clear();
        Run(c.header, {}, c.defaultFile);
        std::vector<std::string> expectedLog;
        // A commented header is the one kind that leaves no line in the log; the others are logged
        // as given before anything else happens.
        if (c.header[0] != ';') expectedLog.push_back(std::string("[") + c.header + "]");
        expectedLog.insert(expectedLog.end(), c.log.begin(), c.log.end());
        EXPECT_EQ(log.Utf8(), expectedLog);
        EXPECT_EQ(processes.calls, c.calls);
    }
    processes.startSucceeds = false;
    log.Clear();
    Run("pee|C:\\missing.exe");
    EXPECT_EQ(log.Utf8().back(), "Failed to create process \"C:\\missing.exe\"");
}

// With a section in the header, body lines are plain entries: leading spaces go, a bare key gets
// "=", and "Fore = 1" does not match the key "Fore" and is added beside it. Without one, each line
// names its section up to the first "]", so "Colors]Path=a=b]c" keeps the later bracket in its
// value. "]Top=1" goes above the first section, while "Fore=1" and "S]" are errors.
TEST_F(EngineTest, MergeWritesEveryBodyForm) {
    struct Case {
        const char* header;
        StringList body;
        std::string before; // "-": no file
        // Null for the UTF-16 case, whose expected bytes hold zeros that a plain C string would
        // cut off. It is compared after the loop instead.
        const char* after;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"im|a.ini|Colors",
         {u"Fore=1", u";note", u"  Back=2"},
         "[Colors]\r\nFore=0\r\n",
         "[Colors]\r\nFore=1\r\nBack=2\r\n\r\n",
         {}},
        {"im|a.ini|Colors",
         {u"Fore = 1"},
         "[Colors]\r\nFore=0\r\n",
         "[Colors]\r\nFore=0\r\nFore = 1\r\n\r\n",
         {}},
        {"im|a.ini|Colors", {u"Bare"}, "-", "[Colors]\r\nBare=\r\n\r\n", {}},
        {"im|a.ini|Colors", {}, "[Other]\r\nx=1\r\n", "[Other]\r\nx=1\r\n\r\n[Colors]\r\n\r\n", {}},
        {"im|a.ini|Colors", {}, "[Colors]\r\nx=1\r\n", "[Colors]\r\nx=1\r\n\r\n", {}},
        {"im|a.ini",
         {u"Colors]Fore=1", u"Layout]Width=80", u"Fore=1", u"]Top=1", u"Colors]Path=a=b]c", u"S]"},
         "; head\r\n[Colors]\r\n",
         "; head\r\nTop=1\r\n\r\n[Colors]\r\nFore=1\r\nPath=a=b]c\r\n\r\n[Layout]\r\nWidth=80\r\n\r\n",
         {">>! ERROR: NO SECTION NAME !<<", ">>! ERROR: NO SECTION NAME !<<"}},
        {"im|a.ini|S", {u"k=\u00E9"}, test::B("\xFF\xFE[\0S\0]\0"), nullptr, {}}, // written back as UTF-16LE
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        // Without this, a case marked "-" would merge into the file left by the case before it.
        std::filesystem::remove(dir.Native() / "a.ini");
        if (c.before != "-") dir.Write("a.ini", c.before);
        log.Clear();
        Run(c.header, c.body);
        const std::vector<std::string> lines = log.Utf8();
        // The first line is the header itself, which the table does not repeat.
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), c.log);
        if (c.after) {
            EXPECT_EQ(dir.Read("a.ini"), c.after);
        }
    }
    // Reads what the last case left on disk, so the UTF-16 case has to stay at the end of the
    // table. The byte order mark is kept, and the new key and the line ends are written as two
    // bytes per character.
    EXPECT_EQ(dir.Read("a.ini"), test::B("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0\xE9\0\r\0\n\0\r\0\n\0"));
}

TEST_F(EngineTest, FailedStepsAreLoggedWithTheirReasonAndMakeTheApplyFail) {
    struct Case {
        const char* name;
        const char* section; // the preset's one own section
        std::string target;  // bytes of t.ini beforehand ("-": none)
        bool readOnly;
        std::string failure; // the line the failed step logs
    };
    const std::string t = U8(dir.Path("t.ini"));
    const Case cases[] = {
        {"read-only target", "[im|t.ini|S]\r\nk=1\r\n", "[S]\r\nk=0\r\n", true,
         ">>! \"" + t + "\" WAS NOT WRITTEN: read-only !<<"},
        {"target in a missing folder", "[im|none\\t.ini|S]\r\nk=1\r\n", "-", false,
         ">>! \"" + U8(dir.Path("none\\t.ini")) + "\" WAS NOT WRITTEN: not found !<<"},
        {"target cut at a zero byte", "[im|t.ini|S]\r\nk=1\r\n", test::B("[S]\r\nk=0\0x\r\n"), false,
         ">>! \"" + t +
             "\" WAS NOT WRITTEN: it holds a zero byte or other bytes that could not be written back as they "
             "are !<<"},
        {"program not started", "[pee|C:\\app.exe]\r\n", "-", false,
         "Failed to create process \"C:\\app.exe\""},
    };
    // Applies to all the cases but matters only to the last, since the others start no program.
    processes.startSucceeds = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir.Native() / "t.ini");
        if (c.target != "-") dir.Write("t.ini", c.target);
        if (c.readOnly)
            std::filesystem::permissions(dir.Native() / "t.ini", std::filesystem::perms::all,
                                         std::filesystem::perm_options::remove);
        Write("Cat/P.znv", c.section);
        log.Clear();
        // The counter is not reset between presets, so the test compares the difference rather
        // than an absolute value.
        const std::int32_t failedBefore = FailedSteps;
        EXPECT_FALSE(ApplyPreset(Preset("P.znv")));
        EXPECT_EQ(FailedSteps, failedBefore + 1);
        const std::vector<std::string> lines = log.Utf8();
        ASSERT_GE(lines.size(), 2u);
        // The failure is logged right after the section's header, so it stands just before the
        // closing line, which also changes its wording when a step has failed.
        EXPECT_EQ(lines[lines.size() - 2], c.failure);
        EXPECT_EQ(lines.back(), " >! Preset \"P.znv\" was applied with errors !<");
        if (c.target != "-") {
            EXPECT_EQ(dir.Read("t.ini"), c.target) << "a target that was not written keeps its bytes";
            // Gives the write permission back, because on Windows a read-only file could not be
            // removed at the start of the next case.
            std::filesystem::permissions(dir.Native() / "t.ini", std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add);
        }
    }
    // A missing preset file is a failed step too.
    log.Clear();
    EXPECT_FALSE(ApplyPresetFile(dir.Path("missing.znv")));
    EXPECT_EQ(log.Utf8(),
              std::vector<std::string>{">>! PRESET \"" + U8(dir.Path("missing.znv")) + "\" NOT FOUND !<<"});
}

// Consecutive merges into one file are collected and written together, and names that differ only
// in case, such as t.ini and T.INI, count as the same file. A section of another kind must find
// that work on disk.
TEST_F(EngineTest, MergesIntoOneFileAreWrittenBeforeAnyOtherSectionRuns) {
    Write("t.ini", "[A]\r\nx=0\r\n");
    Write("Cat/P.znv",
          "[im|t.ini|A]\r\nx=1\r\n[im|T.INI|B]\r\ny=2\r\n[pee|C:\\app.exe]\r\n[im|t.ini|A]\r\nx=3\r\n"
          "[im|other.ini|S]\r\nk=1\r\n[im|t.ini|C]\r\nz=4\r\n");
    std::string seenByProgram;
    // Captures the file at the moment the program starts. It must already hold both earlier
    // merges, x=1 and y=2, and not yet the x=3 that follows.
    processes.onStart = [&] { seenByProgram = dir.Read("t.ini"); };
    ApplyPreset(Preset("P.znv"));
    EXPECT_EQ(seenByProgram, "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n\r\n");
    // The merge into other.ini falls between two merges into t.ini, and neither of those may be
    // lost: x=3 and z=4 are both there.
    EXPECT_EQ(dir.Read("t.ini"), "[A]\r\nx=3\r\n\r\n[B]\r\ny=2\r\n\r\n[C]\r\nz=4\r\n\r\n");
    EXPECT_EQ(dir.Read("other.ini"), "[S]\r\nk=1\r\n\r\n");
}

// The capital "I" in "Im" makes the engine look in the target for redirection keys first. It then
// logs a second header, with a small "i", that names the file chosen.
TEST_F(EngineTest, RedirectKeysChooseTheFileWritten) {
    const String appData = dir.Path("roaming");
    // The variable belongs to the whole process, so it is removed again at the end of the test.
    platform::SetEnvironmentVariable(u"ZANVO_TEST_ROAMING", &appData);
    struct Case {
        const char* name;
        const char* main;      // w.ini
        const char* alternate; // w2.ini in "roaming", null: absent
        // Null means no redirection: the second header then names w.ini by its full path. With
        // "RedirectSection=1" the variable is expected unexpanded, just as the key's file holds
        // it.
        const char* expectHeader;
        const char* written; // which file gets Fore=1
    };
    const std::string d = U8(dir.Path());
    const Case cases[] = {
        {"RedirectSection=1",
         "[Configuration]\r\nAlternateUserIni=%ZANVO_TEST_ROAMING%\\w2.ini\r\n[Colors]\r\nRedirectSection="
         "1\r\n",
         "", "[im|%ZANVO_TEST_ROAMING%\\w2.ini|Colors]", "roaming/w2.ini"},
        {"RedirectSection=0",
         "[Configuration]\r\nAlternateUserIni=x.ini\r\n[Colors]\r\nRedirectSection=0\r\n", "", nullptr,
         "w.ini"},
        {"RedirectSection=other", "[Colors]\r\nRedirectSection=other.ini\r\n", nullptr,
         "[im|other.ini|Colors]", "other.ini"},
        {"bare RedirectSection is absent", "[Colors]\r\nRedirectSection\r\n", nullptr, nullptr, "w.ini"},
        {"alternate with the section, other case",
         "[Configuration]\r\nAlternateUserIni=%ZANVO_TEST_ROAMING%\\w2.ini\r\n", "[colors]\r\n",
         "roaming-expanded", "roaming/w2.ini"},
        {"alternate without the section",
         "[Configuration]\r\nAlternateUserIni=%ZANVO_TEST_ROAMING%\\w2.ini\r\n", "[Other]\r\n", nullptr,
         "w.ini"},
        {"alternate missing", "[Configuration]\r\nAlternateUserIni=%ZANVO_TEST_ROAMING%\\none.ini\r\n",
         nullptr, nullptr, "w.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the files a former case may have redirected to; a leftover w2.ini would turn
        // "alternate missing" into a different case.
        std::filesystem::remove_all(dir.Native() / "roaming");
        std::filesystem::remove(dir.Native() / "other.ini");
        Write("w.ini", c.main);
        if (c.alternate) Write("roaming/w2.ini", c.alternate);
        log.Clear();
        Run("Im|w.ini|Colors", {u"Fore=1"});
        // Stops the test if the count is wrong, since both entries are indexed below.
        ASSERT_EQ(log.entries.size(), 2u) << ::testing::PrintToString(log.Utf8());
        EXPECT_EQ(log.Utf8()[0], "[Im|w.ini|Colors]");
        std::string header = c.expectHeader ? c.expectHeader : "[im|" + d + "w.ini|Colors]";
        // This path depends on the scratch folder and is known only at run time, so the table
        // holds a marker that is replaced here.
        if (header == "roaming-expanded") header = "[im|" + U8(dir.Path("roaming\\w2.ini")) + "|Colors]";
        EXPECT_EQ(log.Utf8()[1], header);
        EXPECT_NE(dir.Read(c.written).find("Fore=1"), std::string::npos);
        // The alternate file's section is looked for without case, but written with case.
        if (c.alternate && std::string(c.alternate) == "[colors]\r\n") {
            EXPECT_EQ(dir.Read("roaming/w2.ini"), "[colors]\r\n\r\n[Colors]\r\nFore=1\r\n\r\n");
        }
    }

    log.Clear();
    Write("w.ini", "[Colors]\r\nk=1\r\n");
    // The second letter is carried over to the redirected header, so "Id" becomes "id" and is
    // reported there as an unknown type.
    Run("Id|w.ini|Colors");
    EXPECT_EQ(log.Utf8(), (std::vector<std::string>{"[Id|w.ini|Colors]", "[id|" + d + "w.ini|Colors]",
                                                    ">>! NOT EMPLIMENTED !<<"}));
    EXPECT_EQ(dir.Read("w.ini"), "[Colors]\r\nk=1\r\n") << "only read for its redirection keys";
    platform::SetEnvironmentVariable(u"ZANVO_TEST_ROAMING", nullptr);
}

TEST_F(EngineTest, IncludeSplicesSectionsAfterTheRunningOne) {
    Write("Cat/parts.ini", "[Configuration]\r\nName=x\r\n[PreActions]\r\npee|never.exe\r\n[#stop|inc-1]\r\n"
                           "[#stop|inc-2]\r\n");
    Write("Cat/self.ini", "[#stop|self]\r\n[#include|self.ini]\r\n");
    Write("Cat/P.znv",
          "[#include|parts.ini]\r\n[#stop|middle]\r\n[#include|parts.ini]\r\n[#include|missing.ini]\r\n"
          "[#include|self.ini]\r\n[#include|P.znv]\r\n");
    ApplyPreset(Preset("P.znv"));
    const std::vector<std::string> lines = log.Utf8();
    const std::vector<std::string> own(lines.begin() + 2, lines.end() - 1);
    const std::string selfPath = U8(dir.Path("Cat\\self.ini")), presetPath = U8(dir.Path("Cat\\P.znv"));
    EXPECT_EQ(own, (std::vector<std::string>{
                       "[#include|parts.ini]", "[#stop|inc-1]", "[#stop|inc-2]", "[#stop|middle]",
                       "[#include|parts.ini]", "[#stop|inc-1]", "[#stop|inc-2]", "[#include|missing.ini]",
                       "[#include|self.ini]", "[#stop|self]", "[#include|self.ini]",
                       ">>! #include of \"" + selfPath + "\" would include it again: skipped !<<",
                       "[#include|P.znv]",
                       ">>! #include of \"" + presetPath + "\" would include it again: skipped !<<"}));
    EXPECT_TRUE(processes.calls.empty()) << "the included file's actions are not inserted";

    log.Clear();
    // The same line that inserted two sections in the preset only logs its header here, because
    // there is no running document to insert them into.
    RunActionList({u"#include|parts.ini"}, dir.Path(), u"");
    EXPECT_EQ(log.Utf8(), std::vector<std::string>{"[#include|parts.ini]"})
        << "an action list has no document";
}

TEST_F(EngineTest, PresetFileAloneRunsOnlyItsOwnActions) {
    Write("alone/P.znv", "[Configuration]\r\nDefaultDirectory=" + U8(dir.Path("alone")) +
                             "\r\n[PreActions]\r\n#stop|pre\r\n[im|t.ini|S]\r\nk=1\r\n");
    const std::filesystem::path previous = std::filesystem::current_path();
    // The preset is given by a bare name, so it is found through the current directory. That is
    // state of the whole process, and it is put back before the results are compared.
    std::filesystem::current_path(dir.Native() / "alone");
    EXPECT_TRUE(ApplyPresetFile(u"P.znv"));
    // A folder is no preset file: nothing of it runs, and the step failed.
    EXPECT_FALSE(ApplyPresetFile(dir.Path("alone")));
    std::filesystem::current_path(previous);
    EXPECT_EQ(log.Utf8(),
              (std::vector<std::string>{
                  " > Applying preset \"P.znv\".", " >> [PreActions] (P.znv):", "[#stop|pre]",
                  " > Own sections of preset \"P.znv\".", "[im|t.ini|S]", " > Preset \"P.znv\" is applied.",
                  ">>! PRESET \"" + U8(dir.Path("alone")) + "\" NOT FOUND !<<"}));
    EXPECT_EQ(dir.Read("alone/t.ini"), "[S]\r\nk=1\r\n\r\n");
    // The preset's own DefaultDirectory sent t.ini to the "alone" folder but is not copied up to
    // the program level, which keeps the program folder.
    EXPECT_EQ(ActivePreset->Category->Main->Configuration.DefaultDirectory, ProgramFolder());
}

} // namespace
} // namespace zanvo
