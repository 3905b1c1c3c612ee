// The process logic against a scripted process layer: a process list, windows that close or refuse,
// drive-to-device mappings, handles that must all be released, and one event list that records the
// close requests, waits, log lines and terminations in the order they happen.
#include "engine/ProcessLogic.h"
#include "TestSupport.h"
#include "config/MainConfiguration.h"
#include "foundation/TextEncoding.h"
#include "progress/Log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>

namespace zanvo {
namespace {

using platform::kNoProcess;
using platform::ProcessId;
using test::U8;
using test::W;

constexpr const char16_t* kNotClosedText = u" > Failed to properly complete the process.";
constexpr const char16_t* kTerminatingText = u" > Terminating the process.";

// One program in the scripted process list. An ended program stays in the list with Ended set, so
// a handle opened before its end can still be resolved, while lookups by id and snapshots pass it
// over.
struct FakeProcess {
    ProcessId Id = 0;
    // Held in the ANSI code page, unlike the two wide paths below, so names with characters
    // outside that page lose them here.
    Bytes ExeName;
    String ModulePath;
    String ImagePath;
    bool CanQuery = true; // opens for PROCESS_QUERY_INFORMATION | PROCESS_VM_READ
    bool CanClose = true; // opens for SYNCHRONIZE | PROCESS_TERMINATE and PROCESS_TERMINATE
    bool Ended = false;
};

struct FakeWindow {
    platform::WindowHandle Window = 0;
    ProcessId Owner = 0;
    // A refusing window stays open after the close request, which keeps its owner running.
    bool Refuses = false;
};

// Process layer and log sink are one object so that a log line and a wait land in the same list;
// with two objects their relative order could not be checked.
class FakeProcessApi : public platform::IProcessApi, public ILogSink {
public:
    std::vector<FakeProcess> processes;
    std::vector<FakeWindow> windows;
    std::map<String, String> devices; // "C:" -> "\Device\HarddiskVolume1"
    bool snapshotFails = false;

    // What happened, in order.
    std::vector<std::string> events;
    std::vector<String> queriedDrives;
    // Id and requested rights of each attempt, recorded before the fake decides, so refused opens
    // show up as well.
    std::vector<std::pair<ProcessId, std::uint32_t>> opens;
    std::uint64_t clockMs = 0; // advanced by the time each wait and close request takes

    // Ended programs count as absent, so after a close or a termination the tests read nullptr as
    // "no longer running".
    FakeProcess* Find(ProcessId id) {
        for (FakeProcess& p : processes)
            if (p.Id == id && !p.Ended) return &p;
        return nullptr;
    }
    // Counts opens not yet matched by a release; anything but 0 after a call means that a handle
    // leaked.
    int OpenHandles() const { return static_cast<int>(handles_.size()); }

