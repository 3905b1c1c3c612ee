// The Windows backend on the real calls: the portable message formatter against wvsprintfW, saving
// next to other processes' handles and read-only files, the temporary files of a save, links,
// and the code pages that take no conversion flags. Built for Windows only.
#include "platform/win32/Win32Platform.h"
#include "TestSupport.h"
#include "config/MainConfiguration.h"
#include "config/Presets.h"
#include "foundation/MessageFormat.h"
#include "foundation/TextEncoding.h"
#include "ini/XIniFile.h"
#include "localization/Language.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace zanvo {
namespace {

using test::TempDir;

const wchar_t* W(const String& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

// ---- the message formatter against wvsprintfW ------------------------------------------------------

// One argument: a string when `text` is set, a 32-bit number otherwise.
struct Arg {
    const char16_t* text;
    std::uint32_t number;
};
Arg T(const char16_t* text) {
    return {text, 0};
}
Arg N(std::int64_t number) {
    return {nullptr, static_cast<std::uint32_t>(number)};
}

String Portable(const String& format, const std::vector<Arg>& args) {
    auto arg = [&](std::size_t i) {
        return args[i].text ? FormatArg(args[i].text) : FormatArg(args[i].number);
    };
    switch (args.size()) {
    case 0:
        return FormatMessageText(format, {});
    case 1:
        return FormatMessageText(format, {arg(0)});
    case 2:
        return FormatMessageText(format, {arg(0), arg(1)});
    case 3:
        return FormatMessageText(format, {arg(0), arg(1), arg(2)});
    default:
        return FormatMessageText(format, {arg(0), arg(1), arg(2), arg(3)});
    }
}

int CallWvsprintf(wchar_t* buffer, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int length = ::wvsprintfW(buffer, format, args);
    va_end(args);
    return length;
}

String Real(const String& format, const std::vector<Arg>& args) {
    // On x86-64 every variadic argument takes one 8-byte slot: a number read as int takes its low
    // half, a string its pointer.
    // Every case passes at most four; one it does not pass would be read from whatever the stack
    // holds there.
    std::uintptr_t slots[4] = {};
    EXPECT_LE(args.size(), 4u);
    for (std::size_t i = 0; i < args.size() && i < 4; ++i)
        slots[i] = args[i].text ? reinterpret_cast<std::uintptr_t>(args[i].text) : args[i].number;
    std::vector<wchar_t> buffer(kMessageBufferUnits + 16, L'#');
    CallWvsprintf(buffer.data(), W(format), slots[0], slots[1], slots[2], slots[3]);
    // The text is what the buffer holds up to its terminator, which must lie within 1024 units.
    const std::size_t length = ::wcsnlen(buffer.data(), kMessageBufferUnits);
    EXPECT_LT(length, kMessageBufferUnits);
    return String(reinterpret_cast<const char16_t*>(buffer.data()), length);
}

TEST(Win32MessageFormat, MatchesWvsprintfW) {
    const String longText(1500, u'x');
    const String nearlyFull(1020, u'y');
    struct Case {
        String format;
        std::vector<Arg> args;
    };
    const Case cases[] = {
        {u"plain text", {}},
        {u"Applying %s...", {T(u"Ocean.znv")}},
        {u"%s and %s", {T(u"one"), T(u"")}},
        {u"[%5s][%-5s]", {T(u"ab"), T(u"cd")}},
        {u"[%.2s][%5.2s][%-5.2s]", {T(u"abcdef"), T(u"abcdef"), T(u"abcdef")}},
        {u"[%.0s][%05s]", {T(u"abc"), T(u"ab")}},
        {u"%d|%d|%d", {N(0), N(-20), N(2147483647)}},
        {u"%d|%i|%i", {N(-2147483647 - 1), N(-42), N(42)}},
        {u"%u|%u", {N(0xFFFFFFFF), N(7)}},
        {u"%hu|%hu|%hd", {N(0x12345), N(0xFFFF), N(0xFFFF)}},
        {u"%ld|%lu|%lx", {N(-7), N(0xFFFFFFFF), N(0xBEEF)}},
        {u"%x|%X|%x", {N(255), N(0xABCDEF), N(0)}},
        {u"%#x|%#X|%#5x", {N(255), N(255), N(1)}},
        {u"#%02X%02X%02X", {N(255), N(128), N(0)}},
        {u"%02X|%02x|%04X", {N(5), N(0xABC), N(0x12345)}},
        {u"\\red%hu\\green%hu\\blue%hu;", {N(255), N(128), N(0)}},
        {u"[%-5d][%5d][%-5d]", {N(42), N(-42), N(-42)}},
        {u"[%05d][%05d][%-05d]", {N(42), N(-42), N(42)}},
        {u"[%.3d][%.3d][%6.3d]", {N(7), N(-7), N(7)}},
        {u"[%08.3d][%3d]", {N(-7), N(123456)}},
        {u"[%c][%3c][%-3c]", {N(u'A'), N(u'x'), N(0x416)}},
        {u"[%hc][%C][%lC][%wc]", {N(0xE9), N(0x80), N(0x416), N(0x416)}},
        {u"a%cb", {N(0)}},
        {u"[%p][%p]", {N(0xDEADBEEF), N(0)}},
        {u"[%ws][%ls][%5.2q]", {T(u"wide"), T(u"long")}},
        {u"[%#06x][%#-6x][%#.4X]", {N(26), N(26), N(26)}},
        {u"[%#5d]", {N(5)}}, // the prefix counts for decimals too, and the text ends after the digits
        {u"100%% done, %%%d%%", {N(5)}},
        {u"%q|%5q|%-5q|%05q", {}},
        {u"%y%d", {N(5)}},
        {u"%*d|%.*d", {}},
        {u"%", {}},
        {u"50%", {}},
        {u"value %d%", {N(3)}},
        {u"%-", {}},
        {u"%05", {}},
        {u"%l", {}},
        {u"[%s]", {T(longText.c_str())}},
        {longText + u"%d", {N(1)}},
        {nearlyFull + u"%d", {N(123456)}},
        {nearlyFull + u"%s", {T(u"abcdef")}},
        {nearlyFull + u"%8d", {N(1)}},
        {nearlyFull + u"%%%%%%%%", {}},
        {nearlyFull + u"%-8d|", {N(1)}},
        {nearlyFull + u"%.5s", {T(u"abcdefgh")}},
        {nearlyFull + u"%05d", {N(-1)}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "case " << index++ << ": " << test::U8(c.format.substr(0, 40)));
        EXPECT_EQ(test::U8(Portable(c.format, c.args)), test::U8(Real(c.format, c.args)));
    }
}

// ---- saving next to other handles, read-only files, temporary files --------------------------------

// Runs a test body with each of the two ways a file is put in place: MoveFileExW (Wine's path and a
// new file's) and ReplaceFileW (the path Windows takes for an existing file).
class Win32SaveTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { platform::UseReplaceFileUnderWine(GetParam()); }
    void TearDown() override { platform::UseReplaceFileUnderWine(false); }
};

std::vector<std::string> Entries(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Native()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_P(Win32SaveTest, FileHeldOpenWithoutSharingIsNeitherReadNorWritten) {
    TempDir dir;
    const std::string old = "[S]\r\nk=old\r\n";
    dir.Write("held.ini", old);
    HANDLE held = ::CreateFileW(W(dir.Path("held.ini")), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    TTextFile file;
    EXPECT_FALSE(LoadTextFile(dir.Path("held.ini"), file));
    Bytes bytes;
    EXPECT_EQ(platform::ReadWholeFile(dir.Path("held.ini"), bytes), platform::ReadStatus::CannotOpen);
    EXPECT_EQ(LoadXIniFile(dir.Path("held.ini")), nullptr);
    EXPECT_FALSE(SaveTextFile(dir.Path("held.ini"), u"[S]\r\nk=new\r\n", teAnsi));

    ::CloseHandle(held);
    EXPECT_EQ(dir.Read("held.ini"), old);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"held.ini"});
}

// Configuration files another process holds without sharing are read like missing ones, and the
// program's Config.ini is then never written: its content could not be read, so it would be lost.
TEST(Win32Configuration, FilesThatCannotBeOpenedGiveDefaultsAndAreNotOverwritten) {
    TempDir dir;
    const std::string config = "[Configuration]\r\nCloseProcessWait=5\r\nLastCategory=Old\r\n";
    dir.Write("Config.ini", config);
    dir.Write("P.znv", "[Configuration]\r\nName=Held\r\n");
    dir.Write("Held.lng", "LCID=1049\r\n");
    std::vector<HANDLE> held;
    for (const char* name : {"Config.ini", "P.znv", "Held.lng"})
        held.push_back(::CreateFileW(W(dir.Path(name)), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    for (HANDLE h : held)
        ASSERT_NE(h, INVALID_HANDLE_VALUE);

    auto info = LoadProgramConfigurationFrom(dir.Path());
    EXPECT_EQ(info->Configuration.CloseProcessWait, 3000);
    const auto category = LoadCategory(dir.Path(), info); // its Config.ini is the held one
    EXPECT_EQ(category->Configuration.Name, category->FolderName);
    EXPECT_EQ(category->Configuration.CloseProcessWait, 3000);
    EXPECT_EQ(LoadPreset(dir.Path("P.znv"), NewEmptyCategoryInfo())->Configuration.Name, u"P.znv");

    struct Window : IConfigurationWindow {
        bool SavePositionChecked() const override { return false; }
        bool IsMaximized() const override { return false; }
        TWindowBounds Bounds() const override { return {}; }
        TWindowBounds RestoredBounds() const override { return {}; }
    } window;
    info->Configuration.LastCategory = u"New";
    SaveProgramConfigurationTo(dir.Path(), window, *info);

    struct Texts : ILanguageWindow {
        void ApplyInterfaceTexts(const TInterfaceTexts&) override {}
        void RefreshInfoTexts() override {}
    } texts;
    TMainConfiguration languages;
    languages.LanguagesDirectoryResolved = dir.Path();
    LoadLanguage(texts, u"Held", languages);
    EXPECT_EQ(languages.LanguageLCID, u"0");

    for (HANDLE h : held)
        ::CloseHandle(h);
    EXPECT_EQ(dir.Read("Config.ini"), config);
}

TEST_P(Win32SaveTest, ReadOnlyFileKeepsItsContentAndAttribute) {
    TempDir dir;
    const std::string old = "[S]\r\nk=old\r\n";
    dir.Write("ro.ini", old);
    const String path = dir.Path("ro.ini");
    ASSERT_TRUE(::SetFileAttributesW(W(path), FILE_ATTRIBUTE_READONLY));

    EXPECT_FALSE(SaveTextFile(path, u"[S]\r\nk=new\r\n", teUtf8));
    EXPECT_EQ(dir.Read("ro.ini"), old);
    const DWORD attributes = ::GetFileAttributesW(W(path));
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"ro.ini"});
}

TEST_P(Win32SaveTest, SaveLeavesNoTemporaryFileBehind) {
    TempDir dir;
    dir.Write("other.txt", "x");
    dir.Write("existing.ini", std::string(5000, 'o'));
    struct Case {
        const char* name;
        String text;
        std::string bytes;
    };
    const Case cases[] = {
        {"existing.ini", u"[S]\r\nk=\u00E9\r\n", "[S]\r\nk=\xE9\r\n"}, // shorter than before
        {"existing.ini", u"", ""},
        {"created.ini", u"[T]\r\n", "[T]\r\n"},
        {"created.ini", String(3000, u'z'), std::string(3000, 'z')}, // longer than before
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(SaveTextFile(dir.Path(c.name), c.text, teAnsi));
        EXPECT_EQ(dir.Read(c.name), c.bytes);
    }
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"created.ini", "existing.ini", "other.txt"}));
}

