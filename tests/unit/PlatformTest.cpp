// The file, folder and case-mapping services of the platform layer, the same expectations on both
// backends: the POSIX one natively and the Windows one under Wine.
#include "platform/Platform.h"
#include "TestSupport.h"
#include "foundation/PathHelpers.h"
#include "platform/HelperThreads.h"
#include "platform/TemporaryFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace zanvo {
namespace {

using test::TempDir;

StringList Sorted(StringList names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Platform, ReadWholeFileTellsWhatItFound) {
    TempDir dir;
    const std::string bytes = test::B("\xFF\xFE[\0S\0]\0\r\0\n\0\0\0tail");
    dir.Write("f.ini", bytes);
    dir.Write("empty.ini", "");
    std::filesystem::create_directory(dir.Native() / "sub");
    struct Case {
        String path;
        platform::ReadStatus status;
        std::string bytes;
    };
    const Case cases[] = {
        {dir.Path("f.ini"), platform::ReadStatus::Ok, bytes},
        {dir.Path("empty.ini"), platform::ReadStatus::Ok, ""},
        {dir.Path("missing.ini"), platform::ReadStatus::Missing, ""},
        {dir.Path("sub"), platform::ReadStatus::Missing, ""},
        {dir.Path("no-folder\\f.ini"), platform::ReadStatus::Missing, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::U8(c.path));
        Bytes read = "left over";
        EXPECT_EQ(platform::ReadWholeFile(c.path, read), c.status);
        EXPECT_EQ(read, c.bytes);
    }
}

TEST(Platform, PiecesWrittenBehindArriveWholeAndInOrderAndStopAtAFailure) {
    // Content in several pieces is written on a second thread (a large first piece at once): what
    // reaches the file must be every piece in order, and after a failed write nothing more, with
    // the failure reported. Pieces are copied (Put) or handed over in their buffers (Give), which
    // come back for reuse.
    struct Case {
        int pieces;
        int failAt;            // the write that fails (0-based), or -1
        std::size_t first = 0; // the size of the first piece, when it is large
    };
    for (const Case c :
         {Case{0, -1}, Case{1, -1}, Case{1, 0}, Case{2, -1}, Case{40, -1}, Case{40, 0}, Case{40, 1},
          Case{40, 17}, Case{1, -1, 3 << 20}, Case{5, -1, 3 << 20}, Case{5, 0, 3 << 20}})
        for (const bool give : {false, true}) {
            SCOPED_TRACE(give ? "handed over" : "copied");
            std::string written;
            int writes = 0;
            bool afterFailure = false;
            bool put = true;
            bool lastMore = false;
            {
                platform::WriteBehind behind([&](const char* data, std::size_t size, bool more) {
                    lastMore = more;
                    if (writes == c.failAt) {
                        ++writes;
                        return false;
                    }
                    afterFailure = afterFailure || (c.failAt >= 0 && writes > c.failAt);
                    ++writes;
                    written.append(data, size);
                    return true;
                });
                std::string expected;
                platform::ContentBuffer buffer;
                for (int i = 0; i < c.pieces; ++i) {
                    std::string piece(i == 0 && c.first ? c.first
                                                        : static_cast<std::size_t>(1 + i * 997 % 5000),
                                      static_cast<char>('a' + i % 26));
                    expected += piece;
                    if (!give) {
                        put = behind.Put(piece.data(), piece.size()) && put;
                        continue;
                    }
                    // A buffer given back is reused when it has room, as a producer does.
                    if (buffer.capacity < piece.size())
                        buffer =
                            platform::ContentBuffer{std::make_unique<char[]>(piece.size()), 0, piece.size()};
                    std::memcpy(buffer.data.get(), piece.data(), piece.size());
                    buffer.size = piece.size();
                    put = behind.Give(buffer) && put;
                    EXPECT_EQ(buffer.size, 0u);
                    EXPECT_EQ(buffer.data == nullptr, buffer.capacity == 0);
                }
                const bool ok = behind.Finish();
                EXPECT_EQ(ok, c.failAt < 0) << c.pieces << " " << c.failAt;
                if (c.failAt < 0) {
                    EXPECT_EQ(written, expected) << c.pieces;
                    EXPECT_FALSE(lastMore) << "the last write is told that nothing follows";
                }
            }
            EXPECT_FALSE(afterFailure) << c.pieces << " " << c.failAt;
            if (c.failAt < 0) {
                EXPECT_TRUE(put);
            } else if (c.failAt + 3 < c.pieces) {
                EXPECT_FALSE(put) << "the maker hears of the failure";
            }
        }
}

TEST(Platform, AWriterThatFellBehindHearsThatMorePiecesWait) {
    // The first write is held up until the maker has put all three pieces: the second write then
    // knows that the third waits, and the third that nothing does.
    std::atomic<bool> release{false};
    std::vector<bool> more;
    {
        platform::WriteBehind behind([&](const char*, std::size_t, bool waiting) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (more.empty() && !release.load() && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            more.push_back(waiting);
            return true;
        });
        for (const char piece : {'a', 'b', 'c'})
            ASSERT_TRUE(behind.Put(&piece, 1));
        release = true;
        ASSERT_TRUE(behind.Finish());
    }
    ASSERT_EQ(more.size(), 3u);
    EXPECT_TRUE(more[1]);
    EXPECT_FALSE(more[2]);
}

TEST(Platform, HelperJobsEachRunOnceAlsoWhenStartedTogether) {
    // One helper thread is kept for the process and serves one job at a time; a job started while it
    // is busy gets a thread of its own. Two jobs that wait for each other must both run at once.
    {
        std::atomic<int> arrived{0};
        const auto meet = [&arrived](bool& met) {
            ++arrived;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (arrived.load() < 2 && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            met = arrived.load() == 2;
        };
        bool metA = false, metB = false;
        platform::HelperJob a, b;
        ASSERT_TRUE(a.Start([&] { meet(metA); }));
        EXPECT_FALSE(a.Start([] {})) << "one job at a time";
        ASSERT_TRUE(b.Start([&] { meet(metB); }));
        a.Join();
        b.Join();
        EXPECT_TRUE(metA && metB);
    }
    // Jobs started and waited for by several threads at once, again and again, each run once and
    // are over when Join returns; the kept thread is woken ahead now and then, also when nothing
    // follows for longer than it waits.
    platform::WarmHelper();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::atomic<int> ran{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&ran] {
            for (int i = 0; i < 300; ++i) {
                if (i % 3 == 0) platform::WarmHelper();
                int mine = 0;
                platform::HelperJob job;
                if (!job.Start([&mine, &ran] {
                        ++mine;
                        ++ran;
                    }))
                    continue;
                job.Join();
                EXPECT_EQ(mine, 1);
            }
        });
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(ran.load(), 1200);
}

TEST(Platform, ExistenceTellsFilesFromFolders) {
    TempDir dir;
    dir.Write("f.ini", "x");
    std::filesystem::create_directory(dir.Native() / "sub");
    struct Case {
        String path;
        bool file, folder;
    };
    const Case cases[] = {
        {dir.Path("f.ini"), true, false},
        {dir.Path("sub"), false, true},
        {dir.Path("sub\\"), false, true},
        {dir.Path("missing"), false, false},
        {dir.Path("sub\\missing.ini"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::U8(c.path));
        EXPECT_EQ(platform::FileExists(c.path), c.file);
        EXPECT_EQ(platform::DirectoryExists(c.path), c.folder);
    }
}

TEST(Platform, ListDirectoryMatchesTheMaskWithoutCase) {
    TempDir dir;
    for (const char* name : {"a.znv", "B.ZNV", "x1.znv", "x12.znv", "c.ini"})
        dir.Write(name, "x");
    std::filesystem::create_directory(dir.Native() / "sub.znv");
    struct Case {
        String mask;
        bool filesOnly;
        StringList names; // sorted
    };
    const Case cases[] = {
        {u"*.znv", true, {u"B.ZNV", u"a.znv", u"x1.znv", u"x12.znv"}},
        {u"*.znv", false, {u"B.ZNV", u"a.znv", u"sub.znv", u"x1.znv", u"x12.znv"}},
        {u"*.ZnV", true, {u"B.ZNV", u"a.znv", u"x1.znv", u"x12.znv"}},
        {u"x?.znv", true, {u"x1.znv"}},
        {u"*", true, {u"B.ZNV", u"a.znv", u"c.ini", u"x1.znv", u"x12.znv"}},
        {u"*", false, {u"B.ZNV", u"a.znv", u"c.ini", u"sub.znv", u"x1.znv", u"x12.znv"}},
        {u"*.lng", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::U8(c.mask) + (c.filesOnly ? " files" : " all"));
        EXPECT_EQ(Sorted(platform::ListDirectory(dir.Path(), c.mask, c.filesOnly)), c.names);
    }
    EXPECT_TRUE(platform::ListDirectory(dir.Path("missing\\"), u"*", false).empty());
}

TEST(Platform, ExecutableAndCurrentDirectoryAreUsablePaths) {
    const String exe = platform::ExecutablePath();
    SCOPED_TRACE(test::U8(exe));
    EXPECT_TRUE(IsAbsolutePath(exe));
    EXPECT_TRUE(platform::FileExists(exe));
    String name = FileNameOf(exe);
    platform::LowerCaseInPlace(name.data(), name.size());
    EXPECT_EQ(name, test::kWindowsBuild ? u"zanvo_unit_tests.exe" : u"zanvo_unit_tests");

    const String dir = platform::CurrentDirectory();
    SCOPED_TRACE(test::U8(dir));
    EXPECT_TRUE(IsAbsolutePath(dir));
    EXPECT_TRUE(platform::DirectoryExists(dir));
    EXPECT_TRUE(dir.size() == 3 || dir.back() != u'\\') << "a trailing backslash only on a drive root";
}

TEST(Platform, TemporaryNamesParseOnlyInTheirExactForm) {
    // The two forms the backends use: named after the target on POSIX, short on Windows.
    const platform::TemporaryNameForm<char> beside{".t.ini.zanvo-", 6, ""};
    const platform::TemporaryNameForm<char16_t> windows{u"~zv", 8, u".tmp"};
    struct Case {
        std::string name; // UTF-8; parsed as bytes in the first form and as UTF-16 in the second
        bool windowsForm;
        bool parses;
        platform::ProcessId maker;
    };
    const Case cases[] = {
        {".t.ini.zanvo-1f3a-Ab3dE9", false, true, 0x1f3a},
        {".t.ini.zanvo-ffffffff-zzzzzz", false, true, 0xffffffff},
        {".t.ini.zanvo-1-000000", false, true, 1},
        {".t.ini.zanvo-0-abcdef", false, false, 0},         // no process has the id 0
        {".t.ini.zanvo-01f-abcdef", false, false, 0},       // a leading zero
        {".t.ini.zanvo-1F3A-abcdef", false, false, 0},      // upper-case digits
        {".t.ini.zanvo-100000000-abcdef", false, false, 0}, // more digits than an id has
        {".t.ini.zanvo-g1-abcdef", false, false, 0},
        {".t.ini.zanvo--abcdef", false, false, 0},
        {".t.ini.zanvo-1f-abcde", false, false, 0},   // unique part too short
        {".t.ini.zanvo-1f-abcdefg", false, false, 0}, // and too long
        {".t.ini.zanvo-1f-abc.ef", false, false, 0},
        {".t.ini.zanvo-1f-abc\xC3\xA9", false, false, 0},
        {".t.ini.zanvo-Ab3dE9", false, false, 0},    // without a maker
        {".u.ini.zanvo-1f-abcdef", false, false, 0}, // another target's
        {".t.ini.zanvo-1f-abcdef.tmp", false, false, 0},
        {"t.ini.zanvo-1f-abcdef", false, false, 0},
        {"", false, false, 0},
        {"~zv1a2b-0badf00d.tmp", true, true, 0x1a2b},
        {"~zv7ffffff0-ZZZZZZZZ.tmp", true, true, 0x7ffffff0},
        {"~zv1a2b-0badf00d.bak", true, false, 0}, // a backup is not litter
        {"~zv0badf00d.tmp", true, false, 0},
        {"~ZV1a2b-0badf00d.tmp", true, false, 0},
        {"~zv1a2b-0badf00d.TMP", true, false, 0},
        {"~zv1a2b-0badf00d.tmp.x", true, false, 0},
        {"x~zv1a2b-0badf00d.tmp", true, false, 0},
        {"~zv1a2b-0badf00\xD9\xA1.tmp", true, false, 0},  // an Arabic-Indic digit
        {"~zv\xEF\xBC\x91-0badf00d.tmp", true, false, 0}, // a full-width digit
        {"~zv.tmp", true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ProcessId maker = 0;
        const bool parses =
            c.windowsForm ? platform::ParseTemporaryName(std::u16string_view(test::W(c.name)), windows, maker)
                          : platform::ParseTemporaryName(std::string_view(c.name), beside, maker);
        EXPECT_EQ(parses, c.parses);
        if (parses) {
            EXPECT_EQ(maker, c.maker);
        }
    }
    // What a maker names is read back as that maker.
    for (const platform::ProcessId maker : {1u, 0xfu, 0x10u, 0x1f3au, 0xabcdefu, 0x7ffffff0u, 0xffffffffu}) {
        SCOPED_TRACE(maker);
        platform::ProcessId read = 0;
        EXPECT_TRUE(platform::ParseTemporaryName(
            std::string_view(platform::TemporaryNameStart(beside, maker) + "aZ09xy"), beside, read));
        EXPECT_EQ(read, maker);
        read = 0;
        EXPECT_TRUE(platform::ParseTemporaryName(
            std::u16string_view(platform::TemporaryNameStart(windows, maker) + u"0123abcd.tmp"), windows,
            read));
        EXPECT_EQ(read, maker);
    }
    EXPECT_EQ(platform::TemporaryNameStart(beside, 0x1f3a), ".t.ini.zanvo-1f3a-");
    EXPECT_EQ(platform::TemporaryNameStart(windows, 0xffffffff), u"~zvffffffff-");
}

TEST(Platform, ATemporaryFileIsLitterWhenItsMakerIsGoneOrItIsOlderThanAnySave) {
    const std::int64_t now = 1'700'000'000;
    const std::int64_t day = platform::kTemporaryFileLifetimeSeconds;
    struct Case {
        bool makerRuns;
        std::int64_t age; // seconds before now
        bool litter;
        bool asked; // whether the rule had to ask about the maker
    };
    const Case cases[] = {
        {true, 0, false, true},       {false, 0, true, true},        {true, 600, false, true},
        {false, 600, true, true},     {true, day, false, true},      {false, day, true, true},
        {true, day + 1, true, false}, {false, day + 1, true, false}, {true, 30 * day, true, false},
        {true, -3600, false, true}, // modified "in the future"
        {false, -3600, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.age) + (c.makerRuns ? " runs" : " gone"));
        std::vector<platform::ProcessId> asked;
        const bool litter = platform::IsLitter(0x1f3a, now - c.age, now, [&](platform::ProcessId id) {
            asked.push_back(id);
            return c.makerRuns;
        });
        EXPECT_EQ(litter, c.litter);
        EXPECT_EQ(asked,
                  c.asked ? std::vector<platform::ProcessId>{0x1f3a} : std::vector<platform::ProcessId>{});
    }
}

platform::ProcessId OwnProcessId() {
#ifdef _WIN32
    return static_cast<platform::ProcessId>(::_getpid());
#else
    return static_cast<platform::ProcessId>(::getpid());
#endif
}

std::string Hex(platform::ProcessId id) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(id));
    return text;
}

