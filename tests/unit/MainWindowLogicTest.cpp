// The window-free logic of the main window: the docking layout, splitter limits, the window's key
// rule, what a selected preset shows, and the terms-of-use documents.
#include "TestSupport.h"
#include "gui/DockLayout.h"
#include "ui/EulaTexts.h"
#include "ui/PresetDetails.h"
#include "ui/WindowKeys.h"

#include <gtest/gtest.h>

namespace zanvo {
namespace {

using gui::DockLayout;
using gui::TDock;
using gui::TDockItem;
using gui::TRect;

// ---- Docking ------------------------------------------------------------------------------------

TEST(DockLayoutTest, SidesInCreationOrderAndFillTakesTheRestWhereverItStands) {
    // The preset column's shape: a list that fills, created before a bottom panel; a left column,
    // a left splitter and tabs that fill.
    const TRect client{0, 0, 484, 425};
    // Each item gives its side, its size along that side, a margin, whether it is visible, and a
    // rectangle of its own. The fill stands second in the list, so it comes out right only if the
    // sided items after it are placed first.
    const std::vector<TDockItem> items = {
        {TDock::Left, 160, 0, true, {}},  {TDock::Fill, 0, 0, true, {}}, {TDock::Left, 4, 0, true, {}},
        {TDock::Bottom, 37, 0, true, {}}, {TDock::Top, 20, 2, true, {}}, {TDock::Right, 40, 0, true, {}},
    };
    // Results keep the order of the items, so r[1] is the fill although it is checked last here.
    const auto r = DockLayout(client, items);
    EXPECT_EQ(r[0], (TRect{0, 0, 160, 425}));
    EXPECT_EQ(r[2], (TRect{160, 0, 164, 425}));
    EXPECT_EQ(r[3], (TRect{164, 388, 484, 425}));
    // The margin insets the item on three sides and keeps its height of 20, so it runs from 2 to
    // 22. It uses up 2 + 20 + 2 = 24 units, which is why the right column and the fill start at
    // 24.
    EXPECT_EQ(r[4], (TRect{166, 2, 482, 22}));
    EXPECT_EQ(r[5], (TRect{444, 24, 484, 388}));
    EXPECT_EQ(r[1], (TRect{164, 24, 444, 388}));
}

// The hidden top item would push the fill down to 24 if its size were still counted.
TEST(DockLayoutTest, HiddenItemsTakeNoSpaceAndFillsShareTheRest) {
    const std::vector<TDockItem> items = {
        {TDock::Top, 24, 0, false, {}},
        {TDock::Fill, 0, 0, true, {}},
        {TDock::Fill, 0, 0, true, {}},
        {TDock::None, 0, 0, true, {5, 6, 7, 8}},
    };
    const auto r = DockLayout({0, 0, 100, 50}, items);
    EXPECT_EQ(r[0], TRect{});
    EXPECT_EQ(r[1], (TRect{0, 0, 100, 50}));
    // Two fills are not split between them: both get the whole remaining rectangle and lie over
    // each other.
    EXPECT_EQ(r[2], r[1]);
    // An undocked item keeps the rectangle it came with, whatever the others take.
    EXPECT_EQ(r[3], (TRect{5, 6, 7, 8}));
}

// The first item wants 160 of 100 and is cut to 100, which leaves nothing for the second. The fill
// then has a width of 0 and a margin of 4 on either side, which would give -8 without a lower
// bound.
TEST(DockLayoutTest, TooSmallAContainerGivesEmptyRectanglesNotNegativeOnes) {
    const std::vector<TDockItem> items = {
        {TDock::Left, 160, 0, true, {}},
        {TDock::Left, 40, 0, true, {}},
        {TDock::Fill, 0, 4, true, {}},
    };
    const auto r = DockLayout({0, 0, 100, 30}, items);
    EXPECT_EQ(r[0], (TRect{0, 0, 100, 30}));
    EXPECT_EQ(r[1].Width(), 0);
    EXPECT_GE(r[2].Width(), 0);
    EXPECT_GE(r[2].Height(), 0);
}

// The arguments are the wanted size, the room available, and the minimum before and after the
// splitter. The upper limit is the room less the second minimum: 480 - 100 = 380. With 150
// available that limit is 50, below the first minimum, so the order in which the two limits are
// applied decides the result.
TEST(DockLayoutTest, SplitterLeavesTheMinimumOnEitherSide) {
    struct Case {
        int wanted, available, expected;
    } cases[] = {
        {50, 480, 100},  // not narrower than 100
        {200, 480, 200}, // free in between
        {450, 480, 380}, // leaves 100 after
        {150, 150, 100}, // too little room for both: the first minimum holds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        EXPECT_EQ(gui::ClampSplitterSize(c.wanted, c.available, 100, 100), c.expected);
    }
}

// ---- Window keys --------------------------------------------------------------------------------

TEST(WindowKeysTest, AReleaseActsOnlyWhenItsPressWasSeen) {
    // Only the latest press is remembered. In the case with key 65, that press replaces Enter, so
    // releasing Enter no longer matches and gives no action. Repeated presses from a held key just
    // store the same value again.
    struct Case {
        std::vector<unsigned> downs;
        unsigned up;
        TWindowKeyAction expected;
    } cases[] = {
        {{kKeyEnter}, kKeyEnter, TWindowKeyAction::Apply},
        {{kKeyEscape}, kKeyEscape, TWindowKeyAction::Exit},
        {{kKeyF5}, kKeyF5, TWindowKeyAction::Reload},
        {{}, kKeyEnter, TWindowKeyAction::None},                      // pressed in another window
        {{kKeyEnter, 65}, kKeyEnter, TWindowKeyAction::None},         // another key pressed since
        {{kKeyEscape}, kKeyEnter, TWindowKeyAction::None},            // a different key released
        {{65}, 65, TWindowKeyAction::None},                           // keys without an action
        {{kKeyEnter, kKeyEnter}, kKeyEnter, TWindowKeyAction::Apply}, // a held key acts once
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // A new object for each case, since a remembered press would otherwise carry over into the
        // next one.
        TWindowKeys keys;
        for (unsigned key : cases[i].downs)
            keys.KeyDown(key);
        EXPECT_EQ(keys.KeyUp(cases[i].up), cases[i].expected);
        // A release clears the remembered press even when it did not match or had no action, so a
        // later release cannot pick up a stale key.
        EXPECT_EQ(keys.LastKeyDown, 0u);
    }
}

// The first release clears the remembered key, so the second finds nothing to match and Enter
// cannot apply twice.
TEST(WindowKeysTest, TheSecondReleaseOfOnePressDoesNothing) {
    TWindowKeys keys;
    keys.KeyDown(kKeyEnter);
    EXPECT_EQ(keys.KeyUp(kKeyEnter), TWindowKeyAction::Apply);
    EXPECT_EQ(keys.KeyUp(kKeyEnter), TWindowKeyAction::None);
}

// ---- Preset details -----------------------------------------------------------------------------

TEST(PresetDetailsTest, AuthorRowDescriptionAndPreviewKind) {
    // The files hold a single byte, so the preview kind has to come from the name and from the
    // file being there, not from the content. The upper-case extension must still count as a
    // picture, and of "Dark.png.bak" only the last extension matters.
    test::TempDir dir;
    dir.Write("Dark.PNG", "x");
    dir.Write("Scheme.RtfZnv", "x");
    dir.Write("Dark.png.bak", "x");
    struct Case {
        const char16_t* author;
        const char16_t* description;
        String preview;
        int rowHeight;
        const char16_t* shown;
        TPreviewKind kind;
    } cases[] = {
        {u"Ann", u"Line one\\nLine two", dir.Path("Dark.PNG"), 24, u"Line one\r\nLine two",
         TPreviewKind::Picture},
        {u"", u"a\\tb\\\\c", dir.Path("Scheme.RtfZnv"), 6, u"a\tb\\c", TPreviewKind::Template},
        {u"", u"", dir.Path("Dark.png.bak"), 6, u"", TPreviewKind::None},
        {u"Bo", u"x", dir.Path("Missing.png"), 24, u"x", TPreviewKind::None},
        {u"Bo", u"x", dir.Path(""), 24, u"x", TPreviewKind::None}, // a folder is no preview file
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        TPresetInfo preset;
        preset.Configuration.Author = cases[i].author;
        preset.Configuration.Description = cases[i].description;
        preset.Configuration.Preview = cases[i].preview;
        const TPresetDetails details = DescribePreset(preset);
        EXPECT_EQ(details.Author, cases[i].author);
        // The row is 24 high when there is an author and shrinks to 6 when the name is empty.
        EXPECT_EQ(details.AuthorRowHeight, cases[i].rowHeight);
        // Descriptions are stored with escapes: \n becomes a carriage return and line feed, \t a
        // tab, and a doubled backslash a single one.
        EXPECT_EQ(details.Description, cases[i].shown);
        EXPECT_EQ(details.Preview, cases[i].kind);
    }
}

// Actions before the change run from the general level to the specific one: program, category,
// preset. Those after it run in reverse, so the program's own come last. Each level is headed by
// its file, with the category's folder in front for the category and the preset, and a line
// starting with a semicolon is shown like the others.
TEST(ActionsViewerTest, PreActionsInRunOrderThenPostActionsInRunOrder) {
    TMainInfo main;
    main.PreActions = {u"peq|a.exe"};
    main.PostActions = {u"pee|a.exe", u"; program post"};
    auto category = std::make_shared<TCategoryInfo>();
    category->FolderName = u"Schemes";
    category->PreActions = {u"peq|c.exe"};
    category->PostActions = {u"pee|c.exe"};
    TPresetInfo preset;
    preset.Category = category;
    preset.FileName = u"Ocean.znv";
    preset.PreActions = {u"peq|p.exe"};
    preset.PostActions = {u"pee|p.exe"};
    EXPECT_EQ(ActionsViewerText(main, preset), u"[PreActions]\r\n"
                                               u" > Config.ini:\r\npeq|a.exe\r\n"
                                               u" > Schemes\\Config.ini:\r\npeq|c.exe\r\n"
                                               u" > Schemes\\Ocean.znv:\r\npeq|p.exe\r\n"
                                               u"\r\n[PostActions]\r\n"
                                               u" > Schemes\\Ocean.znv:\r\npee|p.exe\r\n"
                                               u" > Schemes\\Config.ini:\r\npee|c.exe\r\n"
                                               u" > Config.ini:\r\npee|a.exe\r\n; program post\r\n");
}

// With post actions only, the text still begins with the blank line that otherwise parts the two
// sections. The category has no lines, so its heading is missing between the preset and the
// program.
TEST(ActionsViewerTest, LevelsWithoutLinesAreLeftOut) {
    TMainInfo main;
    auto category = std::make_shared<TCategoryInfo>();
    category->FolderName = u"Schemes";
    TPresetInfo preset;
    preset.Category = category;
    preset.FileName = u"Dark.znv";
    EXPECT_EQ(ActionsViewerText(main, preset), u"") << "no actions at all: an empty box";
    main.PostActions = {u"A"};
    preset.PostActions = {u"B"};
    EXPECT_EQ(ActionsViewerText(main, preset),
              u"\r\n[PostActions]\r\n > Schemes\\Dark.znv:\r\nB\r\n > Config.ini:\r\nA\r\n");
}

// ---- Terms of use -------------------------------------------------------------------------------

TEST(EulaTextsTest, RtfTextInCodePage1251) {
    struct Case {
        const char16_t* text;
        const char* expected;
    } cases[] = {
        {u"plain", "plain"},
        {u"a\\b{c}", "a\\\\b\\{c\\}"},
        {u"\u0410\u044f\u0401\u0451", "\\'c0\\'ff\\'a8\\'b8"},
        {u"\u00ab\u2014\u00bb", "\\'ab\\'97\\'bb"},
        {u"\u4e2d", "\\u20013?"},
        {u"\uff21", "\\u-223?"}, // \u takes a signed 16-bit number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(RtfTextCp1251(c.text), c.expected);
    }
}

TEST(EulaTextsTest, BothDocumentsAreCyrillicRtfWithBalancedGroups) {
    for (bool russian : {false, true}) {
        SCOPED_TRACE(russian);
        const Bytes rtf = EulaRtf(russian);
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix.
        EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1251", 0), 0u);
        int depth = 0;
        for (std::size_t i = 0; i < rtf.size(); ++i) {
            if (rtf[i] == '\\')
                ++i; // an escaped character opens or closes nothing
            else if (rtf[i] == '{')
                ++depth;
            else if (rtf[i] == '}')
                --depth;
            // Checked at each step, because a group closed before it is opened could still add up
            // to zero at the end.
            ASSERT_GE(depth, 0);
            // The cast matters where char is signed: a byte such as 0xC0 would be negative there
            // and pass the comparison.
            ASSERT_LT(static_cast<unsigned char>(rtf[i]), 0x80) << "only ASCII bytes: " << i;
        }
        EXPECT_EQ(depth, 0);
    }
    // The Russian document opens with the centred bold heading naming the product.
    EXPECT_NE(EulaRtf(true).find("\\qc\\sa60\\b\\fs24 Zanvo Tints"), Bytes::npos);
    EXPECT_NE(EulaRtf(false).find("GNU General Public License"), Bytes::npos);
}

} // namespace
} // namespace zanvo
