// Inputs the fuzz targets once failed on, run through the same checks.
#include "TestSupport.h"
#include "XIniFileFuzz.h"

#include <gtest/gtest.h>

namespace zanvo {
namespace {

TEST(FuzzRegression, XIniFileInputsPassTheFuzzChecks) {
    const char* const inputs[] = {
        // An edit made the first line of an ANSI document start with the bytes of the UTF-16BE mark.
        "fuzz/xinifile/ansi-first-line-edited-into-a-mark.ini",
        // Files with surrogate pairs before edited lines, saved: untouched parts are copied from the
        // bytes read (UTF-8) or the text's memory (UTF-16LE), so their places must come out right.
        "fuzz/xinifile/utf8-file-with-pairs-edited-and-saved.ini",
        "fuzz/xinifile/utf16le-file-with-pairs-edited-and-saved.ini",
    };
    for (const char* name : inputs) {
        SCOPED_TRACE(name);
        const std::string bytes = test::FixtureBytes(name);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(fuzz::CheckXIniInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                  "");
    }
}

} // namespace
} // namespace zanvo
