// The preset checker: the run over the files the arguments name, reading each file as the INI
// engine reads it (with the line number of every line it keeps), and the configuration levels, the
// program's and the categories' Config.ini, each checked the first time a preset needs it.
#include "check/CheckState.h"

#include "config/MainConfiguration.h"
#include "config/Presets.h"
#include "engine/Engine.h"
#include "foundation/PathHelpers.h"
#include "foundation/TextEncoding.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace zanvo {

namespace {

// A file with more problems than this has the rest counted, not listed: garbage gives a line for
// nearly every line it has.
constexpr int kMaxReportsPerFile = 100;

// The line numbers of the lines a parsed document keeps. Each line it keeps is the text of one line
// of the file (a header's name and the rest of its line, or a line with its blanks stripped), in
// file order, so each is found by searching the text from the line after the one found before.
void NumberLines(TCheckedFile& file) {
    const std::u16string_view text = file.Text;
    std::size_t cursor = 0, counted = 0;
    std::int32_t line = 1;
    auto lineAt = [&](std::size_t at) {
        for (; counted < at; ++counted)
            line += EndsLine(text, counted);
        return line;
    };
    // Returns 0 when the item is not found and leaves the cursor alone, so one miss does not stop
    // the items after it from being located.
    auto find = [&](std::u16string_view item) -> std::int32_t {
        const std::size_t at = text.find(item, cursor);
        if (at == std::u16string_view::npos) return 0;
        const std::int32_t number = lineAt(at);
        cursor = at + item.size();
        // The rest of the matched line is skipped so that the next item, which lies on a later
        // line, cannot match inside this one. The line end itself is left for lineAt to count.
        while (cursor < text.size() && text[cursor] != u'\r' && text[cursor] != u'\n')
            ++cursor;
        return number;
    };
    TXIniFile& document = *file.Document;
    // Sized once before the loop: `numbers` below refers into this vector and would dangle if it
    // grew.
    file.Lines.resize(static_cast<std::size_t>(document.Sections.Count()));
    for (std::int32_t i = 0; i <= document.LastSectionIndex(); ++i) {
        const String& name = document.Sections.Name(i);
        const TLineList& lines = *document.SectionLines(i);
        std::vector<std::int32_t>& numbers = file.Lines[static_cast<std::size_t>(i)];
        // Zero is the "no line known" value, so a slot that no search fills makes its report stand
        // for the file as a whole.
        numbers.assign(static_cast<std::size_t>(lines.Count()), 0);
        // Section 0 has no header to search for, so its slot 0 stays 0. In a later section entry 0
        // stands for the header; the mark that begins a commented section's name is replaced by
        // ";[", so mark + "Foo" is searched as ";[Foo" and a plain "Foo" as "[Foo".
        if (i > 0)
            numbers[0] = !name.empty() && name[0] == CommentedSectionMark ? find(u";[" + name.substr(1))
                                                                          : find(u"[" + name);
        for (int k = 1; k < lines.Count(); ++k)
            numbers[static_cast<std::size_t>(k)] = find(lines.View(k));
    }
}

// Whether the bytes after a file's mark hold a zero character, where its text ends.
bool HoldsZero(TTextEncoding encoding, const char* data, std::size_t size) {
    // The width of one code unit in bytes. A zero byte alone proves nothing in the wide encodings:
    // "A" in UTF-16LE is 41 00.
    const std::size_t unit = encoding == teUtf16LE || encoding == teUtf16BE   ? 2
                             : encoding == teUtf32LE || encoding == teUtf32BE ? 4
                                                                              : 1;
    static const char kZero[4] = {};
    // Stepping by whole units keeps zero bytes of two neighbours from being taken for one
    // character: 41 00 00 42 in UTF-16LE has two zero bytes in a row but no zero unit. An
    // incomplete unit at the end is not tested.
    for (std::size_t at = 0; at + unit <= size; at += unit)
        if (std::memcmp(data + at, kZero, unit) == 0) return true;
    return false;
}

// Gives the wording for the messages of Read. The two byte orders share a name, and a value
// outside the cases gives an empty string.
const char16_t* EncodingName(TTextEncoding encoding) {
    switch (encoding) {
    case teAnsi:
        return u"the ANSI code page";
    case teUtf8:
        return u"UTF-8";
    case teUtf16LE:
    case teUtf16BE:
        return u"UTF-16";
    case teUtf32LE:
    case teUtf32BE:
        return u"UTF-32";
    }
    return u"";
}

} // namespace

