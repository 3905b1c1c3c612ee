// The history of applies. While an apply runs, its journal keeps, for every INI file it writes,
// the file's bytes as they were (or that it did not exist) and, at the end, a SHA-256 of the bytes
// it left, together with the programs it closed and started. Undo puts the newest entry's files
// back, each only while it still holds what the apply left.
//
// An entry is a folder of the history folder, named after the UTC time of the apply
// (20261218-071502-123, a "-N" added when that name is taken), holding entry.ini and a kept copy
// N.old of each file. entry.ini lists the apply and its files and ends with a SHA-256 of all it
// says; each copy is checked against the digest entry.ini gives it. An entry that fails either
// check is damaged, and nothing is ever restored from it.
#pragma once

#include "config/Records.h"

#include <cstdint>
#include <vector>

namespace zanvo {

struct THistorySettings {
    // Where entries go: the first of these that can be written (each ends with a backslash).
    StringList Folders;
    // How many entries are kept; 0: no journal at all.
    std::int32_t Depth = 0;
};

// The history of a program: History beside its Config.ini, else %LOCALAPPDATA%\Zanvo\History, and
// the HistoryDepth of its [Configuration].
THistorySettings HistorySettingsOf(const TMainConfiguration& configuration);
// The same for a program whose Config.ini is in `programFolder` (ending with a backslash).
THistorySettings HistorySettingsOf(const TMainConfiguration& configuration, const String& programFolder);
// Keeps a journal of the applies that follow (start-up sets it); Depth 0 turns it off.
void UseHistory(const THistorySettings& settings);
const THistorySettings& CurrentHistory();

// The journal of one apply, from the first file it writes to its end; ApplyPreset keeps one
// while it runs. When the journal cannot be written, the apply goes on and a log line says that it
// cannot be undone.
class TJournaledApply {
public:
    explicit TJournaledApply(const TPresetInfo& preset);
    ~TJournaledApply();
    TJournaledApply(const TJournaledApply&) = delete;
    TJournaledApply& operator=(const TJournaledApply&) = delete;

private:
    class TJournal;
    std::unique_ptr<TJournal> journal_;
};

struct THistoryFile {
    String Path;
    bool Existed = false;  // the file existed before the apply
    std::string OldDigest; // of the kept copy (empty when the file did not exist)
    bool Written = false;  // the apply wrote it
    std::string NewDigest; // of the bytes the apply left (empty when unknown)
};

struct THistoryProgram {
    String Path;
    String Parameters;
    bool Closed = false;
    bool Started = false;
};

struct THistoryEntry {
    String Folder; // the entry's folder, ending with a backslash
    String Name;   // the folder's name, which orders the entries in time
    bool Damaged = false;
    String Preset;         // the preset's file name
    String PresetPath;     // and its path
    String Time;           // local time of the apply, "2026-12-18 08:15:02"
    bool Complete = false; // the apply ran to its end
    String Undone;         // local time of the undo; empty while not undone
    std::vector<THistoryFile> Files;
    std::vector<THistoryProgram> Programs;
};

// The entries of every history folder, newest first.
std::vector<THistoryEntry> ListHistory(const THistorySettings& settings);
// The newest entry not yet undone (or damaged), or null.
const THistoryEntry* LastUndoable(const std::vector<THistoryEntry>& entries);

// Undoes the newest entry not yet undone, logging every step: the programs the apply closed and
// started again are closed, each written file gets its old bytes back (a file the apply created is
// removed) while it still holds what the apply left, or in any case with `force`, and the programs
// are started again. Returns whether every step succeeded (false also with nothing to undo, or
// with a damaged entry, from which nothing is restored).
bool UndoLastApply(const THistorySettings& settings, bool force);

// The listing `/history` prints: an entry a line (time, preset, files, state), then its files.
String HistoryListing(const std::vector<THistoryEntry>& entries);

// ---- the entry's text, for the journal and for undo ----

// The local time as entries give it: "2026-12-18 08:15:02".
String HistoryTimeNow();
// A time in that form.
String HistoryTimeText(const platform::TimeStamp& time);
// Creates `folder` (ending with a backslash) and the folders above it that are missing; true when
// it exists afterwards.
bool CreateFolders(const String& folder);

// entry.ini of an entry, its digest line included.
Bytes EntryText(const THistoryEntry& entry);
// Reads entry.ini of `folder`; false (entry.Damaged set) when it is missing or fails its digest.
bool ReadEntry(const String& folder, THistoryEntry& entry);
// The kept copy of file `index` (counted from 0) of an entry.
String KeptCopyPath(const String& folder, std::size_t index);
// Whether `name` is an entry folder's name; no other folder is ever read or removed.
bool IsEntryName(const String& name);
// Whether entry `a` was made before entry `b` (both entry names).
bool EntryNameBefore(const String& a, const String& b);

} // namespace zanvo