TEST_P(Win32SaveTest, LitterOfEndedProcessesGoesAndThatOfRunningProcessesStays) {
    // Another process that runs: this test program, started suspended.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION other{};
    const String exe = platform::ExecutablePath();
    ASSERT_TRUE(::CreateProcessW(W(exe), nullptr, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                                 &startup, &other));
    ::CloseHandle(other.hThread);
    auto litter = [&other](const char* unique) {
        char name[40];
        std::snprintf(name, sizeof name, "~zv%lx-%s.tmp", static_cast<unsigned long>(other.dwProcessId),
                      unique);
        return std::string(name);
    };
    TempDir dir;
    dir.Write("t.ini", "old");
    dir.Write(litter("0000aaaa"), "running");
    EXPECT_TRUE(SaveTextFile(dir.Path("t.ini"), u"one", teAnsi));
    EXPECT_TRUE(dir.Exists(litter("0000aaaa")));

    // Ended, while a handle still keeps the process's object; then gone altogether.
    ::TerminateProcess(other.hProcess, 1);
    ASSERT_EQ(::WaitForSingleObject(other.hProcess, 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(SaveTextFile(dir.Path("t.ini"), u"two", teAnsi));
    EXPECT_FALSE(dir.Exists(litter("0000aaaa")));
    ::CloseHandle(other.hProcess);
    dir.Write(litter("0000bbbb"), "ended");
    EXPECT_TRUE(SaveTextFile(dir.Path("t.ini"), u"three", teAnsi));
    EXPECT_EQ(dir.Read("t.ini"), "three");
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"t.ini"});
}