String Decimal(std::int64_t number) {
    // std::to_string yields only ASCII digits and perhaps a minus sign, so widening each char to a
    // UTF-16 unit is a correct conversion.
    const std::string digits = std::to_string(number);
    return String(digits.begin(), digits.end());
}

// Takes the result of a lookup unchecked: a negative or too large index gives 0, which a report
// treats as the whole file.
std::int32_t TCheckedFile::LineOf(std::int32_t section, std::int32_t line) const {
    if (section < 0 || static_cast<std::size_t>(section) >= Lines.size()) return 0;
    const std::vector<std::int32_t>& numbers = Lines[static_cast<std::size_t>(section)];
    return line >= 0 && static_cast<std::size_t>(line) < numbers.size()
               ? numbers[static_cast<std::size_t>(line)]
               : 0;
}

// The text is also the key by which Report recognises a repeated problem, so the severity and the
// line number are part of that comparison.
String FormatCheckReport(const TCheckReport& report) {
    String text = report.File;
    if (report.Line > 0) text += u":" + Decimal(report.Line);
    text += report.Severity == TCheckSeverity::Error ? u": error: " : u": warning: ";
    return text + report.Reason;
}

void TPresetChecker::TState::Report(const String& file, std::int32_t line, TCheckSeverity severity,
                                    const String& reason) {
    // A file met for the first time starts at 0. The reference stays good through the function
    // because nothing below adds to this map.
    int& count = reportsPerFile[file];
    // Reached only once the notice below has been sent. From then on problems still raise the
    // totals, and so the exit code, but are neither compared with earlier ones nor sent.
    if (count > kMaxReportsPerFile) {
        ++(severity == TCheckSeverity::Error ? Errors : Warnings);
        return;
    }
    const TCheckReport report{file, line, severity, reason};
    // The test comes before the counting, so a repeated problem changes no total. When two
    // arguments name the same preset, for example, the second run's equal reports stop here.
    if (!reported.insert(FormatCheckReport(report)).second) return;
    ++(severity == TCheckSeverity::Error ? Errors : Warnings);
    Sink(report);
    // The 100th listed report brings the count to 100; the extra step to 101 marks the notice as
    // sent and makes the test at the top hold for the next problem. The notice goes straight to
    // the sink and is in neither total.
    if (++count == kMaxReportsPerFile) {
        ++count;
        Sink(TCheckReport{file, 0, TCheckSeverity::Warning,
                          u"more problems follow; only the first " + Decimal(kMaxReportsPerFile) +
                              u" are listed"});
    }
}

bool TPresetChecker::TState::FileExists(const String& path) {
    // The disk is asked only when the path is new to the map; the answer then holds for the life
    // of the checker, even if the file appears or vanishes meanwhile.
    auto [at, fresh] = fileExists.emplace(path, false);
    if (fresh) at->second = platform::FileExists(path);
    return at->second;
}

bool TPresetChecker::TState::FolderExists(const String& path) {
    auto [at, fresh] = folderExists.emplace(path, false);
    if (fresh) at->second = platform::DirectoryExists(path);
    return at->second;
}

