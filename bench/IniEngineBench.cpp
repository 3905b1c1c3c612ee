// Benchmarks of the INI engine on the generated preset-merge workloads (scripts/bench makes them).
//
//   Floor/<target>         read the target's bytes and store them in a new file, through the same
//                          platform calls the engine uses (one read; temporary file, flush, rename)
//   Merge/<workload>       load the target, apply the preset with SetSection and ValueString in imWrite,
//                          ForceSave to a new file, release the document
//   Load/<target>          load only; counters: bytes the document holds and the peak while loading,
//                          each against the size of the file's text in UTF-16
//   Edits/<workload>       the edits alone, on a loaded document whose preset keys were read once
//                          (so large sections are indexed); counter: time per preset key, flat when
//                          no key search scans a whole section
//
// Before any timing, every workload is merged once and compared byte for byte with the generator's
// expected/ file; a difference ends the program with an error.
#include "foundation/TextEncoding.h"
#include "ini/XIniFile.h"
#include "platform/posix/HeapSettings.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

// ---- allocation counting ------------------------------------------------------------------------
// Every global new and delete of the binary goes through here. While counting is on, the usable size
// of each block is added to or taken from the live total, and the peak is kept.

namespace {
bool gCounting = false;
long long gLive = 0;
long long gPeak = 0;

void* Allocate(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    if (gCounting) {
        gLive += static_cast<long long>(malloc_usable_size(p));
        if (gLive > gPeak) gPeak = gLive;
    }
    return p;
}

void Release(void* p) noexcept {
    if (!p) return;
    if (gCounting) gLive -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
} // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete[](void* p) noexcept {
    Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    Release(p);
}

namespace zanvo {
namespace {

namespace fs = std::filesystem;

// ---- workloads ----------------------------------------------------------------------------------

struct Workload {
    std::string target; // t2k, t100k, f100k
    int keys;           // preset size
    std::string enc;    // utf8, utf8bom, utf16le, ...

