// Inkpad's settings: colours in each notation the demo's schemes use, numbers, the fallback for
// every missing or unreadable value, and the window rectangle written back with the rest kept.
#include "InkpadSettings.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

namespace inkpad {

// Feeds small INI texts and bare strings to the Inkpad settings readers and compares the results
// with hand-worked values. Document parses a text into an in-memory INI object, which
// ReadInkpadColor, ReadInkpadSettings or WriteInkpadWindow then works on; no file is opened here.
// The colour and number readers return whether they accepted the input and must leave the caller's
// variable alone when they did not, so those tests preload it with a known value. PrintTo stands
// outside the unnamed namespace because googletest finds it by argument-dependent lookup, and it
// widens the channels to int so that failures show numbers, not characters.
void PrintTo(const TInkpadColor& color, std::ostream* out) {
    *out << "rgb(" << int{color.red} << ", " << int{color.green} << ", " << int{color.blue} << ")";
}

namespace {

using zanvo::String;
using zanvo::test::U8;

// Case sensitivity is switched off before parsing because the fixtures rely on it: one of them
// writes "[colors]" and "background" and still expects its colours to be found.
std::unique_ptr<zanvo::TXIniFile> Document(const String& text) {
    auto document = std::make_unique<zanvo::TXIniFile>();
    document->AutoSave = false;
    document->CaseSensitive = false;
    document->Parse(text);
    return document;
}

TEST(InkpadSettings, ReadsColorsInEveryNotation) {
    struct Case {
        const char16_t* value; // nullptr: no such key
        bool accepted;
        TInkpadColor expected;
    };
    // Preloaded into the output, and expected back after a rejection. For "RGB(1, 2, 3)" the
    // channels equal this value, so there only the returned flag shows that the upper-case name
    // was refused.
    constexpr TInkpadColor kBefore{1, 2, 3};
    // "$" notation puts blue first: $FFA658 is blue 255, green 166, red 88. The decimal 14275017
    // is 0xD9D1C9, so its low byte 0xC9 gives red 201. HSL channels round to nearest: hsl(213,
    // 10%, 22%) works out at 50.49, 55.54 and 61.71, hence 50, 56, 62; cutting off the fraction
    // would give 55 and 61.
    const Case cases[] = {
        {u"#0D1117", true, {13, 17, 23}},
        {u"#fff", true, {255, 255, 255}},
        {u"$FFA658", true, {88, 166, 255}},
        // A decimal integer holds red in its lowest byte: Midnight's Text is #C9D1D9.
        {u"14275017", true, {201, 209, 217}},
        {u"0", true, {0, 0, 0}},
        {u"rgb(38, 58, 92)", true, {38, 58, 92}},
        {u"hsl(0, 0%, 95%)", true, {242, 242, 242}},
        {u"hsl(213, 10%, 22%)", true, {50, 56, 62}},
        {u"  #FFFFFF ", true, {255, 255, 255}},
        {nullptr, false, kBefore},
        {u"", false, kBefore},
        {u"banana", false, kBefore},
        {u"-1", false, kBefore},
        {u"RGB(1, 2, 3)", false, kBefore},
        {u"$ZZ", false, kBefore},
        {u"#12345", false, kBefore},
        {u"rgb(1, 2", false, kBefore},
        {u"hsl(0, 200%, 50%)", false, kBefore},
    };
    for (const Case& c : cases) {
        const String value = c.value ? String(c.value) : String(u"(missing)");
        SCOPED_TRACE(U8(value));
        // A null value leaves the section in place but without the key, while an empty one writes
        // "Color=", so absence and emptiness are tried separately.
        const auto document = Document(c.value ? u"[Colors]\r\nColor=" + value + u"\r\n" : u"[Colors]\r\n");
        TInkpadColor color = kBefore;
        EXPECT_EQ(ReadInkpadColor(*document, u"Colors", u"Color", color), c.accepted);
        EXPECT_EQ(color, c.expected);
    }
}

TEST(InkpadSettings, ReadsWholeNumbersOnly) {
    struct Case {
        const char16_t* text;
        bool accepted;
        std::int32_t expected;
    };
    // Blanks around a number are dropped, but "1 2" and "12px" fail because the whole text must be
    // a number. Ten digits are refused even where they would fit: 1234567890 is below the 32-bit
    // maximum of 2147483647, yet is rejected, while the nine digits of 999999999 pass.
    const Case cases[] = {
        {u"120", true, 120},
        {u" -40 ", true, -40},
        {u"+7", true, 7},
        {u"0", true, 0},
        {u"999999999", true, 999999999},
        {u"", false, 5},
        {u"-", false, 5},
        {u"12px", false, 5},
        {u"1 2", false, 5},
        {u"abc", false, 5},
        {u"1234567890", false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.text));
        std::int32_t number = 5;
        EXPECT_EQ(ReadInkpadNumber(c.text, number), c.accepted);
        EXPECT_EQ(number, c.expected);
    }
}

// Mixes the colour notations in one file to show that they meet in the same channel order.
// Text=14017522 is 0xD5E3F2, read from the low byte up as F2, E3, D5; Accent=$1A7AFF and the
// status bar's #FF7A1A are the same colour.
TEST(InkpadSettings, ReadsTheDemoSettings) {
    const auto document = Document(u"[Window]\r\nLeft=120\r\nTop=80\r\nWidth=900\r\nHeight=640\r\n"
                                   u"[Editor]\r\nFont=Lucida Console\r\nFontSize=13\r\nWordWrap=0\r\n"
                                   u"[colors]\r\nbackground=#221A17\r\nText=14017522\r\nAccent=$1A7AFF\r\n"
                                   u"Selection=rgb(90, 46, 28)\r\nGutter=hsl(21, 10%, 27%)\r\n"
                                   u"[StatusBar]\r\nBackground=#FF7A1A\r\nText=#221A17\r\n");
    const TInkpadSettings settings = ReadInkpadSettings(*document);
    // Needs both coordinates: the fallback test below supplies a bad Left with a good Top, then a
    // Left without Top, and expects false both times.
    EXPECT_TRUE(settings.window.hasPosition);
    EXPECT_EQ(settings.window.left, 120);
    EXPECT_EQ(settings.window.top, 80);
    EXPECT_EQ(settings.window.width, 900);
    EXPECT_EQ(settings.window.height, 640);
    EXPECT_EQ(U8(settings.fontName), "Lucida Console");
    EXPECT_EQ(settings.fontSize, 13);
    EXPECT_FALSE(settings.wordWrap);
    EXPECT_EQ(settings.background, (TInkpadColor{0x22, 0x1A, 0x17}));
    EXPECT_EQ(settings.text, (TInkpadColor{0xF2, 0xE3, 0xD5}));
    EXPECT_EQ(settings.accent, (TInkpadColor{0xFF, 0x7A, 0x1A}));
    EXPECT_EQ(settings.selection, (TInkpadColor{90, 46, 28}));
    // From hsl(21, 10%, 27%): the channels come to 75.7, 66.8 and 62.0 before rounding.
    EXPECT_EQ(settings.gutter, (TInkpadColor{76, 67, 62}));
    EXPECT_EQ(settings.statusBackground, (TInkpadColor{0xFF, 0x7A, 0x1A}));
    EXPECT_EQ(settings.statusText, (TInkpadColor{0x22, 0x1A, 0x17}));
}

TEST(InkpadSettings, FallsBackForEveryUnreadableValue) {
    // The expected values come from a default-constructed object, so changing a default needs no
    // change here.
    const TInkpadSettings defaults;
    // The texts run from empty, through lines that form no section, to well-formed keys with
    // unusable values. Widths and heights are tried at 199, 10 and 16385, font sizes at 900 and 5,
    // and a face name too long for the font structure is dropped, not cut short. A key without "="
    // and one with nothing after it both count as unreadable.
    const String files[] = {
        u"",
        u"garbage without sections\r\n=\r\n[",
        u"[Window]\r\nLeft=99999\r\nTop=5\r\nWidth=abc\r\nHeight=10\r\n"
        u"[Editor]\r\nFont=\r\nFontSize=900\r\nWordWrap=yes\r\n"
        u"[Colors]\r\nBackground=banana\r\nText=-1\r\nAccent=$ZZ\r\nSelection=rgb(1,2\r\n"
        u"Gutter=hsl(0, 200%, 50%)\r\n[StatusBar]\r\nBackground\r\nText=\r\n",
        u"[Window]\r\nLeft=10\r\nWidth=199\r\nHeight=16385\r\n"
        u"[Editor]\r\nFont=A face name far too long for a LOGFONT's 32 units\r\nFontSize=5\r\n",
    };
    for (const String& file : files) {
        SCOPED_TRACE(U8(file));
        // The parsed document is a temporary destroyed at the end of this statement, so the
        // returned settings must own their strings.
        const TInkpadSettings settings = ReadInkpadSettings(*Document(file));
        EXPECT_FALSE(settings.window.hasPosition);
        EXPECT_EQ(settings.window.width, defaults.window.width);
        EXPECT_EQ(settings.window.height, defaults.window.height);
        EXPECT_EQ(settings.fontName, defaults.fontName);
        EXPECT_EQ(settings.fontSize, defaults.fontSize);
        EXPECT_EQ(settings.wordWrap, defaults.wordWrap);
        EXPECT_EQ(settings.background, defaults.background);
        EXPECT_EQ(settings.text, defaults.text);
        EXPECT_EQ(settings.accent, defaults.accent);
        EXPECT_EQ(settings.selection, defaults.selection);
        EXPECT_EQ(settings.gutter, defaults.gutter);
        EXPECT_EQ(settings.statusBackground, defaults.statusBackground);
        EXPECT_EQ(settings.statusText, defaults.statusText);
    }
}

TEST(InkpadSettings, WritesTheWindowAndKeepsEverythingElse) {
    struct Case {
        const char16_t* before;
        const char16_t* after;
    };
    // An existing [Window] keeps its place and has its four values replaced; a missing one is
    // added after the last section. Comments stay where they were, and the serializer puts a blank
    // line after the leading comment and after each section, which is why the expected text is
    // longer than the input.
    const Case cases[] = {
        {u"; Inkpad settings\r\n[Window]\r\nLeft=120\r\nTop=80\r\nWidth=900\r\nHeight=640\r\n"
         u"[Colors]\r\n; comment\r\nBackground=#0D1117\r\n",
         u"; Inkpad settings\r\n\r\n[Window]\r\nLeft=-8\r\nTop=0\r\nWidth=1024\r\nHeight=700\r\n\r\n"
         u"[Colors]\r\n; comment\r\nBackground=#0D1117\r\n\r\n"},
        {u"[Colors]\r\nText=0\r\n",
         u"[Colors]\r\nText=0\r\n\r\n[Window]\r\nLeft=-8\r\nTop=0\r\nWidth=1024\r\nHeight=700\r\n\r\n"},
    };
    TInkpadWindow window;
    window.hasPosition = true;
    // A negative left and a zero top are ordinary positions and must be written as they are, not
    // treated as unset.
    window.left = -8;
    window.top = 0;
    window.width = 1024;
    window.height = 700;
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.before));
        const auto document = Document(c.before);
        WriteInkpadWindow(*document, window);
        EXPECT_EQ(U8(document->SerializeText()), U8(c.after));
    }
}

} // namespace
} // namespace inkpad