// Returns null only when the file cannot be read, after reporting why. An empty `from` means the
// file is checked for itself; otherwise it is an included file, and the failure is reported at
// line `fromLine` of the file that includes it.
std::unique_ptr<TCheckedFile> TPresetChecker::TState::Read(const String& path, const String& from,
                                                           std::int32_t fromLine) {
    auto problem = [&](const String& reason) {
        if (from.empty())
            Error(path, 0, reason);
        else
            Error(from, fromLine, u"#include of " + Quoted(path) + u": the file " + reason);
    };
    Bytes bytes;
    switch (platform::ReadWholeFile(path, bytes)) {
    case platform::ReadStatus::Missing:
        problem(FolderExists(path) ? u"is a folder" : u"does not exist");
        return nullptr;
    case platform::ReadStatus::CannotOpen:
        problem(u"cannot be opened: another program holds it open, or it may not be read");
        return nullptr;
    case platform::ReadStatus::Ok:
        break;
    }
    std::size_t mark = 0;
    // `mark` receives the length of the byte-order mark, which the decoding and the zero search
    // below both skip.
    const TTextEncoding encoding = DetectBOM(bytes.data(), bytes.size(), mark);
    auto file = std::make_unique<TCheckedFile>();
    file->Path = path;
    bool lossless = true;
    file->Text = DecodeText(encoding, bytes.data() + mark, bytes.size() - mark, lossless);
    // Searched only when decoding lost something, and before the next line drops the raw bytes it
    // needs.
    const bool zero = !lossless && HoldsZero(encoding, bytes.data() + mark, bytes.size() - mark);
    bytes = Bytes();
    file->Document = std::make_unique<TXIniFile>();
    // Turned off before anything is parsed, so that releasing the document cannot write the file:
    // a check must leave it untouched.
    file->Document->AutoSave = false;
    file->Document->Parse(file->Text);
    // Needs both the decoded text and the parsed sections, so it comes after Parse.
    NumberLines(*file);
    // Lost text does not end the check: the problem is reported against this file itself, even an
    // included one, and the part that was decoded is still returned.
    if (!lossless) {
        std::int32_t last = 1;
        for (std::size_t i = 0; i < file->Text.size(); ++i)
            last += EndsLine(file->Text, i);
        if (zero)
            Error(path, last,
                  u"the text ends here at a zero character, and nothing after it is ever read (a file in "
                  u"UTF-16 or UTF-32 needs its byte-order mark; without one it is read as " +
                      String(EncodingName(teAnsi)) + u")");
        else
            Warning(path, 0,
                    u"holds bytes that are not text in " + String(EncodingName(encoding)) +
                        u", the encoding its byte-order mark names: they are read as U+FFFD or dropped");
    }
    return file;
}

void TPresetChecker::TState::CheckConfigurationKeys(const TCheckedFile& file, std::int32_t section) {
    TXIniFile& document = *file.Document;
    const TLineList& lines = *document.SectionLines(section);
    const String& name = document.Sections.Name(section);
    // The keys are views of the document's own lines, so the document must stay unchanged while
    // the map is in use.
    std::map<std::u16string_view, std::int32_t> first;
    // Entry 0 belongs to the section header; the keys start at 1.
    for (int k = 1; k < lines.Count(); ++k) {
        const std::u16string_view line = lines.View(k);
        if (line[0] == u';') continue; // a comment: no key anyone reads
        const std::u16string_view key = KeyNameOf(line);
        const std::int32_t number = file.LineOf(section, k);
        // A name shorter than its line means that "=" was found. A line without one is all name
        // and skips these tests, but still takes part in the search for duplicates.
        if (key.size() < line.size()) {
            // "=5" has no name, so it is left out of the duplicate search, where two such lines
            // would be reported as the same key.
            if (key.empty()) {
                Error(file.Path, number, u"the line has no key name before \"=\"");
                continue;
            }
            // "Size =5" gives the name "Size " and this warning. "Size= 5" gives "Size" and, since
            // the character after "=" is a blank, the other one. The length test keeps "Size="
            // from being read past its end. "Size = 5" gets only the first warning.
            if (key.back() <= 32)
                Warning(file.Path, number,
                        u"key " + Quoted(key) +
                            u" ends with a blank before \"=\": the blank is part of its name, "
                            u"so it is not the key a reader looks for");
            else if (line.size() > key.size() + 1 && line[key.size() + 1] <= 32)
                Warning(file.Path, number,
                        u"the value of " + Quoted(key) +
                            u" starts with a blank after \"=\", which is part of the value");
        }
        // emplace leaves an existing entry as it is, so a third occurrence is also reported
        // against the line of the first.
        const auto [at, fresh] = first.emplace(key, number);
        if (!fresh)
            Error(file.Path, number,
                  u"key " + Quoted(key) + u" is given twice in [" + name + u"]: only the first, at line " +
                      Decimal(at->second) + u", is read");
    }
}

