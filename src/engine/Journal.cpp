// The journal of one apply: a file layer between the apply and the disk that, before a file is
// replaced for the first time, keeps a copy of its bytes in the apply's entry, and hashes the bytes
// that replace it on their way to the disk; and the recorder of the programs the apply closes and
// starts. The entry is written when the first file is, completed when the apply ends, and the
// oldest entries beyond the history's depth are removed then.
#include "engine/Engine.h"
#include "engine/History.h"

#include "foundation/MessageFormat.h"
#include "foundation/PathHelpers.h"
#include "foundation/Sha256.h"
#include "localization/Language.h"
#include "progress/Log.h"

#include <algorithm>
#include <cstdio>

namespace zanvo {

namespace {

String EntryNameNow() {
    const platform::TimeStamp t = platform::CurrentTime(false);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d-%03d", t.Year, t.Month, t.Day, t.Hour,
                  t.Minute, t.Second, t.Millisecond);
    return String(text, text + std::char_traits<char>::length(text));
}

// Removes an entry's folder with everything in it.
void RemoveEntryFolder(const String& folder) {
    for (const String& name : platform::ListDirectory(folder, u"*", true))
        platform::RemoveFile(folder + name);
    platform::RemoveFolder(folder.substr(0, folder.size() - 1));
}

// Writes a file of the entry. Not flushed: every file of an entry carries its digest, so a copy a
// power cut tore is found out and never restored from, and an apply does not wait for the disk
// three more times.
bool WriteWhole(const String& path, const Bytes& bytes) {
    return platform::disk::ReplaceFileContent(
        path, [&bytes](const platform::ContentSink& sink) { return sink(bytes.data(), bytes.size()); },
        false);
}

// Copies the file `path` to `copy` (not flushed, as WriteWhole) and sets `digest` to the SHA-256 of
// the bytes copied. The bytes go through one small buffer: a large file is never held whole, which
// would cost a fresh page of memory for every page of the file. Tells whether `path` was read;
// `copied` whether the copy was written.
platform::ReadStatus CopyWithDigest(const String& path, const String& copy, std::string& digest,
                                    bool& copied) {
    constexpr std::size_t kPieceBytes = 256 * 1024;
    platform::ReadStatus status = platform::ReadStatus::CannotOpen;
    TSha256 sha;
    copied = platform::disk::ReplaceFileContent(
        copy,
        [&](const platform::ContentSink& sink) {
            bool stored = true;
            auto streamed = [&](std::size_t size, const char*, std::size_t) {
                platform::ReadPlacement placement;
                placement.read = [&, size](const platform::RangeReader& readAt) {
                    std::unique_ptr<char[]> piece(new char[std::min(size, kPieceBytes) + 1]);
                    std::size_t done = 0;
                    while (done < size && stored) {
                        const std::size_t n = readAt(piece.get(), std::min(size - done, kPieceBytes), done);
                        if (n == 0) break;
                        sha.Add(piece.get(), n);
                        stored = sink(piece.get(), n);
                        done += n;
                    }
                    return done;
                };
                return placement;
            };
            std::size_t got = 0;
            status = platform::disk::ReadWholeFile(path, streamed, got);
            return status == platform::ReadStatus::Ok && stored;
        },
        false);
    if (copied) digest = HexDigest(sha.Finish());
    return status;
}

} // namespace

bool CreateFolders(const String& folder) {
    if (platform::DirectoryExists(folder)) return true;
    const String trimmed = folder.substr(0, folder.size() - 1);
    const String parent = FolderOf(trimmed);
    if (parent.size() > 3 && parent != folder && !CreateFolders(parent)) return false;
    return platform::CreateFolder(trimmed);
}

class TJournaledApply::TJournal : public platform::IFileLayer, public IActionRecorder {
public:
    explicit TJournal(const TPresetInfo& preset) {
        entry_.Preset = preset.FileName;
        entry_.PresetPath = preset.Path;
    }

    // ---- the file layer
    platform::ReadStatus ReadWholeFile(const String& path, const platform::ReadPlacer& place,
                                       std::size_t& got) override {
        return platform::disk::ReadWholeFile(path, place, got);
    }
    bool FileExists(const String& path) override { return platform::disk::FileExists(path); }
    bool ReplaceFileContent(const String& path, const platform::ContentProducer& produce) override {
        THistoryFile* file = Remember(path);
        if (!file) return platform::disk::ReplaceFileContent(path, produce);
        TSha256 digest;
        const bool written = platform::disk::ReplaceFileContent(path, [&](const platform::ContentSink& sink) {
            platform::ContentSink hashing{[&](const char* data, std::size_t size) {
                                              digest.Add(data, size);
                                              return sink.put(data, size);
                                          },
                                          nullptr};
            if (sink.give)
                hashing.give = [&](platform::ContentBuffer& piece) {
                    digest.Add(piece.data.get(), piece.size);
                    return sink.give(piece);
                };
            return produce(hashing);
        });
        if (written) {
            file->Written = true;
            file->NewDigest = HexDigest(digest.Finish());
        }
        return written;
    }

