// POSIX implementation of the process, window and shell part of platform/Platform.h (IProcessApi),
// for the host build, on Linux's /proc.
//
// - The snapshot lists every numeric entry of /proc in its order, with the file name of the link
//   /proc/PID/exe in the ANSI code page (empty where the link cannot be read). The main module's path
//   is that link's target in the Z:\ form of the other paths; there is no device form and no drive
//   has a device.
// - A process handle remembers the process's start time, so a handle never reaches a later process
//   that got the same identifier.
// - Each process has one pseudo-window (its identifier); closing it sends SIGTERM. Ending a process
//   by force is SIGKILL; the exit code cannot be chosen.
// - Waiting polls: our own children are reaped (waitpid, WNOHANG), and a zombie counts as ended.
// - Programs are started with posix_spawn, the command line split at spaces into the arguments; the
//   shell is xdg-open where it is installed, whatever the verb, since the desktop knows no verbs.
#include "platform/Platform.h"
#include "platform/posix/PosixPaths.h"
#include "text/Utf8.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zanvo::platform {

namespace {

// Path buffers of the process layer hold 260 code units, terminator included.
constexpr std::size_t kPathBufferLength = 260;
constexpr std::uint32_t kWaitPollMs = 5;

bool ParseProcessId(const char* text, ProcessId& id) {
    if (*text == '\0') return false;
    std::uint64_t value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + static_cast<unsigned>(*c - '0');
        if (value >= kNoProcess) return false;
    }
    id = static_cast<ProcessId>(value);
    return true;
}

std::string ProcPath(ProcessId id, const char* entry) {
    return "/proc/" + std::to_string(id) + "/" + entry;
}

bool ReadExeLink(ProcessId id, std::string& target) {
    char buffer[4096];
    const ssize_t n = ::readlink(ProcPath(id, "exe").c_str(), buffer, sizeof buffer);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return false;
    target.assign(buffer, static_cast<std::size_t>(n));
    return true;
}

// The state letter and start time from /proc/PID/stat; false when the process is gone.
bool ReadStat(ProcessId id, char& state, unsigned long long& startTime) {
    std::ifstream in(ProcPath(id, "stat"));
    std::string text;
    if (!std::getline(in, text)) return false;
    // The command name in parentheses may hold spaces and parentheses; the fields follow the last ')'.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    if (!(fields >> state)) return false;
    // Fields 4 to 21, then field 22: the start time.
    for (int i = 4; i <= 21; ++i)
        if (!(fields >> field)) return false;
    return static_cast<bool>(fields >> startTime);
}

struct OpenedProcess {
    ProcessId Id;
    std::uint32_t Rights;
    unsigned long long StartTime;
};

// Whether the process a handle was opened for has ended (or its identifier now names another).
bool HasEnded(const OpenedProcess& process) {
    int status = 0;
    const pid_t reaped = ::waitpid(static_cast<pid_t>(process.Id), &status, WNOHANG);
    if (reaped == static_cast<pid_t>(process.Id)) return true;
    char state = 0;
    unsigned long long startTime = 0;
    if (!ReadStat(process.Id, state, startTime)) return true;
    return startTime != process.StartTime || state == 'Z' || state == 'X';
}

void SleepMs(std::uint32_t milliseconds) {
    timespec rest{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

bool FindInPath(const char* program, std::string& found) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) {
            found = candidate;
            return true;
        }
    }
    return false;
}

// Starts `argv[0]` with `argv` and the caller's environment; the child's identifier, or -1.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return child;
}

class PosixProcessApi : public IProcessApi {
public:
    bool SnapshotProcesses(std::vector<ProcessEntry>& processes) override {
        DIR* proc = ::opendir("/proc");
        if (!proc) return false;
        const unsigned codePage = AnsiCodePage();
        while (const dirent* entry = ::readdir(proc)) {
            ProcessEntry process;
            if (!ParseProcessId(entry->d_name, process.Id)) continue;
            std::string exe;
            if (ReadExeLink(process.Id, exe)) {
                const std::string name = exe.substr(exe.rfind('/') + 1);
                process.ExeName = WideToCodePageBytes(codePage, Utf8ToWide(name.data(), name.size()));
            }
            processes.push_back(std::move(process));
        }
        ::closedir(proc);
        return true;
    }

    ProcessHandle OpenProcess(ProcessId id, std::uint32_t rights) override {
        char state = 0;
        OpenedProcess process{id, rights, 0};
        if (id == 0 || id >= kNoProcess || !ReadStat(id, state, process.StartTime)) return 0;
        if ((rights & kProcessTerminate) && ::kill(static_cast<pid_t>(id), 0) != 0) return 0;
        if ((rights & (kProcessQueryInformation | kProcessVmRead))) {
            std::string exe;
            if (!ReadExeLink(id, exe)) return 0;
        }
        const ProcessHandle handle = ++lastHandle_;
        opened_.emplace(handle, process);
        return handle;
    }

