// libFuzzer target for the template renderer, without files.
//
// The input is UTF-8 text: the preset's INI text, a zero byte, then the template (no zero byte: the
// whole input is the template and the preset is empty). The preset is parsed into an in-memory
// document opened as the renderer opens it (without regard to case, never saved) and the template
// is rendered against it. Checks: the output equals that of a second, plainly written scanner over
// the same placeholders; a template without "&[" comes out unchanged; the document is not modified.
#include "foundation/TextEncoding.h"
#include "preview/PreviewGenerator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zanvo {
namespace {

[[noreturn]] void Fail(const char* what, const String& preset, const String& text) {
    std::fprintf(stderr, "%s\npreset: %s\ntemplate: %s\n", what, WideToUtf8(preset).c_str(),
                 WideToUtf8(text).c_str());
    std::abort();
}

// The scanner again, by jumps: an "&" followed by "[" opens a placeholder that runs to the next ";";
// an "&" followed by anything else is passed over together with that character.
String RenderByJumps(const String& text, const TXIniFile& values) {
    String out;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i + 1 < text.size()) {
        if (text[i] != u'&') {
            ++i;
            continue;
        }
        if (text[i + 1] != u'[') {
            i += 2;
            continue;
        }
        const std::size_t close = text.find(u';', i + 2);
        if (close == String::npos) break;
        out.append(text, start, i - start);
        out += EvaluatePlaceholder(std::u16string_view(text).substr(i + 2, close - i - 2), values);
        start = close + 1;
        i = close + 1;
    }
    out.append(text, start, String::npos);
    return out;
}

} // namespace
} // namespace zanvo

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zanvo;
    const char* bytes = reinterpret_cast<const char*>(data);
    const char* zero = static_cast<const char*>(std::memchr(bytes, 0, size));
    const std::size_t presetSize = zero ? static_cast<std::size_t>(zero - bytes) : 0;
    const std::size_t textStart = zero ? presetSize + 1 : 0;
    const String preset = Utf8ToWide(bytes, presetSize);
    const String text = Utf8ToWide(bytes + textStart, size - textStart);

    TXIniFile values;
    values.CaseSensitive = false;
    values.AutoSave = false;
    values.Parse(preset);

    const String rendered = RenderTemplateText(text, values);
    if (rendered != RenderByJumps(text, values)) Fail("the two scanners differ", preset, text);
    if (text.find(u"&[") == String::npos && rendered != text)
        Fail("text without placeholders changed", preset, text);
    if (values.Modified) Fail("rendering modified the preset", preset, text);
    return 0;
}
