// Unified diffs (exact output for small cases; for random texts, applying the diff gives the new
// text) and dry runs (nothing written or started, sections on one file accumulate, the report).
#include "engine/DryRun.h"
#include "TestSupport.h"
#include "foundation/LineDiff.h"
#include "progress/Log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <sstream>

namespace zanvo {
namespace {

using test::TempDir;
using test::U8;
using test::W;

TEST(LineDiff, WritesWhatDiffUWrites) {
    struct Case {
        const char* name;
        String before, after;
        std::string diff;
    };
    const Case cases[] = {
        {"equal", u"a\n", u"a\n", ""},
        {"one line changed among context", u"1\n2\n3\n4\n5\n6\n7\n8\n9\n", u"1\n2\n3\n4\nFIVE\n6\n7\n8\n9\n",
         "--- A\n+++ B\n@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+FIVE\n 6\n 7\n 8\n"},
        {"two changes far apart make two hunks", u"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n",
         u"x\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\ny\n",
         "--- A\n+++ B\n@@ -1,4 +1,4 @@\n-1\n+x\n 2\n 3\n 4\n@@ -9,4 +9,4 @@\n 9\n 10\n 11\n-12\n+y\n"},
        {"changes within six lines share a hunk", u"1\n2\n3\n4\n5\n6\n7\n8\n", u"x\n2\n3\n4\n5\n6\n7\ny\n",
         "--- A\n+++ B\n@@ -1,8 +1,8 @@\n-1\n+x\n 2\n 3\n 4\n 5\n 6\n 7\n-8\n+y\n"},
        {"from nothing", u"", u"a\r\nb\r\n", "--- A\n+++ B\n@@ -0,0 +1,2 @@\n+a\n+b\n"},
        {"to nothing", u"a\n", u"", "--- A\n+++ B\n@@ -1 +0,0 @@\n-a\n"},
        {"no newline at the end, on either side", u"[S]\r\nx=1", u"[S]\r\nx=1\r\ny=2\r\n",
         "--- A\n+++ B\n@@ -1,2 +1,3 @@\n [S]\n-x=1\n\\ No newline at end of file\n+x=1\n+y=2\n"},
        {"a line end that changes shows as the same text", u"a\r\nb\r\n", u"a\r\nb\n",
         "--- A\n+++ B\n@@ -1,2 +1,2 @@\n a\n-b\n+b\n"},
        {"repeated lines", u"x\nx\nx\n", u"x\nx\n", "--- A\n+++ B\n@@ -1,3 +1,2 @@\n x\n x\n-x\n"},
        {"an escaped byte shows as U+FFFD", u"k=caf\xDCE9\n", u"k=2\n",
         "--- A\n+++ B\n@@ -1 +1 @@\n-k=caf\xEF\xBF\xBD\n+k=2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(U8(UnifiedDiff(c.before, c.after, u"A", u"B")), c.diff);
    }
}

// Applies a unified diff to `lines`, as patch would; fails the test on a line that does not fit.
std::vector<std::string> Patch(const std::vector<std::string>& lines, const std::string& diff) {
    std::istringstream in(diff);
    std::string line;
    std::vector<std::string> out;
    // Index of the next old line not yet consumed. It moves only forward, so the hunks must come
    // in ascending order.
    std::size_t at = 0;
    while (std::getline(in, line)) {
        if (line.rfind("@@ -", 0) == 0) {
            // "-start,count": an empty range names the line before it; ",1" may be left out.
            const std::size_t start = std::stoul(line.substr(4));
            // The comma counts only if it stands before the space that ends the old range. In "@@
            // -1 +0,0 @@" the comma is at 8 and the space at 5, so it belongs to the new range and
            // the old one is not empty.
            const std::size_t comma = line.find(','), space = line.find(' ', 4);
            const bool empty = comma < space && line.substr(comma + 1, space - comma - 1) == "0";
            // Hunk starts count from 1: "-9,4" copies old lines up to index 7 and leaves `at` at
            // 8. For "-0,0" nothing is copied, and the subtraction is not reached with a start of
            // 0.
            for (const std::size_t copyTo = empty ? start : start - 1; at < copyTo; ++at)
                out.push_back(lines[at]);
        } else if (!line.empty() && (line[0] == ' ' || line[0] == '-') && line.rfind("---", 0) != 0) {
            // EXPECT does not leave the function, and ASSERT could not be used in one that returns
            // a value, so the bounds check is repeated before the access.
            EXPECT_LT(at, lines.size());
            if (at < lines.size()) {
                EXPECT_EQ(lines[at], line.substr(1));
            }
            // Context and removed lines both use up an old line, but only context goes to the
            // output.
            if (line[0] == ' ') out.push_back(line.substr(1));
            ++at;
        } else if (!line.empty() && line[0] == '+' && line.rfind("+++", 0) != 0) {
            out.push_back(line.substr(1));
        }
    }
    // What follows the last hunk is unchanged. With an empty diff this loop copies the whole
    // input, which is right for equal texts.
    for (; at < lines.size(); ++at)
        out.push_back(lines[at]);
    return out;
}

TEST(LineDiff, AppliedToTheOldTextItGivesTheNewOne) {
    // The fixed seed repeats the same rounds in each run, so a failing one can be reproduced.
    std::mt19937 rng(11);
    // Eight short lines give many duplicates, the hard case for matching. None begins with "--" or
    // "++", which Patch could take for a file header once the diff mark is put before it.
    const char* pool[] = {"[S]", "k=1", "k=2", "", ";c", "x=y", "[T]", "a=b"};
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> a, b;
        const int n = static_cast<int>(rng() % 40);
        for (int i = 0; i < n; ++i)
            a.push_back(round % 3 == 0 ? pool[rng() % 8] : "line " + std::to_string(rng() % 60));
        b = a;
        for (int edits = static_cast<int>(rng() % 6); edits > 0; --edits) {
            // The position may equal the size, so an insertion can append. Erasing and replacing
            // check for that value and then do nothing.
            const std::size_t at = b.empty() ? 0 : rng() % (b.size() + 1);
            switch (rng() % 3) {
            case 0:
                b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), "new " + std::to_string(rng() % 9));
                break;
            case 1:
                if (at < b.size()) b.erase(b.begin() + static_cast<std::ptrdiff_t>(at));
                break;
            default:
                if (at < b.size()) b[at] = pool[rng() % 8];
            }
        }
        std::string ta, tb;
        for (const std::string& l : a)
            ta += l + "\n";
        for (const std::string& l : b)
            tb += l + "\n";
        SCOPED_TRACE(ta + "=>\n" + tb);
        EXPECT_EQ(Patch(a, U8(UnifiedDiff(W(ta), W(tb), u"A", u"B"))), b);
    }
}