// Hands each line of the named section to CheckHeader as an action header, with the folder and
// file defaults in `level`. A file without the section has nothing to check. One chain, empty at
// the start, serves the whole section.
void TPresetChecker::TState::CheckActionList(const TCheckedFile& file, const String& name,
                                             const TCheckLevel& level) {
    TXIniFile& document = *file.Document;
    const std::int32_t section = document.IndexOfSection(name);
    if (section < 0) return;
    const TLineList& lines = *document.SectionLines(section);
    std::vector<String> chain;
    for (int k = 1; k < lines.Count(); ++k)
        CheckHeader(file, file.LineOf(section, k), String(lines.View(k)), {}, level, chain);
}

void TPresetChecker::TState::CheckProgramConfiguration() {
    if (programChecked) return;
    // Set before the early returns, so a missing or unreadable file is also tried only once and
    // not again for every preset.
    programChecked = true;
    if (ProgramFolder.empty()) return;
    const String path = ProgramFolder + u"Config.ini";
    if (!platform::FileExists(path)) return; // every setting at its default
    std::unique_ptr<TCheckedFile> file = Read(path, String(), 0);
    if (!file) return;
    const std::int32_t configuration = file->Document->IndexOfSection(u"Configuration");
    if (configuration >= 0) CheckConfigurationKeys(*file, configuration);
    // The program level supplies only a default folder: it has no default file and belongs to no
    // preset, so those two stay empty.
    const TCheckLevel level{Main->Configuration.DefaultDirectory, String(), String(), false};
    CheckActionList(*file, u"PreActions", level);
    CheckActionList(*file, u"PostActions", level);
}

std::shared_ptr<TCategoryInfo> TPresetChecker::TState::Category(const String& folder) {
    if (const auto known = categories.find(folder); known != categories.end()) return known->second;
    std::shared_ptr<TCategoryInfo> category = LoadCategory(folder, Main);
    // Stored before the checks, so later presets of the folder get the same object and the
    // problems of its Config.ini are looked for once.
    categories.emplace(folder, category);
    const String path = folder + u"Config.ini";
    // Having no Config.ini is normal. A folder of that name is let through so that Read can report
    // it.
    if (!platform::FileExists(path) && !platform::DirectoryExists(path)) return category;
    std::unique_ptr<TCheckedFile> file = Read(path, String(), 0);
    if (!file) return category;
    // The category's values come from LoadCategory; this second reading of the file supplies the
    // line numbers for the reports.
    TXIniFile& document = *file->Document;
    const std::int32_t configuration = document.IndexOfSection(u"Configuration");
    if (configuration >= 0) {
        CheckConfigurationKeys(*file, configuration);
        const TCategoryConfiguration& c = category->Configuration;
        if (!c.PreviewTemplate.empty())
            CheckPreviewFile(
                c.PreviewTemplate, path,
                file->LineOf(configuration, document.KeyLineIndex(configuration, u"PreviewTemplate")));
    }
    const TCheckLevel level{category->Configuration.DefaultDirectory, category->Configuration.DefaultFile,
                            String(), false};
    CheckActionList(*file, u"PreActions", level);
    CheckActionList(*file, u"PostActions", level);
    return category;
}

void TPresetChecker::TState::CheckPreset(const String& path) {
    // Counted before the file is read, so an unreadable preset is still part of the summary's
    // number.
    ++Presets;
    includes = 0;
    // The outer levels go first, and the category must be loaded before LoadPreset, which takes it
    // as an argument.
    CheckProgramConfiguration();
    std::shared_ptr<TCategoryInfo> category = Category(FolderOf(path));
    std::unique_ptr<TCheckedFile> file = Read(path, String(), 0);
    if (!file) return;
    const std::shared_ptr<TPresetInfo> preset = LoadPreset(path, category);
    const TPresetConfiguration& c = preset->Configuration;
    TCheckLevel level{c.DefaultDirectory, c.DefaultFile, path, false};

    TXIniFile& document = *file->Document;
    const std::int32_t configuration = document.IndexOfSection(u"Configuration");
    if (configuration >= 0) CheckConfigurationKeys(*file, configuration);
    CheckActionList(*file, u"PreActions", level);
    // The chain starts with the preset's own key, so the preset itself counts among the files
    // already being read when its includes are followed.
    std::vector<String> chain{IncludeKeyOf(path)};
    // On only for the preset's own sections; it is cleared again so that the PostActions list is
    // checked under the same level as PreActions.
    level.OwnSections = true;
    CheckOwnSections(*file, level, chain);
    level.OwnSections = false;
    CheckActionList(*file, u"PostActions", level);
    CheckPreview(*preset, *file);
}

