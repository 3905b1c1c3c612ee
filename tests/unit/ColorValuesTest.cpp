// Colour values: every notation, prefix, "@" choice, widening, rejection, rounding and wrap in one
// table; the number readers and FormatColor in their own small tables.
#include "TestSupport.h"
#include "preview/PreviewGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace zanvo {
namespace {

using test::U8;

// Both marks are negative, so they cannot be mistaken for a byte that a row expects.
constexpr int U = -1;   // the component is left as it was
constexpr int Any = -2; // any byte will do (values beyond the 64-bit range)
// No row expects this value (167), so a component that still holds it was not written.
constexpr std::uint8_t kBefore = 0xA7;

TEST(ColorValues, ParsesEveryNotation) {
    struct Case {
        const char16_t* notation;
        const char16_t* value;
        // Acceptance and writing are separate: "@" with "-1" is accepted and writes nothing, while
        // "rgb(1,2)" is rejected after red and green have been written. An hsl value is checked
        // first and leaves all components alone when it is rejected.
        bool accepted;
        // For hsla a missing alpha is accepted and gives 0, whereas rgba rejects the value after
        // writing the three colours.
        int red, green, blue, alpha;
    };
    // Three hex digits are each doubled: "F80" is FF 88 00, read as 255, 136, 0 for HRGB and from
    // the blue end for HBGR. With alpha, four digits are doubled likewise, but seven digits carry
    // a single alpha digit taken as it is: "8FF0000" has alpha 8, "80FF0000" has 128, and six
    // digits give 0. An integer fills the components from its lowest byte: 16711680 is FF0000 in
    // hex, so IRGB puts 255 in blue and IBGR puts it in red.
    const Case cases[] = {
        // "@" chooses by the first character as written.
        {u"@", u"16777215", true, 255, 255, 255, U},
        {u"@", u"255", true, 255, 0, 0, U},
        {u"@", u"#f80", true, 255, 136, 0, U},
        {u"@", u"#1E90FF", true, 30, 144, 255, U},
        {u"@", u"$0080FF", true, 255, 128, 0, U},
        {u"@", u"$f80", true, 0, 136, 255, U},
        {u"@", u"#12345", false, U, U, U, U},
        {u"@", u"rgb(1,2,3)", true, 1, 2, 3, U},
        {u"@", u"rgba(10,20,30,0.5)", true, 10, 20, 30, U},
        {u"@", u"hsl(0, 100%, 50%)", true, 255, 0, 0, U},
        {u"@", u"hsla(0,100%,50%,0.5)", true, 255, 0, 0, U},
        {u"@", u"-1", true, U, U, U, U},
        {u"@", u"RGB(1,2,3)", true, U, U, U, U},
        {u"@", u"HSL(0,100%,50%)", true, U, U, U, U},
        {u"@", u" 255", true, U, U, U, U},
        {u"@", u"", false, U, U, U, U},
        // Notations that name no format accept every non-empty value and write nothing.
        {u"", u"x", true, U, U, U, U},
        {u"", u"", false, U, U, U, U},
        {u"H", u"FFFFFF", true, U, U, U, U},
        {u"#", u"#FFFFFF", true, U, U, U, U},
        {u"#H", u"#FFFFFF", true, U, U, U, U},
        {u"IR", u"255", true, U, U, U, U},
        // An unknown family letter or channel order rejects.
        {u"Zx", u"255", false, U, U, U, U},
        {u"xIRGB", u"255", false, U, U, U, U},
        {u"HRGBA", u"FFFFFF", false, U, U, U, U},
        {u"IARGB", u"255", false, U, U, U, U},
        {u"Hrgb", u"FFFFFF", false, U, U, U, U},
        {u"rGB", u"rgb(1,2,3)", false, U, U, U, U},
        {u"hrgb", u"rgb(1,2,3)", false, U, U, U, U},
        {u"HRGB", u"", false, U, U, U, U},
        // Hexadecimal: prefix, widening, byte order, alpha digits.
        {u"HRGB", u"1E90FF", true, 30, 144, 255, U},
        {u"HRGB", u"1e90ff", true, 30, 144, 255, U},
        {u"HRGB", u"#1E90FF", false, U, U, U, U},
        {u"#HRGB", u"#1E90FF", true, 30, 144, 255, U},
        {u"#HRGB", u"1E90FF", false, U, U, U, U},
        {u"#HRGB", u"$1E90FF", false, U, U, U, U},
        {u"@HRGB", u"@1E90FF", true, 30, 144, 255, U},
        {u"1HRGB", u"1010203", true, 1, 2, 3, U},
        {u"HRGB", u"FG0000", false, U, U, U, U},
        {u"HRGB", u"F80", true, 255, 136, 0, U},
        {u"HRGB", u"FF80", false, U, U, U, U},
        {u"HRGB", u"FF88000", false, U, U, U, U},
        {u"HRGB", u" F80", false, U, U, U, U},
        {u"HBGR", u"F80", true, 0, 136, 255, U},
        {u"HBGR", u"0080FF", true, 255, 128, 0, U},
        {u"$HBGR", u"$0080FF", true, 255, 128, 0, U},
        {u"$HBGR", u"#0080FF", false, U, U, U, U},
        {u"HARGB", u"FF0000", true, 255, 0, 0, 0},
        {u"HARGB", u"8FF0000", true, 255, 0, 0, 8},
        {u"HARGB", u"80FF0000", true, 255, 0, 0, 128},
        {u"HARGB", u"F00F", true, 0, 0, 255, 255},
        {u"HABGR", u"F00F", true, 255, 0, 0, 255},
        {u"HABGR", u"40FF8000", true, 0, 128, 255, 64},
        {u"#HARGB", u"#C0102030", true, 16, 32, 48, 192},
        {u"HARGB", u"F80", false, U, U, U, U},
        {u"HARGB", u"12345", false, U, U, U, U},
        {u"HARGB", u"123456789", false, U, U, U, U},
        {u"HARGB", u"G1234567", false, U, U, U, U},
        // Integer: 32-bit pattern, byte 0 lowest; nothing validated; the prefix is ignored.
        {u"IRGB", u"16711680", true, 0, 0, 255, U},
        {u"IBGR", u"16711680", true, 255, 0, 0, U},
        {u"IRGB", u"-1", true, 255, 255, 255, U},
        {u"IRGB", u"+255", true, 255, 0, 0, U},
        {u"#IRGB", u"255", true, 255, 0, 0, U},
        {u"IRGB", u"12px", true, 12, 0, 0, U},
        {u"IRGB", u"abc", true, 0, 0, 0, U},
        {u"IRGB", u" 255", true, 0, 0, 0, U},
        {u"IRGB", u"4294967296", true, 0, 0, 0, U},
        {u"IRGBA", u"-16777216", true, 0, 0, 0, 255},
        {u"IRGBA", u"4278190335", true, 255, 0, 0, 255},
        {u"IBGRA", u"4278190335", true, 0, 0, 255, 255},
        {u"IRGBA", u"99999999999999999999", true, 0xFF, 0xFF, 0x0F, 0x63},
        // rgb and rgba: percentages, half-to-even, low-8-bit wrap, lenient numbers.
        {u"rgb", u"rgb(255, 50%, 0)", true, 255, 128, 0, U},
        {u"rgb", u"rgb(100%, 0%, 20%)", true, 255, 0, 51, U},
        {u"rgb", u"rgb(256,0,0)", true, 0, 0, 0, U},
        {u"rgb", u"rgb(-1, -129.5, 4294967551)", true, 255, 126, 255, U},
        {u"rgb", u"rgb(0.5,1.5,2.5)", true, 0, 2, 2, U},
        {u"rgb", u"rgb(127.5, 128.5, 3.5)", true, 128, 128, 4, U},
        {u"rgb", u"rgb(12px, 1 2, 3e1)", true, 12, 12, 30, U},
        {u"rgb", u"rgb(\t\r\n-1,0,0)", true, 255, 0, 0, U},
        {u"rgb", u"(1,2,3)", true, 1, 2, 3, U},
        {u"#rgb", u"anything(1,2,3) and more", true, 1, 2, 3, U},
        {u"rgb", u"rgb(1,2,3", true, 1, 2, 3, U},
        {u"rgb", u"rgb(1,2)", false, 1, 2, U, U},
        {u"rgb", u"rgb(1", false, 1, U, U, U},
        {u"rgb", u"rgb(", false, U, U, U, U},
        {u"rgb", u"rgb 1,2,3", false, U, U, U, U},
        {u"rgb", u"rgb(1e30, 1e999, 0e999)", true, Any, Any, Any, U},
        {u"rgb", u"rgb(99999999999999999999, -1e300, 1e-999)", true, Any, Any, 0, U},
        {u"rgba", u"rgba(10,20,30,0.5)", true, 10, 20, 30, 128},
        {u"rgba", u"rgba(0,0,0,1)", true, 0, 0, 0, 255},
        {u"rgba", u"rgba(0,0,0,50%)", true, 0, 0, 0, 206},
        {u"rgba", u"rgba(0,0,0,-1)", true, 0, 0, 0, 1},
        {u"rgba", u"rgba(0,0,0, -1)", true, 0, 0, 0, 1},
        {u"rgba", u"rgba(0,0,0,1e999)", true, 0, 0, 0, Any},
        {u"rgba", u"rgba(10,20,30)", false, 10, 20, 30, U},
        // hsl and hsla: hue rounded half-to-even and wrapped, percentages checked.
        {u"hsl", u"hsl(0, 100%, 50%)", true, 255, 0, 0, U},
        {u"hsl", u"hsl(120, 100%, 25%)", true, 0, 128, 0, U},
        {u"hsl", u"hsl(0, 0%, 50%)", true, 128, 128, 128, U},
        {u"hsl", u"hsl(60, 100%, 50%)", true, 255, 255, 0, U},
        {u"hsl", u"hsl(-300, 100%, 50%)", true, 255, 255, 0, U},
        {u"hsl", u"hsl(420, 100%, 50%)", true, 255, 255, 0, U},
        {u"hsl", u"hsl(2, 100%, 50%)", true, 255, 8, 0, U},
        {u"hsl", u"hsl(2.5, 100%, 50%)", true, 255, 8, 0, U},
        {u"hsl", u"hsl(3, 100%, 50%)", true, 255, 13, 0, U},
        {u"hsl", u"hsl(3.5, 100%, 50%)", true, 255, 17, 0, U},
        {u"hsl", u"hsl(4.5, 100%, 50%)", true, 255, 17, 0, U},
        {u"hsl", u"hsl(0, 100, 50)", true, 255, 0, 0, U},
        {u"hsl", u"hsl(0, 100%, 100%)", true, 255, 255, 255, U},
        {u"hsl", u"hsl(0, 0%, 0%)", true, 0, 0, 0, U},
        {u"hsl", u"hsl 0,100%,50%", true, 255, 0, 0, U},
        {u"hsl", u"hsl(1e999, 100%, 50%)", true, Any, Any, Any, U},
        {u"hsl", u"hsl(0, 101%, 50%)", false, U, U, U, U},
        {u"hsl", u"hsl(0,-1%,50%)", false, U, U, U, U},
        {u"hsl", u"hsl(0, -1%, 50%)", false, U, U, U, U},
        {u"hsl", u"hsl(0, 100%, 101%)", false, U, U, U, U},
        {u"hsl", u"hsl(0, 100%, -1%)", false, U, U, U, U},
        {u"hsl", u"hsl(0, 100%)", false, U, U, U, U},
        {u"hsl", u"hsl(0)", false, U, U, U, U},
        {u"hsl", u"hsl(", false, U, U, U, U},
        {u"hsla", u"hsla(0, 100%, 50%, 0.5)", true, 255, 0, 0, 128},
        {u"hsla", u"hsla(0, 100%, 50%)", true, 255, 0, 0, 0},
        {u"hsla", u"hsla(0, 101%, 50%, 1)", false, U, U, U, U},
    };
    for (const Case& c : cases) {
        // Both strings are in the trace because neither identifies a row alone: the same value
        // occurs under several notations.
        SCOPED_TRACE(U8(c.notation) + " | " + U8(c.value));
        // Fresh bytes for every row, otherwise what an earlier row wrote would hide a missing
        // write.
        std::uint8_t got[4] = {kBefore, kBefore, kBefore, kBefore};
        EXPECT_EQ(ParseColor(c.notation, c.value, got[0], got[1], got[2], got[3]), c.accepted);
        const int expected[4] = {c.red, c.green, c.blue, c.alpha};
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE("component " + std::to_string(k));
            // Checked for rejected rows as well, so a rejection that touches a component it should
            // leave alone is caught.
            if (expected[k] == U) {
                EXPECT_EQ(got[k], kBefore);
            } else if (expected[k] != Any) {
                EXPECT_EQ(got[k], expected[k]);
            }
        }
    }
}