    bool SnapshotProcesses(std::vector<platform::ProcessEntry>& list) override {
        if (snapshotFails) return false;
        for (const FakeProcess& p : processes)
            if (!p.Ended) list.push_back({p.Id, p.ExeName});
        return true;
    }
    // Returns 0 for an unknown, ended or refusing process. Because an ended one cannot be opened,
    // CloseProcess has to take its handle before it asks the windows to close: otherwise a program
    // that closes at once would leave no "wait" event, and the tests expect one.
    platform::ProcessHandle OpenProcess(ProcessId id, std::uint32_t rights) override {
        opens.emplace_back(id, rights);
        FakeProcess* p = Find(id);
        if (!p) return 0;
        // One bit of the pair is enough to be refused: with CanClose false, PROCESS_TERMINATE
        // alone fails just like SYNCHRONIZE | PROCESS_TERMINATE.
        const bool wantsQuery = rights & (platform::kProcessQueryInformation | platform::kProcessVmRead);
        const bool wantsClose = rights & (platform::kSynchronize | platform::kProcessTerminate);
        if ((wantsQuery && !p->CanQuery) || (wantsClose && !p->CanClose)) return 0;
        // Numbers only go up, the first being 0x101, and are not reused, so a handle used after
        // its release is noticed instead of hitting a newer one.
        handles_[++lastHandle_] = id;
        return lastHandle_;
    }
    void CloseProcessHandle(platform::ProcessHandle handle) override {
        // erase returns the number of entries removed: 1 for an open handle, 0 for a second
        // release or a number that was never handed out.
        EXPECT_EQ(handles_.erase(handle), 1u) << "handle " << handle << " released twice or never opened";
    }
    String MainModulePath(platform::ProcessHandle handle) override { return Process(handle).ModulePath; }
    String ImageFileName(platform::ProcessHandle handle) override { return Process(handle).ImagePath; }
    bool QueryDosDevice(const String& drive, String& device) override {
        // Recorded before the lookup, so letters without a device are listed too and the tests can
        // check the whole search order.
        queriedDrives.push_back(drive);
        const auto it = devices.find(drive);
        if (it == devices.end()) return false;
        device = it->second;
        return true;
    }
    // The list is a copy, so the caller can walk it while SendCloseMessage erases entries from
    // windows.
    std::vector<platform::TopLevelWindow> TopLevelWindows() override {
        std::vector<platform::TopLevelWindow> list;
        for (const FakeWindow& w : windows)
            list.push_back({w.Window, w.Owner});
        return list;
    }
    // Closes the window at once or not at all. With windows 400 and 401 of one process, closing
    // 400 leaves it running, and closing 401 then ends it. A window that has already gone only
    // leaves the event.
    void SendCloseMessage(platform::WindowHandle window, std::uint32_t timeoutMs) override {
        events.push_back("close " + std::to_string(window) + " " + std::to_string(timeoutMs));
        for (auto it = windows.begin(); it != windows.end(); ++it) {
            if (it->Window != window) continue;
            if (it->Refuses) return;
            // Copied first, because erase invalidates the iterator and the owner is still needed
            // to look for its other windows.
            const ProcessId owner = it->Owner;
            windows.erase(it);
            // The program ends when its last window has closed.
            for (const FakeWindow& w : windows)
                if (w.Owner == owner) return;
            if (FakeProcess* p = Find(owner)) p->Ended = true;
            return;
        }
    }
    // The clock moves only on a time-out, by the full limit. A process that has already ended is
    // reported without any time passing, which lets a test tell a limit from a fixed delay.
    platform::WaitResult WaitForExit(platform::ProcessHandle handle, std::uint32_t timeoutMs) override {
        events.push_back("wait " + std::to_string(timeoutMs));
        const auto it = handles_.find(handle);
        if (it == handles_.end()) return platform::WaitResult::Failed;
        for (const FakeProcess& p : processes)
            if (p.Id == it->second && p.Ended) return platform::WaitResult::Ended;
        clockMs += timeoutMs;
        return platform::WaitResult::TimedOut;
    }
    bool TerminateProcess(platform::ProcessHandle handle, std::uint32_t exitCode) override {
        events.push_back("terminate " + std::to_string(Process(handle).Id) + " " + std::to_string(exitCode));
        Process(handle).Ended = true;
        return true;
    }
    bool CreateProcess(const String&, const String&) override {
        // Fails the running test but does not stop it; the same goes for the two calls below.
        ADD_FAILURE() << "the process logic starts nothing";
        return false;
    }
    void ShellExecute(const String*, const String&, const String&) override {
        ADD_FAILURE() << "the process logic calls no shell";
    }
    void Sleep(std::uint32_t) override { ADD_FAILURE() << "the process logic does not sleep"; }

    void WriteLogLine(std::int32_t step, const String& text) override {
        events.push_back("log " + std::to_string(step) + " " + U8(text));
    }

private:
    FakeProcess& Process(platform::ProcessHandle handle) {
        const auto it = handles_.find(handle);
        if (it == handles_.end()) {
            ADD_FAILURE() << "handle " << handle << " used but not open";
            static FakeProcess none;
            return none;
        }
        for (FakeProcess& p : processes)
            if (p.Id == it->second) return p;
        static FakeProcess gone;
        return gone;
    }
    std::map<platform::ProcessHandle, ProcessId> handles_;
    platform::ProcessHandle lastHandle_ = 0x100;
};

// Installs the fake as process layer and log sink, with logging on and a program configuration of
// the test's choice; puts everything back afterwards.
class ProcessLogicTest : public ::testing::Test {
protected:
    FakeProcessApi fake;
    // Declared after the fake, so it is constructed later and destroyed earlier: the saved state
    // goes back while the fake still exists.
    test::SavedEngineState saved; // put back when the fixture goes

