// Windows implementation of platform/Platform.h: files, text and environment on the real kernel32
// and user32 calls (the process layer is in Win32Processes.cpp).
//
// Strings go to the ...W functions as they are: the system's UTF-16 code units reinterpreted as
// wchar_t, which MinGW-w64 and MSVC both define as two bytes. Under Wine the same calls reach the
// Linux file system through drive Z:.
#include "platform/win32/Win32Platform.h"
#include "platform/Platform.h"

#include "platform/HelperThreads.h"
#include "platform/TemporaryFiles.h"
#include "text/Buffers.h"

#include <windows.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <utility>

// <windows.h> maps these names to their ...W forms; the platform interface uses them as its own.
#undef ExpandEnvironmentStrings
#undef SetEnvironmentVariable

static_assert(sizeof(wchar_t) == sizeof(char16_t),
              "UTF-16 strings are passed to the W functions as they are");

namespace zanvo::platform {

namespace {

// ---- small helpers ------------------------------------------------------------------------------

const wchar_t* W(const String& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

wchar_t* W(char16_t* text) {
    return reinterpret_cast<wchar_t*>(text);
}

String FromW(const wchar_t* text, std::size_t length) {
    return String(reinterpret_cast<const char16_t*>(text), length);
}

// One owning type per handle kind, so no early return leaks a handle.
template <class Traits> class UniqueHandle {
public:
    explicit UniqueHandle(HANDLE handle = Traits::Invalid()) : handle_(handle) {}
    ~UniqueHandle() { Close(); }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    explicit operator bool() const { return handle_ != Traits::Invalid(); }
    HANDLE Get() const { return handle_; }
    void Reset(HANDLE handle) {
        Close();
        handle_ = handle;
    }
    // Closes now and tells whether the close succeeded (a close can report a failed write).
    bool Close() {
        if (handle_ == Traits::Invalid()) return true;
        const bool ok = Traits::Close(handle_) != FALSE;
        handle_ = Traits::Invalid();
        return ok;
    }

private:
    HANDLE handle_;
};

struct FileHandleTraits {
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static BOOL Close(HANDLE handle) { return ::CloseHandle(handle); }
};
struct FindHandleTraits {
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static BOOL Close(HANDLE handle) { return ::FindClose(handle); }
};
struct ProcessHandleTraits {
    static HANDLE Invalid() { return nullptr; }
    static BOOL Close(HANDLE handle) { return ::CloseHandle(handle); }
};
using UniqueFile = UniqueHandle<FileHandleTraits>;
using UniqueFind = UniqueHandle<FindHandleTraits>;
using UniqueProcess = UniqueHandle<ProcessHandleTraits>;

// Calls that fill a buffer and answer the length they need: grows the buffer until the answer fits.
// `call(buffer, capacity)` returns 0 on failure, the length written (< capacity) on success, or a
// length >= capacity when the buffer was too small.
template <class Call> String FillGrowing(Call call, DWORD initial = MAX_PATH) {
    String buffer(initial, u'\0');
    for (;;) {
        const DWORD capacity = static_cast<DWORD>(buffer.size());
        const DWORD n = call(W(buffer.data()), capacity);
        if (n == 0) return String();
        if (n < capacity) {
            buffer.resize(n);
            return buffer;
        }
        if (capacity >= 0x7FFFFFFF / 2) return String();
        buffer.assign(n > capacity ? n : capacity * 2, u'\0');
    }
}

bool IsWine() {
    // Wine's ntdll exports wine_get_version; Windows' does not.
    static const bool wine = [] {
        const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }();
    return wine;
}

bool g_replaceFileEvenUnderWine = false;

// ---- replacing a file ---------------------------------------------------------------------------

// Errors that virus scanners, indexers and backup tools cause for a moment by holding a file open.
bool IsTransientError(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
           error == ERROR_LOCK_VIOLATION || error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

constexpr ULONGLONG kRetryMillis = 2000;
constexpr DWORD kRetryPauseMillis = 50;

// Runs `step` until it succeeds, fails with an error that is not transient, or about two seconds
// have passed. The last error is kept for the caller.
template <class Step> bool RetryTransient(Step step) {
    const ULONGLONG start = ::GetTickCount64();
    for (;;) {
        if (step()) return true;
        const DWORD error = ::GetLastError();
        if (!IsTransientError(error) || ::GetTickCount64() - start >= kRetryMillis) {
            ::SetLastError(error);
            return false;
        }
        ::Sleep(kRetryPauseMillis);
    }
}

FileError FileErrorOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
        return FileError::NotFound;
    case ERROR_WRITE_PROTECT:
        return FileError::ReadOnly;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
        return FileError::Locked;
    case ERROR_ACCESS_DENIED:
        return FileError::AccessDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return FileError::DiskFull;
    default:
        return FileError::Other;
    }
}

// Fails with `error`, kept for LastFileError.
bool Fail(FileError error) {
    SetLastFileError(error);
    return false;
}

bool WriteAll(HANDLE file, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!::WriteFile(file, p, chunk, &written, nullptr) || written != chunk) return false;
        p += chunk;
        size -= chunk;
    }
    return true;
}