TEST(Platform, ASaveRemovesTheLitterOfEarlierSavesAndNothingElse) {
    TempDir dir;
    dir.Write("t.ini", "old");
    // No process has this id on either system (Linux counts to 2^22 at most, Windows ids stay far lower).
    const platform::ProcessId gone = 0x7ffffff0;
    const platform::ProcessId self = OwnProcessId();
    using std::chrono::hours;
    // A name in the backend's form: the maker, then a unique part.
    auto temporary = [](platform::ProcessId maker, const std::string& unique) {
        return test::kWindowsBuild ? "~zv" + Hex(maker) + "-" + unique + "00.tmp"
                                   : ".t.ini.zanvo-" + Hex(maker) + "-" + unique;
    };
    struct Case {
        std::string name;
        hours age;
        bool removed;
    };
    std::vector<Case> cases = {
        {temporary(gone, "a1b2c3"), hours(0), true},
        {temporary(gone, "a1b2c4"), hours(72), true},
        {temporary(gone, "a1b2c5"), hours(-2), true}, // modified "in the future"
        {temporary(self, "a1b2c6"), hours(0), false}, // another save of this process at work
        {temporary(self, "a1b2c7"), hours(23), false},
        {temporary(self, "a1b2c8"), hours(25), true},
        // Names of other forms, however old.
        {temporary(gone, "a1b2c"), hours(72), false},
        {test::kWindowsBuild ? "~zv0badf00d.tmp" : ".t.ini.zanvo-Ab3dE9", hours(72), false},
        {test::kWindowsBuild ? "~zv" + Hex(gone) + "-0badf00d.bak" : ".u.ini.zanvo-" + Hex(gone) + "-a1b2c3",
         hours(72), false},
        {test::kWindowsBuild ? "~zv0" + Hex(gone) + "-0badf00d.tmp"
                             : ".t.ini.zanvo-0" + Hex(gone) + "-a1b2c3",
         hours(72), false},
        {"u.ini", hours(72), false},
    };
#ifndef _WIN32
    cases.push_back({temporary(static_cast<platform::ProcessId>(::getppid()), "d1e2f3"), hours(0), false});
#endif
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const Case& c : cases) {
        dir.Write(c.name, "left " + c.name);
        std::filesystem::last_write_time(dir.Native() / c.name, now - c.age);
    }
    // A folder with a litter name is no file of ours.
    const std::string folder = temporary(gone, "f0f0f0");
    std::filesystem::create_directory(dir.Native() / folder);

    ASSERT_TRUE(platform::ReplaceFileContent(dir.Path("t.ini"), "new", 3));
    EXPECT_EQ(dir.Read("t.ini"), "new");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dir.Exists(c.name), !c.removed);
        if (!c.removed) {
            EXPECT_EQ(dir.Read(c.name), "left " + c.name);
        }
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.Native() / folder));
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Native()))
        (void)entry, ++entries;
    EXPECT_EQ(entries, 2 + static_cast<std::size_t>(std::count_if(cases.begin(), cases.end(),
                                                                  [](const Case& c) { return !c.removed; })));
}

