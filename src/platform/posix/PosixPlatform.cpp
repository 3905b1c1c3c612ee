// POSIX implementation of the file, case-mapping and environment parts of platform/Platform.h,
// for the host build. Windows paths are mapped like Wine's drive Z: ("Z:\home\a.ini" is
// "/home/a.ini"); other drive letters and UNC paths do not exist here.
#include "platform/HelperThreads.h"
#include "platform/Platform.h"
#include "platform/TemporaryFiles.h"
#include "platform/posix/PosixPaths.h"
#include "text/Buffers.h"
#include "text/Utf8.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <locale.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace zanvo::platform {

namespace {

locale_t Utf8Locale() {
    static locale_t locale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    }();
    return locale;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

FileError FileErrorOf(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
        return FileError::NotFound;
    case EROFS:
        return FileError::ReadOnly;
    case EACCES:
    case EPERM:
        return FileError::AccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return FileError::DiskFull;
    case EBUSY:
    case ETXTBSY:
        return FileError::Locked;
    default:
        return FileError::Other;
    }
}

// Fails with `error`, kept for LastFileError.
bool Fail(FileError error) {
    SetLastFileError(error);
    return false;
}

// Writes over an existing file in place, flushed: the only way to write a file whose folder does
// not let us create the temporary file.
bool WriteInPlace(const std::string& target, const void* data, std::size_t size) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return Fail(FileErrorOf(errno));
    bool ok = WriteAll(fd, static_cast<const char*>(data), size) && ::fsync(fd) == 0;
    const int error = ok ? 0 : errno;
    ok = ::close(fd) == 0 && ok;
    return ok || Fail(FileErrorOf(error != 0 ? error : errno));
}

