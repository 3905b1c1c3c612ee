// The follower of Windows' light and dark mode: its decisions as tables (switch times, when a
// category is applied, what a pairing says), the bound of its log, and the follower itself on a
// scratch tree with a scripted clock and Windows setting: it applies as /a does, once per switch,
// and survives every bad input with a log line and a tooltip.
#include "TestSupport.h"
#include "engine/History.h"
#include "follow/Follower.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zanvo {
namespace {

using test::TempDir;
using test::U8;
using test::W;

// The table tests call the decision functions directly with literal inputs and compare plain
// results. The FollowerTest cases run a TFollower over a ScriptedHost and a small folder tree: a
// test first changes the host's reading or clock or rewrites a file, then calls
// WindowsModeChanged, ClockChanged, ApplyNow or SetPaused, because the fake host sends no notice
// by itself. What happened is read back from targets/app.ini, from Status() and from
// History/Follow.log. What was applied last outlives a follower, so destroying one and creating
// another over the same tree plays a restart.
constexpr TThemeMode None = TThemeMode::None, Light = TThemeMode::Light, Dark = TThemeMode::Dark;

// A time is one or two hour digits, a colon and exactly two minute digits, with nothing around
// them, the hour up to 23 and the minute up to 59. The result counts minutes from midnight: 23:59
// gives 23 * 60 + 59 = 1439.
TEST(ThemeFollow, ClockTimesAreReadStrictly) {
    const struct {
        const char* text;
        // Midnight is a valid 0, so a text that is not a time has to give -1.
        int minutes;
    } cases[] = {
        {"07:00", 420}, {"7:05", 425},  {"00:00", 0},   {"23:59", 1439}, {"24:00", -1}, {"12:60", -1},
        {"7:5", -1},    {"07:00 ", -1}, {" 07:00", -1}, {"", -1},        {"0700", -1},  {"123:00", -1},
        {"-1:00", -1},  {"ab:cd", -1},  {"07:0x", -1},  {"07.00", -1},   {":00", -1},   {"07:", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseClockTime(W(c.text)), c.minutes);
    }
    // These two characters are the full-width forms of 0 and 7. A digit test that goes by Unicode
    // class would take them and read 07:00.
    EXPECT_EQ(ParseClockTime(u"\uFF10\uFF17:00"), -1) << "full-width digits are no digits";
}

// A mode holds from its own switch minute up to, but not including, the minute of the other
// switch. With light at 420 and dark at 1170, minute 1169 is still light and 1170 is already dark.
// The next switch may lie past midnight: from 1170 it takes 1440 - 1170 + 420 = 690 minutes.
TEST(ThemeFollow, SwitchTimesGiveTheModeOfTheLastSwitchAndTheNext) {
    const struct {
        // All three are minutes from midnight, and light may be greater than dark, which puts
        // midnight inside the light period.
        int light, dark, minute;
        TThemeMode mode;
        // At a switch minute itself this counts to the other switch and is not 0, so a timer set
        // from it cannot fire again at once.
        int toNext;
    } cases[] = {
        // Light from 07:00, dark from 19:30.
        {420, 1170, 0, Dark, 420},
        {420, 1170, 419, Dark, 1},
        {420, 1170, 420, Light, 750},
        {420, 1170, 1169, Light, 1},
        {420, 1170, 1170, Dark, 690},
        {420, 1170, 1439, Dark, 421},
        // Light from 20:00 to 06:00: the light period spans midnight.
        {1200, 360, 0, Light, 360},
        {1200, 360, 359, Light, 1},
        {1200, 360, 360, Dark, 840},
        {1200, 360, 1199, Dark, 1},
        {1200, 360, 1200, Light, 600},
        // Switches a minute apart.
        {0, 1, 0, Light, 1},
        {0, 1, 1, Dark, 1439},
        {0, 1, 1439, Dark, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.light << " " << c.dark << " at " << c.minute);
        EXPECT_EQ(ModeAtTime(c.light, c.dark, c.minute), c.mode);
        EXPECT_EQ(MinutesToNextSwitch(c.light, c.dark, c.minute), c.toNext);
    }
}

// The rows amount to one rule: the desired mode must be known, must differ from the mode seen
// before, and must differ from the mode applied last. Dropping the second condition would undo a
// mode chosen by hand whenever Windows rewrites its setting unchanged; dropping the third would
// apply the same preset again at a restart.
TEST(ThemeFollow, ACategoryIsAppliedWhenItsModeChangedAndWasNotAppliedLast) {
    const struct {
        // seen is None until a mode has been observed, as at a start, whereas lastApplied can
        // already be known then. None as desired stands for a setting that could not be read.
        TThemeMode desired, seen, lastApplied;
        bool apply;
        const char* why;
    } cases[] = {
        {Dark, None, None, true, "the first start applies the current mode"},
        {Dark, None, Dark, false, "a start in the mode applied last applies nothing"},
        {Dark, None, Light, true, "a start after the other mode was applied switches"},
        {Dark, Light, Light, true, "Windows switched"},
        {Dark, Dark, Light, false, "rewritten unchanged (light was applied by hand): nothing"},
        {Dark, Dark, Dark, false, "rewritten unchanged"},
        {Dark, Light, Dark, false, "switched to the mode already applied"},
        {Light, Dark, None, true, "a category never applied switches"},
        {None, Light, Light, false, "an unreadable mode applies nothing"},
        {None, None, None, false, "nothing known"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(ShouldApply(c.desired, c.seen, c.lastApplied), c.apply);
    }
}

// A refused preset name comes back empty, and the check for a complete pair runs on what is left,
// so one bad name gives two problems. Times count only as a pair: with LightAt=25:00 the valid
// 19:30 is dropped too and both come back as -1. They are compared as minutes, so 07:00 and 7:00
// are both 420 and do not differ.
TEST(ThemeFollow, APairingIsCheckedKeyByKey) {
    const struct {
        const char *light, *dark, *lightAt, *darkAt;
        // Only a bare file name passes; a name with folders or a drive prefix is refused, so a
        // pairing cannot point outside its category's folder.
        const char *lightPreset, *darkPreset;
        int lightMinutes, darkMinutes;
        // The order matters, since the vectors are compared element by element: the problem of a
        // single key comes before that of the pair.
        std::vector<std::string> problems;
    } cases[] = {
        {"", "", "", "", "", "", -1, -1, {}},
        {"Day.znv", "Night.znv", "", "", "Day.znv", "Night.znv", -1, -1, {}},
        {"Day.znv", "Night.znv", "07:00", "19:30", "Day.znv", "Night.znv", 420, 1170, {}},
        {"Day.znv",
         "",
         "",
         "",
         "Day.znv",
         "",
         -1,
         -1,
         {">>! Category \"Cat\" names one preset of the pair only (Day.znv) !<<"}},
        {"..\\..\\Other\\Evil.znv",
         "Night.znv",
         "",
         "",
         "",
         "Night.znv",
         -1,
         -1,
         {">>! Category \"Cat\": LightPreset=..\\..\\Other\\Evil.znv is not the file name of a preset of the "
          "category !<<",
          ">>! Category \"Cat\" names one preset of the pair only (Night.znv) !<<"}},
        {"Day.znv",
         "C:Night.znv",
         "",
         "",
         "Day.znv",
         "",
         -1,
         -1,
         {">>! Category \"Cat\": DarkPreset=C:Night.znv is not the file name of a preset of the category !<<",
          ">>! Category \"Cat\" names one preset of the pair only (Day.znv) !<<"}},
        {"Day.znv",
         "Night.znv",
         "25:00",
         "19:30",
         "Day.znv",
         "Night.znv",
         -1,
         -1,
         {">>! Category \"Cat\": LightAt=25:00 is not a time (HH:MM) !<<",
          ">>! Category \"Cat\": LightAt and DarkAt go together and differ; it follows Windows' mode !<<"}},
        {"Day.znv",
         "Night.znv",
         "07:00",
         "",
         "Day.znv",
         "Night.znv",
         -1,
         -1,
         {">>! Category \"Cat\": LightAt and DarkAt go together and differ; it follows Windows' mode !<<"}},
        {"Day.znv",
         "Night.znv",
         "07:00",
         "7:00",
         "Day.znv",
         "Night.znv",
         -1,
         -1,
         {">>! Category \"Cat\": LightAt and DarkAt go together and differ; it follows Windows' mode !<<"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.light) + "|" + c.dark + "|" + c.lightAt + "|" + c.darkAt);
        TCategoryConfiguration configuration;
        configuration.LightPreset = W(c.light);
        configuration.DarkPreset = W(c.dark);
        configuration.LightAt = W(c.lightAt);
        configuration.DarkAt = W(c.darkAt);
        const TThemePairing pairing = CheckThemePairing(configuration, u"Cat");
        EXPECT_EQ(U8(pairing.LightPreset), c.lightPreset);
        EXPECT_EQ(U8(pairing.DarkPreset), c.darkPreset);
        EXPECT_EQ(pairing.LightAt, c.lightMinutes);
        EXPECT_EQ(pairing.DarkAt, c.darkMinutes);
        std::vector<std::string> problems;
        for (const String& problem : pairing.Problems)
            problems.push_back(U8(problem));
        EXPECT_EQ(problems, c.problems);
    }
}

// The bound applies to the old text and the new lines together. Once it is passed, whole lines are
// dropped from the front until the text is well below the bound, so that the next line does not
// force another cut.
TEST(ThemeFollow, TheLogDropsItsOldestLinesAtItsBound) {
    EXPECT_EQ(BoundedLogText("a\r\n", "b\r\n", 100), "a\r\nb\r\n");
    std::string old;
    // Counting from 100 keeps every number at three digits, so the 40 lines have equal length and
    // make exactly 400 bytes.
    for (int i = 0; i < 40; ++i)
        old += "line " + std::to_string(100 + i) + "\r\n"; // 10 bytes each
    const std::string bounded = BoundedLogText(old, "new line\r\n", 200);
    // 400 old bytes and 10 new ones pass the bound of 200; what stays is at most three quarters of
    // it, 150 bytes or 15 of these lines.
    EXPECT_LE(bounded.size(), 150u);
    EXPECT_TRUE(bounded.starts_with("line ")) << "cut at a line's start";
    EXPECT_TRUE(bounded.ends_with("line 139\r\nnew line\r\n"));
    // 400 bytes against a bound of 400: only a text longer than the bound is cut.
    EXPECT_EQ(BoundedLogText(old, "", 400), old) << "at the bound nothing is dropped";
}

// ---- the follower on a scratch tree --------------------------------------------------------

class ScriptedHost : public IFollowerHost {
public:
    // Tests set this before Start, which already reads the mode.
    TThemeReading reading;
    platform::TimeStamp now{2026, 12, 18, 12, 0, 0, 0};
    TThemeReading ReadWindowsMode() override { return reading; }
    platform::TimeStamp LocalTime() override { return now; }
    // Changes only what the next ReadWindowsMode returns; the follower reacts when the test calls
    // WindowsModeChanged. Leaving out the type clears the name an earlier WrongType reading set.
    void Set(TThemeReading::TStatus status, const char* type = "") {
        reading.Status = status;
        reading.TypeName = W(type);
    }
    // Year and month stay fixed, so a test moves the clock within December 2026; a jump to a later
    // day plays a sleep.
    void At(int day, int hour, int minute, int second = 0) { now = {2026, 12, day, hour, minute, second, 0}; }
};

// The tree and the host are members, while followers are locals of the tests, so both outlive
// every follower that uses them.
class FollowerTest : public ::testing::Test {
protected:
    TempDir dir;
    ScriptedHost host;
    test::SavedEngineState saved;
    // Taken when the fixture is constructed, before a follower can put its own history settings in
    // place; TearDown gives it back so that later tests in the process do not inherit them.
    THistorySettings history = CurrentHistory();

    // The whole tree has to stand before a test calls Start. Back=none is the value of neither
    // preset, so app.ini shows whether anything was applied and which preset it was.
    void SetUp() override {
        // The presets name their target just app.ini; this default directory is why the result
        // appears in targets/.
        Put("Config.ini", "[Configuration]\r\nDefaultDirectory=targets\r\n");
        Pair("LightPreset=Day.znv\r\nDarkPreset=Night.znv\r\n");
        Put("Schemes/Day.znv", "[im|app.ini|Colors]\r\nBack=light\r\n");
        Put("Schemes/Night.znv", "[im|app.ini|Colors]\r\nBack=dark\r\n");
        Put("targets/app.ini", "[Colors]\r\nBack=none\r\n");
        // A folder without Config.ini and one whose Config.ini pairs nothing are no categories.
        Put("Languages/German.lng", "");
        Put("Other/Config.ini", "[Configuration]\r\nName=Other\r\n");
    }
    void TearDown() override { UseHistory(history); }

    // Writes a file of the tree, its folder made when missing.
    void Put(const std::string& name, const std::string& bytes) {
        std::filesystem::create_directories((dir.Native() / name).parent_path());
        dir.Write(name, bytes);
    }

    // Replaces the whole Config.ini, so keys of an earlier call that are not passed again are
    // gone. It may be called while a follower runs, which uses the new pairing at its next event.
    void Pair(const std::string& keys) {
        Put("Schemes/Config.ini", "[Configuration]\r\nDefaultFile=app.ini\r\n" + keys);
    }
    std::string Applied() const { return dir.Read("targets/app.ini"); }
    // The expected bytes when app.ini had its [Colors] section before the apply: the value is
    // replaced and one blank line closes the file. Further applies add no second blank line.
    static std::string After(const char* mode) {
        return std::string("[Colors]\r\nBack=") + mode + "\r\n\r\n";
    }
    // A log not yet made reads as empty, so counting in it gives 0.
    std::string Log() const { return dir.Exists("History/Follow.log") ? dir.Read("History/Follow.log") : ""; }
    static int Count(const std::string& text, const std::string& part) {
        int n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
    // On the heap, so that a test can end one follower with reset() and start the next while tree
    // and host stay as they are.
    std::unique_ptr<TFollower> Follower() { return std::make_unique<TFollower>(host, dir.Path()); }
};

TEST_F(FollowerTest, FollowsWindowsOncePerSwitchAsTheCommandLineApplies) {
    host.Set(TThemeReading::Dark);
    auto follower = Follower();
    follower->Start();
    EXPECT_EQ(Applied(), After("dark")) << "the first start applies the current mode";
    EXPECT_EQ(ListHistory(CurrentHistory()).size(), 1u) << "the apply is journaled, so it can be undone";
    EXPECT_EQ(U8(follower->Status()), "Zanvo: Night.znv applied (dark mode) at 12:00");
    EXPECT_EQ(follower->SecondsToNextSwitch(), -1) << "no switch times, no timer";

    // This text differs from anything an apply leaves, so a preset applied again by mistake would
    // show.
    Put("targets/app.ini", "by hand");
    follower->WindowsModeChanged(); // rewritten unchanged
    EXPECT_EQ(Applied(), "by hand");
    host.Set(TThemeReading::Light);
    host.At(18, 12, 5);
    follower->WindowsModeChanged();
    // The hand-written text has no [Colors] section, so the apply keeps it and adds the section
    // after a blank line.
    EXPECT_EQ(Applied(), "by hand\r\n\r\n[Colors]\r\nBack=light\r\n\r\n") << "Windows switched to light";
    EXPECT_EQ(U8(follower->Status()), "Zanvo: Day.znv applied (light mode) at 12:05");
    // Ending the follower writes its closing line, so this has to come before the log is read.
    follower.reset();

    const std::string log = Log();
    EXPECT_TRUE(log.starts_with("\xEF\xBB\xBF"
                                "2026-12-18 12:00:00  > Following Windows' light and dark mode.\r\n"))
        << log;
    // Each line must be there exactly once: the unchanged event in between may not log a switch or
    // apply a preset again.
    for (const char* line : {"2026-12-18 12:00:00  > Applying preset \"Night.znv\".\r\n",
                             "2026-12-18 12:05:00  > Windows switched to light mode.\r\n",
                             "2026-12-18 12:05:00  > Preset \"Day.znv\" is applied.\r\n",
                             "2026-12-18 12:05:00  > Following ended.\r\n"})
        EXPECT_EQ(Count(log, line), 1) << line << log;

    // A new start remembers what was applied: light again applies nothing, dark switches.
    Put("targets/app.ini", "kept");
    follower = Follower();
    follower->Start();
    EXPECT_EQ(Applied(), "kept");
    EXPECT_EQ(U8(follower->Status()), "Zanvo: Day.znv applied (light mode) at 12:05");
    follower.reset();
    // Windows switches while no follower runs; the next start notices because dark differs from
    // the light applied last.
    host.Set(TThemeReading::Dark);
    follower = Follower();
    follower->Start();
    EXPECT_EQ(Applied(), "kept\r\n\r\n[Colors]\r\nBack=dark\r\n\r\n");
}

TEST_F(FollowerTest, AskedModesPauseAndAPairingMadeMeanwhile) {
    host.Set(TThemeReading::Dark);
    auto follower = Follower();
    follower->Start();
    follower->ApplyNow(Light);
    EXPECT_EQ(Applied(), After("light")) << "applied as asked, whatever Windows says";
    // Windows still says dark and dark was already seen, so although light was applied last, this
    // event does not count as a switch.
    follower->WindowsModeChanged();
    EXPECT_EQ(Applied(), After("light")) << "Windows' unchanged dark does not undo it";

    follower->SetPaused(true);
    EXPECT_EQ(U8(follower->Status()), "Following Windows' light and dark mode is paused");
    // Windows goes to light and back, ending where it was before the pause. Resuming therefore
    // cannot go by a change of mode; it compares with what was applied last, which is light, and
    // so applies dark.
    host.Set(TThemeReading::Light);
    follower->WindowsModeChanged();
    host.Set(TThemeReading::Dark);
    follower->WindowsModeChanged();
    EXPECT_EQ(Applied(), After("light")) << "nothing while paused";
    follower->SetPaused(false);
    EXPECT_EQ(Applied(), After("dark")) << "resuming applies the mode Windows is in";

    // A category paired while following waits for its next switch.
    Put("Later/Config.ini",
        "[Configuration]\r\nLightPreset=L.znv\r\nDarkPreset=D.znv\r\nDefaultFile=later.ini\r\n");
    // The file field between the bars is empty, so the category's DefaultFile, later.ini, is the
    // target.
    Put("Later/L.znv", "[im||S]\r\nk=light\r\n");
    Put("Later/D.znv", "[im||S]\r\nk=dark\r\n");
    // The follower meets the new category here while Windows is dark. Unlike at a start, it only
    // takes note of the mode; the switch to light below is then the category's first change.
    follower->WindowsModeChanged();
    EXPECT_FALSE(dir.Exists("targets/later.ini"));
    host.Set(TThemeReading::Light);
    follower->WindowsModeChanged();
    EXPECT_EQ(dir.Read("targets/later.ini"), "[S]\r\nk=light\r\n\r\n");
    EXPECT_EQ(Applied(), After("light"));
}

TEST_F(FollowerTest, SwitchTimesFollowTheInjectedClockAcrossSleep) {
    Pair("LightPreset=Day.znv\r\nDarkPreset=Night.znv\r\nLightAt=07:00\r\nDarkAt=19:30\r\n");
    host.Set(TThemeReading::Dark); // a category with switch times does not follow Windows
    host.At(18, 12, 0, 10);
    auto follower = Follower();
    follower->Start();
    EXPECT_EQ(Applied(), After("light"));
    // From 12:00 to 19:30 are 450 minutes, less the 10 seconds already gone, plus one second so
    // that the timer fires after the switch and not just before it: 26991 seconds.
    EXPECT_EQ(follower->SecondsToNextSwitch(), 450 * 60 - 10 + 1);

    host.Set(TThemeReading::Light);
    follower->WindowsModeChanged();
    host.At(18, 19, 29, 59);
    follower->ClockChanged();
    EXPECT_EQ(Applied(), After("light"));
    // One minute less 59 seconds, plus the extra second.
    EXPECT_EQ(follower->SecondsToNextSwitch(), 2);
    host.At(18, 19, 30, 1);
    follower->ClockChanged();
    EXPECT_EQ(Applied(), After("dark"));
    // The second past 19:30 and the extra second cancel out, leaving the 690 minutes to 07:00.
    EXPECT_EQ(follower->SecondsToNextSwitch(), 690 * 60);

    // Asleep from 20:00 to 08:15 the next day: the wake brings the light preset.
    host.At(18, 20, 0);
    follower->ClockChanged();
    // The 07:00 switch passed without an event. The mode is worked out anew from the current time,
    // so a missed timer does no harm.
    host.At(19, 8, 15);
    follower->ClockChanged();
    EXPECT_EQ(Applied(), After("light"));
    follower.reset();
    EXPECT_EQ(
        Count(Log(), "2026-12-18 19:30:01  > It is 19:30: category \"Schemes\" switches to dark mode.\r\n"),
        1)
        << Log();
    // The line gives the time at which the switch was noticed, 08:15, and not the 07:00 of the
    // setting.
    EXPECT_EQ(Count(Log(), "> It is 08:15: category \"Schemes\" switches to light mode."), 1) << Log();
}

TEST_F(FollowerTest, BadInputGivesALogLineAndATooltipNeverALoop) {
    // A missing preset: nothing applied, the problem logged once however often Windows switches.
    Pair("LightPreset=Day.znv\r\nDarkPreset=Gone.znv\r\n");
    host.Set(TThemeReading::Dark);
    auto follower = Follower();
    follower->Start();
    EXPECT_EQ(Applied(), "[Colors]\r\nBack=none\r\n");
    const std::string gone = U8(dir.Path("Schemes\\Gone.znv"));
    // The tooltip shows the text of the log line without its error marks.
    EXPECT_EQ(U8(follower->Status()), "Zanvo: PRESET \"" + gone + "\" NOT FOUND");
    for (int i = 0; i < 3; ++i)
        follower->WindowsModeChanged();
    host.Set(TThemeReading::Light);
    follower->WindowsModeChanged();
    EXPECT_EQ(Applied(), After("light")) << "the other preset of the pair still applies";
    EXPECT_EQ(Count(Log(), "NOT FOUND"), 1) << Log();

    // The registry value missing or of another type: the category waits.
    const struct {
        TThemeReading::TStatus status;
        const char* type;
        const char* tooltip;
    } readings[] = {
        {TThemeReading::Missing, "",
         "Zanvo: Windows' mode cannot be read: the registry value AppsUseLightTheme is missing"},
        {TThemeReading::WrongType, "REG_SZ",
         "Zanvo: Windows' mode cannot be read: AppsUseLightTheme is not a DWORD (REG_SZ)"},
    };
    Pair("LightPreset=Day.znv\r\nDarkPreset=Night.znv\r\n");
    for (const auto& r : readings) {
        SCOPED_TRACE(r.tooltip);
        host.Set(r.status, r.type);
        Put("targets/app.ini", "kept");
        for (int i = 0; i < 3; ++i)
            follower->WindowsModeChanged();
        EXPECT_EQ(U8(follower->Status()), r.tooltip);
        EXPECT_EQ(Applied(), "kept");
        // Adding 7 skips "Zanvo: ", which the tooltip has in front and the log line does not.
        // Three equal readings give one line, and the next kind of failure gets its own.
        EXPECT_EQ(Count(Log(), r.tooltip + 7), 1) << Log();
    }
    host.Set(TThemeReading::Dark);
    follower->WindowsModeChanged();
    EXPECT_EQ(Applied(), "kept\r\n\r\n[Colors]\r\nBack=dark\r\n\r\n") << "readable again: it switches";
    EXPECT_EQ(Count(Log(), " > Windows' mode can be read again: dark."), 1) << Log();

    // A damaged category Config.ini pairs nothing; switch times out of range follow Windows.
    Put("Schemes/Config.ini", std::string("\x00\xFF[Conf\x01", 7));
    follower->WindowsModeChanged();
    EXPECT_EQ(U8(follower->Status()),
              "Zanvo: No category of the presets folder names a light and a dark preset");
    Pair("LightPreset=Day.znv\r\nDarkPreset=Night.znv\r\nLightAt=99:00\r\nDarkAt=19:30\r\n");
    host.Set(TThemeReading::Light);
    follower->WindowsModeChanged();
    // The bad time also breaks the pair of times, which is a second problem; the tooltip shows the
    // first, and shows it even though a preset was applied.
    EXPECT_EQ(U8(follower->Status()), "Zanvo: Category \"Schemes\": LightAt=99:00 is not a time (HH:MM)");
    EXPECT_EQ(Applied(), "kept\r\n\r\n[Colors]\r\nBack=light\r\n\r\n");
    // With one time refused the other is dropped too, so no switch is left to wait for.
    EXPECT_EQ(follower->SecondsToNextSwitch(), -1);
}

} // namespace
} // namespace zanvo
