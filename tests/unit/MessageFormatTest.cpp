// The portable wvsprintfW rules. The Windows build also compares them with the real call.
#include "foundation/MessageFormat.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace zanvo {
namespace {

// Arguments are used up in order. %02X pads to two digits, so 0 prints as 00, and in "%q%" the
// unknown type loses its percent sign while the lone one at the end prints nothing.
TEST(MessageFormat, FormatsTheConversionsTheSystemUses) {
    const String name = u"Ocean.znv";
    EXPECT_EQ(FormatMessageText(u"Applying %s...", {name}), u"Applying Ocean.znv...");
    EXPECT_EQ(FormatMessageText(u"%d,%d,%d,%d,%d", {10, -20, 300, 4000, 1}), u"10,-20,300,4000,1");
    EXPECT_EQ(FormatMessageText(u"\\red%hu\\green%hu\\blue%hu;", {255u, 128u, 0u}),
              u"\\red255\\green128\\blue0;");
    EXPECT_EQ(FormatMessageText(u"#%02X%02X%02X", {255u, 128u, 0u}), u"#FF8000");
    EXPECT_EQ(FormatMessageText(u"100%% done", {}), u"100% done");
    EXPECT_EQ(FormatMessageText(u"%s and %s", {u"one"}), u"one and ") << "a missing argument is empty";
    EXPECT_EQ(FormatMessageText(u"%q%", {}), u"q") << "an unknown type prints as it stands";
}

TEST(MessageFormat, CutsTheOutputToTheBuffer) {
    const String longText(2000, u'a');
    const String out = FormatMessageText(u"[%s]", {longText});
    // The text would be 2002 units long. One unit of the buffer is kept for the terminating zero,
    // and the closing bracket falls to the cut.
    ASSERT_EQ(out.size(), kMessageBufferUnits - 1);
    EXPECT_EQ(out[0], u'[');
    EXPECT_EQ(out.back(), u'a');
}

} // namespace
} // namespace zanvo
