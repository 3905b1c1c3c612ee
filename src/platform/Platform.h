// The one door to the operating system for all portable code.
//
// Everything above this layer speaks Windows terms: paths are Windows paths (backslash separators,
// drive letters, UNC), text is UTF-16. Two backends implement this header: win32/ on the real calls
// (the product) and posix/ for the host build, which maps paths like Wine's drive Z:.
// No operation throws; each says what it answers when the thing is missing or the call fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zanvo {

// The system's string: UTF-16 code units.
using String = std::u16string;
using StringList = std::vector<String>;
// Raw bytes of a file.
using Bytes = std::string;

namespace platform {

// ---- Files ----------------------------------------------------------------------------------

enum class ReadStatus {
    Ok,
    Missing,    // no such file (or it is a folder)
    CannotOpen, // exists but could not be opened: locked by another process, no access
};

// Reads a whole file with an unshared open (another process holding it open makes the open fail).
// The length read is the size the directory entry gives; a short read gives what was there.
// On failure `bytes` is left empty.
ReadStatus ReadWholeFile(const String& path, Bytes& bytes);

// Reads at most `count` bytes of an open file, from `offset` on, into `into`; returns how many it
// read. Two threads may read ranges that do not overlap at once.
using RangeReader = std::function<std::size_t(char* into, std::size_t count, std::size_t offset)>;

// Where ReadWholeFile puts a file: its bytes from `skip` on go to `into`, which has room for them.
// With `read`, the caller reads them itself, through the reader it is given (offsets counted from
// `skip`), and returns how many lie in `into` from its start without a gap.
struct ReadPlacement {
    char* into = nullptr;
    std::size_t skip = 0;
    std::function<std::size_t(const RangeReader& reader)> read = {};