    void SetUp() override {
        platform::SetProcessApi(&fake);
        SetLogSink(&fake);
        LoggingActive = true;
        // Three seconds and no forced termination; tests that need other settings call this again.
        test::UseCloseSettings(3000, false);
    }
    void TearDown() override {
        // Runs after each test in this fixture, so a leak is caught even where the test body does
        // not count handles.
        EXPECT_EQ(fake.OpenHandles(), 0) << "every handle opened is released";
        platform::SetProcessApi(nullptr);
    }
};

// Gives names the same encoding as the process snapshot, whatever code page the machine running
// the tests has.
Bytes Ansi(const String& text) {
    return WideToCodePage(text, platform::AnsiCodePage());
}

// Derives the snapshot name from the path, so a case stays consistent unless it changes ExeName
// itself. An empty module path means that the image path supplies the name.
FakeProcess Running(ProcessId id, const String& modulePath, const String& imagePath = String()) {
    FakeProcess p;
    p.Id = id;
    // In C:\Apps\x.exe the last backslash is at index 7, so the name starts at 8. Without a
    // backslash rfind gives npos, and npos + 1 wraps to 0, which takes the whole text.
    const std::size_t slash = modulePath.empty() ? imagePath.rfind(u'\\') : modulePath.rfind(u'\\');
    p.ExeName = Ansi((modulePath.empty() ? imagePath : modulePath).substr(slash + 1));
    p.ModulePath = modulePath;
    p.ImagePath = imagePath;
    return p;
}

// ---- FindProcessByPath --------------------------------------------------------------------------

struct FindCase {
    const char* name;
    std::vector<FakeProcess> processes;
    std::map<String, String> devices;
    String target;
    ProcessId expected;
};

TEST_F(ProcessLogicTest, FindProcessByPath) {
    FakeProcess unqueryable = Running(7, u"C:\\Apps\\x.exe");
    unqueryable.CanQuery = false;
    // Path of the target but another snapshot name: it must not be found, since the name is
    // compared first and the path is then never read.
    FakeProcess renamed = Running(8, u"C:\\Apps\\x.exe");
    renamed.ExeName = "y.exe";
    // The first device name is a prefix of the second. A plain prefix test would take
    // HarddiskVolume10 for C: with a stray 0 after it, so the match has to end at a backslash.
    const std::map<String, String> volumes = {{u"C:", u"\\Device\\HarddiskVolume1"},
                                              {u"D:", u"\\Device\\HarddiskVolume10"}};
    // Ids are deliberately out of numeric order: with 4, 21 and 9 listed, the answer 21 shows that
    // the first match in snapshot order wins and not the lowest id.
    const FindCase cases[] = {
        {"two copies: the first in the snapshot's order",
         {Running(4, u"C:\\Other\\x.exe"), Running(21, u"C:\\Apps\\x.exe"), Running(9, u"C:\\Apps\\x.exe")},
         {},
         u"C:\\Apps\\x.exe",
         21},
        {"letter case differs", {Running(5, u"C:\\APPS\\X.EXE")}, {}, u"c:\\apps\\x.exe", 5},
        {"same file name in another folder",
         {Running(5, u"C:\\Other\\x.exe")},
         {},
         u"C:\\Apps\\x.exe",
         kNoProcess},
        {"another file name in the same folder",
         {Running(5, u"C:\\Apps\\xy.exe")},
         {},
         u"C:\\Apps\\x.exe",
         kNoProcess},
        {"the snapshot's name decides before the path", {renamed}, {}, u"C:\\Apps\\x.exe", kNoProcess},
        {"no process at all", {}, {}, u"C:\\Apps\\x.exe", kNoProcess},
        {"a process that cannot be opened for query is passed over",
         {unqueryable, Running(12, u"C:\\Apps\\x.exe")},
         {},
         u"C:\\Apps\\x.exe",
         12},
        {"device path on volume 10 gets its own letter",
         {Running(6, u"", u"\\Device\\HarddiskVolume10\\Apps\\x.exe")},
         volumes,
         u"D:\\Apps\\x.exe",
         6},
        {"device path on volume 10 is never C:",
         {Running(6, u"", u"\\Device\\HarddiskVolume10\\Apps\\x.exe")},
         volumes,
         u"C:\\Apps\\x.exe",
         kNoProcess},
        {"a module path without a drive falls back to the device path",
         {Running(6, u"\\\\?\\C:\\Apps\\x.exe", u"\\Device\\HarddiskVolume1\\Apps\\x.exe")},
         volumes,
         u"C:\\Apps\\x.exe",
         6},
        {"network path through \\Device\\Mup",
         {Running(3, u"", u"\\Device\\Mup\\server\\share\\x.exe")},
         volumes,
         u"\\\\SERVER\\share\\X.exe",
         3},
        {"a device no drive stands for matches nothing",
         {Running(3, u"", u"\\Device\\HarddiskVolume7\\Apps\\x.exe")},
         volumes,
         u"C:\\Apps\\x.exe",
         kNoProcess},
        {"target given by file name only", {Running(5, u"C:\\Apps\\x.exe")}, {}, u"x.exe", kNoProcess},
        // Both folders become "??" in an ANSI code page without Chinese; the folders still differ.
        {"folders the code page cannot hold are told apart",
         {Running(4, u"C:\\\u7A0B\u5E8F\\x.exe"), Running(11, u"C:\\\u8F6F\u4EF6\\x.exe")},
         {},
         u"C:\\\u8F6F\u4EF6\\x.exe",
         11},
        {"such folders still match themselves in any ASCII case",
         {Running(4, u"C:\\\u7A0B\u5E8F\\X.EXE")},
         {},
         u"c:\\\u7A0B\u5E8F\\x.exe",
         4},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.name);
        fake.processes = c.processes;
        fake.devices = c.devices;
        // The fake is shared by all cases, so the opens of the previous case have to go. The
        // events are left to add up, since no case may produce one.
        fake.opens.clear();
        EXPECT_EQ(FindProcessByPath(c.target), c.expected);
        // Exact equality, so asking for more than the two query rights fails too; extra rights
        // could make Windows refuse processes that would otherwise be readable.
        for (const auto& [id, rights] : fake.opens)
            EXPECT_EQ(rights, platform::kProcessQueryInformation | platform::kProcessVmRead) << id;
        EXPECT_EQ(fake.OpenHandles(), 0);
        EXPECT_TRUE(fake.events.empty()) << "finding closes and logs nothing";
    }
}

// Processes 1 and 2 are ruled out by name without being opened, and 4 is not opened because 3 has
// already matched. The single entry in opens proves both.
TEST_F(ProcessLogicTest, FindOpensOnlyProcessesWithTheTargetsFileName) {
    fake.processes = {Running(1, u"C:\\a.exe"), Running(2, u"C:\\b.exe"), Running(3, u"C:\\Apps\\x.exe"),
                      Running(4, u"C:\\Apps\\x.exe")};
    EXPECT_EQ(FindProcessByPath(u"C:\\Apps\\x.exe"), 3u);
    EXPECT_EQ(fake.opens, (std::vector<std::pair<ProcessId, std::uint32_t>>{
                              {3, platform::kProcessQueryInformation | platform::kProcessVmRead}}));
}

// A failed snapshot gives the same answer as no match, and no process is opened by guesswork.
TEST_F(ProcessLogicTest, FindWithoutSnapshotFindsNothing) {
    fake.processes = {Running(3, u"C:\\Apps\\x.exe")};
    fake.snapshotFails = true;
    EXPECT_EQ(FindProcessByPath(u"C:\\Apps\\x.exe"), kNoProcess);
    EXPECT_TRUE(fake.opens.empty());
}

// ---- DevicePathToDosPath ------------------------------------------------------------------------

struct DeviceCase {
    String devicePath;
    std::map<String, String> devices;
    std::optional<String> expected;
    // An empty optional, written {} in the cases, means the order is not checked here; an empty
    // vector means that no drive may be asked at all, as for \Device\Mup paths.
    std::optional<std::vector<String>> queried; // the drives asked, in order
};

TEST_F(ProcessLogicTest, DevicePathToDosPath) {
    const String v1 = u"\\Device\\HarddiskVolume1";
    const String v10 = u"\\Device\\HarddiskVolume10";
    // Device names must match in full and in exact case. HarddiskVolume1 and HarddiskVolume10 are
    // tried both ways round, so neither a shorter nor a longer device name may win.
    // \Device\Mup\server becomes \\server, but \Device\Mupx does not count as a network path. A
    // bare device without a trailing backslash becomes the root, C:\.
    const DeviceCase cases[] = {
        {u"\\Device\\HarddiskVolume1\\Apps\\x.exe",
         {{u"C:", v1}},
         u"C:\\Apps\\x.exe",
         std::vector<String>{u"A:", u"B:", u"C:"}},
        {u"\\Device\\HarddiskVolume10\\x.exe",
         {{u"C:", v1}, {u"E:", v10}},
         u"E:\\x.exe",
         std::vector<String>{u"A:", u"B:", u"C:", u"D:", u"E:"}},
        {u"\\Device\\HarddiskVolume1\\x.exe",
         {{u"C:", v10}, {u"E:", v1}},
         u"E:\\x.exe",
         std::vector<String>{u"A:", u"B:", u"C:", u"D:", u"E:"}},
        // Two letters for one device: the first from A on.
        {u"\\Device\\HarddiskVolume1\\x.exe",
         {{u"F:", v1}, {u"D:", v1}},
         u"D:\\x.exe",
         std::vector<String>{u"A:", u"B:", u"C:", u"D:"}},
        {u"\\Device\\HarddiskVolume10\\x.exe", {{u"C:", v1}}, std::nullopt, {}},
        {u"\\Device\\HarddiskVolume1\\x.exe", {{u"Z:", v1}}, u"Z:\\x.exe", {}},
        {u"\\Device\\harddiskvolume1\\x.exe", {{u"C:", v1}}, std::nullopt, {}},
        {u"\\Device\\Mup\\server\\share\\dir\\x.exe",
         {{u"C:", v1}},
         u"\\\\server\\share\\dir\\x.exe",
         std::vector<String>{}},
        {u"\\Device\\Mupx\\server\\x.exe", {{u"C:", v1}}, std::nullopt, {}},
        {u"\\Device\\HarddiskVolume1\\", {{u"C:", v1}}, u"C:\\", {}},
        {u"\\Device\\HarddiskVolume1", {{u"C:", v1}}, u"C:\\", {}},
        {u"", {{u"C:", v1}}, std::nullopt, {}},
    };
    std::vector<String> allDrives;
    // The braces matter: String{letter, u':'} is the two characters "A:", while round brackets
    // would pick the constructor for a count and a character and give 65 colons.
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter)
        allDrives.push_back(String{letter, u':'});
    for (const DeviceCase& c : cases) {
        SCOPED_TRACE(U8(c.devicePath));
        fake.devices = c.devices;
        fake.queriedDrives.clear();
        String result = u"untouched";
        const bool found = DevicePathToDosPath(c.devicePath, result);
        EXPECT_EQ(found, c.expected.has_value());
        // Only the result of a successful call is compared.
        if (c.expected) {
            EXPECT_EQ(U8(result), U8(*c.expected));
        }
        if (c.queried) {
            EXPECT_EQ(fake.queriedDrives, *c.queried);
        }
        if (!found) {
            // Holds for the empty path and for \Device\Mupx as well: both go through all 26
            // letters before the function returns false.
            EXPECT_EQ(fake.queriedDrives, allDrives) << "every letter is tried before giving up";
        }
    }
}