INSTANTIATE_TEST_SUITE_P(BothWays, Win32SaveTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& way) {
                             return way.param ? "ReplaceFileW" : "MoveFileExW";
                         });

#ifdef ZANVO_LINK_FOLDER
// Wine cannot make a symbolic link itself (its CreateSymbolicLinkW answers success and makes
// nothing), so the build makes link.ini -> target.ini in a folder of its own.
TEST(Win32Save, SaveThroughASymbolicLinkReplacesTheFileItLeadsTo) {
    const String folder = test::BuildMachinePath(ZANVO_LINK_FOLDER) + u"\\";
    const String link = folder + u"link.ini", target = folder + u"target.ini";
    ASSERT_TRUE(SaveTextFile(target, u"old", teAnsi));
    if (!platform::FileExists(link))
        GTEST_SKIP() << "the build could not make the link in " << ZANVO_LINK_FOLDER;

    ASSERT_TRUE(SaveTextFile(link, u"new", teAnsi));
    Bytes bytes;
    ASSERT_EQ(platform::ReadWholeFile(target, bytes), platform::ReadStatus::Ok);
    EXPECT_EQ(bytes, "new") << "the file the link leads to gets the content";
    ASSERT_TRUE(SaveTextFile(target, u"direct", teAnsi));
    ASSERT_EQ(platform::ReadWholeFile(link, bytes), platform::ReadStatus::Ok);
    EXPECT_EQ(bytes, "direct") << "the link still leads to the file";
    const StringList entries = platform::ListDirectory(folder, u"*", false);
    EXPECT_EQ(entries.size(), 2u) << "no temporary file is left";
}
#endif

// ---- code pages -------------------------------------------------------------------------------------

TEST(Win32CodePages, ConvertInCodePagesWithAndWithoutFlags) {
    struct Case {
        unsigned codePage;
        String text;
        std::string bytes;
    };
    const Case cases[] = {
        {1252, u"a=e\u0301\u20AC\u0416", "a=\xE9\x80?"},
        {1251, u"\u0416\u0451\u4E2D", "\xC6\xB8?"},
        {65001, u"e\u0301\u20AC\U0001F600", "e\xCC\x81\xE2\x82\xAC\xF0\x9F\x98\x80"}, // UTF-8 takes no flags
        {65000, u"a+b", "a+-b"},                                                      // UTF-7 neither
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        EXPECT_EQ(platform::WideToCodePageBytes(c.codePage, c.text), c.bytes);
    }
    // Back from UTF-8, malformed bytes become U+FFFD; 1251 maps every byte.
    EXPECT_EQ(platform::CodePageToWide(65001, "a\xC3\xA9\xFF", 4), u"a\u00E9\uFFFD");
    EXPECT_EQ(platform::CodePageToWide(1251, "\xC6\xB8", 2), u"\u0416\u0451");
}

} // namespace
} // namespace zanvo