TEST(ColorValues, FormatsRtfAndHtmlOnly) {
    struct Case {
        const char16_t* kind;
        std::uint8_t red, green, blue;
        const char16_t* expected;
    };
    // The kind must match exactly, so lower case or a trailing space gives an empty string. HTML
    // pads each component to two upper-case digits (1, 2, 171 is 01 02 AB); RTF writes plain
    // decimals and ends with ";".
    const Case cases[] = {
        {u"RTF", 255, 128, 0, u"\\red255\\green128\\blue0;"},
        {u"RTF", 0, 7, 10, u"\\red0\\green7\\blue10;"},
        {u"HTML", 255, 128, 0, u"#FF8000"},
        {u"HTML", 1, 2, 171, u"#0102AB"},
        {u"rtf", 255, 128, 0, u""},
        {u"html", 255, 128, 0, u""},
        {u"RTF ", 255, 128, 0, u""},
        {u"", 255, 128, 0, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.kind));
        // The alpha of 99 appears in no expected string, in decimal or hex, which shows that it is
        // left out of both formats.
        EXPECT_EQ(FormatColor(c.kind, c.red, c.green, c.blue, 99), c.expected);
    }
}

TEST(ColorValues, ReadsDecimalsLeniently) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        const char16_t* text;
        double expected;
    };
    // Characters that do not belong to a number are skipped, so "1 2" and "1-2" are both 12. A
    // minus counts only as the very first character: " -2" is 2. As the colour table expects 255
    // for "rgb(\t\r\n-1,0,0)", blanks before a component must be gone before its sign is read. A
    // comma works as a decimal point, digits after a second point are ignored, and an exponent
    // needs its digits directly after the "e": "1e 2" is 1.
    const Case cases[] = {
        {u"", 0},         {u"12px", 12},      {u"1 2", 12},    {u"50%", 50},      {u"3e1", 30},
        {u"2,5", 2.5},    {u"1.2.3", 1.2},    {u"-2.5", -2.5}, {u" -2", 2},       {u"1-2", 12},
        {u"+7", 7},       {u".5", 0.5},       {u"1,5e1", 15},  {u"2E-1", 0.2},    {u"1e+2", 100},
        {u"e5", 0},       {u"abc", 0},        {u"-", 0},       {u"1e", 1},        {u"1e 2", 1},
        {u"1e999", kInf}, {u"-1e999", -kInf}, {u"1e-999", 0},  {u"0.125", 0.125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.text));
        const double got = ReadDecimal(c.text);
        // Infinity needs an exact comparison, since the difference of two infinities is NaN and
        // would fail any tolerance.
        if (std::isinf(c.expected)) {
            EXPECT_EQ(got, c.expected);
        } else {
            // The tolerance grows with the expected value but never falls below 1e-12, so an
            // expected 0 has some room too.
            EXPECT_NEAR(got, c.expected, 1e-12 * std::max(1.0, std::fabs(c.expected)));
        }
    }
    // Zero times an infinite power of ten is NaN. It equals nothing, itself included, so it cannot
    // be a row of the table above.
    EXPECT_TRUE(std::isnan(ReadDecimal(u"0e999")));
}

