// Finding a running program by its executable's path, and closing or ending it, over the platform's
// process layer (platform::ProcessApi()).
//
// Paths are compared as the system always has: both converted to the ANSI code page, ASCII letters
// folded, every other byte equal. Where a path holds characters the code page cannot represent, the
// conversion turns different characters into the same byte ('?' or a best-fit letter), so such paths
// must in addition be equal as UTF-16 under the system's case mapping; otherwise a program of the
// same name in another folder could be taken for the target and closed.
#include "engine/ProcessLogic.h"

#include "config/MainConfiguration.h"
#include "foundation/PathHelpers.h"
#include "foundation/TextEncoding.h"
#include "localization/Language.h"
#include "progress/Log.h"

namespace zanvo {

namespace {

using platform::ProcessApi;
using platform::ProcessHandle;
using platform::ProcessId;

// Paths pass through buffers of 260 code units, terminator included.
constexpr std::size_t kPathBufferLength = 260;

constexpr std::int32_t kDefaultCloseProcessWait = 3000;

String CutToPathBuffer(String path) {
    if (path.size() >= kPathBufferLength) path.resize(kPathBufferLength - 1);
    return path;
}

Bytes FoldAsciiLetters(Bytes text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

Bytes ComparableAnsi(const String& text) {
    return FoldAsciiLetters(WideToCodePage(text, platform::AnsiCodePage()));
}

// Whether `text` survives the trip through the ANSI code page unchanged.
bool FitsAnsiCodePage(const String& text) {
    const unsigned codePage = platform::AnsiCodePage();
    const Bytes bytes = WideToCodePage(text, codePage);
    return platform::CodePageToWide(codePage, bytes.data(), bytes.size()) == text;
}

bool SamePath(const String& a, const String& b) {
    if (ComparableAnsi(a) != ComparableAnsi(b)) return false;
    return (FitsAnsiCodePage(a) && FitsAnsiCodePage(b)) || SameFileName(a, b);
}

// The text after the last "\" or ":".
String FileNamePart(const String& path) {
    const std::size_t cut = path.find_last_of(u"\\:");
    return cut == String::npos ? path : path.substr(cut + 1);
}

// The full path of a process opened for querying: its main module's file name, or, when that is
// missing or not a drive path, its image path in device form turned into a drive or network path.
// Empty when neither gives one.
String ProcessPath(ProcessHandle process) {
    String path = CutToPathBuffer(ProcessApi().MainModulePath(process));
    if (path.size() >= 2 && path[1] == u':') return path;
    String dosPath;
    if (DevicePathToDosPath(CutToPathBuffer(ProcessApi().ImageFileName(process)), dosPath)) return dosPath;
    return String();
}

// A handle of the process layer, released when it goes out of scope.
class OpenedProcess {
public:
    OpenedProcess(ProcessId id, std::uint32_t rights) : handle_(ProcessApi().OpenProcess(id, rights)) {}
    ~OpenedProcess() {
        if (handle_ != 0) ProcessApi().CloseProcessHandle(handle_);
    }
    OpenedProcess(const OpenedProcess&) = delete;
    OpenedProcess& operator=(const OpenedProcess&) = delete;
    ProcessHandle Get() const { return handle_; }

private:
    ProcessHandle handle_;
};

// CloseProcessWait as the unsigned time-out the services take. A negative setting would mean a wait
// of some 49 days, or without end, so it is taken as 0.
std::uint32_t CloseProcessWait() {
    const std::int32_t wait = MainInfo ? MainInfo->Configuration.CloseProcessWait : kDefaultCloseProcessWait;
    return wait < 0 ? 0u : static_cast<std::uint32_t>(wait);
}

bool TerminateAfterWait() {
    return MainInfo ? MainInfo->Configuration.TerminateAfterWait : false;
}

} // namespace

platform::ProcessId FindProcessByPath(const String& targetPath) {
    std::vector<platform::ProcessEntry> processes;
    if (!ProcessApi().SnapshotProcesses(processes)) return platform::kNoProcess;
    const Bytes targetName = ComparableAnsi(FileNamePart(targetPath));
    for (const platform::ProcessEntry& entry : processes) {
        if (FoldAsciiLetters(entry.ExeName) != targetName) continue;
        String path;
        {
            const OpenedProcess process(entry.Id,
                                        platform::kProcessQueryInformation | platform::kProcessVmRead);
            if (process.Get() == 0) continue;
            path = ProcessPath(process.Get());
        }
        if (!path.empty() && SamePath(path, targetPath)) return entry.Id;
    }
    return platform::kNoProcess;
}

bool DevicePathToDosPath(const String& devicePath, String& dosPath) {
    // Fields at "\": "" before the leading "\", "Device", the device name; the rest follows the third.
    String fields[3];
    std::size_t start = 0;
    for (String& field : fields) {
        const std::size_t end = devicePath.find(u'\\', start);
        if (end == String::npos) {
            field = devicePath.substr(start);
            start = devicePath.size();
            break;
        }
        field = devicePath.substr(start, end - start);
        start = end + 1;
    }
    const String rest = devicePath.substr(start);
    const String device = u"\\" + fields[1] + u"\\" + fields[2];
    if (device == u"\\Device\\Mup") {
        dosPath = CutToPathBuffer(u"\\\\" + rest);
        return true;
    }
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
        const String drive{letter, u':'};
        String answer;
        if (!ProcessApi().QueryDosDevice(drive, answer)) continue;
        // The whole name must match: \Device\HarddiskVolume1 is not \Device\HarddiskVolume10.
        if (CutToPathBuffer(answer) == device) {
            dosPath = CutToPathBuffer(drive + u"\\" + rest);
            return true;
        }
    }
    return false;
}

void CloseProcessWindows(platform::ProcessId process) {
    const std::uint32_t timeout = CloseProcessWait();
    for (const platform::TopLevelWindow& window : ProcessApi().TopLevelWindows())
        if (window.Owner == process) ProcessApi().SendCloseMessage(window.Window, timeout);
}

void CloseProcess(platform::ProcessId process) {
    const OpenedProcess opened(process, platform::kSynchronize | platform::kProcessTerminate);
    CloseProcessWindows(process);
    // A process that could not be opened cannot be waited for: that is a failed wait, not a time-out,
    // so nothing is logged and nothing is ended.
    if (opened.Get() == 0) return;
    if (ProcessApi().WaitForExit(opened.Get(), CloseProcessWait()) != platform::WaitResult::TimedOut) return;
    LogLine(0, LogText(ltProcessNotClosed));
    if (TerminateAfterWait()) {
        LogLine(0, LogText(ltTerminatingProcess));
        ProcessApi().TerminateProcess(opened.Get(), 0);
    }
}

void TerminateProcessById(platform::ProcessId process) {
    const OpenedProcess opened(process, platform::kProcessTerminate);
    if (opened.Get() != 0) ProcessApi().TerminateProcess(opened.Get(), 0);
}

} // namespace zanvo