TEST(Platform, ATargetWithTheLongestNameHasATemporaryFileThatFitsBesideIt) {
    if (test::kWindowsBuild)
        GTEST_SKIP() << "Windows' temporary names are short; its paths are limited first";
    TempDir dir;
    const std::string name(255, 'n');
    dir.Write(name, "old");
    // Its temporary names are cut to 232 bytes of the target's name.
    const std::string litter = "." + name.substr(0, 232) + ".zanvo-7ffffff0-a1b2c3";
    dir.Write(litter, "left");
    ASSERT_TRUE(platform::ReplaceFileContent(dir.Path(name), "new", 3));
    EXPECT_EQ(dir.Read(name), "new");
    EXPECT_FALSE(dir.Exists(litter));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Native()), {}), 1);
}

TEST(Platform, CaseMappingOfSingleUnitsAndBuffersAgree) {
    struct Case {
        char16_t unit, upper, lower;
    };
    const Case cases[] = {
        {u'a', u'A', u'a'},       {u'Z', u'Z', u'z'},       {u'1', u'1', u'1'},
        {u'[', u'[', u'['},       {0x00E9, 0x00C9, 0x00E9}, {0x00C9, 0x00C9, 0x00E9},
        {0x00FF, 0x0178, 0x00FF}, {0x0436, 0x0416, 0x0436}, {0x0401, 0x0401, 0x0451},
        {0x03C9, 0x03A9, 0x03C9}, {0xD801, 0xD801, 0xD801}, {0xDC28, 0xDC28, 0xDC28},
        {0xFFFD, 0xFFFD, 0xFFFD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.unit));
        EXPECT_EQ(platform::UpperCaseUnit(c.unit), c.upper);
        EXPECT_EQ(platform::LowerCaseUnit(c.unit), c.lower);
    }
    // Every code unit of the plane, one by one and as one buffer, maps the same.
    String all(0x10000 - 1, u'\0');
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<char16_t>(i + 1);
    String upper = all, lower = all;
    platform::UpperCaseInPlace(upper.data(), upper.size());
    platform::LowerCaseInPlace(lower.data(), lower.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        ASSERT_EQ(upper[i], platform::UpperCaseUnit(all[i])) << "unit " << static_cast<int>(all[i]);
        ASSERT_EQ(lower[i], platform::LowerCaseUnit(all[i])) << "unit " << static_cast<int>(all[i]);
    }
}

} // namespace
} // namespace zanvo
