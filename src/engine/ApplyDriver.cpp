// The application driver: the fixed order of a preset's levels, its own sections and #include.
#include "engine/Engine.h"
#include "engine/History.h"

#include "config/Presets.h"
#include "foundation/MessageFormat.h"
#include "foundation/PathHelpers.h"
#include "ini/XIniFile.h"
#include "localization/Language.h"
#include "progress/Log.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace zanvo {

// Runs a preset from its loaded records to the final log line. The entry points turn a path into a
// preset with its category and program records, and ApplyPreset then runs the action lists of the
// three levels around the preset's own sections. RunOwnSections walks a read-only document in
// memory, and IncludeSections inserts further sections into that document while the walk is under
// way. The two meet through shared globals: the active document, the current section index and the
// include chains, which have to stay in step with the document's section indices.
std::shared_ptr<TPresetInfo> ActivePreset;
// Set only while RunOwnSections walks its sections. Null tells IncludeSections that there is
// nothing to insert into.
TXIniFile* ActiveDocument = nullptr;
std::int32_t ActiveSectionIndex = 0;
// Worked out once per document, before any #include adds sections.
std::int32_t SectionStep = 0;

const char16_t* const kReservedSections[4] = {u"Configuration", u"PreActions", u"PostActions", u"Aliases"};

namespace {

// For each section of the running document, the files it was included through (outermost first;
// the preset file itself for its own sections). An #include of a file already on that chain would
// include itself again without end, so it is refused.
std::vector<std::shared_ptr<const StringList>> includeChains;

// An empty list returns before logging, so no header appears in the log without actions under it.
void LogHeaderAndRun(const StringList& actions, const String& header, const String& defaultDirectory,
                     const String& defaultFile) {
    if (actions.empty()) return;
    LogLine(2, header);
    RunActionList(actions, defaultDirectory, defaultFile);
}

} // namespace

std::int32_t FailedSteps = 0;

// Raises the counter that ApplyPreset compares before and after a run, so a step reported through
// here makes that preset end as applied with errors.
void LogFailedStep(const String& line) {
    ++FailedSteps;
    LogLine(0, line);
}

const String& FileErrorText(platform::FileError error) {
    using platform::FileError;
    switch (error) {
    case FileError::NotFound:
        return LogText(ltReasonNotFound);
    case FileError::ReadOnly:
        return LogText(ltReasonReadOnly);
    case FileError::Locked:
        return LogText(ltReasonLocked);
    case FileError::AccessDenied:
        return LogText(ltReasonAccessDenied);
    case FileError::DiskFull:
        return LogText(ltReasonDiskFull);
    default:
        return LogText(ltReasonOther);
    }
}

// `preset`, its category and that category's Main must not be null, since all three are
// dereferenced unchecked. The levels nest: program, category, preset, own sections, then preset,
// category, program. A failed step does not stop the later ones, and the post-actions run even if
// the preset file could not be read.
bool ApplyPreset(std::shared_ptr<TPresetInfo> preset) {
    // The counter is never reset here, so success means no increase: 3 before and 3 after is a
    // success, 3 before and 4 after is not.
    const std::int32_t failedBefore = FailedSteps;
    const TJournaledApply journal(*preset);
    ActivePreset = preset;
    const TPresetInfo& p = *preset;
    const TCategoryInfo& c = *p.Category;
    const TMainInfo& m = *c.Main;
    const String& mainDirectory = m.Configuration.DefaultDirectory;
    const String& categoryDirectory = c.Configuration.DefaultDirectory;
    const String& categoryFile = c.Configuration.DefaultFile;
    const String& presetDirectory = p.Configuration.DefaultDirectory;
    const String& presetFile = p.Configuration.DefaultFile;

    LogLine(0, FormatMessageText(LogText(ltApplyingPreset), {p.FileName}));
    LogHeaderAndRun(m.PreActions, u" >> [PreActions] (Config.ini):", mainDirectory, u"");
    LogHeaderAndRun(c.PreActions, u" >> [PreActions] (" + c.FolderName + u"\\Config.ini):", categoryDirectory,
                    categoryFile);
    LogHeaderAndRun(p.PreActions, u" >> [PreActions] (" + p.FileName + u"):", presetDirectory, presetFile);
    LogLine(0, FormatMessageText(LogText(ltOwnSections), {p.FileName}));
    RunOwnSections(p.Path, presetDirectory, presetFile);
    LogHeaderAndRun(p.PostActions, u" >> [PostActions] (" + p.FileName + u"):", presetDirectory, presetFile);
    LogHeaderAndRun(c.PostActions, u" >> [PostActions] (" + c.FolderName + u"\\Config.ini):",
                    categoryDirectory, categoryFile);
    LogHeaderAndRun(m.PostActions, u" >> [PostActions] (Config.ini):", mainDirectory, u"");
    const bool succeeded = FailedSteps == failedBefore;
    LogLine(100, FormatMessageText(LogText(succeeded ? ltPresetApplied : ltPresetAppliedWithErrors),
                                   {p.FileName}));
    return succeeded;
}

