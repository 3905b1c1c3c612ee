// Undoing an apply from its history entry. Nothing is touched before every kept copy of the entry
// has been read and found whole; a file is restored only while it holds what the apply left (or
// still holds, or again holds, what it held before: then there is nothing to do), unless forced.
// The entry counts as undone once every file it wrote is as it was before.
#include "engine/Engine.h"
#include "engine/History.h"

#include "foundation/MessageFormat.h"
#include "foundation/Sha256.h"
#include "localization/Language.h"
#include "progress/Log.h"

namespace zanvo {

namespace {

std::string DigestOf(const Bytes& bytes) {
    return HexDigest(Sha256(bytes.data(), bytes.size()));
}

// Reads every kept copy of `entry` into `copies`; false when one is missing or not whole.
bool ReadKeptCopies(const THistoryEntry& entry, std::vector<Bytes>& copies) {
    copies.assign(entry.Files.size(), Bytes());
    for (std::size_t i = 0; i < entry.Files.size(); ++i) {
        const THistoryFile& f = entry.Files[i];
        if (!f.Existed) continue;
        if (platform::ReadWholeFile(KeptCopyPath(entry.Folder, i), copies[i]) != platform::ReadStatus::Ok ||
            DigestOf(copies[i]) != f.OldDigest)
            return false;
    }
    return true;
}

enum class TRestore { Done, Skipped, Failed };

// Puts file `f` back as it was before the apply, from its kept copy `old`.
TRestore RestoreFile(const THistoryFile& f, const Bytes& old, bool force) {
    Bytes current;
    const platform::ReadStatus read = platform::ReadWholeFile(f.Path, current);
    if (read == platform::ReadStatus::CannotOpen) {
        LogFailedStep(
            FormatMessageText(LogText(ltNotRestored), {f.Path, FileErrorText(platform::LastFileError())}));
        return TRestore::Failed;
    }
    const bool present = read == platform::ReadStatus::Ok;
    const std::string digest = present ? DigestOf(current) : std::string();
    if (f.Existed ? present && digest == f.OldDigest : !present) return TRestore::Done; // as it was before
    const bool asLeft = present && !f.NewDigest.empty() && digest == f.NewDigest;
    if (!asLeft && !force) {
        LogFailedStep(FormatMessageText(LogText(ltChangedSince), {f.Path}));
        return TRestore::Skipped;
    }
    if (f.Existed ? platform::ReplaceFileContent(f.Path, old.data(), old.size())
                  : platform::RemoveFile(f.Path)) {
        LogLine(0, FormatMessageText(LogText(f.Existed ? ltRestored : ltRemoved), {f.Path}));
        return TRestore::Done;
    }
    const platform::FileError error = f.Existed ? platform::LastFileError() : platform::FileError::Other;
    LogFailedStep(FormatMessageText(LogText(ltNotRestored), {f.Path, FileErrorText(error)}));
    return TRestore::Failed;
}

} // namespace

bool UndoLastApply(const THistorySettings& settings, bool force) {
    const std::int32_t failedBefore = FailedSteps;
    const std::vector<THistoryEntry> entries = ListHistory(settings);
    const THistoryEntry* found = LastUndoable(entries);
    if (!found) {
        LogFailedStep(LogText(ltNothingToUndo));
        return false;
    }
    THistoryEntry entry = *found;
    std::vector<Bytes> copies;
    if (entry.Damaged || !ReadKeptCopies(entry, copies)) {
        LogFailedStep(FormatMessageText(LogText(ltDamagedEntry), {entry.Folder}));
        return false;
    }
    LogLine(0, FormatMessageText(LogText(ltUndoing), {entry.Preset, entry.Time}));

    // The programs the apply closed and started again are closed around the restore and started
    // again after it, so that they read the restored settings.
    std::vector<const THistoryProgram*> restart;
    for (const THistoryProgram& p : entry.Programs)
        if (p.Closed && p.Started) restart.push_back(&p);
    for (const THistoryProgram* p : restart) {
        LogLine(0, u"[peq|" + p->Path + u"]");
        CloseRunningProgram(p->Path);
    }
    bool allRestored = true;
    for (std::size_t i = 0; i < entry.Files.size(); ++i)
        if (entry.Files[i].Written && RestoreFile(entry.Files[i], copies[i], force) != TRestore::Done)
            allRestored = false;
    for (const THistoryProgram* p : restart) {
        LogLine(0, u"[pee|" + p->Path + u"|" + p->Parameters + u"]");
        StartProgram(p->Path, p->Parameters);
    }
    if (allRestored) {
        entry.Undone = HistoryTimeNow();
        const Bytes text = EntryText(entry);
        if (!platform::ReplaceFileContent(entry.Folder + u"entry.ini", text.data(), text.size()))
            LogFailedStep(
                FormatMessageText(LogText(ltNotWritten),
                                  {entry.Folder + u"entry.ini", FileErrorText(platform::LastFileError())}));
    }
    const bool succeeded = FailedSteps == failedBefore;
    LogLine(100, FormatMessageText(LogText(succeeded ? ltUndone : ltUndoneWithErrors), {entry.Preset}));
    return succeeded;
}

} // namespace zanvo
