// Language files over the built-in English texts, and the log texts.
#include "localization/Language.h"
#include "TestSupport.h"
#include "progress/Log.h"

#include <gtest/gtest.h>

namespace zanvo {
namespace {

using test::TempDir;
using test::U8;

// Loads language files through LoadLanguage and checks the places where their texts end up.
// RecordingWindow stands in for the program's window and keeps what it is handed, while the
// language number goes into the configuration and the log texts, follower texts and free-presets
// caption are read from program-wide state. That state outlives a test, so the tests load a
// language before they look at it. The fixture points the configuration at a temporary directory,
// and two tests redirect it to the demo's own files. The last test needs no language; it swaps the
// global log sink and switch and puts them back.
class RecordingWindow : public ILanguageWindow {
public:
    // A copy, so the tests can read the texts after LoadLanguage has returned.
    TInterfaceTexts texts;
    // Counted rather than flagged, so that a second, needless update of the window would show up.
    int applied = 0, refreshed = 0;
    void ApplyInterfaceTexts(const TInterfaceTexts& t) override {
        texts = t;
        ++applied;
    }
    void RefreshInfoTexts() override { ++refreshed; }
};

// googletest builds a new fixture for each test, so directory, configuration and counters start
// fresh; the program-wide texts do not.
class LanguageTest : public ::testing::Test {
protected:
    TempDir dir;
    TMainConfiguration config;
    RecordingWindow window;
    void SetUp() override { config.LanguagesDirectoryResolved = dir.Path(); }
};

TEST_F(LanguageTest, MissingFileGivesTheBuiltInEnglish) {
    // Set beforehand so the check below proves that loading clears it. Otherwise a match found for
    // the former language would still count for the new one.
    config.RussianSpeakingMatched = true;
    LoadLanguage(window, u"Nope", config);
    EXPECT_EQ(window.applied, 1);
    EXPECT_EQ(window.refreshed, 1);
    EXPECT_EQ(config.LanguageLCID, u"0");
    EXPECT_FALSE(config.RussianSpeakingMatched);
    EXPECT_EQ(window.texts.ApplyButton, u"Apply");
    // Menu texts are the button's text plus a tab and the shortcut; the same joining is checked
    // again with a translated file below.
    EXPECT_EQ(window.texts.PopupApply, u"Apply\tEnter");
    EXPECT_EQ(window.texts.PopupCreateNew, u"Create new...\tShift+F4");
    EXPECT_EQ(window.texts.PresetsTab, u"Color schemes for TC");
    EXPECT_EQ(window.texts.LanguageListFirst, u"(not set) [English]");
    EXPECT_EQ(FreePresetsCaption, u"> Free presets <");
    EXPECT_EQ(LogText(ltApplyingPreset), u" > Applying preset \"%s\".");
    EXPECT_EQ(LogText(ltNotImplemented), u">>! NOT EMPLIMENTED !<<");
}

TEST_F(LanguageTest, FileReplacesTextsAndSetsTheLocale) {
    // Written as UTF-8 with a byte order mark. The lower-case "[ui-presets]" must still match, and
    // the second LCID, inside [UI-Info], must not displace the 1049 of the header. Many keys are
    // left out on purpose, to show that fallback to English works text by text and not by section
    // or file.
    dir.Write("Russian.lng",
              "\xEF\xBB\xBF"
              "Name=\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9\r\n"
              "Author=Team\r\nLCID=1049\r\n"
              "[ui-presets]\r\n1=\xD0\x9F\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD0\xBD\xD0\xB8\xD1\x82\xD1\x8C\r\n"
              "2=Edit \\t it\r\n5\r\n7=Free\r\n[UI-Info]\r\nLCID=7\r\n1=Avtor:\r\n"
              "[Log-Progress]\r\n0=Gotovo\r\n1=Primenyaetsya \"%s\"\r\n"
              "[UI-Config-Follow]\r\n5=Avtozapusk\r\n[follow]\r\n2=Svetlaya\r\n");
    LoadLanguage(window, u"Russian", config);
    const TInterfaceTexts& t = window.texts;
    EXPECT_EQ(config.LanguageLCID, u"1049");
    EXPECT_EQ(t.LanguageLocale, u"1049");
    EXPECT_EQ(t.LanguageAuthor, u"Team");
    EXPECT_EQ(t.LanguageName, u"\u0420\u0443\u0441\u0441\u043A\u0438\u0439");
    EXPECT_EQ(t.ApplyButton, u"\u041F\u0440\u0438\u043C\u0435\u043D\u0438\u0442\u044C");
    EXPECT_EQ(t.PopupApply, t.ApplyButton + u"\tEnter");
    // The C++ literal holds a backslash and a "t", and both reach the menu text unchanged; the
    // real tab before F4 is added afterwards.
    EXPECT_EQ(t.PopupEdit, u"Edit \\t it\tF4") << "no escapes are read";
    EXPECT_EQ(t.PopupOpenFile, u"\tF3") << "a key without '=' is an empty text";
    EXPECT_EQ(t.AuthorLabel, u"Avtor:");
    EXPECT_EQ(t.StayOnTop, u"Stay on top");
    // The file supplies just "Free"; the angle brackets are added around it.
    EXPECT_EQ(FreePresetsCaption, u"> Free <");
    EXPECT_EQ(LogText(ltCompleted), u"Gotovo");
    EXPECT_EQ(LogText(ltApplyingPreset), u"Primenyaetsya \"%s\"");
    EXPECT_EQ(LogText(ltPresetApplied), u" > Preset \"%s\" is applied.");
    EXPECT_EQ(t.StartWithWindows, u"Avtozapusk");
    // The same section of the file does translate key 5, so one found key does not blank its
    // neighbours.
    EXPECT_EQ(t.FollowGroup, u"Follow Windows light/dark mode");
    EXPECT_EQ(FollowText(ftApplyLightNow), u"Svetlaya");
    EXPECT_EQ(FollowText(ftExit), u"Exit");

    // Back to English: nothing of the Russian file survives.
    LoadLanguage(window, u"", config);
    // No file named ".lng" exists in this directory, so the empty name ends in the built-in texts.
    EXPECT_EQ(config.LanguageLCID, u"0");
    EXPECT_EQ(window.texts.ApplyButton, u"Apply");
    EXPECT_EQ(window.texts.StartWithWindows, u"Start with Windows");
    EXPECT_EQ(LogText(ltCompleted), u"Completed");
    EXPECT_EQ(FollowText(ftApplyLightNow), u"Apply light now");
}

// The demo's languages translate every text of the follower and of its Options group, each with the
// conversions of its English text.
TEST_F(LanguageTest, TheDemoLanguagesTranslateTheFollower) {
    // Leaves the temporary directory for the demo's files, so this test fails when a shipped
    // translation falls behind the program's texts.
    config.LanguagesDirectoryResolved = test::FixturePath("../../demo/Languages/");
    for (const char16_t* name : {u"German", u"Russian"}) {
        SCOPED_TRACE(U8(name));
        LoadLanguage(window, name, config);
        const TInterfaceTexts english = BuiltInInterfaceTexts();
        // The first pair spells out its type because the element type cannot be deduced from bare
        // nested braces; the others follow it.
        for (const auto& [translated, builtIn] :
             {std::pair{window.texts.FollowGroup, english.FollowGroup}, {window.texts.FollowBox, english.FollowBox},
              {window.texts.LightPresetLabel, english.LightPresetLabel},
              {window.texts.DarkPresetLabel, english.DarkPresetLabel}, {window.texts.NoPreset, english.NoPreset},
              {window.texts.StartWithWindows, english.StartWithWindows}})
            EXPECT_NE(translated, builtIn) << U8(builtIn);
        // Joins each "%" and the character after it, in order: "%s at %d" gives "%s%d". Stepping
        // on by two keeps "%%" a single item instead of letting its second half start another.
        auto conversions = [](const String& text) {
            String found;
            for (std::size_t at = text.find(u'%'); at != String::npos; at = text.find(u'%', at + 2))
                found += text.substr(at, 2);
            return found;
        };
        for (int i = 0; i < kFollowTextCount; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NE(FollowText(i), BuiltInFollowText(i));
            // Compares order as well as number, because arguments are filled in by position:
            // swapping "%s" and "%d" in a translation would pair them with the wrong values.
            EXPECT_EQ(conversions(FollowText(i)), conversions(BuiltInFollowText(i)));
        }
    }
}

TEST_F(LanguageTest, HeaderKeysCountOnlyBeforeTheFirstSection) {
    // The file is found and read, but its LCID stands below a section line, so the result is the
    // same "0" as for built-in English.
    dir.Write("Late.lng", "[UI-Info]\r\nLCID=1049\r\n");
    LoadLanguage(window, u"Late", config);
    EXPECT_EQ(config.LanguageLCID, u"0");
    dir.Write(".lng", "LCID=1031\r\n");
    LoadLanguage(window, u"", config);
    EXPECT_EQ(config.LanguageLCID, u"1031") << "an empty name loads the file named .lng";
}

TEST_F(LanguageTest, ListsLanguageFilesSorted) {
    // Empty files are enough, since the list comes from the names: "notes.txt" is left out and the
    // extension is stripped from the rest.
    for (const char* name : {"Russian.lng", "German.lng", "notes.txt", "Arabic.lng"})
        dir.Write(name, "");
    EXPECT_EQ(ListLanguages(config), (StringList{u"Arabic", u"German", u"Russian"}));
}

// The number of each conversion a text has ("%s", "%d"), so a translation fills in what the
// English text does.
std::string Conversions(const String& text) {
    // Keeps just the letters, so "%s at %d" gives "sd".
    std::string found;
    // Stopping one short of the end makes the look-ahead valid, and a lone "%" at the very end is
    // ignored. The inner increment consumes the character after "%", so "%%" counts once. An empty
    // text is handled too, as the sum avoids subtracting from an unsigned zero.
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == u'%') found += static_cast<char>(text[++i]);
    return found;
}

TEST_F(LanguageTest, TheDemoLanguagesTranslateTheLogAndTheUndoAndChangesTexts) {
    const TInterfaceTexts english = BuiltInInterfaceTexts();
    for (const char16_t* name : {u"German", u"Russian"}) {
        SCOPED_TRACE(U8(name));
        // A separate configuration, so the fixture's own still points at the empty temporary
        // directory for the last load.
        TMainConfiguration demo;
        demo.LanguagesDirectoryResolved = test::FixturePath("../../demo/Languages/");
        LoadLanguage(window, name, demo);
        // Stops here if the file was not found; otherwise the English fallback would fail every
        // comparison below and bury the cause.
        ASSERT_NE(demo.LanguageLCID, u"0") << "the demo's file is found";
        for (int i = 0; i < kLogTextCount; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NE(LogText(i), BuiltInLogText(i)) << "translated";
            EXPECT_EQ(Conversions(LogText(i)), Conversions(BuiltInLogText(i)));
        }
        const TInterfaceTexts& t = window.texts;
        // Pointers avoid copying the strings; they refer to the window's texts and to english,
        // both of which outlive the loop.
        const std::pair<const String*, const String*> texts[] = {
            {&t.PopupUndo, &english.PopupUndo},
            {&t.UndoCaption, &english.UndoCaption},
            {&t.UndoQuestion, &english.UndoQuestion},
            {&t.UndoFiles, &english.UndoFiles},
            {&t.UndoPrograms, &english.UndoPrograms},
            {&t.UndoDamaged, &english.UndoDamaged},
            {&t.PopupShowChanges, &english.PopupShowChanges},
            {&t.ChangesCaption, &english.ChangesCaption},
            {&t.NothingWouldChange, &english.NothingWouldChange},
        };
        for (const auto& [translated, builtIn] : texts) {
            SCOPED_TRACE(U8(*builtIn));
            EXPECT_NE(*translated, *builtIn);
            EXPECT_EQ(Conversions(*translated), Conversions(*builtIn));
        }
        // The menu entry must begin with the caption in the same language, so the two cannot be
        // translated differently.
        EXPECT_TRUE(t.PopupUndo.ends_with(u"\tCtrl+Z") && t.PopupUndo.starts_with(t.UndoCaption));
        EXPECT_TRUE(t.PopupShowChanges.ends_with(u"\tF6"));
    }
    // Loading a name with no file brings back the built-in log texts, so no translation is left in
    // the shared state for later tests.
    LoadLanguage(window, u"Nope", config);
    EXPECT_EQ(LogText(ltUndoing), BuiltInLogText(ltUndoing));
}

TEST(Log, LinesReachTheSinkOnlyOnceLoggingIsActive) {
    test::RecordingLog sink;
    SetLogSink(&sink);
    // The switch is global, so its former value is kept and put back at the end.
    const bool was = LoggingActive;
    LoggingActive = false;
    LogLine(0, u"dropped");
    LoggingActive = true;
    LogLine(2, u"kept");
    // Lines logged while inactive are discarded, not held back and delivered once logging starts.
    EXPECT_EQ(sink.entries, (std::vector<test::RecordingLog::Entry>{{2, u"kept"}}));
    // The sink is a local object, so it has to be unhooked before it goes out of scope. The next
    // call then shows that logging without a sink is harmless even while active.
    SetLogSink(nullptr);
    LogLine(0, u"nowhere");
    LoggingActive = was;
}

} // namespace
} // namespace zanvo
