// The Windows process layer end to end under Wine: the helper program is started, found by its path,
// closed through its window, and, in its refusing mode, timed out and ended by force, all with the
// real calls. Each test runs its own copy of the helper from a scratch folder, so no other copy on
// the machine can be found or closed by mistake.
#include "TestSupport.h"
#include "config/MainConfiguration.h"
#include "engine/ProcessLogic.h"
#include "progress/Log.h"

#include <gtest/gtest.h>

#include <windows.h>
// <windows.h> maps this name to CreateProcessW; the process layer uses it as its own.
#undef CreateProcess

#include <chrono>
#include <cstdio>

namespace zanvo {
namespace {

using platform::ProcessApi;
using platform::ProcessId;
using test::U8;
using test::W;

constexpr const char16_t* kNotClosedText = u" > Failed to properly complete the process.";
constexpr const char16_t* kTerminatingText = u" > Terminating the process.";

const wchar_t* Wide(const String& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

// ZANVO_TEST_APP is the helper's Linux path; under Wine it is on drive Z:.
String BuiltHelperPath() {
    String p = u"Z:" + W(ZANVO_TEST_APP);
    for (char16_t& c : p)
        if (c == u'/') c = u'\\';
    return p;
}

// Under Wine without a window manager (xvfb), destroying a window that the window manager is meant
// to manage waits two seconds for a window-manager answer that never comes. The helper's windows are
// therefore left unmanaged, for that program only; Windows ignores the key.
void LeaveHelperWindowsUnmanagedUnderWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (!ntdll || !::GetProcAddress(ntdll, "wine_get_version")) return;
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\ZanvoTestApp.exe\\X11 Driver", 0,
                          nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    const wchar_t value[] = L"N";
    ::RegSetValueExW(key, L"Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value);
    ::RegCloseKey(key);
}

long long MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

class ProcessesE2E : public ::testing::Test {
protected:
    test::TempDir dir;
    String helper;
    String marker;
    test::RecordingLog sink;
    test::SavedEngineState saved; // put back when the fixture goes
    std::vector<HANDLE> watched;

    void SetUp() override {
        helper = dir.Path("ZanvoTestApp.exe");
        marker = dir.Path("marker.txt");
        ASSERT_TRUE(::CopyFileW(Wide(BuiltHelperPath()), Wide(helper), TRUE)) << U8(BuiltHelperPath());
        LeaveHelperWindowsUnmanagedUnderWine();
        SetLogSink(&sink);
        LoggingActive = true;
    }
    void TearDown() override {
        // Nothing started here outlives the test.
        for (int attempt = 0; attempt < 5; ++attempt) {
            const ProcessId id = FindProcessByPath(helper);
            if (id == platform::kNoProcess) break;
            const HANDLE process = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
            if (!process) break;
            ::TerminateProcess(process, 1);
            ::WaitForSingleObject(process, 5000);
            ::CloseHandle(process);
        }
        for (HANDLE h : watched)
            ::CloseHandle(h);
    }
    // The marker's lines so far.
    std::vector<std::string> MarkerLines() const {
        std::vector<std::string> lines;
        const std::string text = dir.Read("marker.txt");
        std::size_t start = 0;
        for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }
    // Starts the helper through the process layer and waits until its window is up; the process id.
    ProcessId Start(const String& mode) {
        const String commandLine = helper + u" " + marker + (mode.empty() ? u"" : u" " + mode);
        EXPECT_TRUE(ProcessApi().CreateProcess(helper, commandLine));
        const auto start = std::chrono::steady_clock::now();
        while (MarkerLines().size() < 2 && MillisecondsSince(start) < 10000)
            ProcessApi().Sleep(20);
        const std::vector<std::string> lines = MarkerLines();
        EXPECT_EQ(lines.size(), 2u) << "the helper did not start";
        if (lines.size() >= 2) {
            EXPECT_EQ(lines[0], "started");
            EXPECT_EQ(lines[1], U8(commandLine)) << "the command line is passed as given";
        }
        const ProcessId id = FindProcessByPath(helper);
        // A handle of our own, to learn how the process ended after the process layer let go of it.
        if (id != platform::kNoProcess)
            watched.push_back(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
        return id;
    }
    // The exit code of the last started process, once it has ended; STILL_ACTIVE while it runs.
    DWORD ExitCode() const {
        if (watched.empty() || !watched.back()) return 0xDEADBEEF;
        ::WaitForSingleObject(watched.back(), 2000);
        DWORD code = 0xDEADBEEF;
        ::GetExitCodeProcess(watched.back(), &code);
        return code;
    }
};

TEST_F(ProcessesE2E, StartedProgramIsFoundAndClosesWellBeforeTheWait) {
    EXPECT_EQ(FindProcessByPath(helper), platform::kNoProcess);
    const ProcessId id = Start(u"");
    ASSERT_NE(id, platform::kNoProcess);

    String upper = helper;
    for (char16_t& c : upper)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    EXPECT_EQ(FindProcessByPath(upper), id) << "letter case does not matter";
    EXPECT_EQ(FindProcessByPath(dir.Path("other\\ZanvoTestApp.exe")), platform::kNoProcess);

    // The device-form path the system gives comes back as the path the program was started from.
    const platform::ProcessHandle query =
        ProcessApi().OpenProcess(id, platform::kProcessQueryInformation | platform::kProcessVmRead);
    ASSERT_NE(query, 0u);
    EXPECT_EQ(U8(ProcessApi().MainModulePath(query)), U8(helper));
    const String devicePath = ProcessApi().ImageFileName(query);
    ProcessApi().CloseProcessHandle(query);
    String dosPath;
    EXPECT_TRUE(DevicePathToDosPath(devicePath, dosPath)) << U8(devicePath);
    EXPECT_EQ(U8(dosPath), U8(helper)) << U8(devicePath);

    test::UseCloseSettings(5000, true);
    const auto start = std::chrono::steady_clock::now();
    CloseProcess(id);
    const long long took = MillisecondsSince(start);
    std::printf("closing the helper took %lld ms of CloseProcessWait 5000\n", took);
    EXPECT_LT(took, 2000) << "CloseProcess returns once the program has ended";
    EXPECT_EQ(MarkerLines().back(), "close");
    EXPECT_EQ(ExitCode(), 0u) << "ended on its own, after its window closed";
    EXPECT_TRUE(sink.entries.empty());
    EXPECT_EQ(FindProcessByPath(helper), platform::kNoProcess);
}

TEST_F(ProcessesE2E, RefusingProgramTimesOutAndIsTerminated) {
    const ProcessId id = Start(u"refuse");
    ASSERT_NE(id, platform::kNoProcess);
    test::UseCloseSettings(1000, true);
    const auto start = std::chrono::steady_clock::now();
    CloseProcess(id);
    const long long took = MillisecondsSince(start);
    std::printf("the refusing helper was ended by force after %lld ms of CloseProcessWait 1000\n", took);
    EXPECT_GE(took, 990);
    EXPECT_LT(took, 5000);
    EXPECT_EQ(MarkerLines().back(), "close") << "its window was asked";
    EXPECT_EQ(sink.Texts(), (std::vector<String>{kNotClosedText, kTerminatingText}));
    EXPECT_EQ(ExitCode(), 0u) << "TerminateProcess with exit code 0";
    EXPECT_EQ(FindProcessByPath(helper), platform::kNoProcess);
}

TEST_F(ProcessesE2E, RefusingProgramStaysWithoutTerminateAfterWaitAndIsEndedById) {
    const ProcessId id = Start(u"refuse");
    ASSERT_NE(id, platform::kNoProcess);
    test::UseCloseSettings(300, false);
    CloseProcess(id);
    EXPECT_EQ(sink.Texts(), (std::vector<String>{kNotClosedText}));
    EXPECT_EQ(FindProcessByPath(helper), id) << "left running";

    const auto start = std::chrono::steady_clock::now();
    TerminateProcessById(id);
    EXPECT_EQ(ExitCode(), 0u);
    std::printf("TerminateProcessById ended the helper in %lld ms\n", MillisecondsSince(start));
    EXPECT_EQ(sink.entries.size(), 1u) << "ending by force logs nothing";
    EXPECT_EQ(FindProcessByPath(helper), platform::kNoProcess);
}

TEST_F(ProcessesE2E, ShellOpensTheProgramWithItsParameters) {
    const String verb = u"open";
    ProcessApi().ShellExecute(&verb, helper, marker);
    const auto start = std::chrono::steady_clock::now();
    while (MarkerLines().empty() && MillisecondsSince(start) < 10000)
        ProcessApi().Sleep(20);
    ASSERT_FALSE(MarkerLines().empty()) << "the shell did not start the helper";
    EXPECT_EQ(MarkerLines().front(), "started");
    test::UseCloseSettings(5000, false);
    CloseProcess(FindProcessByPath(helper));
    EXPECT_EQ(FindProcessByPath(helper), platform::kNoProcess);
}

TEST_F(ProcessesE2E, StartFailsForAMissingProgram) {
    const String missing = dir.Path("missing.exe");
    EXPECT_FALSE(ProcessApi().CreateProcess(missing, missing + u" "));
}

} // namespace
} // namespace zanvo