// The folder part of a path, with its trailing separator ("" for a bare name, "C:" for "C:x").
String ContainingFolder(const String& path) {
    const std::size_t slash = path.find_last_of(u"\\/");
    if (slash != String::npos) return path.substr(0, slash + 1);
    if (path.size() >= 2 && path[1] == u':') return path.substr(0, 2);
    return String();
}

// A save's temporary files are "~zv<maker>-<unique>.tmp": short, and not hidden, because under Wine
// the attributes of the file put in the target's place become the target's.
constexpr TemporaryNameForm<char16_t> kTemporaryForm{u"~zv", 8, u".tmp"};
// The target's old content, moved aside while ReplaceFileW works, has a name of its own form that
// the removal of litter does not take: a crash between ReplaceFileW's two renames leaves the target
// missing and this file its only copy.
constexpr std::u16string_view kBackupSuffix = u".bak";

// A name in `folder` for a file of our own that does not exist yet, with the start of
// kTemporaryForm and `suffix`; creating it with CREATE_NEW tells for sure.
String FreshName(const String& folder, std::u16string_view suffix) {
    static_assert(kTemporaryForm.uniqueLength == 8, "the unique part is 32 bits in hexadecimal");
    static std::atomic<unsigned> counter{0};
    const String start = folder + TemporaryNameStart(kTemporaryForm, ::GetCurrentProcessId());
    String name;
    for (int attempt = 0; attempt < 64; ++attempt) {
        const unsigned value = static_cast<unsigned>(::GetTickCount64()) ^ (++counter * 2654435761u);
        name = start;
        for (int shift = 28; shift >= 0; shift -= 4)
            name.push_back(u"0123456789abcdef"[(value >> shift) & 0xF]);
        name += suffix;
        if (::GetFileAttributesW(W(name)) == INVALID_FILE_ATTRIBUTES) break;
    }
    return name;
}

// Seconds of a file time.
std::int64_t Seconds(const FILETIME& time) {
    return static_cast<std::int64_t>((ULONGLONG{time.dwHighDateTime} << 32 | time.dwLowDateTime) / 10000000);
}

// Whether a process with this id runs. Only an id that names no process is refused as invalid; a
// process we may not open runs.
bool ProcessRuns(ProcessId id) {
    const UniqueProcess process(::OpenProcess(SYNCHRONIZE, FALSE, id));
    if (!process) return ::GetLastError() != ERROR_INVALID_PARAMETER;
    return ::WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT;
}