TPresetChecker::TPresetChecker(std::shared_ptr<TMainInfo> main, const String& programFolder, TSink sink)
    : state_(std::make_unique<TState>()) {
    // A null configuration is replaced by an empty one, so the checks can use Main without testing
    // it.
    state_->Main = main ? std::move(main) : NewEmptyMainInfo();
    state_->ProgramFolder = programFolder;
    state_->Sink = std::move(sink);
}

// Defined here because destroying the unique_ptr needs the complete TState, which the public
// header only declares.
TPresetChecker::~TPresetChecker() = default;

void TPresetChecker::CheckPreset(const String& path) {
    state_->CheckPreset(path);
}

int TPresetChecker::Presets() const {
    return state_->Presets;
}

int TPresetChecker::Errors() const {
    return state_->Errors;
}

int TPresetChecker::Warnings() const {
    return state_->Warnings;
}

StringList PresetFilesOf(const String& argument) {
    String path = argument;
    // Expansion and the slash replacement come before the tests below, since a variable may supply
    // the drive that makes the path absolute, and the folder is split off at a backslash.
    ExpandEnvVars(path);
    std::replace(path.begin(), path.end(), u'/', u'\\'); // both separate folders on Windows
    if (!IsAbsolutePath(path)) path = WithTrailingBackslash(platform::CurrentDirectory()) + path;
    String folder, mask;
    if (platform::DirectoryExists(path)) {
        folder = WithTrailingBackslash(path);
        mask = u"*.znv";
    } else {
        mask = FileNameOf(path);
        // A plain name is returned without looking whether it exists; the checker then reports a
        // missing file with its full path.
        if (mask.find_first_of(u"*?") == String::npos) return {path};
        // Cutting off the mask leaves the trailing backslash: "C:\S\*.znv" has 10 characters and
        // its mask 5, which leaves "C:\S\".
        folder = path.substr(0, path.size() - mask.size());
    }
    StringList files;
    for (const String& name : platform::ListDirectory(folder, mask, true))
        if (name[0] != u'.') files.push_back(folder + name); // as the listing skips them
    // Makes the order of the reports independent of the order in which the directory is listed.
    std::sort(files.begin(), files.end());
    return files;
}

int CheckPresets(const StringList& arguments, const std::function<void(const String& line)>& write) {
    if (arguments.empty()) {
        write(u"/check: name the preset files to check (FILE.znv, a folder, or a wildcard such as "
              u"Schemes\\*.znv)");
        return 2;
    }
    // A configuration already loaded by the process is used as it stands.
    if (!MainInfo) MainInfo = LoadProgramConfiguration();
    TPresetChecker checker(MainInfo, ProgramFolder(),
                           [&write](const TCheckReport& report) { write(FormatCheckReport(report)); });
    int unmatched = 0;
    for (const String& argument : arguments) {
        const StringList files = PresetFilesOf(argument);
        if (files.empty()) {
            write(argument + u": error: no preset file matches");
            ++unmatched;
        }
        for (const String& file : files)
            checker.CheckPreset(file);
    }
    // An argument that matches nothing never reaches the checker, so it is added here; it alone is
    // enough for exit code 1. Two presets with one error end in "Checked 2 presets: 1 error, 0
    // warnings." and 1.
    const int errors = checker.Errors() + unmatched;
    const int presets = checker.Presets();
    write(u"Checked " + Decimal(presets) + (presets == 1 ? u" preset: " : u" presets: ") + Decimal(errors) +
          (errors == 1 ? u" error, " : u" errors, ") + Decimal(checker.Warnings()) +
          (checker.Warnings() == 1 ? u" warning." : u" warnings."));
    return errors > 0 ? 1 : 0;
}

} // namespace zanvo