    // ---- the programs
    void ProgramClosed(const String& program) override { ProgramOf(program).Closed = true; }
    void ProgramStarted(const String& program, const String& parameters) override {
        THistoryProgram& p = ProgramOf(program);
        p.Started = true;
        p.Parameters = parameters;
    }
    void FileOpened(const String*, const String&, const String&) override {}

    // Completes the entry, when there is one, and removes the oldest beyond the depth.
    void Finish() {
        if (entry_.Folder.empty() || failed_) return;
        // An apply that wrote nothing after all (every write failed) has nothing to undo.
        if (std::none_of(entry_.Files.begin(), entry_.Files.end(),
                         [](const THistoryFile& f) { return f.Written; })) {
            RemoveEntryFolder(entry_.Folder);
            return;
        }
        entry_.Complete = true;
        if (!WriteWhole(entry_.Folder + u"entry.ini", EntryText(entry_))) return;
        Prune();
    }

private:
    // The entry's record of `path`, made (with its kept copy) the first time the apply writes it;
    // null once the journal could not be written.
    THistoryFile* Remember(const String& path) {
        for (THistoryFile& f : entry_.Files)
            if (SameFileName(f.Path, path)) return &f;
        if (failed_ || (entry_.Folder.empty() && !CreateEntry())) return nullptr;
        THistoryFile f;
        f.Path = path;
        bool copied = false;
        const platform::ReadStatus read =
            CopyWithDigest(path, KeptCopyPath(entry_.Folder, entry_.Files.size()), f.OldDigest, copied);
        f.Existed = read == platform::ReadStatus::Ok;
        if (read == platform::ReadStatus::CannotOpen || (f.Existed && !copied)) return GiveUp();
        entry_.Files.push_back(std::move(f));
        if (!WriteWhole(entry_.Folder + u"entry.ini", EntryText(entry_))) return GiveUp();
        return &entry_.Files.back();
    }

    // Makes the entry's folder in the first history folder that takes it.
    bool CreateEntry() {
        const THistorySettings& settings = CurrentHistory();
        entry_.Time = HistoryTimeNow();
        const String name = EntryNameNow();
        for (const String& folder : settings.Folders) {
            if (!CreateFolders(folder)) continue;
            String unique = name;
            for (int n = 1; platform::DirectoryExists(folder + unique) && n < 1000; ++n) {
                const std::string suffix = "-" + std::to_string(n);
                unique = name + String(suffix.begin(), suffix.end());
            }
            if (platform::DirectoryExists(folder + unique) || !platform::CreateFolder(folder + unique))
                continue;
            entry_.Folder = folder + unique + u"\\";
            entry_.Name = unique;
            history_ = folder;
            return true;
        }
        GiveUp();
        return false;
    }

    // The journal cannot be written: the apply goes on without it, and says so once.
    THistoryFile* GiveUp() {
        failed_ = true;
        if (!entry_.Folder.empty()) RemoveEntryFolder(entry_.Folder);
        const StringList& folders = CurrentHistory().Folders;
        LogLine(0, FormatMessageText(LogText(ltCannotBeUndone), {folders.empty() ? String() : folders[0]}));
        return nullptr;
    }

    THistoryProgram& ProgramOf(const String& path) {
        for (THistoryProgram& p : entry_.Programs)
            if (SameFileName(p.Path, path)) return p;
        entry_.Programs.push_back({path, String(), false, false});
        return entry_.Programs.back();
    }

    // Removes the oldest entries of this entry's history folder beyond the depth.
    void Prune() const {
        StringList names;
        for (const String& name : platform::ListDirectory(history_, u"*", false))
            if (IsEntryName(name) && platform::DirectoryExists(history_ + name)) names.push_back(name);
        std::sort(names.begin(), names.end(), EntryNameBefore);
        const std::size_t keep = static_cast<std::size_t>(std::max(CurrentHistory().Depth, 1));
        for (std::size_t i = 0; i + keep < names.size(); ++i)
            RemoveEntryFolder(history_ + names[i] + u"\\");
    }

    THistoryEntry entry_;
    String history_; // the history folder the entry is in
    bool failed_ = false;
};

TJournaledApply::TJournaledApply(const TPresetInfo& preset) {
    if (CurrentHistory().Depth <= 0 || CurrentHistory().Folders.empty()) return;
    journal_ = std::make_unique<TJournal>(preset);
    platform::SetFileLayer(journal_.get());
    SetActionRecorder(journal_.get());
}

TJournaledApply::~TJournaledApply() {
    if (!journal_) return;
    platform::SetFileLayer(nullptr);
    SetActionRecorder(nullptr);
    journal_->Finish();
}

} // namespace zanvo