// Applies a file without a category folder: the empty records have no action lists, so just the
// preset's own actions and sections run.
bool ApplyPresetFile(const String& path) {
    String file = path;
    ExpandEnvVars(file);
    if (!IsAbsolutePath(file)) file = WithTrailingBackslash(platform::CurrentDirectory()) + file;
    if (!platform::FileExists(file)) {
        LogFailedStep(FormatMessageText(LogText(ltPresetNotFound), {file}));
        return false;
    }
    return ApplyPreset(LoadPreset(file, NewEmptyCategoryInfo()));
}

// `relative` starts with the category's folder name: "Dark\Blue.znv" loads category "Dark" and
// then the preset inside it.
bool ApplyPresetOfFolder(const String& relative, std::shared_ptr<TMainInfo> main) {
    const String& presets = main->Configuration.PresetsDirectoryResolved;
    if (!platform::FileExists(presets + relative)) {
        LogFailedStep(FormatMessageText(LogText(ltPresetNotFound), {presets + relative}));
        return false;
    }
    const String categoryName = relative.substr(0, relative.find(u'\\'));
    auto category = LoadCategory(presets + categoryName + u"\\", std::move(main));
    // `presets` refers into the program record given away above; it stays valid because the
    // category now holds that record.
    return ApplyPreset(LoadPreset(presets + relative, std::move(category)));
}

// Each line acts as a section header with an empty body.
void RunActionList(const StringList& actions, const String& defaultDirectory, const String& defaultFile) {
    const std::size_t count = actions.size();
    // The count is fixed at the start, so lines added during the run are not run; the second test
    // ends the loop if the list shrinks.
    for (std::size_t i = 0; i < count && i < actions.size(); ++i) {
        const String header = actions[i];
        RunSection(header, StringList(), defaultDirectory, defaultFile);
    }
}

bool KeepDocumentsUntilExit = false;

// Takes ownership. With the flag off, the document is freed when the parameter goes out of scope.
void ReleaseDocument(std::unique_ptr<TXIniFile> document) {
    if (!document || !KeepDocumentsUntilExit) return;
    // Reachable to the end and never released: the process ends next.
    static auto* const kept = new std::vector<std::unique_ptr<TXIniFile>>();
    kept->push_back(std::move(document));
}

// The result follows the order of the name table, not of the file; absent names are left out.
std::vector<std::int32_t> ReservedSectionIndices(const TXIniFile& document) {
    std::vector<std::int32_t> indices;
    for (const char16_t* name : kReservedSections) {
        const std::int32_t index = document.IndexOfSection(name);
        if (index >= 0) indices.push_back(index);
    }
    return indices;
}

void RemoveReservedSections(TXIniFile& document) {
    // Names never change by a deletion: deleting the highest index first leaves the others in place.
    std::vector<std::int32_t> indices = ReservedSectionIndices(document);
    // With indices 2 and 5, deleting 2 first would move the other section to 4, and deleting 5
    // would then hit the wrong one.
    std::sort(indices.begin(), indices.end(), std::greater<>());
    for (const std::int32_t index : indices)
        document.DeleteSection(index);
}

bool RunsAsOwnSection(const String& name) {
    return !name.empty() && name[0] != CommentedSectionMark;
}

// Empty lines stay in the body, and a ";" after leading spaces does not drop the line.
bool RunsAsBodyLine(std::u16string_view line) {
    return line.empty() || line[0] != u';';
}

