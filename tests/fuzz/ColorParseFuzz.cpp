// libFuzzer target for the colour parser.
//
// The input is UTF-8 text: a notation, a line feed, then the value (no line feed: the whole input is
// the value, read with "@"). The value is read with that notation and with each of the thirteen
// standard ones. Besides not crashing or tripping the sanitizers (huge exponents, NaN, infinities),
// the checks are: a notation that defines no alpha leaves alpha alone; parsing is deterministic;
// and what FormatColor writes reads back as the same bytes. The first 24 bytes also go to HslToRgb as
// three raw doubles, so every double (NaN and infinities included) meets the byte conversion.
#include "foundation/TextEncoding.h"
#include "preview/PreviewGenerator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zanvo {
namespace {

[[noreturn]] void Fail(const char* what, const String& notation, const String& value) {
    std::fprintf(stderr, "%s\nnotation: %s\nvalue: %s\n", what, WideToUtf8(notation).c_str(),
                 WideToUtf8(value).c_str());
    std::abort();
}

struct TStandard {
    const char16_t* notation;
    bool writesAlpha;
};

constexpr TStandard kStandard[] = {
    {u"@", false},    {u"HRGB", false}, {u"#HBGR", false}, {u"HARGB", true}, {u"$HABGR", true},
    {u"IRGB", false}, {u"IBGR", false}, {u"IRGBA", true},  {u"IBGRA", true}, {u"rgb", false},
    {u"rgba", true},  {u"hsl", false},  {u"hsla", true},
};

constexpr std::uint8_t kBefore = 0xA7;

void CheckOne(const String& notation, const String& value, bool alphaMayChange) {
    std::uint8_t first[4] = {kBefore, kBefore, kBefore, kBefore};
    const bool accepted = ParseColor(notation, value, first[0], first[1], first[2], first[3]);
    std::uint8_t again[4] = {kBefore, kBefore, kBefore, kBefore};
    if (ParseColor(notation, value, again[0], again[1], again[2], again[3]) != accepted ||
        std::memcmp(first, again, sizeof first) != 0)
        Fail("two readings differ", notation, value);
    if (!alphaMayChange && first[3] != kBefore)
        Fail("alpha written by a notation without alpha", notation, value);
    if (!accepted) return;

    // What FormatColor writes must read back as the same colour.
    const String html = FormatColor(u"HTML", first[0], first[1], first[2], first[3]);
    std::uint8_t back[4] = {0, 0, 0, kBefore};
    if (html.size() != 7 || !ParseColor(u"#HRGB", html, back[0], back[1], back[2], back[3]) ||
        std::memcmp(first, back, 3) != 0 || back[3] != kBefore)
        Fail("HTML colour does not read back", notation, value);
    const std::string entry = "\\red" + std::to_string(first[0]) + "\\green" + std::to_string(first[1]) +
                              "\\blue" + std::to_string(first[2]) + ";";
    if (FormatColor(u"RTF", first[0], first[1], first[2], first[3]) != String(entry.begin(), entry.end()))
        Fail("RTF entry differs", notation, value);
}

} // namespace
} // namespace zanvo

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zanvo;
    const String text = Utf8ToWide(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = text.find(u'\n');
    const String notation = newline == String::npos ? String(u"@") : text.substr(0, newline);
    const String value = newline == String::npos ? text : text.substr(newline + 1);

    // A named notation's alpha rule is not known here: only its determinism and round trip are checked.
    CheckOne(notation, value, true);
    for (const TStandard& standard : kStandard)
        CheckOne(standard.notation, value, standard.writesAlpha);

    ReadDecimal(value);
    ReadInteger(value);

    if (size >= 3 * sizeof(double)) {
        double hsl[3];
        std::memcpy(hsl, data, sizeof hsl);
        std::uint8_t r, g, b;
        HslToRgb(hsl[0], hsl[1], hsl[2], r, g, b);
        HueToChannel(hsl[0], hsl[1], hsl[2]);
    }
    return 0;
}