// ---- CloseProcess -------------------------------------------------------------------------------

struct CloseCase {
    const char* name;
    std::int32_t wait;
    bool terminate;
    // {false, true} gives window 400, which closes, and window 401, which refuses. An empty list
    // is a program without windows, which can only be waited for.
    std::vector<bool> windowsRefuse; // one window each of process 40, in order
    // False refuses the wait and terminate rights; CloseProcess then still asks the windows but
    // has no handle to wait on or terminate with.
    bool canOpen;
    std::vector<std::string> expected;
    bool endsRunning;
};

TEST_F(ProcessLogicTest, CloseProcess) {
    const std::string notClosed = "log 0 " + U8(kNotClosedText);
    const std::string terminating = "log 0 " + U8(kTerminatingText);
    // The expected lists fix the order: close requests, one wait, the first log line if the
    // program is still running, then, with terminate set, the second log line and the termination
    // with exit code 0. The wait setting is signed and the limits are unsigned, so -1 has to be
    // raised to 0 first; converted directly it would be 4294967295, which Windows takes as an
    // endless wait.
    const CloseCase cases[] = {
        {"windows close at once",
         3000,
         false,
         {false, false},
         true,
         {"close 400 3000", "close 401 3000", "wait 3000"},
         false},
        {"windows close at once, terminate set",
         3000,
         true,
         {false},
         true,
         {"close 400 3000", "wait 3000"},
         false},
        {"a window refuses",
         3000,
         false,
         {false, true},
         true,
         {"close 400 3000", "close 401 3000", "wait 3000", notClosed},
         true},
        {"a window refuses, terminate set",
         2500,
         true,
         {true},
         true,
         {"close 400 2500", "wait 2500", notClosed, terminating, "terminate 40 0"},
         false},
        {"wait 0, terminate set",
         0,
         true,
         {true},
         true,
         {"close 400 0", "wait 0", notClosed, terminating, "terminate 40 0"},
         false},
        {"negative wait is 0",
         -1,
         true,
         {true},
         true,
         {"close 400 0", "wait 0", notClosed, terminating, "terminate 40 0"},
         false},
        {"most negative wait is 0", INT32_MIN, false, {false}, true, {"close 400 0", "wait 0"}, false},
        {"cannot be opened: windows still asked, nothing logged or ended",
         3000,
         true,
         {true},
         false,
         {"close 400 3000"},
         true},
        {"no windows at all", 1000, false, {}, true, {"wait 1000", notClosed}, true},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::UseCloseSettings(c.wait, c.terminate);
        FakeProcess target = Running(40, u"C:\\Apps\\x.exe");
        target.CanClose = c.canOpen;
        fake.processes = {Running(39, u"C:\\Apps\\y.exe"), target};
        // Windows of process 39 stand before and after those of 40. They would close if asked, so
        // a stray request would both add an event and remove one of them.
        fake.windows = {{390, 39, false}};
        for (std::size_t i = 0; i < c.windowsRefuse.size(); ++i)
            fake.windows.push_back({400 + i, 40, c.windowsRefuse[i]});
        fake.windows.push_back({391, 39, false});
        fake.events.clear();
        fake.clockMs = 0;

        CloseProcess(40);

        EXPECT_EQ(fake.events, c.expected);
        // Find gives nullptr for an ended program, whether it closed by itself or was terminated.
        EXPECT_EQ(fake.Find(40) != nullptr, c.endsRunning);
        EXPECT_NE(fake.Find(39), nullptr) << "other programs are left alone";
        EXPECT_EQ(fake.windows.front().Window, 390u);
        EXPECT_EQ(fake.windows.back().Window, 391u);
        EXPECT_EQ(fake.OpenHandles(), 0);
        // opens keeps growing from case to case, so only its last entry belongs to this call. Wait
        // and terminate rights are asked for in one open, and the one handle serves both steps.
        if (c.canOpen) {
            EXPECT_EQ(fake.opens.back(), (std::pair<ProcessId, std::uint32_t>{
                                             40, platform::kSynchronize | platform::kProcessTerminate}));
        }
    }
}