    // Reads a file of `size` bytes as placed, through `readAt` (offsets counted from the file's
    // start); returns how many bytes lie in place without a gap. For the backends.
    std::size_t ReadAsPlaced(std::size_t size, const RangeReader& readAt) const {
        if (read)
            return read([&readAt, this](char* to, std::size_t count, std::size_t offset) {
                return readAt(to, count, skip + offset);
            });
        return skip < size ? readAt(into, size - skip, skip) : 0;
    }
};
// Chooses the placement once the file's size and its first bytes (at most 4) are known.
using ReadPlacer = std::function<ReadPlacement(std::size_t size, const char* head, std::size_t headSize)>;
// ReadWholeFile into memory the caller chooses, so that a file can be read straight into the string
// it is decoded in. `got` receives how many bytes were stored (fewer than asked when the file
// shrank meanwhile).
ReadStatus ReadWholeFile(const String& path, const ReadPlacer& place, std::size_t& got);

// Replaces the content of `path` with `data` safely: the content goes to a temporary file in the
// same folder, is flushed, and replaces the target in one step, so the target holds either its old
// or its new content, never a mix. A missing target is created. Where the folder does not let us
// create a file, the target is written in place with a flush. A read-only target is never made
// writable; a symbolic link is followed and stays a link. Returns false when nothing was written
// (the target then keeps its old content).
bool ReplaceFileContent(const String& path, const void* data, std::size_t size);

// A piece of a file's new content in a buffer of its own.
struct ContentBuffer {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;     // bytes of content
    std::size_t capacity = 0; // bytes the buffer has room for
};
// Where the pieces of a file's new content go, in order; each call returns false when the piece
// could not be stored. `put` stores the bytes given. `give`, where a sink has it, takes a piece's
// buffer over instead of copying the bytes, and leaves in it a buffer to fill next (one with room,
// or none): a producer that builds its pieces in a buffer then never copies them.
struct ContentSink {
    std::function<bool(const char* data, std::size_t size)> put;
    std::function<bool(ContentBuffer& piece)> give;
    bool operator()(const char* data, std::size_t size) const { return put(data, size); }
};
// Hands the whole new content to the sink it is given, piece by piece; false abandons the write.
using ContentProducer = std::function<bool(const ContentSink& sink)>;
// ReplaceFileContent for content made piece by piece, so that it never has to be held whole: the
// pieces go to the temporary file as they come. When `produce` returns false or a piece cannot be
// stored, nothing is replaced and the target keeps its old content.
bool ReplaceFileContent(const String& path, const ContentProducer& produce);
// Runs `produce` into memory; false when it gave up.
bool ProduceWhole(const ContentProducer& produce, Bytes& content);

// True when `path` names an existing regular file (not a folder).
bool FileExists(const String& path);

// Why a file operation failed, as far as the system tells.
enum class FileError : std::uint8_t {
    None,
    NotFound,     // the file or its folder does not exist
    ReadOnly,     // the file or its file system is read-only
    Locked,       // another program holds the file open
    AccessDenied, // no right to open or create it
    DiskFull,     // no room left on the disk or in the quota
    Other,
};
// Why the calling thread's last ReadWholeFile or ReplaceFileContent failed; None after one that
// succeeded.
FileError LastFileError();
void SetLastFileError(FileError error);

// A layer that every whole-file read, replacement and existence test of the portable code passes
// through before it reaches the disk: a dry run keeps what would be written in memory, the journal
// of an apply keeps what a replacement is about to overwrite. A layer reaches the disk itself
// through the functions of `disk` below.
class IFileLayer {
public:
    virtual ~IFileLayer() = default;
    virtual ReadStatus ReadWholeFile(const String& path, const ReadPlacer& place, std::size_t& got) = 0;
    virtual bool ReplaceFileContent(const String& path, const ContentProducer& produce) = 0;
    virtual bool FileExists(const String& path) = 0;
};
// Installs `layer` (not owned); null sends the operations straight to the disk again.
void SetFileLayer(IFileLayer* layer);

// The operations above as the backend does them on the disk, whatever layer is installed.
// ReplaceFileContent with `flush` clear still puts a whole temporary file in place in one step, but
// waits for nothing to reach the disk: for files whose content carries its own check, when a
// power cut may lose them but must never let a torn one pass (the journal of applies).
namespace disk {
ReadStatus ReadWholeFile(const String& path, const ReadPlacer& place, std::size_t& got);
ReadStatus ReadWholeFile(const String& path, Bytes& bytes);
bool ReplaceFileContent(const String& path, const ContentProducer& produce, bool flush = true);
bool FileExists(const String& path);
} // namespace disk
// True when `path` names an existing folder.
bool DirectoryExists(const String& path);

// The entries of `folder` (which ends with a backslash, or is empty for the current directory)
// that match the wildcard `mask` (`*` and `?`, compared without case as Windows does), in the
// order the platform lists them. Names only, without the folder. "." and ".." are never listed.
// Folders are listed too unless `filesOnly` is set. A missing folder gives an empty list.
StringList ListDirectory(const String& folder, const String& mask, bool filesOnly);

// Creates the folder `path` (its parent must exist); true when it exists afterwards.
bool CreateFolder(const String& path);
// Removes the file `path`; true when it is gone afterwards (or was never there).
bool RemoveFile(const String& path);
// Removes the empty folder `path`; false when it is not empty or cannot be removed.
bool RemoveFolder(const String& path);

// Full path of the running executable.
String ExecutablePath();
// The current directory, without a trailing backslash (except for a drive root such as "Z:\").
String CurrentDirectory();

// Writes UTF-8 text to the process's standard output, when it has one; false when it has none. A
// Windows program started from a console without redirection writes to that console.
bool WriteStandardOutput(const Bytes& bytes);
// The same for the standard error.
bool WriteStandardError(const Bytes& bytes);

// ---- Text -----------------------------------------------------------------------------------

// The system's ANSI code page (GetACP).
unsigned AnsiCodePage();
// Whether every character of `codePage` takes one byte.
bool IsSingleByteCodePage(unsigned codePage);

// Bytes in `codePage` to UTF-16, as MultiByteToWideChar with no flags: every byte sequence gives
// some text, never an error.
String CodePageToWide(unsigned codePage, const char* data, std::size_t size);
// CodePageToWide into `units` (room for `size` units), for bytes that may lie in the same memory
// when they start at least `size` bytes beyond `units`. Returns the number of units (at most size).
std::size_t CodePageToWideInPlace(unsigned codePage, char16_t* units, const char* data, std::size_t size);

// Flags the system passes to the UTF-16 -> code page conversion: WC_COMPOSITECHECK, WC_DISCARDNS,
// WC_SEPCHARS and WC_DEFAULTCHAR together. A base character and a combining mark become the
// precomposed character where the code page has one; a character the code page lacks becomes its
// default character.
constexpr unsigned kWideToCodePageFlags = 0x270;

// UTF-16 to bytes in `codePage` with `kWideToCodePageFlags` (WideCharToMultiByte). No terminator.
Bytes WideToCodePageBytes(unsigned codePage, std::u16string_view text);

// The system's case mapping of UTF-16 code units in place (CharUpperBuffW / CharLowerBuffW).
void UpperCaseInPlace(char16_t* text, std::size_t length);
void LowerCaseInPlace(char16_t* text, std::size_t length);
// Maps one code unit; the same mapping as the buffer forms.
char16_t UpperCaseUnit(char16_t unit);
char16_t LowerCaseUnit(char16_t unit);

// ---- Time -----------------------------------------------------------------------------------

struct TimeStamp {
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};
// The current time in UTC, or as the local clock shows it.
TimeStamp CurrentTime(bool local);

// ---- Environment ----------------------------------------------------------------------------

// ExpandEnvironmentStrings with the platform's rules: every %NAME% of a defined variable is
// replaced by its value; an undefined reference, and a lone percent sign, stay as written.
// There is no length limit: any expansion is returned whole.
String ExpandEnvironmentStrings(const String& text);

// Sets or removes (`value` null) an environment variable of this process; for tests.
void SetEnvironmentVariable(const String& name, const String* value);

// ---- Processes, windows and the shell -----------------------------------------------------------

using ProcessId = std::uint32_t;
constexpr ProcessId kNoProcess = 0xFFFFFFFFu;

// Opaque handles of the process layer; 0 is no handle.
using ProcessHandle = std::uintptr_t;
using WindowHandle = std::uintptr_t;

// Access rights a process is opened with (the Windows values).
constexpr std::uint32_t kProcessTerminate = 0x0001;
constexpr std::uint32_t kProcessVmRead = 0x0010;
constexpr std::uint32_t kProcessQueryInformation = 0x0400;
constexpr std::uint32_t kSynchronize = 0x00100000;

struct ProcessEntry {
    ProcessId Id = kNoProcess;
    // The executable's file name in single-byte characters, as the process snapshot gives it.
    Bytes ExeName;
};

struct TopLevelWindow {
    WindowHandle Window = 0;
    ProcessId Owner = kNoProcess;
};

enum class WaitResult { Ended, TimedOut, Failed };

// The process, window and shell services the engine uses. One implementation per platform; tests
// install a scripted fake with SetProcessApi.
class IProcessApi {
public:
    virtual ~IProcessApi() = default;
    // The running processes in the snapshot's order; false when no snapshot could be taken.
    virtual bool SnapshotProcesses(std::vector<ProcessEntry>& processes) = 0;
    // Opens a process with `rights`; 0 when it cannot be opened.
    virtual ProcessHandle OpenProcess(ProcessId id, std::uint32_t rights) = 0;
    virtual void CloseProcessHandle(ProcessHandle process) = 0;
    // Full path of the process's main module (at most 260 units); empty when unknown.
    virtual String MainModulePath(ProcessHandle process) = 0;
    // The executable's path in device form (\Device\HarddiskVolume2\...); empty when unknown.
    virtual String ImageFileName(ProcessHandle process) = 0;
    // The first device name a drive ("C:") stands for; false when the drive is not defined.
    virtual bool QueryDosDevice(const String& drive, String& device) = 0;
    // Every top-level window with the process that owns it.
    virtual std::vector<TopLevelWindow> TopLevelWindows() = 0;
    // Delivers WM_CLOSE and waits at most `timeoutMs` for the window to handle it.
    virtual void SendCloseMessage(WindowHandle window, std::uint32_t timeoutMs) = 0;
    // Waits at most `timeoutMs` for the process to end.
    virtual WaitResult WaitForExit(ProcessHandle process, std::uint32_t timeoutMs) = 0;
    // Ends the process with `exitCode`.
    virtual bool TerminateProcess(ProcessHandle process, std::uint32_t exitCode) = 0;
    // Starts `application` with `commandLine`, shown normally, inheriting nothing but the
    // environment and the current directory; the started program is not waited for.
    virtual bool CreateProcess(const String& application, const String& commandLine) = 0;
    // Hands `file` to the shell with `verb` (null: no verb at all, so the default verb).
    virtual void ShellExecute(const String* verb, const String& file, const String& parameters) = 0;
    virtual void Sleep(std::uint32_t milliseconds) = 0;
};

// The platform's own process layer (one per backend).
IProcessApi& SystemProcessApi();
// The process layer in use: the platform's own unless a test installed another.
IProcessApi& ProcessApi();
// Installs `api` (not owned); null restores the platform's own.
void SetProcessApi(IProcessApi* api);

} // namespace platform
} // namespace zanvo
