// The program's Config.ini: defaults, resolution, the Russian-speaking test, the stored window
// rectangle and the writer's exact output.
#include "config/MainConfiguration.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace zanvo {
namespace {

using test::TempDir;
using test::U8;
using test::W;

// Checks how the program's Config.ini is read, resolved and written back. Most tests put a file
// into a temporary directory, load it with LoadProgramConfigurationFrom and inspect the resulting
// configuration; the writer tests save through SaveProgramConfigurationTo and compare the whole
// file. FakeWindow supplies the window state that the writer asks for. What is saved depends on
// three sources: the configuration's values, the ChangedOptions marks that say which options may
// be written, and the window's rectangle. An environment variable and the global RestoredRectangle
// outlive a single call, so the tests that touch them clean up.
class FakeWindow : public IConfigurationWindow {
public:
    bool savePosition = true, maximized = false;
    // The two rectangles differ in all four numbers, so the saved text tells which of them was
    // used.
    TWindowBounds bounds{10, 20, 640, 480}, restored{30, 40, 800, 600};
    bool SavePositionChecked() const override { return savePosition; }
    bool IsMaximized() const override { return maximized; }
    TWindowBounds Bounds() const override { return bounds; }
    TWindowBounds RestoredBounds() const override { return restored; }
};

TEST(MainConfiguration, DefaultsWithoutAnyFile) {
    TempDir dir;
    // The expected paths are appended straight to this, so it has to end in a separator.
    const String folder = dir.Path();
    auto info = LoadProgramConfigurationFrom(folder);
    const TMainConfiguration& c = info->Configuration;
    EXPECT_EQ(c.PresetsDirectoryResolved, folder);
    EXPECT_EQ(c.DefaultDirectory, folder);
    EXPECT_EQ(c.LanguagesDirectoryResolved, folder + u"Languages\\");
    EXPECT_EQ(c.FreePresetsDirectoryResolved, folder);
    EXPECT_EQ(c.LogFile, folder + u"zanvo.log");
    // The editor's default stays a bare program name and is not placed in the program's folder,
    // unlike the log file.
    EXPECT_EQ(c.ExternalEditorResolved, u"notepad.exe");
    EXPECT_EQ(c.CloseProcessWait, 3000);
    EXPECT_EQ(c.LogLevel, 3);
    EXPECT_TRUE(c.TopMost && c.ShowProgress && c.ShowFreePresets && c.PreferSystemDialogs);
    EXPECT_FALSE(c.AutoClose || c.TerminateAfterWait);
    EXPECT_EQ(c.RussianSpeakingLCIDs, u"1049,1058,1059,1064,1067,1087,1088,1092,2073,2092,2115");
    EXPECT_TRUE(c.GUIRectangle.empty() && c.Language.empty() && c.LastCategory.empty());
    EXPECT_TRUE(info->PreActions.empty() && info->PostActions.empty());
}

TEST(MainConfiguration, ResolvesEveryPathKey) {
    TempDir dir;
    const String folder = dir.Path();
    const String appData = u"C:\\Users\\me\\AppData";
    // Set for the whole process, so it must be in place before the first load and is taken away
    // again after the loop.
    platform::SetEnvironmentVariable(u"ZANVO_TEST_APPDATA", &appData);
    using Field = std::function<String(const TMainConfiguration&)>;
    struct Case {
        const char* line;
        Field field;
        String expected;
    };
    // Each accessor picks one resolved field, so a table row can name both the line it writes and
    // the field that line should affect.
    const Field presets = [](const TMainConfiguration& c) { return c.PresetsDirectoryResolved; };
    const Field languages = [](const TMainConfiguration& c) { return c.LanguagesDirectoryResolved; };
    const Field defaults = [](const TMainConfiguration& c) { return c.DefaultDirectory; };
    const Field editor = [](const TMainConfiguration& c) { return c.ExternalEditorResolved; };
    const Field free = [](const TMainConfiguration& c) { return c.FreePresetsDirectoryResolved; };
    const Field logFile = [](const TMainConfiguration& c) { return c.LogFile; };
    // A relative directory is put under the program's folder, while drive and network paths are
    // kept. A closing backslash is added where it is missing: "D:\P" becomes "D:\P\", but
    // "\\srv\p\" does not gain a second one. An empty value and a key without "=" both give the
    // folder itself. Environment variables are expanded for the editor but not for the presets
    // directory, where "%...%" is taken as part of a relative name.
    const Case cases[] = {
        {"PresetsDirectory=Presets", presets, folder + u"Presets\\"},
        {"PresetsDirectory=D:\\P", presets, u"D:\\P\\"},
        {"PresetsDirectory=\\\\srv\\p\\", presets, u"\\\\srv\\p\\"},
        {"PresetsDirectory=", presets, folder},
        {"PresetsDirectory", presets, folder},
        {"presetsdirectory=X", presets, folder}, // key names are case-sensitive
        {"PresetsDirectory=%ZANVO_TEST_APPDATA%\\x", presets, folder + u"%ZANVO_TEST_APPDATA%\\x\\"},
        {"ExternalEditor=%ZANVO_TEST_APPDATA%\\ed.exe", editor, u"C:\\Users\\me\\AppData\\ed.exe"},
        {"ExternalEditor=ed.exe", editor, u"ed.exe"},
        {"LanguagesDirectory=Lang", languages, folder + u"Lang\\"},
        {"LanguagesDirectory=E:\\L\\", languages, u"E:\\L\\"},
        {"DefaultDirectory=", defaults, folder},
        {"DefaultDirectory=Targets", defaults, folder + u"Targets\\"},
        {"DefaultDirectory=C:\\T", defaults, u"C:\\T\\"},
        {"FreePresetsDirectory=Free", free, folder + u"Free\\"},
        {"LogFile=my.log", logFile, folder + u"my.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Each round replaces the file, so a case sees its own line and nothing from the one
        // before.
        dir.Write("Config.ini", std::string("[Configuration]\r\n") + c.line + "\r\n");
        EXPECT_EQ(U8(c.field(LoadProgramConfigurationFrom(folder)->Configuration)), U8(c.expected));
    }
    platform::SetEnvironmentVariable(u"ZANVO_TEST_APPDATA", nullptr);
}

TEST(MainConfiguration, ReadsValuesAndActionListsLeniently) {
    TempDir dir;
    dir.Write("Config.ini", "; my settings\r\n[Configuration]\r\nCloseProcessWait=abc\r\nTopMost=yes\r\n"
                            "AutoClose=1\r\nLogLevel=258\r\nGUIRectangle=1,2,300,400,0\r\n"
                            "[PreActions]\r\n; close first\r\npeq|%APPDIR%\\viewer.exe\r\n[PostActions]\r\n"
                            "pee|viewer.exe\r\n");
    auto info = LoadProgramConfigurationFrom(dir.Path());
    // An unreadable number becomes 0; the default of 3000 applies when the key is absent.
    EXPECT_EQ(info->Configuration.CloseProcessWait, 0);
    // The default is true, so this shows that "yes" is read as false and not ignored.
    EXPECT_FALSE(info->Configuration.TopMost);
    EXPECT_TRUE(info->Configuration.AutoClose);
    // Just the low byte of the number survives: 258 is 256 + 2, which leaves 2.
    EXPECT_EQ(info->Configuration.LogLevel, 2);
    EXPECT_EQ(info->Configuration.GUIRectangle, u"1,2,300,400,0");
    // Action lists are kept as raw lines in file order: the comment line stays an entry, and
    // "%APPDIR%" is not expanded at this stage.
    EXPECT_EQ(info->PreActions, (StringList{u"; close first", u"peq|%APPDIR%\\viewer.exe"}));
    EXPECT_EQ(info->PostActions, StringList{u"pee|viewer.exe"});
}

TEST(MainConfiguration, IsRussianSpeakingComparesListItemsExactly) {
    struct Case {
        const char16_t* list;
        const char16_t* lcid;
        bool expected;
    };
    // The list is split at commas without trimming, so "1049, 1058" holds " 1058" with a leading
    // blank and does not match. Two commas in a row make an empty item, which an empty language
    // number matches, but an empty list has no items at all.
    const Case cases[] = {
        {u"1058", u"1058", true},   {u"1049, 1058", u"1058", false}, {u"1049,1058", u"1058", true},
        {u"1049,,1058", u"", true}, {u"1049", u"0", false},          {u"", u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.list) + " / " + U8(c.lcid));
        // A new configuration for each case, because a match is stored in it and would decide the
        // following cases.
        TMainConfiguration config;
        config.RussianSpeakingLCIDs = c.list;
        config.LanguageLCID = c.lcid;
        EXPECT_EQ(IsRussianSpeaking(config), c.expected);
        EXPECT_EQ(config.RussianSpeakingMatched, c.expected);
    }
    // No list or number is set here: the stored match alone yields true.
    TMainConfiguration remembered;
    remembered.RussianSpeakingMatched = true;
    EXPECT_TRUE(IsRussianSpeaking(remembered));
}

TEST(MainConfiguration, GUIRectangleSetsWhatItMay) {
    struct Case {
        const char16_t* text;
        bool left, top, width, height, maximized;
        TWindowBounds bounds;
    };
    // The flags say which numbers may be applied, while Bounds keeps what was read: with
    // "-5,20,200,480,0" left and width are not applied, yet Bounds holds -5 and 200. A left of
    // -1280 is applied, as it is a normal position on a monitor to the left of the main one.
    // Missing numbers stay -1 and are not applied, and a missing fifth item means not maximized.
    const Case cases[] = {
        {u"10,20,640,480,0", true, true, true, true, false, {10, 20, 640, 480}},
        {u"-5,20,200,480,0", false, true, false, true, false, {-5, 20, 200, 480}},
        {u"-1280,0,800,600,1", true, true, true, true, true, {-1280, 0, 800, 600}},
        {u"", false, false, false, false, false, {-1, -1, -1, -1}},
        {u"10,20", true, true, false, false, false, {10, 20, -1, -1}},
        {u"x,20,640,480", true, true, true, true, false, {0, 20, 640, 480}}, // "x" reads as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.text));
        const TGUIRectanglePlacement p = ParseGUIRectangle(c.text);
        EXPECT_EQ(p.SetLeft, c.left);
        EXPECT_EQ(p.SetTop, c.top);
        EXPECT_EQ(p.SetWidth, c.width);
        EXPECT_EQ(p.SetHeight, c.height);
        EXPECT_EQ(p.Maximized, c.maximized);
        EXPECT_EQ(p.Bounds.Left, c.bounds.Left);
        EXPECT_EQ(p.Bounds.Top, c.bounds.Top);
        EXPECT_EQ(p.Bounds.Width, c.bounds.Width);
        EXPECT_EQ(p.Bounds.Height, c.bounds.Height);
    }
}

class ConfigurationWriter : public ::testing::Test {
protected:
    TempDir dir;
    FakeWindow window;
    // The remembered rectangle is global; left in place, it would be saved instead of the window's
    // own restored bounds in a later test with a maximized window.
    void TearDown() override { RestoredRectangle.clear(); }
    // Reads the file back as raw bytes, so blank lines, line ends and key order are part of each
    // comparison.
    std::string SaveWith(const TMainInfo& info) {
        SaveProgramConfigurationTo(dir.Path(), window, info);
        return dir.Read("Config.ini");
    }
};

TEST_F(ConfigurationWriter, ChangesOnlyTheKeysItOwns) {
    // Holds a comment between keys and a section of actions that must come through unchanged, next
    // to three keys that the writer may update or remove.
    const std::string original = "; Zanvo settings\r\n\r\n[Configuration]\r\nPresetsDirectory=P\r\n"
                                 "; keep this\r\nTopMost=1\r\nLastCategory=Old\r\nGUIRectangle=1,1,1,1,0\r\n"
                                 "\r\n[PreActions]\r\npeq|x.exe\r\n\r\n";
    dir.Write("Config.ini", original);
    auto info = LoadProgramConfigurationFrom(dir.Path());
    // An empty category removes its key from the file instead of leaving "LastCategory=" behind.
    info->Configuration.LastCategory.clear();
    info->Configuration.TopMost = false; // slot not set: not written
    EXPECT_EQ(SaveWith(*info),
              "; Zanvo settings\r\n\r\n[Configuration]\r\nPresetsDirectory=P\r\n; keep this\r\n"
              "TopMost=1\r\nGUIRectangle=10,20,640,480,0\r\n\r\n[PreActions]\r\npeq|x.exe\r\n\r\n");

    // Once marked, an option is written whatever its value. TopMost exists already and changes in
    // place, while AutoClose and ShowProgress are new and go to the end of the section, ahead of
    // its blank line.
    info->ChangedOptions[coTopMost] = info->ChangedOptions[coAutoClose] =
        info->ChangedOptions[coShowProgress] = true;
    info->ChangedOptions[coLanguage] = true;
    info->Configuration.Language = u"Russian";
    info->Configuration.LastCategory = u"Schemes";
    // With position saving off, the GUIRectangle written by the previous save is removed, not just
    // left as it was.
    window.savePosition = false;
    EXPECT_EQ(SaveWith(*info),
              "; Zanvo settings\r\n\r\n[Configuration]\r\nPresetsDirectory=P\r\n; keep this\r\n"
              "TopMost=0\r\nLastCategory=Schemes\r\nLanguage=Russian\r\nAutoClose=0\r\n"
              "ShowProgress=1\r\n\r\n[PreActions]\r\npeq|x.exe\r\n\r\n");

    info->Configuration.Language.clear(); // back to built-in English: the key goes
    EXPECT_EQ(SaveWith(*info),
              "; Zanvo settings\r\n\r\n[Configuration]\r\nPresetsDirectory=P\r\n; keep this\r\n"
              "TopMost=0\r\nLastCategory=Schemes\r\nAutoClose=0\r\nShowProgress=1\r\n\r\n"
              "[PreActions]\r\npeq|x.exe\r\n\r\n");
}

TEST_F(ConfigurationWriter, NewFileGetsItsKeysInOrder) {
    // Built directly and not loaded, so the defaults that loading supplies are absent:
    // ShowProgress is marked but left untouched, and comes out as 0, where a loaded configuration
    // would give 1.
    TMainInfo info;
    info.Configuration.LastCategory = u"Schemes";
    info.ChangedOptions[coTopMost] = info.ChangedOptions[coShowProgress] = true;
    info.Configuration.TopMost = true;
    // The category comes first, the marked options follow and the rectangle is last. Unmarked
    // options are not written, even in a new file.
    EXPECT_EQ(SaveWith(info), "[Configuration]\r\nLastCategory=Schemes\r\nTopMost=1\r\nShowProgress=0\r\n"
                              "GUIRectangle=10,20,640,480,0\r\n\r\n");
}

TEST_F(ConfigurationWriter, MaximizedWindowStoresItsRestoredRectangle) {
    TMainInfo info;
    // While maximized, the window's current bounds of 10,20 640x480 must not be used; the restored
    // ones are saved, with a final 1 for maximized.
    window.maximized = true;
    // Maximized from the stored rectangle at start-up: nothing was captured.
    EXPECT_EQ(SaveWith(info), "[Configuration]\r\nGUIRectangle=30,40,800,600,1\r\n\r\n");
    // The temporary window is not maximized, so its current bounds are captured. The remembered
    // text already ends in 1, and from here on it takes precedence over RestoredBounds.
    RememberRestoredRectangle(FakeWindow{}); // the user maximized a window at 10,20 640x480
    EXPECT_EQ(RestoredRectangle, u"10,20,640,480,1");
    EXPECT_EQ(SaveWith(info), "[Configuration]\r\nGUIRectangle=10,20,640,480,1\r\n\r\n");
}

TEST_F(ConfigurationWriter, KeepsTheFileEncoding) {
    // The literal is full of zero bytes, so it needs the test::B helper; treated as an ordinary C
    // string it would end right after the "[".
    const std::string utf16 = test::B("\xFF\xFE[\0C\0o\0n\0f\0i\0g\0u\0r\0a\0t\0i\0o\0n\0]\0\r\0\n\0");
    dir.Write("Config.ini", utf16);
    TMainInfo info;
    // Leaves the writer no key to store, so the one difference is the blank line that closes the
    // section, and it too has to be written in two-byte units.
    window.savePosition = false;
    EXPECT_EQ(SaveWith(info), utf16 + test::B("\r\0\n\0")) << "UTF-16 stays UTF-16";
}

} // namespace
} // namespace zanvo
