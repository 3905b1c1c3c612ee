// Scratch folders and fixture access for the unit tests.
#include "TestSupport.h"

#include "foundation/TextEncoding.h"

#include <atomic>
#include <fstream>
#include <sstream>

namespace zanvo::test {

namespace {

// Off Windows an absolute path such as /tmp/a becomes Z:\tmp\a, so the code under test sees
// Windows paths on both systems.
String WindowsPathOf(const std::filesystem::path& path) {
#ifdef _WIN32
    // wchar_t has 16 bits on Windows, so copying unit by unit loses nothing.
    const std::wstring wide = path.wstring();
    return String(wide.begin(), wide.end());
#else
    String p = W(path.string());
    for (char16_t& c : p)
        if (c == u'/') c = u'\\';
    return u"Z:" + p;
#endif
}

} // namespace

TempDir::TempDir() {
    // Shared by all instances, so two folders made within the same second still get different
    // names.
    static std::atomic<int> counter{0};
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0;; ++attempt) {
        dir_ = base / ("zanvo-test-" + std::to_string(::time(nullptr)) + "-" + std::to_string(counter++) +
                       "-" + std::to_string(attempt));
        // create_directory returns false when the folder already exists, for instance from another
        // test process started in the same second; the next round then tries a new name. Other
        // errors throw.
        if (std::filesystem::create_directory(dir_)) break;
    }
}

TempDir::~TempDir() {
    // Collects errors from opening the folder, changing permissions and removing files, so that a
    // failed clean-up does not fail the test.
    std::error_code ec;
    // Read-only files made by tests must not stop the clean-up.
    for (auto& entry : std::filesystem::recursive_directory_iterator(dir_, ec))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir_, ec);
}

String TempDir::Path(const std::string& name) const {
    String p = WindowsPathOf(dir_);
    if (p.empty() || p.back() != u'\\') p += u'\\';
    return p + W(name);
}

// Replaces an existing file. Binary mode keeps line feeds from being expanded on Windows, so the
// bytes on disk are exactly those given. A subfolder in the name has to exist already.
void TempDir::Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A missing file reads as an empty string; use Exists to tell it from an empty file.
std::string TempDir::Read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool TempDir::Exists(const std::string& name) const {
    return std::filesystem::exists(dir_ / name);
}

// Takes a path with forward slashes as the build knows it: /src/a.bin becomes Z:\src\a.bin on
// either system.
String BuildMachinePath(const std::string& path) {
#ifdef _WIN32
    // The tests are built on Linux and run under Wine, where the Linux file system is drive Z:.
    String p = u"Z:" + W(path);
    for (char16_t& c : p)
        if (c == u'/') c = u'\\';
    return p;
#else
    return WindowsPathOf(std::filesystem::path(path));
#endif
}

String FixturePath(const std::string& name) {
    return BuildMachinePath(std::string(ZANVO_FIXTURES) + "/" + name);
}

std::string FixtureBytes(const std::string& name) {
#ifdef _WIN32
    // The fixture folder is named as on the build machine, so the Windows build has to go through
    // the Z: form to open it.
    const String windowsPath = FixturePath(name);
    const std::filesystem::path path(std::wstring(windowsPath.begin(), windowsPath.end()));
#else
    // Opened under its native name, since the Z: form means nothing to this file system.
    const std::filesystem::path path = std::filesystem::path(ZANVO_FIXTURES) / name;
#endif
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// One text per entry in logging order, repeats included.
std::vector<String> RecordingLog::Texts() const {
    std::vector<String> texts;
    for (const Entry& entry : entries)
        texts.push_back(entry.text);
    return texts;
}

// Same order as Texts, in a form that string literals can be compared with and failures can print.
std::vector<std::string> RecordingLog::Utf8() const {
    std::vector<std::string> lines;
    for (const Entry& entry : entries)
        lines.push_back(U8(entry.text));
    return lines;
}

// The sum of all steps logged so far, 0 when nothing was logged.
std::int32_t RecordingLog::TotalSteps() const {
    std::int32_t total = 0;
    for (const Entry& entry : entries)
        total += entry.step;
    return total;
}

String W(const std::string& utf8) {
    return Utf8ToWide(utf8.data(), utf8.size());
}

std::string U8(const String& text) {
    return WideToUtf8(text);
}

} // namespace zanvo::test
