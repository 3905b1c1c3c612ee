// Loading and saving the program's Config.ini.
#include "config/MainConfiguration.h"

#include "foundation/MessageFormat.h"
#include "foundation/PathHelpers.h"
#include "ini/XIniFile.h"

namespace zanvo {

std::shared_ptr<TMainInfo> MainInfo;
// Empty until the window is first maximized by command; the writer tests for that.
String RestoredRectangle;

namespace {

const char16_t kConfigFileName[] = u"Config.ini";
// Without blanks after the commas, because IsRussianSpeaking compares each item as it stands: "
// 1058" would not equal "1058".
const char16_t kDefaultRussianSpeakingLCIDs[] = u"1049,1058,1059,1064,1067,1087,1088,1092,2073,2092,2115";

// A folder value of the program level: empty gives `whenEmpty`, a relative one is put behind the
// executable's folder; a trailing backslash is added.
String ResolveProgramFolder(const String& value, const String& programFolder, const String& whenEmpty) {
    // `whenEmpty` gets only the backslash, so the caller must pass a full path. With the program
    // in "C:\Z\", the value "Schemes" becomes "C:\Z\Schemes\".
    if (value.empty()) return WithTrailingBackslash(whenEmpty);
    return WithTrailingBackslash(IsAbsolutePath(value) ? value : programFolder + value);
}

String FormatBounds(const TWindowBounds& b, int maximized) {
    return FormatMessageText(u"%d,%d,%d,%d,%d", {b.Left, b.Top, b.Width, b.Height, maximized});
}

// Cuts `text` up to its first comma and removes both; all of it when there is no comma.
String CutAtComma(String& text) {
    // "300,200" returns "300" and leaves "200"; the next call returns "200" and leaves nothing.
    // Callers loop until the text is empty, so an empty item after a final comma is not seen.
    const std::size_t comma = text.find(u',');
    String item = text.substr(0, comma);
    text.erase(0, comma == String::npos ? String::npos : comma + 1);
    return item;
}

} // namespace

String ProgramFolder() {
    return FolderOf(platform::ExecutablePath());
}

std::shared_ptr<TMainInfo> LoadProgramConfiguration() {
    return LoadProgramConfigurationFrom(ProgramFolder());
}

std::shared_ptr<TMainInfo> LoadProgramConfigurationFrom(const String& folder) {
    auto info = std::make_shared<TMainInfo>();
    // A file that exists but cannot be opened is read like a missing one: every default.
    std::unique_ptr<TXIniFile> doc = LoadXIniFile(folder + kConfigFileName);
    // An empty document stands in for the missing one, so every default comes from the same reads
    // below and is written down only once.
    if (!doc) doc = std::make_unique<TXIniFile>();
    // Loading must not change the file, so releasing the document may not save it.
    doc->AutoSave = false;
    doc->Mode = imRead;
    // The current section applies to every Value call below, until PreActions is selected.
    doc->SetSection(u"Configuration");

    TMainConfiguration& c = info->Configuration;
    c.PresetsDirectory = doc->ValueString(u"PresetsDirectory", u"");
    // The value as written and the folder it resolves to are kept apart. This one must be set
    // before FreePresetsDirectory is resolved, which falls back to it.
    c.PresetsDirectoryResolved = ResolveProgramFolder(c.PresetsDirectory, folder, folder);
    String defaultDirectory = doc->ValueString(u"DefaultDirectory", folder);
    c.DefaultDirectory = WithTrailingBackslash(IsAbsolutePath(defaultDirectory) ? defaultDirectory
                                                                                : folder + defaultDirectory);
    c.TopMost = doc->ValueBoolean(u"TopMost", true);
    c.AutoClose = doc->ValueBoolean(u"AutoClose", false);
    c.LastCategory = doc->ValueString(u"LastCategory", u"");
    c.Language = doc->ValueString(u"Language", u"");
    c.LanguagesDirectory = doc->ValueString(u"LanguagesDirectory", u"");
    c.LanguagesDirectoryResolved =
        ResolveProgramFolder(c.LanguagesDirectory, folder, folder + u"Languages\\");
    c.ShowProgress = doc->ValueBoolean(u"ShowProgress", true);
    c.ExternalEditor = doc->ValueString(u"ExternalEditor", u"");
    // Only a command the user gave has its environment references expanded; ExternalEditor keeps
    // the unexpanded text.
    c.ExternalEditorResolved = c.ExternalEditor;
    if (c.ExternalEditorResolved.empty())
        c.ExternalEditorResolved = u"notepad.exe";
    else
        ExpandEnvVars(c.ExternalEditorResolved);
    c.CloseProcessWait = doc->ValueInteger(u"CloseProcessWait", 3000);
    c.TerminateAfterWait = doc->ValueBoolean(u"TerminateAfterWait", false);
    c.RussianSpeakingLCIDs = doc->ValueString(u"RussianSpeakingLCIDs", kDefaultRussianSpeakingLCIDs);
    c.GUIRectangle = doc->ValueString(u"GUIRectangle", u"");
    c.HistoryDepth = doc->ValueInteger(u"HistoryDepth", 20);

    c.LogFile = doc->ValueString(u"LogFile", u"");
    // Unlike the folders above, the log path is resolved in place, so the value as written in the
    // file is not kept.
    if (c.LogFile.empty())
        c.LogFile = folder + u"zanvo.log";
    else if (!IsAbsolutePath(c.LogFile))
        c.LogFile = folder + c.LogFile;
    // Only the low eight bits are kept, to fit the field: 259 becomes 3 and -1 becomes 255.
    c.LogLevel = static_cast<std::uint8_t>(doc->ValueInteger(u"LogLevel", 3) & 0xFF);
    c.FreePresetsDirectory = doc->ValueString(u"FreePresetsDirectory", u"");
    c.FreePresetsDirectoryResolved =
        ResolveProgramFolder(c.FreePresetsDirectory, folder, c.PresetsDirectoryResolved);
    c.ShowFreePresets = doc->ValueBoolean(u"ShowFreePresets", true);
    c.PreferSystemDialogs = doc->ValueBoolean(u"PreferSystemDialogs", true);
    c.ForbiddenActions = doc->ValueInteger(u"ForbiddenActions", 0);
    c.ForbiddenSections = doc->ValueString(u"ForbiddenSections", u"");

    // These are not stored settings: the language is not known yet, so no match found for an
    // earlier one may carry over.
    c.LanguageLCID.clear();
    c.RussianSpeakingMatched = false;
    // The writer stores a flagged option only when its flag is set, so a fresh load followed by a
    // save leaves those keys as they are in the file.
    info->ChangedOptions.fill(false);

    doc->SetSection(u"PreActions");
    doc->SectionData(info->PreActions);
    doc->SetSection(u"PostActions");
    doc->SectionData(info->PostActions);
    return info;
}

bool IsRussianSpeaking(TMainConfiguration& configuration) {
    // A match is remembered and ends later calls at once, until the flag is cleared, as a load
    // does. A miss is not remembered, so the list is searched again once LanguageLCID is set.
    if (configuration.RussianSpeakingMatched) return true;
    String list = configuration.RussianSpeakingLCIDs;
    while (!list.empty()) {
        // The comparison is of text, not numbers: "01049" does not match "1049".
        if (CutAtComma(list) == configuration.LanguageLCID) {
            configuration.RussianSpeakingMatched = true;
            return true;
        }
    }
    return false;
}

void RememberRestoredRectangle(const IConfigurationWindow& window) {
    // Must run before the window changes, since Bounds gives its current size. The closing 1 makes
    // the stored text restore as maximized.
    RestoredRectangle = FormatBounds(window.Bounds(), 1);
}

void SaveProgramConfiguration(const IConfigurationWindow& window, const TMainInfo& info) {
    SaveProgramConfigurationTo(ProgramFolder(), window, info);
}

void SaveProgramConfigurationTo(const String& folder, const IConfigurationWindow& window,
                                const TMainInfo& info) {
    // No document means the file exists but could not be read: it is not overwritten.
    std::unique_ptr<TXIniFile> doc = OpenXIniFile(folder + kConfigFileName, true, false);
    if (!doc) return;
    const TMainConfiguration& c = info.Configuration;
    doc->Mode = imWrite;
    doc->SetSection(u"Configuration");
    // Stored at every save, without a flag. An empty value removes the key, so the next load finds
    // the default instead of an empty entry.
    if (c.LastCategory.empty())
        doc->ClearKey(u"LastCategory");
    else
        doc->ValueString(u"LastCategory", c.LastCategory);
    if (info.ChangedOptions[coLanguage]) {
        if (c.Language.empty())
            doc->ClearKey(u"Language");
        else
            doc->ValueString(u"Language", c.Language);
    }
    if (info.ChangedOptions[coTopMost]) doc->ValueBoolean(u"TopMost", c.TopMost);
    if (info.ChangedOptions[coAutoClose]) doc->ValueBoolean(u"AutoClose", c.AutoClose);
    if (info.ChangedOptions[coShowProgress]) doc->ValueBoolean(u"ShowProgress", c.ShowProgress);
    // With the option off, a rectangle from an earlier save is removed too, so the next start does
    // not apply it.
    if (!window.SavePositionChecked()) {
        doc->ClearKey(u"GUIRectangle");
    } else if (window.IsMaximized()) {
        // Maximized since start-up without the user's command nothing was captured: store the
        // rectangle the window has when restored, so the key never ends up empty.
        doc->ValueString(u"GUIRectangle", RestoredRectangle.empty() ? FormatBounds(window.RestoredBounds(), 1)
                                                                    : RestoredRectangle);
    } else {
        doc->ValueString(u"GUIRectangle", FormatBounds(window.Bounds(), 0));
    }
    doc->AutoSave = true; // released below: written once, when anything changed
}

TGUIRectanglePlacement ParseGUIRectangle(const String& rectangle) {
    TGUIRectanglePlacement placement;
    String s = rectangle;
    int numbers[4];
    // Missing numbers become -1, which fails each test below unless the window is maximized. An
    // empty rectangle therefore sets nothing, and the window keeps its own placement.
    for (int& n : numbers)
        n = s.empty() ? -1 : ParseIniInteger(CutAtComma(s));
    // Four items have been cut off, so what is left is the maximized mark; "10,20,800,600" has
    // none and counts as not maximized.
    const int maximized = s.empty() ? 0 : ParseIniInteger(s);
    placement.Bounds = TWindowBounds{numbers[0], numbers[1], numbers[2], numbers[3]};
    // A maximized window may have a restored position left of or above the main screen, so
    // negative values are accepted then: "-50,20,800,600,1" sets the left edge, while the same
    // with 0 at the end does not.
    placement.SetLeft = maximized != 0 || numbers[0] >= 0;
    placement.SetTop = maximized != 0 || numbers[1] >= 0;
    // A size below the minimum is ignored, maximized or not: a width of 299 leaves SetWidth false
    // while a height of 600 is still applied.
    placement.SetWidth = numbers[2] >= kMainWindowMinWidth;
    placement.SetHeight = numbers[3] >= kMainWindowMinHeight;
    // Only 1 maximizes; another nonzero value merely lifts the limit on negative positions.
    placement.Maximized = maximized == 1;
    return placement;
}

} // namespace zanvo