    void CloseProcessHandle(ProcessHandle process) override { opened_.erase(process); }

    String MainModulePath(ProcessHandle process) override {
        const OpenedProcess* p = Opened(process, kProcessQueryInformation);
        std::string exe;
        if (!p || !ReadExeLink(p->Id, exe)) return String();
        String path = FromPosixPath(exe);
        if (path.size() >= kPathBufferLength) path.resize(kPathBufferLength - 1);
        return path;
    }

    String ImageFileName(ProcessHandle) override { return String(); }

    bool QueryDosDevice(const String&, String&) override { return false; }

    std::vector<TopLevelWindow> TopLevelWindows() override {
        std::vector<TopLevelWindow> windows;
        std::vector<ProcessEntry> processes;
        if (!SnapshotProcesses(processes)) return windows;
        for (const ProcessEntry& process : processes)
            windows.push_back({static_cast<WindowHandle>(process.Id), process.Id});
        return windows;
    }

    // The pseudo-window is the process itself: SIGTERM is its request to close. It is handled (or
    // not) by the process on its own, so nothing is waited for here.
    void SendCloseMessage(WindowHandle window, std::uint32_t) override {
        if (window == 0 || window >= kNoProcess) return;
        ::kill(static_cast<pid_t>(window), SIGTERM);
    }

    WaitResult WaitForExit(ProcessHandle process, std::uint32_t timeoutMs) override {
        const OpenedProcess* p = Opened(process, kSynchronize);
        if (!p) return WaitResult::Failed;
        timespec start{};
        ::clock_gettime(CLOCK_MONOTONIC, &start);
        for (;;) {
            if (HasEnded(*p)) return WaitResult::Ended;
            timespec now{};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            // Whole milliseconds gone, counted down from nanoseconds: dividing the nanosecond
            // difference alone would round a negative one up and end the wait a little early.
            const long long elapsed =
                ((now.tv_sec - start.tv_sec) * 1000000000LL + (now.tv_nsec - start.tv_nsec)) / 1000000LL;
            if (elapsed >= static_cast<long long>(timeoutMs)) return WaitResult::TimedOut;
            const long long left = static_cast<long long>(timeoutMs) - elapsed;
            SleepMs(static_cast<std::uint32_t>(left < kWaitPollMs ? left : kWaitPollMs));
        }
    }

    bool TerminateProcess(ProcessHandle process, std::uint32_t) override {
        const OpenedProcess* p = Opened(process, kProcessTerminate);
        if (!p || HasEnded(*p)) return false;
        return ::kill(static_cast<pid_t>(p->Id), SIGKILL) == 0;
    }

    bool CreateProcess(const String& application, const String& commandLine) override {
        std::string program;
        if (!ToPosixPath(application, program)) return false;
        std::vector<std::string> args;
        const std::string line = WideToUtf8(commandLine);
        std::size_t start = 0;
        while (start <= line.size()) {
            std::size_t end = line.find(' ', start);
            if (end == std::string::npos) end = line.size();
            if (end > start) args.push_back(line.substr(start, end - start));
            start = end + 1;
        }
        if (args.empty()) args.push_back(program);
        return Spawn(program, args) > 0;
    }

    void ShellExecute(const String*, const String& file, const String&) override {
        std::string opener;
        if (!FindInPath("xdg-open", opener)) return;
        std::string target;
        if (!ToPosixPath(file, target)) return;
        // The opener may wait for the program it starts: a shell puts it in the background and ends
        // at once, so it is reaped here and the opener is left to init.
        const pid_t shell = Spawn("/bin/sh", {"sh", "-c", "\"$0\" \"$1\" >/dev/null 2>&1 &", opener, target});
        if (shell > 0) {
            int status = 0;
            while (::waitpid(shell, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }

    void Sleep(std::uint32_t milliseconds) override { SleepMs(milliseconds); }

private:
    // The handle's process when it was opened with `right`; null otherwise.
    const OpenedProcess* Opened(ProcessHandle handle, std::uint32_t right) const {
        const auto it = opened_.find(handle);
        if (it == opened_.end() || !(it->second.Rights & right)) return nullptr;
        return &it->second;
    }

    std::map<ProcessHandle, OpenedProcess> opened_;
    ProcessHandle lastHandle_ = 0;
};

} // namespace

IProcessApi& SystemProcessApi() {
    static PosixProcessApi api;
    return api;
}

} // namespace zanvo::platform
