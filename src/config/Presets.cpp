// Loading categories and presets, and listing the packages.
#include "config/Presets.h"

#include "config/MainConfiguration.h"
#include "foundation/PathHelpers.h"
#include "ini/XIniFile.h"
#include "platform/HelperThreads.h"

#include <vector>

namespace zanvo {

namespace {

// Opens a configuration-level file for reading. One that exists but cannot be opened is read like
// a missing one, so every key takes its default.
std::unique_ptr<TXIniFile> OpenForReading(const String& path) {
    std::unique_ptr<TXIniFile> doc = LoadXIniFile(path);
    if (!doc) doc = std::make_unique<TXIniFile>();
    doc->AutoSave = false;
    doc->Mode = imRead;
    return doc;
}

// The text of key `key` for the interface language: the key with the language's locale number,
// then the Russian one for Russian-speaking languages, then the plain key.
String LocalizedValue(TXIniFile& doc, TMainConfiguration& main, const String& key, const String& fallback) {
    String value;
    if (doc.GetCurrentValue(key + u"." + main.LanguageLCID, value) == ksValue) return value;
    if (IsRussianSpeaking(main) && doc.GetCurrentValue(key + u".1049", value) == ksValue) return value;
    return doc.ValueString(key, fallback);
}

void ReadActionLists(TXIniFile& doc, StringList& preActions, StringList& postActions) {
    doc.SetSection(u"PreActions");
    doc.SectionData(preActions);
    doc.SetSection(u"PostActions");
    doc.SectionData(postActions);
}

String Resolved(const String& dir1, const String& dir2, const String& dir3, String path) {
    ResolvePath(dir1, dir2, dir3, path);
    return path;
}

} // namespace

std::shared_ptr<TCategoryInfo> LoadCategory(const String& path, std::shared_ptr<TMainInfo> main) {
    auto category = std::make_shared<TCategoryInfo>();
    category->Main = std::move(main);
    category->Path = path;
    String folder = path;
    if (!folder.empty() && folder.back() == u'\\') folder.pop_back();
    category->FolderName = FileNameOf(folder);

    TMainConfiguration& m = category->Main->Configuration;
    std::unique_ptr<TXIniFile> doc = OpenForReading(path + u"Config.ini");
    doc->SetSection(u"Configuration");
    TCategoryConfiguration& c = category->Configuration;
    c.Name = LocalizedValue(*doc, m, u"Name", category->FolderName);
    c.Description = LocalizedValue(*doc, m, u"Description", u"");
    c.DefaultDirectory = WithTrailingBackslash(
        Resolved(m.DefaultDirectory, u"", u"", doc->ValueString(u"DefaultDirectory", u"")));
    c.DefaultFile = doc->ValueString(u"DefaultFile", u"");
    if (!c.DefaultFile.empty())
        c.DefaultFile = Resolved(m.DefaultDirectory, c.DefaultDirectory, u"", c.DefaultFile);
    c.PreviewsDirectory =
        WithTrailingBackslash(Resolved(m.PresetsDirectoryResolved + category->FolderName + u"\\", u"", u"",
                                       doc->ValueString(u"PreviewsDirectory", u"Previews")));
    c.LastPreset = doc->ValueString(u"LastPreset", u"");
    c.CloseProcessWait = doc->ValueInteger(u"CloseProcessWait", m.CloseProcessWait);
    c.TerminateAfterWait = doc->ValueBoolean(u"TerminateAfterWait", m.TerminateAfterWait);
    c.PreviewTemplate = doc->ValueString(u"PreviewTemplate", u"");
    if (!c.PreviewTemplate.empty()) c.PreviewTemplate = Resolved(u"", u"", path, c.PreviewTemplate);
    c.LightPreset = doc->ValueString(kLightPresetKey, u"");
    c.DarkPreset = doc->ValueString(kDarkPresetKey, u"");
    c.LightAt = doc->ValueString(u"LightAt", u"");
    c.DarkAt = doc->ValueString(u"DarkAt", u"");
    ReadActionLists(*doc, category->PreActions, category->PostActions);
    return category;
}

namespace {

// LoadPreset, told whether the category's previews folder exists (a listing asks once for all its
// presets): a preset's picture is looked for only there. Under Wine, looking up a name in a folder
// that is not there reads the whole folder above it for a match in another letter case, and that
// folder is the one holding every package.
std::shared_ptr<TPresetInfo> LoadPresetIn(const String& path, std::shared_ptr<TCategoryInfo> category,
                                          bool previewsFolderExists) {
    auto preset = std::make_shared<TPresetInfo>();
    preset->Category = std::move(category);
    preset->Path = path;
    preset->FileName = FileNameOf(path);

    const TCategoryConfiguration& cat = preset->Category->Configuration;
    TMainConfiguration& m = preset->Category->Main->Configuration;
    std::unique_ptr<TXIniFile> doc = OpenForReading(path);
    doc->SetSection(u"Configuration");
    TPresetConfiguration& c = preset->Configuration;
    c.Name = LocalizedValue(*doc, m, u"Name", preset->FileName);
    c.Description = LocalizedValue(*doc, m, u"Description", u"");
    c.Author = LocalizedValue(*doc, m, u"Author", u"");
    c.DefaultDirectory = WithTrailingBackslash(
        Resolved(m.DefaultDirectory, cat.DefaultDirectory, u"", doc->ValueString(u"DefaultDirectory", u"")));
    c.DefaultFile = doc->ValueString(u"DefaultFile", u"");
    c.DefaultFile =
        c.DefaultFile.empty() ? cat.DefaultFile : Resolved(u"", u"", c.DefaultDirectory, c.DefaultFile);

    c.Preview = doc->ValueString(u"Preview", u"");
    if (c.Preview.empty()) {
        const std::size_t dot = preset->FileName.rfind(u'.');
        const String picture = Resolved(m.PresetsDirectoryResolved, cat.PreviewsDirectory, u"",
                                        preset->FileName.substr(0, dot) + u".png");
        const bool lookedFor = previewsFolderExists || FolderOf(picture) != cat.PreviewsDirectory;
        c.Preview = lookedFor && platform::FileExists(picture) ? picture : cat.PreviewTemplate;
    } else {
        c.Preview = Resolved(m.PresetsDirectoryResolved, cat.PreviewsDirectory, u"", c.Preview);
    }
    c.CloseProcessWait = doc->ValueInteger(u"CloseProcessWait", cat.CloseProcessWait);
    c.TerminateAfterWait = doc->ValueBoolean(u"TerminateAfterWait", cat.TerminateAfterWait);
    ReadActionLists(*doc, preset->PreActions, preset->PostActions);
    return preset;
}

} // namespace

std::shared_ptr<TPresetInfo> LoadPreset(const String& path, std::shared_ptr<TCategoryInfo> category) {
    return LoadPresetIn(path, std::move(category), true);
}

bool SaveCategoryPreset(const String& path, const String& key, const String& presetFile) {
    // A file that exists but cannot be read is left alone: writing it would lose its content.
    std::unique_ptr<TXIniFile> doc = OpenXIniFile(path + u"Config.ini", true, false);
    if (!doc) return false;
    doc->Mode = imWrite;
    doc->SetSection(u"Configuration");
    if (presetFile.empty())
        doc->ClearKey(key);
    else
        doc->ValueString(key, presetFile);
    if (!doc->Modified) return true;
    return doc->ForceSave();
}

std::shared_ptr<TMainInfo> NewEmptyMainInfo() {
    auto info = std::make_shared<TMainInfo>();
    info->Configuration.DefaultDirectory = ProgramFolder();
    return info;
}

std::shared_ptr<TCategoryInfo> NewEmptyCategoryInfo() {
    auto category = std::make_shared<TCategoryInfo>();
    category->Main = NewEmptyMainInfo();
    return category;
}

void ListPresets(IPresetListView& view) {
    ListPresetsIn(kSchemesFolder, MainInfo, view);
}

void ListPresetsIn(const String& folder, std::shared_ptr<TMainInfo> main, IPresetListView& view) {
    view.ClearPresetItems();
    if (!main) main = NewEmptyMainInfo();
    std::shared_ptr<TCategoryInfo> category = LoadCategory(folder, std::move(main));
    const bool previewsFolderExists = platform::DirectoryExists(category->Configuration.PreviewsDirectory);
    StringList names;
    for (String& name : platform::ListDirectory(folder, u"*.znv", true))
        if (!name.empty() && name[0] != u'.') names.push_back(std::move(name));
    // Many presets are read by two threads, half each: under Wine opening a file takes round trips
    // to its server, which one thread then spends while the other goes on.
    std::vector<std::shared_ptr<TPresetInfo>> presets(names.size());
    auto load = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            presets[i] = LoadPresetIn(folder + names[i], category, previewsFolderExists);
    };
    // Asked once here, the answer is kept before the threads read it.
    IsRussianSpeaking(category->Main->Configuration);
    constexpr std::size_t kPresetsForTwoThreads = 64;
    const std::size_t half = names.size() / 2;
    if (names.size() < kPresetsForTwoThreads ||
        !platform::RunBeside([&] { load(half, names.size()); }, [&] { load(0, half); }))
        load(0, names.size());
    int selected = -1;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == category->Configuration.LastPreset) selected = static_cast<int>(i);
        const String text = presets[i]->Configuration.Name;
        view.AddPresetItem(text, std::move(presets[i]));
    }
    view.PresetItemsDone(selected);
}

} // namespace zanvo