TEST(LineDiff, ALargeFileWithScatteredChangesIsDiffedQuickly) {
    std::string a, b;
    for (int i = 0; i < 200000; ++i) {
        const std::string line = i % 50 == 0 ? "" : "key" + std::to_string(i) + "=" + std::to_string(i % 7);
        a += line + "\r\n";
        // Changes fall on 0, 97, up to 199917, which is 2062 of them, too far apart to share a
        // hunk. A full hunk has 9 lines: its header, 3 + 3 of context, one removed and one added.
        // The first has 6.
        b += (i % 97 == 0 ? line + "x" : line) + "\r\n";
    }
    const auto start = std::chrono::steady_clock::now();
    const String diff = UnifiedDiff(W(a), W(b), u"A", u"B");
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // One hunk per change: the first has no line before it.
    EXPECT_EQ(std::count(diff.begin(), diff.end(), u'\n'), 2 + 6 + 2061 * 9);
    EXPECT_LT(ms, 5000.0) << "ASan builds included";
}

class DryRunTest : public ::testing::Test {
protected:
    TempDir dir;
    test::RecordingLog log;
    // Members are destroyed in reverse order, so this one goes first, while the log and the folder
    // still exist.
    test::SavedEngineState saved;
    void SetUp() override {
        SetLogSink(&log);
        LoggingActive = true;
    }
    // The preset names the scratch folder as its default directory, so a relative target such as
    // t.ini resolves there.
    bool Apply(const std::string& sections) {
        dir.Write("P.znv", "[Configuration]\r\nDefaultDirectory=" + U8(dir.Path()) + "\r\n" + sections);
        return ApplyPresetFile(dir.Path("P.znv"));
    }
};

