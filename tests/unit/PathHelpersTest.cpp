// Escapes, absolute paths, environment references and path resolution.
#include "foundation/PathHelpers.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace zanvo {
namespace {

// Escapes are read from left to right and each backslash is used once. In three backslashes
// followed by n, the first two give one backslash and the third joins the n as a line break.
TEST(PathHelpers, UnescapeStrReadsTheThreeEscapes) {
    struct Case {
        std::u16string in, out;
    };
    const Case cases[] = {
        {u"plain text", u"plain text"},
        {u"a\\nb", u"a\r\nb"},
        {u"a\\tb", u"a\tb"},
        {u"a\\\\b", u"a\\b"},
        {u"a\\\\nb", u"a\\nb"}, // a doubled backslash before n is a backslash and the letter n
        {u"a\\\\\\nb", u"a\\\r\nb"},
        {u"end\\", u"end\\"},
        {u"a\\rb", u"a\\rb"},
        {u"C:\\Temp\\x", u"C:\\Temp\\x"},
        {u"\\\\\\\\", u"\\\\"},
        // Line feeds already in the text: one right after a backslash is dropped.
        {u"a\\\nb", u"a\\b"},
        {u"a\nb\\n", u"a\nb\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::U8(c.in));
        EXPECT_EQ(UnescapeStr(c.in), c.out);
    }
}

// A drive needs its colon and a backslash after it: "C:x.ini" depends on the drive's current
// folder and counts as relative. Forward slashes are not accepted, while two backslashes alone are
// enough.
TEST(PathHelpers, IsAbsolutePathKnowsDrivesAndUncOnly) {
    struct Case {
        std::u16string path;
        bool absolute;
    };
    const Case cases[] = {
        {u"C:\\x.ini", true}, {u"z:\\", true},      {u"\\\\server\\share", true},
        {u"\\\\", true},      {u"x.ini", false},    {u"C:x.ini", false},
        {u"\\x.ini", false},  {u"C:/x.ini", false}, {u"//server", false},
        {u"", false},         {u"C:", false},       {u"..\\x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::U8(c.path));
        EXPECT_EQ(IsAbsolutePath(c.path), c.absolute);
    }
}

// The environment belongs to the whole process, so the variables are set before each test and
// removed after it.
class EnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        const String folder = u"C:\\Zanvo Folder\\", longValue(600, u'x');
        platform::SetEnvironmentVariable(u"ZANVO_TEST_DIR", &folder);
        platform::SetEnvironmentVariable(u"ZANVO_TEST_LONG", &longValue);
        // A null value removes the variable, so the tests of undefined names hold even if the
        // process inherited one.
        platform::SetEnvironmentVariable(u"ZANVO_TEST_UNSET", nullptr);
    }
    void TearDown() override {
        platform::SetEnvironmentVariable(u"ZANVO_TEST_DIR", nullptr);
        platform::SetEnvironmentVariable(u"ZANVO_TEST_LONG", nullptr);
    }
};

TEST_F(EnvironmentTest, ExpandEnvVarsReplacesDefinedReferencesOnly) {
    struct Case {
        std::u16string in, out;
    };
    // The closing percent sign of an undefined reference does not open the next one: in
    // "%ZANVO_TEST_UNSET%ZANVO_TEST_DIR%" the second name stays as text although it is defined.
    const Case cases[] = {
        {u"no references", u"no references"},
        {u"%ZANVO_TEST_DIR%a.ini", u"C:\\Zanvo Folder\\a.ini"},
        {u"%zanvo_test_dir%a.ini", u"C:\\Zanvo Folder\\a.ini"}, // names are compared without case
        {u"%ZANVO_TEST_UNSET%\\a", u"%ZANVO_TEST_UNSET%\\a"},
        {u"100%", u"100%"},
        {u"%ZANVO_TEST_UNSET%ZANVO_TEST_DIR%", u"%ZANVO_TEST_UNSET%ZANVO_TEST_DIR%"},
        {u"%%", u"%%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::U8(c.in));
        String s = c.in;
        ExpandEnvVars(s);
        EXPECT_EQ(s, c.out);
    }
}

// Two values of 600 units and a backslash make 1201, and the second reference must still be found
// after the first has made the string longer.
TEST_F(EnvironmentTest, LongExpansionsAreNeverCut) {
    String s = u"%ZANVO_TEST_LONG%\\%ZANVO_TEST_LONG%";
    ExpandEnvVars(s);
    EXPECT_EQ(s, String(600, u'x') + u"\\" + String(600, u'x'));
}

// The last folder that is not empty wins, and it is put in front as it stands, so it must bring
// its own trailing backslash. References are expanded before the path is tested for being
// absolute: %ZANVO_TEST_DIR% turns into a drive path and gets no prefix, while an undefined
// reference stays relative and gets one.
TEST_F(EnvironmentTest, ResolvePathPrefixesTheLastFolderGiven) {
    struct Case {
        std::u16string dir1, dir2, dir3, path, out;
    };
    const Case cases[] = {
        {u"C:\\1\\", u"C:\\2\\", u"C:\\3\\", u"a.ini", u"C:\\3\\a.ini"},
        {u"C:\\1\\", u"C:\\2\\", u"", u"a.ini", u"C:\\2\\a.ini"},
        {u"C:\\1\\", u"", u"", u"sub\\a.ini", u"C:\\1\\sub\\a.ini"},
        {u"", u"", u"", u"a.ini", u"a.ini"},
        {u"C:\\1\\", u"C:\\2\\", u"C:\\3\\", u"D:\\abs.ini", u"D:\\abs.ini"},
        {u"C:\\1\\", u"", u"", u"\\\\srv\\share\\a.ini", u"\\\\srv\\share\\a.ini"},
        {u"C:\\1\\", u"C:\\2\\", u"C:\\3\\", u"%ZANVO_TEST_DIR%", u"C:\\Zanvo Folder\\"},
        {u"C:\\1\\", u"", u"", u"%ZANVO_TEST_UNSET%\\a", u"C:\\1\\%ZANVO_TEST_UNSET%\\a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::U8(c.path));
        String p = c.path;
        ResolvePath(c.dir1, c.dir2, c.dir3, p);
        EXPECT_EQ(p, c.out);
    }
}

} // namespace
} // namespace zanvo
