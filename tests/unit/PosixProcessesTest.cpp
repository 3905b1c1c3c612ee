// The host build's process layer on real processes: a private copy of sleep(1) is started, found by
// its path, closed politely (SIGTERM), and, started with SIGTERM ignored, timed out and killed.
// A private copy keeps every other sleep on the machine out of reach.
#include "TestSupport.h"
#include "config/MainConfiguration.h"
#include "engine/ProcessLogic.h"
#include "progress/Log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace zanvo {
namespace {

using platform::ProcessApi;
using platform::ProcessId;
using test::U8;

// SetUp points the engine's log at sink and switches logging on, Start runs the copied sleep, and
// a test then drives CloseProcess or ProcessApi and reads what sink recorded. Members are
// destroyed in reverse order after TearDown, so saved puts the engine state back while sink still
// exists, and dir goes last.
class PosixProcessesTest : public ::testing::Test {
protected:
    test::TempDir dir;
    String program;
    test::RecordingLog sink;
    test::SavedEngineState saved; // put back when the fixture goes

    void SetUp() override {
        const std::filesystem::path copy = dir.Native() / "zanvo-test-sleep";
        std::filesystem::copy_file("/bin/sleep", copy);
        program = dir.Path("zanvo-test-sleep");
        SetLogSink(&sink);
        LoggingActive = true;
    }
    // One search gives one id, so each pass ends one process. Waiting for its exit keeps the next
    // search from finding the same process again; with nothing running, the first pass breaks out
    // at once.
    void TearDown() override {
        // Nothing started here outlives the test.
        for (int attempt = 0; attempt < 5; ++attempt) {
            const ProcessId id = FindProcessByPath(program);
            if (id == platform::kNoProcess) break;
            const platform::ProcessHandle h =
                ProcessApi().OpenProcess(id, platform::kProcessTerminate | platform::kSynchronize);
            ProcessApi().TerminateProcess(h, 0);
            ProcessApi().WaitForExit(h, 2000);
            ProcessApi().CloseProcessHandle(h);
        }
    }
    // The id comes from a search by path, because CreateProcess reports only success or failure.
    // The search is not repeated, so it relies on the child already running the copy when
    // CreateProcess returns; callers check the result against kNoProcess.
    ProcessId Start(bool ignoreTerm) {
        // An ignored signal stays ignored across exec: the child refuses to close.
        struct sigaction ignore {
        }, previous{};
        ignore.sa_handler = SIG_IGN;
        // A child inherits the signal dispositions of its parent, so the test process ignores
        // SIGTERM just around the start and then puts its previous disposition back.
        if (ignoreTerm) sigaction(SIGTERM, &ignore, &previous);
        // The argument 30 bounds the child's life: a copy that no test ends is gone after 30
        // seconds.
        const bool started = ProcessApi().CreateProcess(program, program + u" 30");
        if (ignoreTerm) sigaction(SIGTERM, &previous, nullptr);
        EXPECT_TRUE(started);
        return FindProcessByPath(program);
    }
    // Whether the process has ended, asked through the process layer.
    static bool Ended(ProcessId id) {
        // An id that cannot be opened counts as ended. Otherwise the process gets up to two
        // seconds to go, so a kill sent just before has time to take effect; a timeout or a failed
        // wait gives false.
        const platform::ProcessHandle h = ProcessApi().OpenProcess(id, platform::kSynchronize);
        if (h == 0) return true;
        const bool ended = ProcessApi().WaitForExit(h, 2000) == platform::WaitResult::Ended;
        ProcessApi().CloseProcessHandle(h);
        return ended;
    }
};

long long MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

TEST_F(PosixProcessesTest, StartedProgramIsFoundAndClosedBeforeTheWaitIsOver) {
    EXPECT_EQ(FindProcessByPath(program), platform::kNoProcess);
    const ProcessId id = Start(false);
    ASSERT_NE(id, platform::kNoProcess);
    String upper = program;
    for (char16_t& c : upper)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    EXPECT_EQ(FindProcessByPath(upper), id) << "letter case does not matter";
    // The whole path has to match, not just its beginning.
    EXPECT_EQ(FindProcessByPath(program + u"x"), platform::kNoProcess);

    // Up to 3000 ms are allowed, so an end within 1000 ms and an empty log together show that the
    // exit cut the wait short and that no force was needed.
    test::UseCloseSettings(3000, true);
    const auto start = std::chrono::steady_clock::now();
    CloseProcess(id);
    const long long took = MillisecondsSince(start);
    EXPECT_LT(took, 1000) << "returns once the program has ended";
    EXPECT_TRUE(sink.entries.empty());
    EXPECT_EQ(FindProcessByPath(program), platform::kNoProcess);
    std::printf("closed in %lld ms\n", took);
}

TEST_F(PosixProcessesTest, RefusingProgramTimesOutAndIsTerminated) {
    const ProcessId id = Start(true);
    ASSERT_NE(id, platform::kNoProcess);
    // SIGTERM is ignored, so the full 300 ms pass before the forced end: the lower bound proves
    // the wait, and the two log lines prove its order.
    test::UseCloseSettings(300, true);
    const auto start = std::chrono::steady_clock::now();
    CloseProcess(id);
    const long long took = MillisecondsSince(start);
    EXPECT_GE(took, 300);
    EXPECT_LT(took, 2000);
    EXPECT_EQ(sink.Texts(), (std::vector<String>{u" > Failed to properly complete the process.",
                                                 u" > Terminating the process."}));
    EXPECT_TRUE(Ended(id));
}

TEST_F(PosixProcessesTest, RefusingProgramIsLeftRunningWithoutTerminateAfterWait) {
    const ProcessId id = Start(true);
    ASSERT_NE(id, platform::kNoProcess);
    // With false, CloseProcess gives up after 100 ms, logs the timeout alone and leaves the same
    // id running, so the test ends the process itself.
    test::UseCloseSettings(100, false);
    CloseProcess(id);
    EXPECT_EQ(sink.Texts(), (std::vector<String>{u" > Failed to properly complete the process."}));
    EXPECT_EQ(FindProcessByPath(program), id);
    TerminateProcessById(id);
    EXPECT_TRUE(Ended(id));
    EXPECT_EQ(sink.entries.size(), 1u) << "terminating logs nothing";
}

TEST_F(PosixProcessesTest, StartFailsForAMissingProgram) {
    // A program that cannot be executed must be reported by CreateProcess itself, not show up
    // later as a child that died.
    EXPECT_FALSE(ProcessApi().CreateProcess(dir.Path("missing"), dir.Path("missing") + u" "));
    EXPECT_FALSE(ProcessApi().CreateProcess(u"C:\\Windows\\notepad.exe", u"C:\\Windows\\notepad.exe "));
}

// Waits (up to two seconds) for a file that a started script moves into place when it is complete.
std::string WaitForFile(const test::TempDir& dir, const std::string& name) {
    for (int i = 0; i < 200 && !dir.Exists(name); ++i)
        ProcessApi().Sleep(10);
    return dir.Read(name);
}

TEST_F(PosixProcessesTest, CommandLineIsSplitAtSpaces) {
    dir.Write("args.sh", "#!/bin/sh\nfor a; do printf '[%s]' \"$a\"; done > \"$0.tmp\" && mv \"$0.tmp\" "
                         "\"$(dirname \"$0\")/args.out\"\n");
    std::filesystem::permissions(dir.Native() / "args.sh", std::filesystem::perms::owner_all);
    const String script = dir.Path("args.sh");
    struct Case {
        String arguments;
        std::string expected;
    };
    // Runs of spaces and a trailing space make no empty arguments, and quotes are ordinary
    // characters: "q r" arrives as two arguments, each keeping one quote. Without arguments the
    // script's loop runs zero times and leaves an empty file.
    const Case cases[] = {
        {u"", ""},
        {u"a", "[a]"},
        {u"a  b ", "[a][b]"},
        {u"\"q r\"", "[\"q][r\"]"},
        {u"C:\\x.txt", "[C:\\x.txt]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.arguments));
        // The previous case's output must go first, or WaitForFile would find it at once and
        // return it.
        std::filesystem::remove(dir.Native() / "args.out");
        ASSERT_TRUE(ProcessApi().CreateProcess(script, script + u" " + c.arguments));
        EXPECT_EQ(WaitForFile(dir, "args.out"), c.expected);
    }
}

TEST_F(PosixProcessesTest, ShellHandsTheFileToXdgOpen) {
    // A stand-in xdg-open first in PATH records what it was given.
    dir.Write("xdg-open", "#!/bin/sh\nprintf '[%s]' \"$@\" > \"$0.tmp\" &&\n"
                          "mv \"$0.tmp\" \"$(dirname \"$0\")/opened.out\"\n");
    std::filesystem::permissions(dir.Native() / "xdg-open", std::filesystem::perms::owner_all);
    const char* oldPath = std::getenv("PATH");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    const std::string savedPath = oldPath ? oldPath : "";
    ::setenv("PATH", (dir.Native().string() + ":" + savedPath).c_str(), 1);
    const String verb = u"open";
    ProcessApi().ShellExecute(&verb, dir.Path("my file.txt"), u"ignored");
    const std::string opened = WaitForFile(dir, "opened.out");
    ::setenv("PATH", savedPath.c_str(), 1);
    EXPECT_EQ(opened, "[" + (dir.Native() / "my file.txt").string() + "]");
}

} // namespace
} // namespace zanvo