TEST_F(DryRunTest, NothingIsWrittenOrStartedAndTheReportShowsWhatWould) {
    test::OneRunningProgram processes;
    processes.path = dir.Path("app.exe");
    platform::SetProcessApi(&processes);
    test::UseCloseSettings(100, true);
    dir.Write("t.ini", "[S]\r\nk=0\r\n");
    // Comparing the time as well as the bytes also catches a rewrite with identical content.
    const auto written = std::filesystem::last_write_time(dir.Native() / "t.ini");
    const std::string app = U8(dir.Path("app.exe")), t = U8(dir.Path("t.ini")), u = U8(dir.Path("u.ini"));
    bool wouldChange = false;
    String report;
    {
        const TDryRun dryRun;
        // Sections on one file accumulate; the redirect reads what they would have written.
        EXPECT_TRUE(Apply("[peq|" + app +
                          "]\r\n[im|t.ini|S]\r\nk=1\r\n[im|t.ini|T]\r\nz=2\r\nRedirectSection=" + u +
                          "\r\n[Im|t.ini|T]\r\nvia=redirect\r\n[#wait|60000]\r\n[pee|" + app +
                          "|-x]\r\n[psp|" + U8(dir.Path("doc.txt")) + "]\r\n[pet|" + app + "]\r\n"));
        // The report is taken while the dry run is still in scope; the disk is checked after it
        // has ended.
        report = dryRun.Report(wouldChange);
    }
    platform::SetProcessApi(nullptr);
    EXPECT_TRUE(wouldChange);
    EXPECT_EQ(processes.calls, 0) << "nothing asked of any process, no pause";
    EXPECT_EQ(dir.Read("t.ini"), "[S]\r\nk=0\r\n");
    EXPECT_EQ(std::filesystem::last_write_time(dir.Native() / "t.ini"), written);
    EXPECT_FALSE(dir.Exists("u.ini"));
    // Process actions come first, in section order, then one diff per file. The old t.ini has 2
    // lines and the new one 7, counting the blank line after each section. The file u.ini does not
    // exist yet, so its old side is /dev/null.
    EXPECT_EQ(U8(report), "# would close \"" + app + "\"\n# would start \"" + app + "\" -x\n# would open \"" +
                              U8(dir.Path("doc.txt")) + "\" (verb: print)\n# would close \"" + app +
                              "\"\n--- " + t + "\n+++ " + t +
                              "\n@@ -1,2 +1,7 @@\n [S]\n-k=0\n+k=1\n+\n+[T]\n+z=2\n+RedirectSection=" + u +
                              "\n+\n--- /dev/null\n+++ " + u + "\n@@ -0,0 +1,3 @@\n+[T]\n+via=redirect\n+\n");
    EXPECT_TRUE(ListHistory(CurrentHistory()).empty());
}

TEST_F(DryRunTest, NothingToChangeGivesAnEmptyReport) {
    // The blank line at the end matters: a merge leaves one after the section, so without it the
    // result would differ from the file.
    dir.Write("t.ini", "[S]\r\nk=1\r\n\r\n");
    // Starts as true so that the check below proves Report sets it to false.
    bool wouldChange = true;
    const TDryRun dryRun;
    EXPECT_TRUE(Apply("[im|t.ini|S]\r\nk=1\r\n"));
    EXPECT_EQ(dryRun.Report(wouldChange), u"");
    EXPECT_FALSE(wouldChange);
}

} // namespace
} // namespace zanvo