TEST_F(ProcessLogicTest, CloseProcessReturnsAsSoonAsTheProgramHasEnded) {
    test::UseCloseSettings(3000, true);
    fake.processes = {Running(40, u"C:\\Apps\\x.exe")};
    fake.windows = {{400, 40, false}};
    CloseProcess(40);
    // The clock stays at 0, because the wait finds the program already ended: 3000 is an upper
    // limit and not a pause.
    EXPECT_LT(fake.clockMs, 3000u);
    EXPECT_EQ(fake.events, (std::vector<std::string>{"close 400 3000", "wait 3000"}));
    EXPECT_EQ(fake.Find(40), nullptr);
}

TEST_F(ProcessLogicTest, CloseProcessWithoutConfigurationUsesTheDefaults) {
    // Without a configuration the call must not read through the null pointer but use 3000 ms and
    // no termination.
    MainInfo = nullptr;
    fake.processes = {Running(40, u"C:\\Apps\\x.exe")};
    fake.windows = {{400, 40, true}};
    CloseProcess(40);
    EXPECT_EQ(fake.events,
              (std::vector<std::string>{"close 400 3000", "wait 3000", "log 0 " + U8(kNotClosedText)}));
    EXPECT_NE(fake.Find(40), nullptr) << "not ended by force unless TerminateAfterWait is set";
}