// Removes the temporary files in `folder` that earlier saves left behind; `now` is the modification
// time of the file just written.
void RemoveLitter(const String& folder, std::int64_t now) {
    const String mask = folder + String(kTemporaryForm.prefix) + u"*" + String(kTemporaryForm.suffix);
    WIN32_FIND_DATAW entry;
    const UniqueFind find(
        ::FindFirstFileExW(W(mask), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0));
    if (!find) return;
    do {
        if (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        const std::u16string_view name(reinterpret_cast<const char16_t*>(entry.cFileName));
        ProcessId maker = 0;
        if (ParseTemporaryName(name, kTemporaryForm, maker) &&
            IsLitter(maker, Seconds(entry.ftLastWriteTime), now, ProcessRuns))
            ::DeleteFileW(W(folder + String(name)));
    } while (::FindNextFileW(find.Get(), &entry));
}

// The file that `path` finally leads to through symbolic links, so that this file is replaced and
// the links stay. Empty when it cannot be resolved.
String FinalPathOf(const String& path) {
    UniqueFile file(::CreateFileW(W(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) return String();
    // The answer has the \\?\ prefix, which every call below accepts and which lifts the
    // 260-unit limit for a link that leads somewhere deep.
    return FillGrowing([&](wchar_t* buffer, DWORD capacity) {
        return ::GetFinalPathNameByHandleW(file.Get(), buffer, capacity,
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    });
}

// Writes over an existing file in place, flushed: the only way to write a file whose folder does
// not let us create the temporary file. Space for a longer content is taken first, so a full disk
// fails before the old content is touched.
bool WriteInPlace(const String& target, const void* data, std::size_t size) {
    UniqueFile file;
    if (!RetryTransient([&] {
            file.Reset(::CreateFileW(W(target), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
            return static_cast<bool>(file);
        }))
        return false;
    LARGE_INTEGER oldSize{}, newSize{}, start{};
    newSize.QuadPart = static_cast<LONGLONG>(size);
    if (!::GetFileSizeEx(file.Get(), &oldSize)) return false;
    if (newSize.QuadPart > oldSize.QuadPart &&
        (!::SetFilePointerEx(file.Get(), newSize, nullptr, FILE_BEGIN) || !::SetEndOfFile(file.Get())))
        return false;
    if (!::SetFilePointerEx(file.Get(), start, nullptr, FILE_BEGIN)) return false;
    if (!WriteAll(file.Get(), data, size) || !::SetEndOfFile(file.Get()) || !::FlushFileBuffers(file.Get()))
        return false;
    return file.Close();
}

// Puts the finished temporary file in the target's place with ReplaceFileW, which keeps the target's
// attributes, ACL, creation time and streams. The old content is moved aside to `backup` first, so
// that it can be put back when the last rename fails.
bool ReplaceWithBackup(const String& target, const String& temp) {
    const String backup = FreshName(ContainingFolder(temp), kBackupSuffix);
    const bool replaced = RetryTransient([&] {
        return ::ReplaceFileW(W(target), W(temp), W(backup), REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                              nullptr) != FALSE;
    });
    if (replaced) {
        RetryTransient([&] { return ::DeleteFileW(W(backup)) != FALSE; });
        return true;
    }
    // ERROR_UNABLE_TO_MOVE_REPLACEMENT(_2): the target may be left under the backup name.
    if (::GetFileAttributesW(W(target)) == INVALID_FILE_ATTRIBUTES &&
        ::GetFileAttributesW(W(backup)) != INVALID_FILE_ATTRIBUTES) {
        RetryTransient([&] { return ::MoveFileExW(W(backup), W(target), MOVEFILE_WRITE_THROUGH) != FALSE; });
    }
    return false;
}

} // namespace

void UseReplaceFileUnderWine(bool enable) {
    g_replaceFileEvenUnderWine = enable;
}

// ---- files --------------------------------------------------------------------------------------

ReadStatus disk::ReadWholeFile(const String& path, const ReadPlacer& place, std::size_t& got) {
    got = 0;
    UniqueFile file(
        ::CreateFileW(W(path), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = ::GetLastError();
        // A folder cannot be opened this way either; it counts as missing, like a file that is not there.
        const DWORD attributes = ::GetFileAttributesW(W(path));
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            SetLastFileError(FileError::NotFound);
            return ReadStatus::Missing;
        }
        SetLastFileError(FileErrorOf(error));
        return ReadStatus::CannotOpen;
    }
    SetLastFileError(FileError::Other);
    // A device (CON, NUL, a pipe) is no file and could block a read.
    if (::GetFileType(file.Get()) != FILE_TYPE_DISK) return ReadStatus::CannotOpen;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.Get(), &size)) return ReadStatus::CannotOpen;
    // The length the file has is read; a short read gives what was there.
    const auto total = static_cast<std::size_t>(size.QuadPart);
    // Every read names its offset: on a handle opened for synchronous reads, the system takes the
    // reads of two threads (a caller reading the bytes itself) in turn.
    auto readAt = [&file](char* into, std::size_t count, std::size_t offset) {
        std::size_t done = 0;
        while (done < count) {
            const std::size_t left = count - done;
            const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
            const auto at = static_cast<ULONGLONG>(offset + done);
            OVERLAPPED position{};
            position.Offset = static_cast<DWORD>(at);
            position.OffsetHigh = static_cast<DWORD>(at >> 32);
            DWORD n = 0;
            if (!::ReadFile(file.Get(), into + done, chunk, &n, &position) || n == 0) break;
            done += n;
        }
        return done;
    };
    // A small file (a preset, a Config.ini) is read whole at once, with one read that names no
    // offset, and placed from memory: under Wine a read that names its offset costs a second round
    // trip to its server, and a listing reads a file per preset.
    constexpr std::size_t kSmallFile = 64 * 1024;
    if (total <= kSmallFile) {
        std::unique_ptr<char[]> whole(new char[total + 1]);
        std::size_t have = 0;
        DWORD n = 0;
        while (have < total &&
               ::ReadFile(file.Get(), whole.get() + have, static_cast<DWORD>(total - have), &n, nullptr) &&
               n != 0)
            have += n;
        auto readMemory = [&whole, have](char* into, std::size_t count, std::size_t offset) -> std::size_t {
            if (offset >= have) return 0;
            const std::size_t take = count < have - offset ? count : have - offset;
            std::memcpy(into, whole.get() + offset, take);
            return take;
        };
        const ReadPlacement where = place(total, whole.get(), have < 4 ? have : 4);
        got = where.ReadAsPlaced(total, readMemory);
    } else {
        char head[4];
        const std::size_t headSize = readAt(head, 4, 0);
        const ReadPlacement where = place(total, head, headSize);
        got = where.ReadAsPlaced(total, readAt);
    }
    SetLastFileError(FileError::None);
    return ReadStatus::Ok;
}

bool disk::ReplaceFileContent(const String& path, const ContentProducer& produce, bool flush) {
    String target = path;
    DWORD attributes = ::GetFileAttributesW(W(path));
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // Wine shows a Unix symbolic link as a plain file, so every existing file is resolved, not
        // only the reparse points that Windows marks.
        String resolved = FinalPathOf(path);
        if (!resolved.empty()) {
            target = std::move(resolved);
            attributes = ::GetFileAttributesW(W(target));
        } else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            return Fail(FileError::NotFound); // a link that leads nowhere
        }
    }
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return Fail(FileError::Other);
    // A read-only file is the user's decision; it is never made writable.
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY)) return Fail(FileError::ReadOnly);

    const String folder = ContainingFolder(target);
    String temp;
    UniqueFile file;
    for (int attempt = 0; attempt < 16 && !file; ++attempt) {
        temp = FreshName(folder, kTemporaryForm.suffix);
        file.Reset(
            ::CreateFileW(W(temp), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file && ::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (!file) {
        if (exists && ::GetLastError() == ERROR_ACCESS_DENIED) {
            // In place, the content is made whole first: a producer that fails halfway must not
            // leave the target cut.
            Bytes content;
            if (!ProduceWhole(produce, content)) return Fail(FileError::Other);
            if (!WriteInPlace(target, content.data(), content.size()))
                return Fail(FileErrorOf(::GetLastError()));
            SetLastFileError(FileError::None);
            return true;
        }
        return Fail(FileErrorOf(::GetLastError()));
    }

    const HANDLE handle = file.Get();
    DWORD error = ERROR_SUCCESS; // the first failed call's error
    // The pieces are written on a second thread while the next ones are made.
    WriteBehind behind([handle, &error](const char* piece, std::size_t n, bool) {
        if (WriteAll(handle, piece, n)) return true;
        error = ::GetLastError();
        return false;
    });
    auto check = [&error](bool done) {
        if (!done && error == ERROR_SUCCESS) error = ::GetLastError();
        return done;
    };
    bool ok = produce(behind.Sink());
    ok = behind.Finish() && ok && (!flush || check(::FlushFileBuffers(handle) != FALSE));
    // The file system's time of this write, against which earlier saves' temporary files are aged.
    FILETIME madeAt{};
    const bool timed = ok && ::GetFileTime(handle, nullptr, nullptr, &madeAt);
    ok = check(file.Close()) && ok;
    if (ok) {
        if (exists && !(IsWine() && !g_replaceFileEvenUnderWine)) {
            ok = ReplaceWithBackup(target, temp);
        } else {
            // A new file, or Wine: its ReplaceFileW moves the target aside and deletes it, while its
            // MoveFileExW is one atomic rename.
            ok = RetryTransient([&] {
                return ::MoveFileExW(W(temp), W(target),
                                     MOVEFILE_REPLACE_EXISTING | (flush ? MOVEFILE_WRITE_THROUGH : 0)) !=
                       FALSE;
            });
        }
        check(ok);
    }
    if (!ok) {
        ::DeleteFileW(W(temp));
        // No error: the content itself gave up (it would not read back in its encoding).
        return Fail(error != ERROR_SUCCESS ? FileErrorOf(error) : FileError::Other);
    }
    if (timed) RemoveLitter(folder, Seconds(madeAt));
    SetLastFileError(FileError::None);
    return true;
}

bool disk::FileExists(const String& path) {
    const DWORD attributes = ::GetFileAttributesW(W(path));
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const String& path) {
    const DWORD attributes = ::GetFileAttributesW(W(path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

StringList ListDirectory(const String& folder, const String& mask, bool filesOnly) {
    StringList names;
    WIN32_FIND_DATAW entry;
    UniqueFind find(::FindFirstFileW(W(folder + mask), &entry));
    if (!find) return names;
    do {
        const wchar_t* name = entry.cFileName;
        if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0))) continue;
        if (filesOnly && (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        names.push_back(FromW(name, ::wcslen(name)));
    } while (::FindNextFileW(find.Get(), &entry));
    return names;
}

bool CreateFolder(const String& path) {
    return ::CreateDirectoryW(W(path), nullptr) != FALSE || DirectoryExists(path);
}

bool RemoveFile(const String& path) {
    return ::DeleteFileW(W(path)) != FALSE || ::GetLastError() == ERROR_FILE_NOT_FOUND;
}

bool RemoveFolder(const String& path) {
    return ::RemoveDirectoryW(W(path)) != FALSE;
}

TimeStamp CurrentTime(bool local) {
    SYSTEMTIME t;
    if (local)
        ::GetLocalTime(&t);
    else
        ::GetSystemTime(&t);
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

String ExecutablePath() {
    // GetModuleFileNameW fills the buffer and cuts the name when it is too small, answering the
    // buffer's size: grow until the answer is shorter.
    return FillGrowing([](wchar_t* buffer, DWORD capacity) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer, capacity);
        return n == capacity ? capacity : n;
    });
}

String CurrentDirectory() {
    // GetCurrentDirectoryW answers the size it needs, terminator included, when the buffer is small.
    String dir =
        FillGrowing([](wchar_t* buffer, DWORD capacity) { return ::GetCurrentDirectoryW(capacity, buffer); });
    if (dir.size() > 3 && dir.back() == u'\\') dir.pop_back();
    return dir;
}

// ---- text ---------------------------------------------------------------------------------------

unsigned AnsiCodePage() {
    return ::GetACP();
}

bool IsSingleByteCodePage(unsigned codePage) {
    CPINFO info;
    return ::GetCPInfo(codePage, &info) && info.MaxCharSize == 1;
}

std::size_t CodePageToWideInPlace(unsigned codePage, char16_t* units, const char* data, std::size_t size) {
    // MultiByteToWideChar takes no overlapping buffers: the bytes are copied out first. A code page
    // never gives more units than it had bytes.
    const Bytes bytes(data, size);
    const String text = CodePageToWide(codePage, bytes.data(), bytes.size());
    const std::size_t count = text.size() < size ? text.size() : size;
    std::memcpy(units, text.data(), count * sizeof(char16_t));
    return count;
}

String CodePageToWide(unsigned codePage, const char* data, std::size_t size) {
    if (size == 0) return String();
    const int length = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    const int units = ::MultiByteToWideChar(codePage, 0, data, length, nullptr, 0);
    if (units <= 0) return String();
    String text(static_cast<std::size_t>(units), u'\0');
    const int written = ::MultiByteToWideChar(codePage, 0, data, length, W(text.data()), units);
    text.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return text;
}

namespace {

// Code pages for which WideCharToMultiByte takes no flags at all and fails when given any.
bool CodePageTakesNoFlags(unsigned codePage) {
    return codePage == CP_UTF8 || codePage == 54936 || (codePage >= 50220 && codePage <= 50229) ||
           codePage == 52936 || (codePage >= 57002 && codePage <= 57011) || codePage == CP_UTF7 ||
           codePage == 42;
}

} // namespace

Bytes WideToCodePageBytes(unsigned codePage, std::u16string_view text) {
    if (text.empty()) return Bytes();
    const DWORD flags = CodePageTakesNoFlags(codePage) ? 0 : kWideToCodePageFlags;
    const int length = text.size() > INT_MAX ? INT_MAX : static_cast<int>(text.size());
    const wchar_t* units = reinterpret_cast<const wchar_t*>(text.data());
    const int size = ::WideCharToMultiByte(codePage, flags, units, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return Bytes();
    Bytes bytes(static_cast<std::size_t>(size), '\0');
    const int written =
        ::WideCharToMultiByte(codePage, flags, units, length, bytes.data(), size, nullptr, nullptr);
    bytes.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return bytes;
}

void UpperCaseInPlace(char16_t* text, std::size_t length) {
    while (length > 0) {
        const DWORD chunk = length > (1u << 30) ? (1u << 30) : static_cast<DWORD>(length);
        ::CharUpperBuffW(W(text), chunk);
        text += chunk;
        length -= chunk;
    }
}

void LowerCaseInPlace(char16_t* text, std::size_t length) {
    while (length > 0) {
        const DWORD chunk = length > (1u << 30) ? (1u << 30) : static_cast<DWORD>(length);
        ::CharLowerBuffW(W(text), chunk);
        text += chunk;
        length -= chunk;
    }
}

// CharUpperW and CharLowerW take a single character in the low word of the pointer argument.
char16_t UpperCaseUnit(char16_t unit) {
    return static_cast<char16_t>(
        reinterpret_cast<ULONG_PTR>(::CharUpperW(reinterpret_cast<LPWSTR>(ULONG_PTR{unit}))));
}

char16_t LowerCaseUnit(char16_t unit) {
    return static_cast<char16_t>(
        reinterpret_cast<ULONG_PTR>(::CharLowerW(reinterpret_cast<LPWSTR>(ULONG_PTR{unit}))));
}

// ---- environment --------------------------------------------------------------------------------

String ExpandEnvironmentStrings(const String& text) {
    String buffer(text.size() + 1 > MAX_PATH ? text.size() + 1 : MAX_PATH, u'\0');
    for (;;) {
        // The answer counts the terminator; when it exceeds the buffer it is the size needed.
        const DWORD capacity = static_cast<DWORD>(buffer.size());
        const DWORD n = ::ExpandEnvironmentStringsW(W(text), W(buffer.data()), capacity);
        if (n == 0) return text; // the call failed: nothing is expanded, nothing is cut
        if (n <= capacity) {
            buffer.resize(n - 1);
            return buffer;
        }
        buffer.assign(n, u'\0');
    }
}

void SetEnvironmentVariable(const String& name, const String* value) {
    ::SetEnvironmentVariableW(W(name), value ? W(*value) : nullptr);
}

} // namespace zanvo::platform
