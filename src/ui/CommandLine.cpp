// The command-line modes: /c NAME..., /a PATH..., /A FILE..., FILE.znv..., /check FILE...
#include "ui/CommandLine.h"

#include "check/PresetCheck.h"
#include "config/MainConfiguration.h"
#include "config/Presets.h"
#include "engine/Engine.h"
#include "foundation/PathHelpers.h"
#include "foundation/TextEncoding.h"
#include "localization/Language.h"
#include "progress/Log.h"

namespace zanvo {

StringList CommandLineCategories;
int CommandLineExitCode = 0;

namespace {

// Writes each log line to standard output as UTF-8, one line each.
class StandardOutputLog : public ILogSink {
public:
    void WriteLogLine(std::int32_t, const String& text) override {
        Bytes line = WideToUtf8(text);
        line.push_back('\n');
        platform::WriteStandardOutput(line);
    }
};

// Only the log texts of a language are needed without a window.
class NoWindow : public ILanguageWindow {
public:
    void ApplyInterfaceTexts(const TInterfaceTexts&) override {}
    void RefreshInfoTexts() override {}
};

bool EndsWithZnv(const String& argument) {
    if (argument.size() < 4) return false;
    String tail = argument.substr(argument.size() - 4);
    platform::UpperCaseInPlace(tail.data(), tail.size());
    return tail == u".ZNV";
}

// The /check mode: its lines go to standard output as UTF-8, gathered into blocks.
int RunCheckMode(const StringList& files) {
    Bytes out;
    const int code = CheckPresets(files, [&out](const String& line) {
        out += WideToUtf8(line);
        out.push_back('\n');
        if (out.size() >= (64u << 10)) {
            platform::WriteStandardOutput(out);
            out.clear();
        }
    });
    platform::WriteStandardOutput(out);
    return code;
}

void StartVerboseLog() {
    static StandardOutputLog sink;
    static NoWindow window;
    LoadLanguage(window, MainInfo->Configuration.Language, MainInfo->Configuration);
    SetLogSink(&sink);
    LoggingActive = true;
}

} // namespace

TCommandLineOutcome ProcessCommandLine(const StringList& arguments) {
    MainInfo = LoadProgramConfiguration();
    CommandLineCategories.clear();
    const String& presets = MainInfo->Configuration.PresetsDirectoryResolved;
    bool verbose = false;
    const std::size_t n = arguments.size();
    for (std::size_t i = 0; i < n; ++i) {
        const String& a = arguments[i];
        if (a == u"/c") {
            for (std::size_t k = i + 1; k < n; ++k) {
                const String folder = WithTrailingBackslash(presets + arguments[k]);
                if (platform::DirectoryExists(folder)) CommandLineCategories.push_back(folder);
            }
            return TCommandLineOutcome::OpenWindow;
        }
        if (a == u"/check") {
            CommandLineExitCode = RunCheckMode(StringList(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                                          arguments.end()));
            return TCommandLineOutcome::Exit;
        }
        const bool byPath = a == u"/a", alone = a == u"/A", package = EndsWithZnv(a);
        if (!byPath && !alone && !package) {
            if (a == u"/v") verbose = true;
            continue;
        }
        if (verbose) StartVerboseLog();
        KeepDocumentsUntilExit = true; // the process ends when these have been applied
        if (byPath) {
            for (std::size_t k = i + 1; k < n; ++k) {
                const String& b = arguments[k];
                if (!platform::FileExists(presets + b)) continue;
                const String categoryName = b.substr(0, b.find(u'\\'));
                auto category = LoadCategory(presets + categoryName + u"\\", MainInfo);
                ApplyPreset(LoadPreset(presets + b, category));
            }
        } else {
            for (std::size_t k = alone ? i + 1 : i; k < n; ++k)
                ApplyPresetFile(arguments[k]);
        }
        return TCommandLineOutcome::Exit;
    }
    return TCommandLineOutcome::OpenWindow;
}

} // namespace zanvo