TEST_F(ProcessLogicTest, CloseProcessLogsNothingWhileLoggingIsOff) {
    // Drops just the two log lines; the wait and the termination still happen in the same order.
    LoggingActive = false;
    test::UseCloseSettings(100, true);
    fake.processes = {Running(40, u"C:\\Apps\\x.exe")};
    fake.windows = {{400, 40, true}};
    CloseProcess(40);
    EXPECT_EQ(fake.events, (std::vector<std::string>{"close 400 100", "wait 100", "terminate 40 0"}));
}

TEST_F(ProcessLogicTest, CloseProcessWindowsAsksOnlyThatProcess) {
    test::UseCloseSettings(700, false);
    fake.processes = {Running(40, u"C:\\Apps\\x.exe"), Running(41, u"C:\\Apps\\y.exe")};
    // The windows of both processes are mixed, so stopping at the first foreign window would miss
    // 411. Process 41 ends only after its second window has closed.
    fake.windows = {{410, 41, false}, {400, 40, true}, {411, 41, false}, {401, 40, false}};
    CloseProcessWindows(41);
    EXPECT_EQ(fake.events, (std::vector<std::string>{"close 410 700", "close 411 700"}));
    EXPECT_EQ(fake.Find(41), nullptr);
    EXPECT_NE(fake.Find(40), nullptr);
    EXPECT_TRUE(fake.opens.empty()) << "closing windows needs no process handle";
}

