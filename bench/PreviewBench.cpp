// Preview rendering: a 200 KB RTF template with 500 placeholders against a 2,000-line preset, the
// whole rendering (both files read, the preset opened once) and the scanner alone on text already in
// memory. The budget for the whole rendering is 5 ms.
#include "foundation/TextEncoding.h"
#include "preview/PreviewGenerator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using namespace zanvo;

constexpr int kSections = 20;
constexpr int kKeysPerSection = 99; // 20 headers + 1,980 key lines = 2,000 lines
constexpr int kPlaceholders = 500;
constexpr std::size_t kTemplateBytes = 200 * 1024;

// Values in the forms target programs store colours in, by key number.
std::string PresetValue(int section, int key) {
    const int n = section * 1000 + key;
    switch (key % 5) {
    case 0:
        return std::to_string(n * 2654435 % 16777216);
    case 1: {
        char hex[8];
        std::snprintf(hex, sizeof hex, "#%06x", n * 40503 % 16777216);
        return hex;
    }
    case 2:
        return "rgb(" + std::to_string(n % 256) + ", " + std::to_string(n % 101) + "%, 12)";
    case 3:
        return "hsl(" + std::to_string(n % 360) + ", 80%, 40%)";
    default:
        return "Plain text value " + std::to_string(n);
    }
}

std::string PresetText() {
    std::string text;
    for (int s = 0; s < kSections; ++s) {
        text += "[Section" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < kKeysPerSection; ++k)
            text += "Key" + std::to_string(k) + "=" + PresetValue(s, k) + "\r\n";
    }
    return text;
}

// A placeholder of each kind in turn: colour table entries, HTML colours, raw values, a key that
// is not there, and names written in another case.
std::string Placeholder(int i) {
    const std::string section = "Section" + std::to_string(i % kSections);
    const std::string key = "Key" + std::to_string(i * 7 % kKeysPerSection);
    switch (i % 6) {
    case 0:
        return "&[" + section + "]" + key + "=C:@|RTF;";
    case 1:
        return "&[" + section + "]" + key + "=C:@|HTML;";
    case 2:
        return "&[" + section + "]" + key + ";";
    case 3:
        return "&[" + section + "]Missing" + std::to_string(i) + "=C:@|RTF;";
    case 4:
        return "&[section" + std::to_string(i % kSections) + "]key" +
               std::to_string(i * 7 % kKeysPerSection) + "=;";
    default:
        return "&[" + section + "]Key" + std::to_string(i % 5 * 5 + 3) + "=C:hsl|RTF;";
    }
}

std::string TemplateText() {
    const std::string filler = "\\pard\\plain\\f0\\fs20 The quick brown fox jumps over the lazy dog; "
                               "{\\b bold} & {\\i italic} text [in brackets]\\par\r\n";
    std::string text = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Segoe UI;}}\r\n";
    const std::size_t perGap = kTemplateBytes / kPlaceholders;
    for (int i = 0; i < kPlaceholders; ++i) {
        const std::string placeholder = Placeholder(i);
        std::string gap;
        while (gap.size() + placeholder.size() < perGap)
            gap += filler;
        gap.resize(perGap - placeholder.size());
        if (gap.back() == '&') gap.back() = ' '; // "&&[" would open nothing
        text += gap + placeholder;
    }
    return text + "\r\n}";
}

// The files live in a scratch folder for the life of the process.
struct TFiles {
    std::filesystem::path folder;
    String templatePath;
    TPresetInfo preset;
    String templateText;

    TFiles() {
        folder =
            std::filesystem::temp_directory_path() / ("zanvo-preview-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const std::string templateBytes = TemplateText();
        std::ofstream(folder / "preview.rtf", std::ios::binary) << templateBytes;
        std::ofstream(folder / "preset.ini", std::ios::binary) << PresetText();
        templatePath = WindowsPath(folder / "preview.rtf");
        preset.Path = WindowsPath(folder / "preset.ini");
        templateText = Utf8ToWide(templateBytes.data(), templateBytes.size());
    }
    ~TFiles() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    // The host backend's form of a path: drive Z: over the root, backslashes.
    static String WindowsPath(const std::filesystem::path& path) {
        String p = u"Z:";
        for (char c : path.string())
            p += c == '/' ? u'\\' : static_cast<char16_t>(static_cast<unsigned char>(c));
        return p;
    }
};

TFiles& Files() {
    static TFiles files;
    return files;
}

void BM_RenderPreviewTemplate(benchmark::State& state) {
    TFiles& files = Files();
    std::size_t length = 0;
    for (auto _ : state) {
        const String rendered = RenderPreviewTemplate(files.templatePath, files.preset);
        length = rendered.size();
        benchmark::DoNotOptimize(rendered.data());
    }
    const String check = RenderPreviewTemplate(files.templatePath, files.preset);
    if (length == 0 || check.find(u"&[") != String::npos)
        state.SkipWithError("placeholders were not all replaced");
    state.counters["output_units"] = static_cast<double>(length);
}
BENCHMARK(BM_RenderPreviewTemplate)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_RenderTemplateText(benchmark::State& state) {
    TFiles& files = Files();
    auto values = OpenXIniFile(files.preset.Path, false, false);
    for (auto _ : state) {
        const String rendered = RenderTemplateText(files.templateText, *values);
        benchmark::DoNotOptimize(rendered.data());
    }
}
BENCHMARK(BM_RenderTemplateText)->Unit(benchmark::kMillisecond)->Repetitions(5);

} // namespace

BENCHMARK_MAIN();
