// The history's folders and the text of an entry (entry.ini), written and read back here only.
//
// entry.ini is UTF-8 with its mark and CR LF line ends: an [Entry] section, a [FileN] and a
// [ProgramN] section per file and program, each line key=value (the value is all after the first
// "=", taken as it stands), and last a [Checksum] section whose Sha256 is the digest of every byte
// before its header.
#include "engine/History.h"

#include "config/MainConfiguration.h"
#include "foundation/PathHelpers.h"
#include "foundation/Sha256.h"
#include "foundation/TextEncoding.h"

#include <algorithm>
#include <cstdio>

namespace zanvo {

namespace {

// Default-constructed, this holds no folders and Depth 0, so there is no journal until UseHistory
// is called.
THistorySettings history;

// The leading CR LF lets ReadEntry match the header only at the start of a line. EntryText skips
// those two characters, because the line before has already written them.
const char kChecksumHeader[] = "\r\n[Checksum]\r\nSha256=";

// Adds "key=value" and its line end.
void Put(Bytes& text, const char* key, const String& value) {
    text.append(key).append("=").append(WideToUtf8(value)).append("\r\n");
}

void Put(Bytes& text, const char* key, const std::string& value) {
    text.append(key).append("=").append(value).append("\r\n");
}

void Put(Bytes& text, const char* key, bool value) {
    // The explicit std::string matters: a bare const char* converts to bool before it converts to
    // std::string, so this overload would call itself without end.
    Put(text, key, std::string(value ? "1" : "0"));
}

// The sections of entry.ini: each name with its lines as key and value.
struct TEntrySection {
    std::string name;
    std::vector<std::pair<std::string, String>> values;
    // Null means the key is missing, as distinct from present but empty. With a repeated key the
    // first one wins. The pointer refers into `values` and holds only while that stays unchanged.
    const String* Find(const char* key) const {
        for (const auto& [k, v] : values)
            if (k == key) return &v;
        return nullptr;
    }
    String Text(const char* key) const {
        const String* v = Find(key);
        return v ? *v : String();
    }
    // Exactly "1" is true; a missing key or any other text is false.
    bool Flag(const char* key) const {
        const String* v = Find(key);
        return v && *v == u"1";
    }
};

// Cuts the text at each CR LF and files every key=value line under the header last seen, turning
// values from UTF-8 to wide text and leaving keys as bytes.
std::vector<TEntrySection> SplitSections(const Bytes& text) {
    std::vector<TEntrySection> sections;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        if (end == Bytes::npos) end = text.size();
        const std::string_view line(text.data() + at, end - at);
        // For a last line without CR LF this passes the end of the text, which ends the loop.
        at = end + 2;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            sections.push_back({std::string(line.substr(1, line.size() - 2)), {}});
            continue;
        }
        const std::size_t equals = line.find('=');
        // Lines without "=" and lines before the first header are dropped.
        if (equals == std::string_view::npos || sections.empty()) continue;
        const std::string_view value = line.substr(equals + 1);
        sections.back().values.emplace_back(std::string(line.substr(0, equals)),
                                            Utf8ToWide(value.data(), value.size()));
    }
    return sections;
}

// Upper-case hex digits fail, as does an empty string.
bool IsDigest(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::string Narrow(const String& text) {
    return WideToUtf8(text);
}

} // namespace

THistorySettings HistorySettingsOf(const TMainConfiguration& configuration) {
    return HistorySettingsOf(configuration, ProgramFolder());
}

THistorySettings HistorySettingsOf(const TMainConfiguration& configuration, const String& programFolder) {
    THistorySettings settings;
    // A negative depth becomes 0, which means no journal; 20000 becomes 10000.
    settings.Depth = std::clamp<std::int32_t>(configuration.HistoryDepth, 0, 10000);
    settings.Folders.push_back(programFolder + u"History\\");
    const String local = platform::ExpandEnvironmentStrings(u"%LOCALAPPDATA%");
    // Windows leaves an undefined variable in the text as written, so unchanged text means there
    // is no such folder. Without this check a relative folder literally named %LOCALAPPDATA% would
    // join the list.
    if (!local.empty() && local != u"%LOCALAPPDATA%")
        settings.Folders.push_back(WithTrailingBackslash(local) + u"Zanvo\\History\\");
    return settings;
}

void UseHistory(const THistorySettings& settings) {
    history = settings;
}

const THistorySettings& CurrentHistory() {
    return history;
}

String HistoryTimeNow() {
    return HistoryTimeText(platform::CurrentTime(true));
}

