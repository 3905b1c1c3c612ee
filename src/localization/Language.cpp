// Language files and the built-in English texts.
#include "localization/Language.h"

#include "ini/XIniFile.h"

#include <algorithm>
#include <string>

namespace zanvo {

// Supplies the program's texts in the chosen language, with English built in for what a language
// file lacks. LoadLanguage reads a .lng file as an INI document, fills the global log and follow
// tables and the free presets caption, and only then passes the interface texts to the window.
// LogText and FollowText answer from the built-in tables until a load has finished, so they can be
// called at any time. ListLanguages gives names in the form LoadLanguage takes.
String FreePresetsCaption;
// Holds empty strings until LoadLanguage has run; LogText covers that time with the built-in
// texts.
std::array<String, kLogTextCount> LogTexts;

namespace {

// A text's position is its number for LogText and its key in the [Log-Progress] section of a
// language file: "Completed" is key 0. Inserting or moving an entry therefore shifts the meaning
// of existing translations, so new texts go at the end. With fewer texts than kLogTextCount the
// remaining entries would be empty without a compile error.
const std::array<String, kLogTextCount> kBuiltInLogTexts = {
    u"Completed",
    u" > Applying preset \"%s\".",
    u" > Own sections of preset \"%s\".",
    u" > Preset \"%s\" is applied.",
    u" >! ERROR READING PRESET \"%s\" !<",
    u">>! ERROR: NO TYPE OF SECTION !<<",
    u">>! NOT EMPLIMENTED !<<",
    u">>! ERROR: NO FILE NAME !<<",
    u">>! ERROR: NO SECTION NAME !<<",
    u">>! ERROR: NO NEW NAME FOR \"%s\" !<<",
    u" > Failed to properly complete the process.",
    u" > Terminating the process.",
    u">>! WRONG ARGUMENTS: \"%s\" !<<",
    u" > File \"%s\" existed and wasn't replaced.",
    u" > Folder \"%s\" existed and wasn't replaced.",
    u">> FORBIDDEN TYPE OF SECTION <<",
    u">>! NO ACTION: \"%s\" !<<",
    u"Action failed on \"%s\"",
    u"Process \"%s\" not found",
    u"Failed to create process \"%s\"",
    u">>! ERROR: NO KEY NAME !<<",
    u">>! ERROR: NO PARAM NAME !<<",
    u">>! ERROR: NO NEW NAME !<<",
    u" >! Preset \"%s\" was applied with errors !<",
    u">>! PRESET \"%s\" NOT FOUND !<<",
    u">>! \"%s\" CANNOT BE READ: %s !<<",
    u">>! \"%s\" WAS NOT WRITTEN: %s !<<",
    u"not found",
    u"read-only",
    u"locked by another program",
    u"access denied",
    u"disk full",
    u"it holds a zero byte or other bytes that could not be written back as they are",
    u"system error",
    u" >! This apply cannot be undone: the history folder \"%s\" cannot be written !<",
    u" > Undoing the apply of \"%s\" of %s.",
    u" > \"%s\" restored.",
    u" > \"%s\" removed (the apply created it).",
    u">>! \"%s\" WAS CHANGED SINCE THE APPLY: SKIPPED (/force restores it) !<<",
    u" > Nothing to undo.",
    u">>! HISTORY ENTRY \"%s\" IS DAMAGED: NOTHING RESTORED FROM IT !<<",
    u" > The apply of \"%s\" is undone.",
    u" >! The apply of \"%s\" was undone with errors !<",
    u">>! \"%s\" WAS NOT RESTORED: %s !<<",
    u"# would close \"%s\"",
    u"# would start \"%s\"",
    u"# would open \"%s\" (verb: %s)",
    u"# \"%s\" would be written as %s, its text unchanged",
};

// Numbered like the log texts, but read from the [Follow] section: "light" is key 7 and "dark" is
// key 8.
const std::array<String, kFollowTextCount> kBuiltInFollowTexts = {
    u"Zanvo follows Windows' light and dark mode",
    u"Following Windows' light and dark mode is paused",
    u"Apply light now",
    u"Apply dark now",
    u"Open Zanvo",
    u"Pause following",
    u"Exit",
    u"light",
    u"dark",
    u" > Following Windows' light and dark mode.",
    u" > Following ended.",
    u" > Following resumed.",
    u" > Windows switched to %s mode.",
    u" > It is %s: category \"%s\" switches to %s mode.",
    u" > Applying the %s presets, as asked.",
    u"%s applied (%s mode) at %s",
    u"%s applied with errors (%s mode) at %s",
    u">>! Windows' mode cannot be read: the registry value AppsUseLightTheme is missing !<<",
    u">>! Windows' mode cannot be read: AppsUseLightTheme is not a DWORD (%s) !<<",
    u" > Windows' mode can be read again: %s.",
    u">>! Category \"%s\": Config.ini cannot be read: %s !<<",
    u">>! Category \"%s\": %s=%s is not a time (HH:MM) !<<",
    u">>! Category \"%s\": LightAt and DarkAt go together and differ; it follows Windows' mode !<<",
    u">>! Category \"%s\": %s=%s is not the file name of a preset of the category !<<",
    u">>! Category \"%s\" names one preset of the pair only (%s) !<<",
    u"Zanvo follows Windows' light and dark mode already: a second follower ended at once.",
    u">>! No category of the presets folder names a light and a dark preset !<<",
};
// Visible in this source file only, so other code reaches these texts through FollowText.
std::array<String, kFollowTextCount> FollowTexts;

const char16_t kFreePresetsText[] = u"Free presets";
// Used both for the built-in texts and as the default while loading, so the two cannot drift
// apart.
const char16_t kUndoText[] = u"Undo last apply";
const char16_t kShowChangesText[] = u"Show changes";

// Adds the marks around a translated or built-in text: "Free presets" becomes "> Free presets <".
String FreePresetsCaptionOf(const String& text) {
    return u"> " + text + u" <";
}

// Becomes true once both tables are filled and is not reset, so a later load replaces texts that
// are already in use.
bool languageLoaded = false;

} // namespace

// The complete English set, which LoadLanguage takes as its starting point and overwrites key by
// key. A new field needs a default here, or it stays empty when the language file has no key for
// it.
TInterfaceTexts BuiltInInterfaceTexts() {
    TInterfaceTexts t;
    t.PresetsTab = u"Color schemes for TC";
    t.ApplyButton = u"Apply";
    // What follows the tab is the shortcut shown in the menu. It is not part of the translated
    // text; LoadLanguage adds it again.
    t.PopupApply = u"Apply\tEnter";
    t.PopupEdit = u"Edit\tF4";
    t.PopupCreateNew = u"Create new...\tShift+F4";
    t.PopupOpenFile = u"Open file...\tF3";
    t.PopupOpenFolder = u"Open folder...\tShift+F3";
    t.OptionsTab = u"Options";
    t.LanguageGroup = u"Localization";
    t.LanguageListFirst = u"(not set) [English]";
    t.GuiGroup = u"GUI";
    t.StayOnTop = u"Stay on top";
    t.CloseAfterApplying = u"Close after applying a preset";
    t.DontCloseProgress = u"Don't close progress window";
    t.SavePosition = u"Save position and size on exit";
    t.FollowGroup = u"Follow Windows light/dark mode";
    t.FollowBox = u"Follow now (icon in the notification area)";
    t.LightPresetLabel = u"Light:";
    t.DarkPresetLabel = u"Dark:";
    t.NoPreset = u"(none)";
    t.StartWithWindows = u"Start with Windows";
    t.InfoTab = u"Information";
    t.AuthorLabel = u"Author:";
    t.EulaTab = u"EULA";
    // The same "0" that LoadLanguage produces for a file without an LCID.
    t.LanguageLocale = u"0";
    t.PopupUndo = String(kUndoText) + u"\tCtrl+Z";
    t.UndoCaption = kUndoText;
    t.UndoQuestion = u"Undo the apply of \"%s\" of %s?";
    t.UndoFiles = u"These files get back what they held before it (a file changed since is left as it is):";
    t.UndoPrograms = u"These programs are closed and started again:";
    t.UndoDamaged =
        u"The newest apply cannot be undone: its history entry is damaged, so nothing is restored from it.";
    t.PopupShowChanges = String(kShowChangesText) + u"\tF6";
    t.ChangesCaption = u"Changes that applying \"%s\" would make";
    t.NothingWouldChange = u"Applying \"%s\" would change nothing.";
    return t;
}

const String& BuiltInLogText(int number) {
    // A static string, because the function returns a reference and needs something that outlives
    // the call for a number out of range.
    static const String empty;
    return number >= 0 && number < kLogTextCount ? kBuiltInLogTexts[static_cast<std::size_t>(number)] : empty;
}

const String& BuiltInFollowText(int number) {
    static const String empty;
    return number >= 0 && number < kFollowTextCount ? kBuiltInFollowTexts[static_cast<std::size_t>(number)]
                                                    : empty;
}

const String& FollowText(int number) {
    // Numbers out of range go to the built-in lookup as well, which answers them with the empty
    // string, so the array is never indexed outside its bounds.
    if (!languageLoaded || number < 0 || number >= kFollowTextCount) return BuiltInFollowText(number);
    return FollowTexts[static_cast<std::size_t>(number)];
}

// The reference points into a table, so after a load the next LoadLanguage changes the text behind
// it. Callers that need the old text keep a copy.
const String& LogText(int number) {
    if (!languageLoaded || number < 0 || number >= kLogTextCount) return BuiltInLogText(number);
    return LogTexts[static_cast<std::size_t>(number)];
}

void LoadLanguage(ILanguageWindow& window, const String& name, TMainConfiguration& configuration) {
    configuration.RussianSpeakingMatched = false;
    // A file that exists but cannot be opened is read like a missing one: built-in English.
    std::unique_ptr<TXIniFile> doc =
        OpenXIniFile(configuration.LanguagesDirectoryResolved + name + u".lng", false, false);
    // An empty document lets the code below run unchanged: every lookup misses and gives its
    // default.
    if (!doc) {
        doc = std::make_unique<TXIniFile>();
        doc->CaseSensitive = false;
        doc->AutoSave = false;
    }
    // In imWrite the same ValueString calls would store the defaults in the document instead of
    // reading from it.
    doc->Mode = imRead;

    TInterfaceTexts t = BuiltInInterfaceTexts();
    // Name, Author, Modified and LCID are read from the leading part, before the first section
    // header.
    doc->SetSectionIndex(0);
    // The default is a temporary that ValueString may return by reference; the assignment copies
    // it before the temporary dies.
    t.LanguageName = doc->ValueString(u"Name", u"");
    t.LanguageAuthor = doc->ValueString(u"Author", u"");
    t.LanguageModified = doc->ValueString(u"Modified", u"");
    // Going through an integer normalises the value: "1033 x" becomes "1033", and a missing or
    // non-numeric LCID becomes "0".
    const std::string lcid = std::to_string(doc->ValueInteger(u"LCID", 0));
    configuration.LanguageLCID = String(lcid.begin(), lcid.end());
    t.LanguageLocale = configuration.LanguageLCID;

    // `text` is both default and target, so a missing key leaves it as it was. A key that is
    // present with nothing after its "=" does replace it, with an empty text.
    auto read = [&doc](const char16_t* key, String& text) { text = doc->ValueString(key, text); };
    // If the file lacks the section, the reads that follow all miss and the English texts stay.
    doc->SetSection(u"UI-Presets");
    read(u"0", t.PresetsTab);
    read(u"1", t.ApplyButton);
    // Built from the button's text, so both share key 1 and only the menu entry carries the
    // shortcut.
    t.PopupApply = t.ApplyButton + u"\tEnter";
    // `text` is reused for several entries and must be set to the English default before each
    // read. Without that, a missing key 3 would show the translation of key 2.
    String text = u"Edit";
    read(u"2", text);
    t.PopupEdit = text + u"\tF4";
    text = u"Create new...";
    read(u"3", text);
    t.PopupCreateNew = text + u"\tShift+F4";
    text = u"Open file...";
    // The numbering goes from 3 to 5: key 4 is not read.
    read(u"5", text);
    t.PopupOpenFile = text + u"\tF3";
    text = u"Open folder...";
    read(u"6", text);
    t.PopupOpenFolder = text + u"\tShift+F3";
    text = kFreePresetsText;
    read(u"7", text);
    FreePresetsCaption = FreePresetsCaptionOf(text);
    doc->SetSection(u"UI-Config");
    read(u"0", t.OptionsTab);
    doc->SetSection(u"UI-Config-Language");
    read(u"0", t.LanguageGroup);
    read(u"1", t.LanguageListFirst);
    doc->SetSection(u"UI-Config-GUI");
    read(u"0", t.GuiGroup);
    read(u"1", t.StayOnTop);
    read(u"2", t.CloseAfterApplying);
    read(u"3", t.DontCloseProgress);
    read(u"4", t.SavePosition);
    doc->SetSection(u"UI-Undo");
    text = kUndoText;
    // One key serves two places, the menu entry with its shortcut and the caption without it.
    read(u"0", text);
    t.PopupUndo = text + u"\tCtrl+Z";
    t.UndoCaption = text;
    read(u"1", t.UndoQuestion);
    read(u"2", t.UndoFiles);
    read(u"3", t.UndoPrograms);
    read(u"4", t.UndoDamaged);
    doc->SetSection(u"UI-Changes");
    text = kShowChangesText;
    read(u"0", text);
    t.PopupShowChanges = text + u"\tF6";
    read(u"1", t.ChangesCaption);
    read(u"2", t.NothingWouldChange);
    doc->SetSection(u"UI-Config-Follow");
    read(u"0", t.FollowGroup);
    read(u"1", t.FollowBox);
    read(u"2", t.LightPresetLabel);
    read(u"3", t.DarkPresetLabel);
    read(u"4", t.NoPreset);
    read(u"5", t.StartWithWindows);
    doc->SetSection(u"UI-Info");
    read(u"0", t.InfoTab);
    read(u"1", t.AuthorLabel);
    doc->SetSection(u"EULA");
    read(u"0", t.EulaTab);

    doc->SetSection(u"Log-Progress");
    // Keys are plain decimal numbers without leading zeros, so a line "05=..." is not found for
    // text 5.
    for (int i = 0; i < kLogTextCount; ++i) {
        const std::string key = std::to_string(i);
        LogTexts[static_cast<std::size_t>(i)] =
            doc->ValueString(String(key.begin(), key.end()), kBuiltInLogTexts[static_cast<std::size_t>(i)]);
    }
    // From here the lookups go to another section with the same numbering from 0, so the section
    // has to be selected before the loop.
    doc->SetSection(u"Follow");
    for (int i = 0; i < kFollowTextCount; ++i) {
        const std::string key = std::to_string(i);
        FollowTexts[static_cast<std::size_t>(i)] = doc->ValueString(
            String(key.begin(), key.end()), kBuiltInFollowTexts[static_cast<std::size_t>(i)]);
    }
    // Set only after both loops; earlier, LogText and FollowText could return entries that are
    // still empty.
    languageLoaded = true;
    // The document is no longer needed: `t` and the tables hold their own copies. `read` refers to
    // `doc` and must not be called after this.
    doc.reset();
    // The window is told last, so it can already use LogText, FollowText and FreePresetsCaption in
    // the new language.
    window.ApplyInterfaceTexts(t);
    window.RefreshInfoTexts();
}

// For callers without a window: the global texts and the configuration are filled as usual, and
// the interface texts are discarded by a window whose methods do nothing.
void LoadLanguageTexts(const String& name, TMainConfiguration& configuration) {
    class NoWindow : public ILanguageWindow {
    public:
        void ApplyInterfaceTexts(const TInterfaceTexts&) override {}
        void RefreshInfoTexts() override {}
    } window;
    LoadLanguage(window, name, configuration);
}

StringList ListLanguages(const TMainConfiguration& configuration) {
    StringList names;
    for (const String& file :
         platform::ListDirectory(configuration.LanguagesDirectoryResolved, u"*.lng", true)) {
        // Cuts at the last dot, so "German.lng" gives "German" and "a.b.lng" gives "a.b".
        // LoadLanguage puts the extension back.
        const std::size_t dot = file.rfind(u'.');
        names.push_back(file.substr(0, dot));
    }
    // Plain comparison of character codes, not of a language's alphabet: "Z" comes before "a".
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace zanvo