// Used for comparison only, so that paths differing just in letter case count as the same file.
String IncludeKeyOf(const String& path) {
    String folded = path;
    platform::UpperCaseInPlace(folded.data(), folded.size());
    return folded;
}

void RunOwnSections(const String& path, const String& defaultDirectory, const String& defaultFile) {
    std::unique_ptr<TXIniFile> document = LoadXIniFile(path);
    if (!document) {
        LogFailedStep(
            FormatMessageText(LogText(ltErrorReadingPreset), {ActivePreset ? ActivePreset->FileName : path}));
        return;
    }
    // The file went away since the preset was listed or loaded: nothing of it can run.
    if (!document->FileExisted) {
        LogFailedStep(FormatMessageText(LogText(ltPresetNotFound), {path}));
        return;
    }
    document->AutoSave = false; // nothing done below is ever written back to the preset file
    document->Mode = imRead;
    RemoveReservedSections(*document);
    const std::int32_t count = document->LastSectionIndex();
    // Integer division: 8 sections give 11, more than 88 give 0. The count no longer includes the
    // reserved sections.
    SectionStep = count > 0 ? 88 / count : 100;

    ActiveDocument = document.get();
    const auto root = std::make_shared<const StringList>(StringList{IncludeKeyOf(path)});
    // One slot more than there are sections, because section indices start at 1 and index the
    // chains directly.
    includeChains.assign(static_cast<std::size_t>(count) + 1, root);
    // The last index is read again on every turn, so sections inserted by an #include are run as
    // well.
    for (std::int32_t i = 1; i <= document->LastSectionIndex(); ++i) {
        const String name = document->Sections.Name(i);
        if (!RunsAsOwnSection(name)) continue;
        ActiveSectionIndex = i;
        // The body: the section's lines without line 0 (the rest of the header line) and without
        // the lines that start with ";".
        const TLineList& lines = *document->SectionLines(i);
        // Copied before the run, so the body does not depend on the document's line storage while
        // an #include changes the document.
        StringList body;
        body.reserve(static_cast<std::size_t>(lines.Count()));
        for (int k = 1; k < lines.Count(); ++k) {
            const std::u16string_view line = lines.View(k);
            if (RunsAsBodyLine(line)) body.emplace_back(line);
        }
        RunSection(name, body, defaultDirectory, defaultFile);
    }
    FlushPendingMerge();
    ActiveDocument = nullptr;
    includeChains.clear();
    ReleaseDocument(std::move(document));
}

void IncludeSections(const String& path) {
    if (!ActiveDocument) return; // an action list has no document to insert into
    const std::size_t at = static_cast<std::size_t>(ActiveSectionIndex);
    // A shared copy rather than a reference, because the insertions below can move the vector's
    // elements.
    const std::shared_ptr<const StringList> chain =
        at < includeChains.size() ? includeChains[at] : std::make_shared<const StringList>();
    const String key = IncludeKeyOf(path);
    // If A includes B and B includes A, the chain in B is A, B and the second A is refused. Two
    // separate sections of A may both include B, as each has its own chain. The refusal does not
    // raise FailedSteps.
    if (std::find(chain->begin(), chain->end(), key) != chain->end()) {
        LogLine(0, u">>! #include of \"" + path + u"\" would include it again: skipped !<<");
        return;
    }
    std::unique_ptr<TXIniFile> included = LoadXIniFile(path);
    if (!included) return;
    included->AutoSave = false; // only read, never written
    RemoveReservedSections(*included);
    auto inner = std::make_shared<StringList>(*chain);
    inner->push_back(key);
    // Included sections come right after the current one, in their file's order. With section 1
    // current and two sections included, they become 2 and 3, and the old 2 becomes 4. A second
    // #include from the same section inserts at the same place, ahead of the first one's sections.
    std::int32_t position = ActiveSectionIndex + 1;
    for (std::int32_t j = 1; j <= included->LastSectionIndex(); ++j) {
        String name;
        included->SectionNameAt(j, name);
        auto lines = std::make_unique<TLineList>(included->SectionLines(j)->Lines());
        ActiveDocument->InsertSection(position, name, std::move(lines));
        // Mirrors the insertion into the document; without it, later sections would be checked
        // against another section's chain.
        includeChains.insert(includeChains.begin() + std::min<std::size_t>(position, includeChains.size()),
                             inner);
        ++position;
    }
}

} // namespace zanvo