TEST(ColorValues, ReadsIntegersWithWrapAround) {
    struct Case {
        const char16_t* text;
        std::int32_t expected;
    };
    // Unlike ReadDecimal, this reader stops at the first character that is not a digit: "1-2" is 1
    // here and 12 there, and a leading blank gives 0. Larger numbers keep their low 32 bits:
    // 2147483648 turns into the minimum, 4294967296 into 0, and the twenty nines into 630FFFFF in
    // hex, which is 1661992959 and also explains the bytes FF, FF, 0F, 63 in the colour table.
    const Case cases[] = {
        {u"", 0},
        {u"123", 123},
        {u"-123", -123},
        {u"+5", 5},
        {u" 5", 0},
        {u"12px", 12},
        {u"1-2", 1},
        {u"--1", 0},
        {u"2147483647", 2147483647},
        {u"2147483648", std::numeric_limits<std::int32_t>::min()},
        {u"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {u"4294967296", 0},
        {u"99999999999999999999", 1661992959},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.text));
        EXPECT_EQ(ReadInteger(c.text), c.expected);
    }
}

TEST(ColorValues, ReadsHexBytesAndHueChannels) {
    // The first character is the high digit: "1E" is 1 * 16 + 14 = 30.
    EXPECT_EQ(ReadHexByte(u'F', u'F'), 255);
    EXPECT_EQ(ReadHexByte(u'1', u'E'), 30);
    EXPECT_EQ(ReadHexByte(u'A', u'0'), 160);
    EXPECT_EQ(ReadHexByte(u'0', u'9'), 9);

    struct Case {
        double position;
        double expected; // with m1 = 0.2, m2 = 0.8
    };
    // Positions are fractions of a full turn. The rising edge ends at 1/6, the plateau at 1/2 and
    // the falling edge at 2/3; from there to 1 the channel stays at m1.
    const Case cases[] = {
        {0.0, 0.2},                   // rising edge starts at m1
        {0.1, 0.56},                  // 0.2 + 0.6 * 0.1 * 6
        {1.1, 0.56},                  // above 1: one is subtracted
        {-0.9, 0.56},                 // below 0: one is added
        {0.25, 0.8},                  // plateau at m2
        {0.5, 0.8},                   // falling edge starts at m2
        {0.6, 0.44},                  // 0.2 + 0.6 * (2/3 - 0.6) * 6
        {2.0 / 3.0, 0.2},             // back at m1
        {0.9, 0.2},       {1.0, 0.2}, // 1 stays 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        // Sixths and thirds have no exact binary form, so the results are compared with a
        // tolerance.
        EXPECT_NEAR(HueToChannel(0.2, 0.8, c.position), c.expected, 1e-12);
    }

    std::uint8_t r = 0, g = 0, b = 0;
    HslToRgb(0.0, 0.0, 0.5, r, g, b);
    // Widened to int so that a failure prints numbers and not characters.
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{128, 128, 128})) << "127.5 rounds to even";
    // HslToRgb takes the hue as a fraction of a turn, so 1/3 is 120 degrees. With full saturation
    // and lightness 0.25 the channels run from 0 to 0.5: green is at the top, 0.5 * 255 = 127.5,
    // rounded to 128, and red and blue are at 0, as for "hsl(120, 100%, 25%)" above.
    HslToRgb(1.0 / 3.0, 1.0, 0.25, r, g, b);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{0, 128, 0}));
}

} // namespace
} // namespace zanvo