    std::string Name() const { return target + "-k" + Human(keys) + "." + enc; }
    static std::string Human(int n) {
        return n % 1000 == 0 ? std::to_string(n / 1000) + "k" : std::to_string(n);
    }
};

// What scripts/bench generates (t2k in every encoding it writes, the large ones in three).
const Workload kWorkloads[] = {
    {"t2k", 100, "utf8"},        {"t2k", 100, "utf8bom"},     {"t2k", 100, "utf16le"},
    {"t2k", 100, "utf16be"},     {"t2k", 100, "utf32le"},     {"t100k", 100, "utf8bom"},
    {"t100k", 100, "utf16le"},   {"t100k", 10000, "utf8"},    {"t100k", 10000, "utf8bom"},
    {"t100k", 10000, "utf16le"}, {"f100k", 100, "utf8bom"},   {"f100k", 100, "utf16le"},
    {"f100k", 10000, "utf8"},    {"f100k", 10000, "utf8bom"}, {"f100k", 10000, "utf16le"},
};

fs::path gDir; // the generated workloads
fs::path gOut; // scratch folder for the files written

fs::path TargetFile(const Workload& w) {
    return gDir / "targets" / (w.target + "." + w.enc + ".ini");
}
fs::path PresetFile(const Workload& w) {
    return gDir / "presets" / (w.target + "-k" + Workload::Human(w.keys) + ".ini");
}
fs::path ExpectedFile(const Workload& w) {
    return gDir / "expected" / (w.target + "-k" + Workload::Human(w.keys) + "." + w.enc + ".ini");
}

String WindowsPath(const fs::path& path) {
    const std::string native = fs::absolute(path).string();
    String p = Utf8ToWide(native.data(), native.size());
    for (char16_t& c : p)
        if (c == u'/') c = u'\\';
    return u"Z:" + p;
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct PresetSection {
    String name;
    std::vector<std::pair<String, String>> values;
};

// The preset's sections and key lines in file order. Its lines are "[Section]" and "key=value" (ASCII,
// LF); they are taken verbatim, so a value keeps a trailing space as the oracle's merge does.
std::vector<PresetSection> ReadPreset(const fs::path& path) {
    const std::string text = ReadBytes(path);
    if (text.empty()) {
        std::fprintf(stderr, "cannot read the preset %s\n", path.c_str());
        std::exit(2);
    }
    std::vector<PresetSection> preset;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        const String wide = Utf8ToWide(line.data(), line.size());
        if (!wide.empty() && wide[0] == u'[' && wide.back() == u']') {
            preset.push_back(PresetSection{wide.substr(1, wide.size() - 2), {}});
        } else if (const std::size_t eq = wide.find(u'='); eq != String::npos && !preset.empty()) {
            preset.back().values.emplace_back(wide.substr(0, eq), wide.substr(eq + 1));
        }
    }
    return preset;
}

void ApplyPreset(TXIniFile& doc, const std::vector<PresetSection>& preset) {
    doc.Mode = imWrite;
    for (const PresetSection& section : preset) {
        doc.SetSection(section.name);
        for (const auto& [key, value] : section.values)
            doc.ValueString(key, value);
    }
}

// The whole merge: load, edit, store under `out`, release.
void Merge(const String& target, const std::vector<PresetSection>& preset, const String& out) {
    auto doc = LoadXIniFile(target);
    doc->AutoSave = false;
    ApplyPreset(*doc, preset);
    doc->FileName = out;
    doc->ForceSave();
}

void RemoveFile(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

// ---- benchmarks ---------------------------------------------------------------------------------

void Floor(benchmark::State& state, Workload w) {
    const String target = WindowsPath(TargetFile(w));
    const fs::path outFile = gOut / ("floor." + w.enc + ".ini");
    const String out = WindowsPath(outFile);
    for (auto _ : state) {
        Bytes bytes;
        platform::ReadWholeFile(target, bytes);
        if (!platform::ReplaceFileContent(out, bytes.data(), bytes.size()))
            state.SkipWithError("write failed");
        state.PauseTiming();
        RemoveFile(outFile);
        state.ResumeTiming();
    }
    state.counters["MiB"] = static_cast<double>(fs::file_size(TargetFile(w))) / (1 << 20);
}

void MergeBench(benchmark::State& state, Workload w) {
    const String target = WindowsPath(TargetFile(w));
    const auto preset = ReadPreset(PresetFile(w));
    const fs::path outFile = gOut / ("merge." + w.enc + ".ini");
    const String out = WindowsPath(outFile);
    for (auto _ : state) {
        Merge(target, preset, out);
        state.PauseTiming();
        RemoveFile(outFile);
        state.ResumeTiming();
    }
    state.counters["MiB"] = static_cast<double>(fs::file_size(TargetFile(w))) / (1 << 20);
}

void Load(benchmark::State& state, Workload w) {
    const String target = WindowsPath(TargetFile(w));
    // The size of the file's text in UTF-16, mark excluded.
    const Bytes bytes = ReadBytes(TargetFile(w));
    std::size_t mark = 0;
    const TTextEncoding encoding = DetectBOM(bytes.data(), bytes.size(), mark);
    bool lossless = true;
    const double utf16 = static_cast<double>(
        DecodeText(encoding, bytes.data() + mark, bytes.size() - mark, lossless).size() * 2);
    long long held = 0, peak = 0;
    for (auto _ : state) {
        gLive = gPeak = 0;
        gCounting = true;
        auto doc = LoadXIniFile(target);
        held = gLive;
        peak = gPeak;
        doc->AutoSave = false;
        doc.reset();
        gCounting = false;
    }
    state.counters["doc_MiB"] = static_cast<double>(held) / (1 << 20);
    state.counters["utf16_MiB"] = utf16 / (1 << 20);
    state.counters["doc_per_utf16"] = static_cast<double>(held) / utf16;
    state.counters["peak_per_utf16"] = static_cast<double>(peak) / utf16;
}

void Edits(benchmark::State& state, Workload w) {
    const String target = WindowsPath(TargetFile(w));
    const auto preset = ReadPreset(PresetFile(w));
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = LoadXIniFile(target);
        doc->AutoSave = false;
        // The preset's keys read once before they are written, so that large sections have their
        // key index: a one-time cost like parsing, left out of the time per key.
        String ignored;
        for (const PresetSection& section : preset)
            for (const auto& entry : section.values)
                doc->GetValueIn(section.name, entry.first, ignored);
        state.ResumeTiming();
        ApplyPreset(*doc, preset);
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["per_key"] = benchmark::Counter(w.keys, benchmark::Counter::kIsIterationInvariantRate |
                                                               benchmark::Counter::kInvert);
}

// ---- checks before timing -----------------------------------------------------------------------

bool CheckAgainstOracle(const Workload& w) {
    const fs::path outFile = gOut / "check.ini";
    RemoveFile(outFile);
    Merge(WindowsPath(TargetFile(w)), ReadPreset(PresetFile(w)), WindowsPath(outFile));
    const std::string got = ReadBytes(outFile), want = ReadBytes(ExpectedFile(w));
    RemoveFile(outFile);
    if (want.empty()) {
        std::fprintf(stderr, "FAIL %s: no expected file %s\n", w.Name().c_str(), ExpectedFile(w).c_str());
        return false;
    }
    if (got == want) return true;
    std::size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at])
        ++at;
    std::fprintf(stderr, "FAIL %s: result differs from %s at byte %zu (%zu bytes written, %zu expected)\n",
                 w.Name().c_str(), ExpectedFile(w).c_str(), at, got.size(), want.size());
    return false;
}

bool CheckFloorCopy(const Workload& w) {
    const fs::path outFile = gOut / "check-floor.ini";
    Bytes bytes;
    platform::ReadWholeFile(WindowsPath(TargetFile(w)), bytes);
    const bool ok = platform::ReplaceFileContent(WindowsPath(outFile), bytes.data(), bytes.size()) &&
                    ReadBytes(outFile) == ReadBytes(TargetFile(w)) && !bytes.empty();
    RemoveFile(outFile);
    if (!ok) std::fprintf(stderr, "FAIL floor copy of %s\n", TargetFile(w).c_str());
    return ok;
}

} // namespace
} // namespace zanvo

