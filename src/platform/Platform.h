// The one door to the operating system for all portable code.
//
// Everything above this layer speaks Windows terms: paths are Windows paths (backslash separators,
// drive letters, UNC), text is UTF-16. Two backends implement this header: win32/ on the real calls
// (the product) and posix/ for the host build, which maps paths like Wine's drive Z:.
// No operation throws; each says what it answers when the thing is missing or the call fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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

// Replaces the content of `path` with `data` safely: the content goes to a temporary file in the
// same folder, is flushed, and replaces the target in one step, so the target holds either its old
// or its new content, never a mix. A missing target is created. Where the folder does not let us
// create a file, the target is written in place with a flush. A read-only target is never made
// writable; a symbolic link is followed and stays a link. Returns false when nothing was written
// (the target then keeps its old content).
bool ReplaceFileContent(const String& path, const void* data, std::size_t size);

// True when `path` names an existing regular file (not a folder).
bool FileExists(const String& path);
// True when `path` names an existing folder.
bool DirectoryExists(const String& path);

// The entries of `folder` (which ends with a backslash, or is empty for the current directory)
// that match the wildcard `mask` (`*` and `?`, compared without case as Windows does), in the
// order the platform lists them. Names only, without the folder. "." and ".." are never listed.
// Folders are listed too unless `filesOnly` is set. A missing folder gives an empty list.
StringList ListDirectory(const String& folder, const String& mask, bool filesOnly);

// Full path of the running executable.
String ExecutablePath();
// The current directory, without a trailing backslash (except for a drive root such as "Z:\").
String CurrentDirectory();

// ---- Text -----------------------------------------------------------------------------------

// The system's ANSI code page (GetACP).
unsigned AnsiCodePage();

// Bytes in `codePage` to UTF-16, as MultiByteToWideChar with no flags: every byte sequence gives
// some text, never an error.
String CodePageToWide(unsigned codePage, const char* data, std::size_t size);

// Flags the system passes to the UTF-16 -> code page conversion: WC_COMPOSITECHECK, WC_DISCARDNS,
// WC_SEPCHARS and WC_DEFAULTCHAR together. A base character and a combining mark become the
// precomposed character where the code page has one; a character the code page lacks becomes its
// default character.
constexpr unsigned kWideToCodePageFlags = 0x270;

// UTF-16 to bytes in `codePage` with `kWideToCodePageFlags` (WideCharToMultiByte). No terminator.
Bytes WideToCodePageBytes(unsigned codePage, const String& text);

// The system's case mapping of UTF-16 code units in place (CharUpperBuffW / CharLowerBuffW).
void UpperCaseInPlace(char16_t* text, std::size_t length);
void LowerCaseInPlace(char16_t* text, std::size_t length);
// Maps one code unit; the same mapping as the buffer forms.
char16_t UpperCaseUnit(char16_t unit);
char16_t LowerCaseUnit(char16_t unit);

// ---- Environment ----------------------------------------------------------------------------

// ExpandEnvironmentStrings with the platform's rules: every %NAME% of a defined variable is
// replaced by its value; an undefined reference, and a lone percent sign, stay as written.
// There is no length limit: any expansion is returned whole.
String ExpandEnvironmentStrings(const String& text);

// Sets or removes (`value` null) an environment variable of this process; for tests.
void SetEnvironmentVariable(const String& name, const String* value);

} // namespace platform
} // namespace zanvo