String HistoryTimeText(const platform::TimeStamp& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.Year, t.Month, t.Day, t.Hour,
                  t.Minute, t.Second);
    return String(text, text + std::char_traits<char>::length(text));
}

// Index 0 gives "1.old", matching [File1] in EntryText. The position in Files is the only link to
// the copy, so that order must be kept.
String KeptCopyPath(const String& folder, std::size_t index) {
    const std::string number = std::to_string(index + 1);
    return folder + String(number.begin(), number.end()) + u".old";
}

bool IsEntryName(const String& name) {
    // 20261218-071502-123, optionally followed by -N.
    static const char kShape[] = "dddddddd-dddddd-ddd";
    const std::size_t fixed = sizeof kShape - 1;
    if (name.size() < fixed) return false;
    for (std::size_t i = 0; i < fixed; ++i) {
        const char16_t c = name[i];
        if (kShape[i] == 'd' ? (c < u'0' || c > u'9') : c != u'-') return false;
    }
    if (name.size() == fixed) return true;
    // The suffix is a hyphen and one to five digits: "-12345" passes, while "-" alone and
    // "-123456" do not.
    if (name[fixed] != u'-' || name.size() == fixed + 1 || name.size() > fixed + 6) return false;
    return std::all_of(name.begin() + fixed + 1, name.end(),
                       [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// Both names must have passed IsEntryName; the 19 characters compared first are the length of its
// fixed shape.
bool EntryNameBefore(const String& a, const String& b) {
    // The time orders them, and entries of one millisecond their number (-9 before -10).
    const std::size_t fixed = 19;
    // The fields have fixed widths and run from year to millisecond, so text order is time order.
    const int time = a.compare(0, fixed, b, 0, fixed);
    if (time != 0) return time < 0;
    // The number is not zero-padded, so length decides first: no suffix (19), then "-9" (21), then
    // "-10" (22). Only names of equal length are compared as text.
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

Bytes EntryText(const THistoryEntry& entry) {
    Bytes text = "\xEF\xBB\xBF[Entry]\r\n";
    // std::string is spelled out because a bare literal would pick the bool overload and write 1
    // whatever its text.
    Put(text, "Version", std::string("1"));
    Put(text, "Preset", entry.Preset);
    Put(text, "PresetPath", entry.PresetPath);
    Put(text, "Time", entry.Time);
    Put(text, "Complete", entry.Complete);
    Put(text, "Undone", entry.Undone);
    for (std::size_t i = 0; i < entry.Files.size(); ++i) {
        const THistoryFile& f = entry.Files[i];
        text.append("[File").append(std::to_string(i + 1)).append("]\r\n");
        Put(text, "Path", f.Path);
        Put(text, "Existed", f.Existed);
        Put(text, "Old", f.OldDigest);
        Put(text, "Written", f.Written);
        Put(text, "New", f.NewDigest);
    }
    for (std::size_t i = 0; i < entry.Programs.size(); ++i) {
        const THistoryProgram& p = entry.Programs[i];
        text.append("[Program").append(std::to_string(i + 1)).append("]\r\n");
        Put(text, "Path", p.Path);
        Put(text, "Parameters", p.Parameters);
        Put(text, "Closed", p.Closed);
        Put(text, "Started", p.Started);
    }
    // Taken before the checksum header is added, so it covers everything from the UTF-8 mark
    // through the last line's CR LF.
    const std::string digest = HexDigest(Sha256(text.data(), text.size()));
    text.append(kChecksumHeader + 2).append(digest).append("\r\n");
    return text;
}

// Damaged is set first and cleared only at the very end, so every early return leaves it set.
// Folder and Name are filled before the first check, so even a damaged entry can be listed and
// ordered.
bool ReadEntry(const String& folder, THistoryEntry& entry) {
    entry = THistoryEntry();
    entry.Folder = folder;
    // FileNameOf needs the path without its final backslash to give the entry's own name; `folder`
    // must not be empty.
    const String trimmed = folder.substr(0, folder.size() - 1);
    entry.Name = FileNameOf(trimmed);
    entry.Damaged = true;
    Bytes bytes;
    if (platform::ReadWholeFile(folder + u"entry.ini", bytes) != platform::ReadStatus::Ok) return false;
    // Searching from the end finds the last such header, the one EntryText writes after everything
    // else.
    const std::size_t mark = bytes.rfind(kChecksumHeader);
    if (mark == Bytes::npos || bytes.compare(0, 3, "\xEF\xBB\xBF") != 0) return false;
    const std::size_t covered = mark + 2; // through the line end before the header
    const std::string stated = bytes.substr(mark + sizeof kChecksumHeader - 1, 64);
    // The header, 64 digits and one CR LF must end the file exactly, so a cut or extended file
    // fails here.
    if (bytes.size() != mark + sizeof kChecksumHeader - 1 + 64 + 2 ||
        bytes.compare(bytes.size() - 2, 2, "\r\n") != 0)
        return false;
    if (stated != HexDigest(Sha256(bytes.data(), covered))) return false;

    // The mark check above guarantees that `covered` is more than 3, so the subtraction cannot
    // wrap.
    const std::vector<TEntrySection> sections = SplitSections(bytes.substr(3, covered - 3));
    if (sections.empty() || sections[0].name != "Entry" || sections[0].Text("Version") != u"1") return false;
    const TEntrySection& head = sections[0];
    entry.Preset = head.Text("Preset");
    entry.PresetPath = head.Text("PresetPath");
    entry.Time = head.Text("Time");
    entry.Complete = head.Flag("Complete");
    entry.Undone = head.Text("Undone");
    for (std::size_t i = 1; i < sections.size(); ++i) {
        const TEntrySection& s = sections[i];
        // Only the prefix is tested; the number is ignored, and the order of the sections decides
        // each file's index. Sections of other names are skipped.
        if (s.name.rfind("File", 0) == 0) {
            THistoryFile f;
            f.Path = s.Text("Path");
            f.Existed = s.Flag("Existed");
            f.OldDigest = Narrow(s.Text("Old"));
            f.Written = s.Flag("Written");
            f.NewDigest = Narrow(s.Text("New"));
            // A file that existed has a kept copy with its digest; a digest, where given, is one.
            if (f.Path.empty() || f.Existed != IsDigest(f.OldDigest) ||
                (!f.NewDigest.empty() && !IsDigest(f.NewDigest)))
                return false;
            entry.Files.push_back(std::move(f));
        } else if (s.name.rfind("Program", 0) == 0) {
            THistoryProgram p;
            p.Path = s.Text("Path");
            p.Parameters = s.Text("Parameters");
            p.Closed = s.Flag("Closed");
            p.Started = s.Flag("Started");
            entry.Programs.push_back(std::move(p));
        }
    }
    entry.Damaged = false;
    return true;
}

std::vector<THistoryEntry> ListHistory(const THistorySettings& settings) {
    std::vector<THistoryEntry> entries;
    for (const String& folder : settings.Folders)
        for (const String& name : platform::ListDirectory(folder, u"*", false)) {
            if (!IsEntryName(name) || !platform::DirectoryExists(folder + name)) continue;
            THistoryEntry entry;
            // The result is ignored on purpose: a damaged entry stays in the list, marked by its
            // Damaged flag.
            ReadEntry(folder + name + u"\\", entry);
            entries.push_back(std::move(entry));
        }
    // The arguments are swapped to put the newest first.
    std::sort(entries.begin(), entries.end(),
              [](const THistoryEntry& a, const THistoryEntry& b) { return EntryNameBefore(b.Name, a.Name); });
    return entries;
}

// A damaged entry is returned, not passed over, so an older apply is never chosen ahead of it. The
// pointer refers into `entries` and is valid only while that vector is unchanged.
const THistoryEntry* LastUndoable(const std::vector<THistoryEntry>& entries) {
    for (const THistoryEntry& entry : entries)
        if (entry.Damaged || entry.Undone.empty()) return &entry;
    return nullptr;
}

String HistoryListing(const std::vector<THistoryEntry>& entries) {
    String text;
    for (const THistoryEntry& entry : entries) {
        // A damaged entry may have no time or preset read, so its folder name stands in for them
        // and its files are left out.
        if (entry.Damaged) {
            text += entry.Name + u"  (damaged: nothing can be restored from it) " + entry.Folder + u"\n";
            continue;
        }
        const std::string files =
            std::to_string(entry.Files.size()) + (entry.Files.size() == 1 ? " file" : " files");
        text += entry.Time + u"  " + entry.Preset + u"  " + String(files.begin(), files.end());
        if (!entry.Undone.empty())
            text += u"  (undone " + entry.Undone + u")";
        else if (!entry.Complete)
            text += u"  (incomplete: the apply did not end)";
        text += u"\n";
        for (const THistoryFile& f : entry.Files)
            text += u"    " + f.Path + (f.Existed ? u"" : u"  (created)") +
                    (f.Written ? u"" : u"  (not written)") + u"\n";
    }
    return text;
}

} // namespace zanvo