int main(int argc, char** argv) {
    using namespace zanvo;
    platform::UseHeapSettingsForLargeDocuments(); // as the host program does
    const char* dir = std::getenv("ZANVO_BENCH_WORKLOADS");
    gDir = dir && *dir ? fs::path(dir) : fs::path(ZANVO_BENCH_WORKLOADS);
    if (!fs::is_directory(gDir / "targets")) {
        std::fprintf(stderr, "no workloads in %s (scripts/bench generates them)\n", gDir.c_str());
        return 2;
    }
    gOut = gDir / ("out-" + std::to_string(::getpid()));
    fs::create_directories(gOut);

    bool ok = true;
    std::vector<std::string> targetsSeen;
    for (const Workload& w : kWorkloads) {
        ok = CheckAgainstOracle(w) && ok;
        const std::string file = w.target + "." + w.enc;
        if (std::find(targetsSeen.begin(), targetsSeen.end(), file) == targetsSeen.end()) {
            targetsSeen.push_back(file);
            ok = CheckFloorCopy(w) && ok;
        }
    }
    if (!ok) {
        fs::remove_all(gOut);
        return 1;
    }
    std::fprintf(stderr, "all %zu workloads merge to the expected bytes\n", std::size(kWorkloads));

    targetsSeen.clear();
    for (const Workload& w : kWorkloads) {
        const std::string file = w.target + "." + w.enc;
        if (std::find(targetsSeen.begin(), targetsSeen.end(), file) == targetsSeen.end()) {
            targetsSeen.push_back(file);
            benchmark::RegisterBenchmark(("Floor/" + file).c_str(), Floor, w)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("Load/" + file).c_str(), Load, w)->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark(("Merge/" + w.Name()).c_str(), MergeBench, w)
            ->Unit(benchmark::kMillisecond);
        if (w.target == "f100k" && w.enc == "utf8bom")
            // A fixed count: each iteration also loads the document, outside the timed part.
            benchmark::RegisterBenchmark(("Edits/" + w.Name()).c_str(), Edits, w)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(20);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(gOut);
    return 0;
}