// ---- TerminateProcessById -----------------------------------------------------------------------

TEST_F(ProcessLogicTest, TerminateProcessById) {
    struct Case {
        bool canOpen;
        std::vector<std::string> expected;
    };
    // One open with PROCESS_TERMINATE alone and then the termination, with no wait in between. If
    // the open is refused, nothing happens and the program keeps running.
    const Case cases[] = {{true, {"terminate 40 0"}}, {false, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.canOpen);
        FakeProcess target = Running(40, u"C:\\Apps\\x.exe");
        target.CanClose = c.canOpen;
        fake.processes = {target};
        fake.windows = {{400, 40, false}};
        fake.events.clear();
        fake.opens.clear();
        TerminateProcessById(40);
        EXPECT_EQ(fake.events, c.expected) << "no window is asked and nothing is logged";
        EXPECT_EQ(fake.Find(40) == nullptr, c.canOpen);
        EXPECT_EQ(fake.opens,
                  (std::vector<std::pair<ProcessId, std::uint32_t>>{{40, platform::kProcessTerminate}}));
    }
    // An id that stands for no process is accepted and must leave no handle open.
    TerminateProcessById(kNoProcess);
    EXPECT_EQ(fake.OpenHandles(), 0);
}

} // namespace
} // namespace zanvo