// Whether a process with this id runs. A process we may not signal runs too.
bool ProcessRuns(ProcessId id) {
    // No process has a larger id; kill() would take a negative one for a process group.
    if (id > static_cast<ProcessId>(INT_MAX)) return false;
    return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

// Removes the temporary files of `form` in the folder open as `dir` that earlier saves left behind;
// `now` is the modification time of the file just written. Closes `dir`.
void RemoveLitter(int dir, const TemporaryNameForm<char>& form, std::int64_t now) {
    DIR* listing = ::fdopendir(dir);
    if (!listing) {
        ::close(dir);
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        ProcessId maker = 0;
        struct stat st;
        if (!ParseTemporaryName(std::string_view(entry->d_name), form, maker) ||
            ::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (IsLitter(maker, st.st_mtime, now, ProcessRuns)) ::unlinkat(dir, entry->d_name, 0);
    }
    ::closedir(listing);
}

} // namespace

bool ToPosixPath(const String& path, std::string& out) {
    String p = path;
    if (p.size() >= 2 && (p[0] == u'\\' || p[0] == u'/') && (p[1] == u'\\' || p[1] == u'/')) return false;
    if (p.size() >= 2 && p[1] == u':') {
        if (p[0] != u'Z' && p[0] != u'z') return false;
        p.erase(0, 2);
        if (p.empty() || (p[0] != u'\\' && p[0] != u'/')) p.insert(0, u"/"); // "Z:" alone is the root
    }
    for (char16_t& c : p)
        if (c == u'\\') c = u'/';
    out = WideToUtf8(p);
    return !out.empty() && out.find('\0') == std::string::npos;
}

String FromPosixPath(const std::string& path) {
    String p = Utf8ToWide(path.data(), path.size());
    for (char16_t& c : p)
        if (c == u'/') c = u'\\';
    return u"Z:" + p;
}

ReadStatus disk::ReadWholeFile(const String& path, const ReadPlacer& place, std::size_t& got) {
    got = 0;
    SetLastFileError(FileError::NotFound);
    std::string p;
    if (!ToPosixPath(path, p)) return ReadStatus::Missing;
    struct stat st;
    if (::stat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return ReadStatus::Missing;
    // A pipe or a device is no file to read whole: opening a pipe would wait for a writer for ever.
    if (!S_ISREG(st.st_mode)) return ReadStatus::CannotOpen;
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetLastFileError(FileErrorOf(errno));
        return errno == ENOENT ? ReadStatus::Missing : ReadStatus::CannotOpen;
    }
    SetLastFileError(FileError::Other);
    // Closed however the reading ends: the placer and the caller's own reading may throw.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return ReadStatus::CannotOpen;
    // The length the directory entry gives is read; a short read gives what was there.
    const auto size = static_cast<std::size_t>(st.st_size);
    auto readAt = [fd](char* into, std::size_t count, std::size_t offset) {
        std::size_t done = 0;
        while (done < count) {
            const ssize_t n = ::pread(fd, into + done, count - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    };
    char head[4];
    const std::size_t headSize = readAt(head, size < 4 ? size : 4, 0);
    const ReadPlacement where = place(size, head, headSize);
    got = where.ReadAsPlaced(size, readAt);
    SetLastFileError(FileError::None);
    return ReadStatus::Ok;
}

bool disk::ReplaceFileContent(const String& path, const ContentProducer& produce, bool flush) {
    std::string target;
    if (!ToPosixPath(path, target)) return Fail(FileError::NotFound);
    // A symbolic link is followed: the file it points to is replaced and the link stays.
    char resolved[PATH_MAX];
    struct stat lst;
    if (::lstat(target.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        if (::realpath(target.c_str(), resolved)) {
            target = resolved;
        } else {
            const ssize_t n = ::readlink(target.c_str(), resolved, sizeof resolved - 1);
            if (n <= 0) return Fail(FileError::NotFound);
            resolved[n] = '\0';
            std::string link(resolved);
            if (link[0] != '/') {
                const std::size_t slash = target.rfind('/');
                link = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + link;
            }
            target = link;
        }
    }
    struct stat st;
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) return Fail(FileError::Other);
    // A file without any write permission is read-only, whoever we are; it is never made writable.
    if (exists && (st.st_mode & 0222) == 0) return Fail(FileError::ReadOnly);

    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // The temporary file is ".NAME.zanvo-<maker>-XXXXXX": hidden, named after its target and its
    // maker. A long NAME is cut so that the whole name stays within the file system's limit.
    constexpr std::size_t kLongestOwnPart = 1 + (sizeof ".zanvo-ffffffff-XXXXXX" - 1);
    const std::string prefix = "." + name.substr(0, NAME_MAX - kLongestOwnPart) + ".zanvo-";
    const TemporaryNameForm<char> form{prefix, 6, ""};
    std::string temp = (slash == std::string::npos ? std::string() : folder) +
                       TemporaryNameStart(form, static_cast<ProcessId>(::getpid())) + "XXXXXX";
    std::vector<char> templ(temp.begin(), temp.end());
    templ.push_back('\0');
    const int fd = ::mkstemp(templ.data());
    if (fd < 0) {
        if (exists && (errno == EACCES || errno == EPERM || errno == EROFS)) {
            // In place, the content is made whole first: a producer that fails halfway must not
            // leave the target cut.
            Bytes content;
            if (!ProduceWhole(produce, content)) return Fail(FileError::Other);
            if (!WriteInPlace(target, content.data(), content.size())) return false;
            SetLastFileError(FileError::None);
            return true;
        }
        return Fail(FileErrorOf(errno));
    }
    temp = templ.data();
    // What is written is sent on its way to the disk whenever the writer catches up with the
    // making of the content, so that the flush at the end need not start by writing the pages out.
    // The flush still waits for the disk to make the data durable (of 2.3 ms for 2.4 MB, about 2 ms
    // remain once the pages are written out); flushing part of the file early, on the writer's
    // thread, made the save slower, not faster. A writer that has fallen behind writes the waiting
    // pieces first and sends them off together: starting write-back costs a third to a half of what
    // the write itself does, and paid for every piece it made the writer the slowest part of the save.
    off_t written = 0;
    off_t sent = 0;
    int error = 0; // the first failed call's errno
    WriteBehind behind([fd, &written, &sent, &error, flush](const char* piece, std::size_t n, bool more) {
        if (!WriteAll(fd, piece, n)) {
            error = errno;
            return false;
        }
        written += static_cast<off_t>(n);
#if defined(__linux__)
        if (!more && flush) {
            ::sync_file_range(fd, sent, written - sent, SYNC_FILE_RANGE_WRITE);
            sent = written;
        }
#else
        (void)more;
        (void)sent;
#endif
        return true;
    });
    bool ok = produce(behind.Sink());
    ok = behind.Finish() && ok;
    auto check = [&error](bool done) {
        if (!done && error == 0) error = errno;
        return done;
    };
    ok = ok && (!flush || check(::fsync(fd) == 0));
    // The file system's time of this write, against which earlier saves' temporary files are aged.
    struct stat madeAt;
    const bool timed = ok && ::fstat(fd, &madeAt) == 0;
    if (ok && exists) {
        ok = check(::fchmod(fd, st.st_mode & 07777) == 0);
        if (ok && (st.st_uid != ::geteuid() || st.st_gid != ::getegid()))
            (void)!::fchown(fd, st.st_uid, st.st_gid); // best effort: keep the owner where we may
    } else if (ok) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ok = check(::fchmod(fd, 0666 & ~mask) == 0);
    }
    if (!check(::close(fd) == 0)) ok = false;
    if (ok) ok = check(::rename(temp.c_str(), target.c_str()) == 0);
    if (!ok) {
        ::unlink(temp.c_str());
        // No errno: the content itself gave up (it would not read back in its encoding).
        return Fail(error != 0 ? FileErrorOf(error) : FileError::Other);
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        if (flush) ::fsync(dir);
        if (timed)
            RemoveLitter(dir, form, madeAt.st_mtime);
        else
            ::close(dir);
    }
    SetLastFileError(FileError::None);
    return true;
}

bool disk::FileExists(const String& path) {
    std::string p;
    struct stat st;
    return ToPosixPath(path, p) && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const String& path) {
    std::string p;
    struct stat st;
    return ToPosixPath(path, p) && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// Wildcard match with * and ?, without case, as the file system of Windows compares names.
bool MatchesMask(const char16_t* name, const char16_t* mask) {
    const char16_t* starMask = nullptr;
    const char16_t* starName = nullptr;
    while (*name) {
        if (*mask == u'*') {
            starMask = ++mask;
            starName = name;
        } else if (*mask == u'?' || (*mask && UpperCaseUnit(*mask) == UpperCaseUnit(*name))) {
            ++mask;
            ++name;
        } else if (starMask) {
            mask = starMask;
            name = ++starName;
        } else {
            return false;
        }
    }
    while (*mask == u'*')
        ++mask;
    return *mask == 0;
}

} // namespace

StringList ListDirectory(const String& folder, const String& mask, bool filesOnly) {
    StringList names;
    std::string p;
    if (folder.empty())
        p = ".";
    else if (!ToPosixPath(folder, p))
        return names;
    DIR* dir = ::opendir(p.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const String wide = Utf8ToWide(name.data(), name.size());
        if (!MatchesMask(wide.c_str(), mask.c_str())) continue;
        if (filesOnly) {
            struct stat st;
            const std::string full = p + (p.back() == '/' ? "" : "/") + name;
            if (::stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        }
        names.push_back(wide);
    }
    ::closedir(dir);
    return names;
}

bool CreateFolder(const String& path) {
    std::string p;
    if (!ToPosixPath(path, p)) return false;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    struct stat st;
    return ::mkdir(p.c_str(), 0777) == 0 || (::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

bool RemoveFile(const String& path) {
    std::string p;
    return ToPosixPath(path, p) && (::unlink(p.c_str()) == 0 || errno == ENOENT);
}

bool RemoveFolder(const String& path) {
    std::string p;
    return ToPosixPath(path, p) && ::rmdir(p.c_str()) == 0;
}

TimeStamp CurrentTime(bool local) {
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct tm parts;
    if (local)
        ::localtime_r(&now.tv_sec, &parts);
    else
        ::gmtime_r(&now.tv_sec, &parts);
    return {parts.tm_year + 1900,
            parts.tm_mon + 1,
            parts.tm_mday,
            parts.tm_hour,
            parts.tm_min,
            parts.tm_sec,
            static_cast<int>(now.tv_nsec / 1000000)};
}

String ExecutablePath() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return String();
    return FromPosixPath(std::string(buffer, static_cast<std::size_t>(n)));
}

String CurrentDirectory() {
    char buffer[PATH_MAX];
    if (!::getcwd(buffer, sizeof buffer)) return String();
    String dir = FromPosixPath(buffer);
    if (dir.size() > 3 && dir.back() == u'\\') dir.pop_back();
    return dir;
}

char16_t UpperCaseUnit(char16_t unit) {
    if (unit < 0x80) return (unit >= u'a' && unit <= u'z') ? static_cast<char16_t>(unit - 32) : unit;
    if (unit >= 0xD800 && unit <= 0xDFFF) return unit;
    const wint_t mapped = towupper_l(unit, Utf8Locale());
    return mapped <= 0xFFFF ? static_cast<char16_t>(mapped) : unit;
}

char16_t LowerCaseUnit(char16_t unit) {
    if (unit < 0x80) return (unit >= u'A' && unit <= u'Z') ? static_cast<char16_t>(unit + 32) : unit;
    if (unit >= 0xD800 && unit <= 0xDFFF) return unit;
    const wint_t mapped = towlower_l(unit, Utf8Locale());
    return mapped <= 0xFFFF ? static_cast<char16_t>(mapped) : unit;
}

void UpperCaseInPlace(char16_t* text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        text[i] = UpperCaseUnit(text[i]);
}

void LowerCaseInPlace(char16_t* text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        text[i] = LowerCaseUnit(text[i]);
}

namespace {

// The value of an environment variable; names are compared without case, as on Windows.
bool LookUpVariable(const String& name, String& value) {
    const std::string narrow = WideToUtf8(name);
    if (const char* v = std::getenv(narrow.c_str())) {
        value = Utf8ToWide(v, std::strlen(v));
        return true;
    }
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (!eq || eq == *e) continue;
        const String entry = Utf8ToWide(*e, static_cast<std::size_t>(eq - *e));
        if (entry.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i)
            same = UpperCaseUnit(entry[i]) == UpperCaseUnit(name[i]);
        if (same) {
            value = Utf8ToWide(eq + 1, std::strlen(eq + 1));
            return true;
        }
    }
    return false;
}

} // namespace

String ExpandEnvironmentStrings(const String& text) {
    String out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find(u'%', i);
        if (open == String::npos) {
            out.append(text, i, String::npos);
            break;
        }
        out.append(text, i, open - i);
        const std::size_t close = text.find(u'%', open + 1);
        if (close == String::npos) { // a lone percent sign stays with the rest of the text
            out.append(text, open, String::npos);
            break;
        }
        String value;
        const String name = text.substr(open + 1, close - open - 1);
        if (!name.empty() && LookUpVariable(name, value))
            out += value;
        else // an undefined reference stays as written, both percent signs included
            out.append(text, open, close - open + 1);
        i = close + 1;
    }
    return out;
}

void SetEnvironmentVariable(const String& name, const String* value) {
    const std::string n = WideToUtf8(name);
    if (value)
        ::setenv(n.c_str(), WideToUtf8(*value).c_str(), 1);
    else
        ::unsetenv(n.c_str());
}

} // namespace zanvo::platform
