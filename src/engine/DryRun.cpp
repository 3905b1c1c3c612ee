// The dry run's three stand-ins: a file layer that keeps written files in memory, a process layer
// that answers every question as the system does but does nothing, and the recorder of the actions.
#include "engine/DryRun.h"

#include "foundation/LineDiff.h"
#include "foundation/MessageFormat.h"
#include "foundation/PathHelpers.h"
#include "foundation/TextEncoding.h"
#include "localization/Language.h"

#include <algorithm>
#include <cstring>

namespace zanvo {

namespace {

// Files written in a dry run, kept in memory: reads and existence tests see them as written.
class TMemoryFiles : public platform::IFileLayer {
public:
    struct File {
        String path;
        Bytes bytes;
    };
    std::vector<File> files; // in the order they were first written

    const File* Find(const String& path) const {
        for (const File& f : files)
            if (SameFileName(f.path, path)) return &f;
        return nullptr;
    }

    platform::ReadStatus ReadWholeFile(const String& path, const platform::ReadPlacer& place,
                                       std::size_t& got) override {
        const File* file = Find(path);
        if (!file) return platform::disk::ReadWholeFile(path, place, got);
        const Bytes& bytes = file->bytes;
        const std::size_t size = bytes.size();
        const platform::ReadPlacement where = place(size, bytes.data(), std::min<std::size_t>(size, 4));
        got = where.ReadAsPlaced(size, [&bytes, size](char* into, std::size_t count, std::size_t offset) {
            const std::size_t n = offset < size ? std::min(count, size - offset) : 0;
            if (n != 0) std::memcpy(into, bytes.data() + offset, n);
            return n;
        });
        platform::SetLastFileError(platform::FileError::None);
        return platform::ReadStatus::Ok;
    }

    bool FileExists(const String& path) override { return Find(path) || platform::disk::FileExists(path); }

    bool ReplaceFileContent(const String& path, const platform::ContentProducer& produce) override {
        // What a real write would refuse at once is refused here too.
        if (!platform::DirectoryExists(FolderOf(path)) || platform::DirectoryExists(path)) {
            platform::SetLastFileError(platform::FileError::NotFound);
            return false;
        }
        Bytes bytes;
        if (!platform::ProduceWhole(produce, bytes)) {
            platform::SetLastFileError(platform::FileError::Other);
            return false;
        }
        if (File* file = const_cast<File*>(Find(path)))
            file->bytes = std::move(bytes);
        else
            files.push_back({path, std::move(bytes)});
        platform::SetLastFileError(platform::FileError::None);
        return true;
    }
};

// Answers what the system answers about processes and windows, and does nothing: no window is
// asked to close (each process counts as ended at once), nothing is ended, started, opened or waited for.
class TInertProcesses : public platform::IProcessApi {
public:
    explicit TInertProcesses(platform::IProcessApi& real) : real_(real) {}
    bool SnapshotProcesses(std::vector<platform::ProcessEntry>& processes) override {
        return real_.SnapshotProcesses(processes);
    }
    platform::ProcessHandle OpenProcess(platform::ProcessId id, std::uint32_t rights) override {
        return real_.OpenProcess(id, rights);
    }
    void CloseProcessHandle(platform::ProcessHandle process) override { real_.CloseProcessHandle(process); }
    String MainModulePath(platform::ProcessHandle process) override { return real_.MainModulePath(process); }
    String ImageFileName(platform::ProcessHandle process) override { return real_.ImageFileName(process); }
    bool QueryDosDevice(const String& drive, String& device) override {
        return real_.QueryDosDevice(drive, device);
    }
    std::vector<platform::TopLevelWindow> TopLevelWindows() override { return real_.TopLevelWindows(); }
    void SendCloseMessage(platform::WindowHandle, std::uint32_t) override {}
    platform::WaitResult WaitForExit(platform::ProcessHandle, std::uint32_t) override {
        return platform::WaitResult::Ended;
    }
    bool TerminateProcess(platform::ProcessHandle, std::uint32_t) override { return true; }
    bool CreateProcess(const String&, const String&) override { return true; }
    void ShellExecute(const String*, const String&, const String&) override {}
    void Sleep(std::uint32_t) override {}

private:
    platform::IProcessApi& real_;
};

// Notes the actions as the report's lines, the parameters (if any) after the text.
class TActionLines : public IActionRecorder {
public:
    StringList lines;
    void ProgramClosed(const String& program) override {
        lines.push_back(FormatMessageText(LogText(ltWouldClose), {program}));
    }
    void ProgramStarted(const String& program, const String& parameters) override {
        lines.push_back(WithParameters(FormatMessageText(LogText(ltWouldStart), {program}), parameters));
    }
    void FileOpened(const String* verb, const String& file, const String& parameters) override {
        const String text = FormatMessageText(LogText(ltWouldOpen), {file, verb ? *verb : String(u"-")});
        lines.push_back(WithParameters(text, parameters));
    }

private:
    static String WithParameters(const String& text, const String& parameters) {
        return parameters.empty() ? text : text + u" " + parameters;
    }
};

String EncodingName(TTextEncoding encoding) {
    static const char16_t* const kNames[] = {u"ANSI",      u"UTF-8",     u"UTF-16 LE",
                                             u"UTF-16 BE", u"UTF-32 LE", u"UTF-32 BE"};
    return kNames[encoding];
}

// The text of a file's bytes as they would be read, and its encoding.
String TextOf(const Bytes& bytes, TTextEncoding& encoding) {
    std::size_t mark = 0;
    encoding = DetectBOM(bytes.data(), bytes.size(), mark);
    bool lossless = true;
    return DecodeText(encoding, bytes.data() + mark, bytes.size() - mark, lossless);
}

} // namespace

class TDryRun::TState {
public:
    TMemoryFiles files;
    TInertProcesses processes{platform::ProcessApi()};
    TActionLines actions;
};

TDryRun::TDryRun() : state_(std::make_unique<TState>()), history_(CurrentHistory()) {
    UseHistory(THistorySettings()); // nothing is written, so there is nothing to undo
    platform::SetFileLayer(&state_->files);
    platform::SetProcessApi(&state_->processes);
    SetActionRecorder(&state_->actions);
}

TDryRun::~TDryRun() {
    SetActionRecorder(nullptr);
    platform::SetProcessApi(nullptr);
    platform::SetFileLayer(nullptr);
    UseHistory(history_);
}

String TDryRun::Report(bool& wouldChange) const {
    String report;
    for (const String& line : state_->actions.lines)
        report += line + u"\n";
    wouldChange = !state_->actions.lines.empty();
    for (const TMemoryFiles::File& file : state_->files.files) {
        Bytes old;
        const bool existed = platform::disk::ReadWholeFile(file.path, old) == platform::ReadStatus::Ok;
        if (existed && old == file.bytes) continue;
        wouldChange = true;
        TTextEncoding before = teAnsi, after = teAnsi;
        const String oldText = existed ? TextOf(old, before) : String();
        const String newText = TextOf(file.bytes, after);
        const String diff =
            UnifiedDiff(oldText, newText, existed ? file.path : String(u"/dev/null"), file.path);
        if (!diff.empty())
            report += diff;
        else // the same text in other bytes: a file read as UTF-32 is written as UTF-16
            report +=
                FormatMessageText(LogText(ltOnlyEncodingChanges), {file.path, EncodingName(after)}) + u"\n";
    }
    return report;
}

} // namespace zanvo
