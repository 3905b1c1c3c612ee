// Helpers shared by the unit tests: scratch folders addressed by Windows paths, and whole-file
// bytes in and out, so every test compares files byte for byte on both backends.
#pragma once

#include "config/MainConfiguration.h"
#include "platform/Platform.h"
#include "progress/Log.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zanvo::test {

// A fresh folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The Windows path of `name` inside the folder (the folder itself, ending in a backslash, for "").
    String Path(const std::string& name = "") const;
    const std::filesystem::path& Native() const { return dir_; }

    void Write(const std::string& name, const std::string& bytes) const;
    std::string Read(const std::string& name) const;
    bool Exists(const std::string& name) const;

private:
    std::filesystem::path dir_;
};

// The Windows path of a file named by its path on the machine that built the tests.
String BuildMachinePath(const std::string& path);
// Saves the process-wide program configuration, log sink and LoggingActive, and puts them back when
// it goes, so a test may change them freely.
class SavedEngineState {
public:
    SavedEngineState() = default;
    ~SavedEngineState() {
        SetLogSink(sink_);
        LoggingActive = logging_;
        MainInfo = info_;
    }
    SavedEngineState(const SavedEngineState&) = delete;
    SavedEngineState& operator=(const SavedEngineState&) = delete;

private:
    std::shared_ptr<TMainInfo> info_ = MainInfo;
    ILogSink* sink_ = CurrentLogSink();
    bool logging_ = LoggingActive;
};

// A log sink that keeps every line it is given, in order, with its step. Tests register it (with
// SetLogSink) to see what the engine reports.
class RecordingLog : public ILogSink {
public:
    struct Entry {
        std::int32_t step;
        String text;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> entries;

    void WriteLogLine(std::int32_t step, const String& text) override { entries.push_back({step, text}); }
    void Clear() { entries.clear(); }
    // The lines' texts, as they came and as UTF-8.
    std::vector<String> Texts() const;
    std::vector<std::string> Utf8() const;
    // The steps of all lines, added up.
    std::int32_t TotalSteps() const;
};

// A process list of one running program (id 7, "app.exe", whose path is `path`) with one window;
// counts every request that would act on a process: close, wait, end, start, open, pause.
class OneRunningProgram : public platform::IProcessApi {
public:
    String path;
    int calls = 0;
    bool SnapshotProcesses(std::vector<platform::ProcessEntry>& list) override {
        list.push_back({7, "app.exe"});
        return true;
    }
    platform::ProcessHandle OpenProcess(platform::ProcessId, std::uint32_t) override { return 1; }
    void CloseProcessHandle(platform::ProcessHandle) override {}
    String MainModulePath(platform::ProcessHandle) override { return path; }
    String ImageFileName(platform::ProcessHandle) override { return String(); }
    bool QueryDosDevice(const String&, String&) override { return false; }
    std::vector<platform::TopLevelWindow> TopLevelWindows() override { return {{42, 7}}; }
    void SendCloseMessage(platform::WindowHandle, std::uint32_t) override { ++calls; }
    platform::WaitResult WaitForExit(platform::ProcessHandle, std::uint32_t) override {
        ++calls;
        return platform::WaitResult::TimedOut;
    }
    bool TerminateProcess(platform::ProcessHandle, std::uint32_t) override { return ++calls, true; }
    bool CreateProcess(const String&, const String&) override { return ++calls, true; }
    void ShellExecute(const String*, const String&, const String&) override { ++calls; }
    void Sleep(std::uint32_t) override { ++calls; }
};

// Makes MainInfo a program configuration with the two settings that closing a program uses.
inline void UseCloseSettings(std::int32_t wait, bool terminate) {
    auto info = std::make_shared<TMainInfo>();
    info->Configuration.CloseProcessWait = wait;
    info->Configuration.TerminateAfterWait = terminate;
    MainInfo = info;
}

// The Windows path of a file in tests/fixtures.
String FixturePath(const std::string& name);
// The bytes of a file in tests/fixtures.
std::string FixtureBytes(const std::string& name);

// The bytes of a string literal, embedded zero bytes included.
template <std::size_t N> std::string B(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

// ASCII or UTF-8 test text as a String.
String W(const std::string& utf8);
// A String as UTF-8, for failure messages.
std::string U8(const String& text);

// Whether the tests run on the Windows build.
constexpr bool kWindowsBuild =
#ifdef _WIN32
    true;
#else
    false;
#endif

} // namespace zanvo::test
