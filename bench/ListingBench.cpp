// Listing a Schemes folder: 1,000 packages of about 60 lines each with their category, loaded into
// records as the window's preset list receives them; and /check of the same folder.
#include "check/PresetCheck.h"
#include "config/Presets.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace zanvo;

class CountingList : public IPresetListView {
public:
    int items = 0, selected = -2;
    void ClearPresetItems() override { items = 0; }
    void AddPresetItem(const String&, std::shared_ptr<TPresetInfo>) override { ++items; }
    void PresetItemsDone(int selectedIndex) override { selected = selectedIndex; }
};

// A scratch Schemes folder, made once for the whole run.
const std::filesystem::path& SchemesFolder() {
    static const std::filesystem::path folder = [] {
        const auto dir = std::filesystem::temp_directory_path() / "zanvo-listing-bench" / "Schemes";
        std::filesystem::remove_all(dir.parent_path());
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "Config.ini", std::ios::binary)
            << "[Configuration]\r\nName=Bench\r\nDefaultDirectory=targets\r\nDefaultFile=app.ini\r\n"
               "PreviewTemplate=mock.rtfznv\r\nLastPreset=Preset0500.znv\r\n[PreActions]\r\npeq|app.exe\r\n";
        for (int i = 0; i < 1000; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Preset%04d.znv", i);
            std::ofstream out(dir / name, std::ios::binary);
            out << "\xEF\xBB\xBF[Configuration]\r\nName=Scheme " << i << "\r\nName.1049=Scheme RU " << i
                << "\r\nDescription=A colour scheme\\nfor the benchmark\r\nAuthor=Bench\r\n"
                << "[PreActions]\r\npeq|app.exe\r\n[PostActions]\r\npee|app.exe\r\n[im||Colors]\r\n";
            for (int k = 0; k < 40; ++k)
                out << "Color" << k << "=#" << std::hex << (0x102030 + k * 977 + i) << std::dec << "\r\n";
            out << "[im||Layout]\r\nWidth=800\r\nHeight=600\r\n";
        }
        return dir;
    }();
    return folder;
}

void BM_ListPresets(benchmark::State& state) {
    String folder = u"Z:";
    for (char c : SchemesFolder().string())
        folder.push_back(c == '/' ? u'\\' : static_cast<char16_t>(c));
    folder += u'\\';
    auto main = std::make_shared<TMainInfo>();
    main->Configuration.DefaultDirectory = u"Z:\\tmp\\";
    main->Configuration.LanguageLCID = u"0";
    CountingList list;
    for (auto _ : state) {
        ListPresetsIn(folder, main, list);
        benchmark::DoNotOptimize(list.items);
    }
    if (list.items != 1000 || list.selected < 0) state.SkipWithError("the listing is incomplete");
    state.counters["presets"] = list.items;
}
BENCHMARK(BM_ListPresets)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// What "zanvo /check FOLDER" does after start-up: every package of the folder checked with its
// category (each has two sections whose target does not exist, and the category's template is
// missing: 2,001 report lines).
void BM_CheckPresets(benchmark::State& state) {
    String folder = u"Z:";
    for (char c : SchemesFolder().string())
        folder.push_back(c == '/' ? u'\\' : static_cast<char16_t>(c));
    auto main = std::make_shared<TMainInfo>();
    main->Configuration.DefaultDirectory = u"Z:\\tmp\\";
    int presets = 0;
    std::size_t lines = 0;
    for (auto _ : state) {
        lines = 0;
        TPresetChecker checker(main, String(), [&lines](const TCheckReport& report) {
            lines += FormatCheckReport(report).size() > 0;
        });
        for (const String& file : PresetFilesOf(folder))
            checker.CheckPreset(file);
        presets = checker.Presets();
    }
    if (presets != 1000) state.SkipWithError("the check is incomplete");
    state.counters["presets"] = presets;
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_CheckPresets)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
