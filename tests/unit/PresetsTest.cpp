// Categories and presets: defaults, localized texts, path resolution, previews, and the listing of
// a Schemes folder.
#include "config/Presets.h"
#include "TestSupport.h"
#include "config/MainConfiguration.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace zanvo {
namespace {

using test::TempDir;
using test::U8;

// A program configuration rooted in a scratch folder: presets under "Presets\", targets under
// "Targets\".
class PresetsTest : public ::testing::Test {
protected:
    // Each test gets its own folder. Config.ini and preset files are absent until a test writes
    // them, and "Targets" is not created at all, so the expected target paths come from joining
    // text, not from looking at the disk.
    TempDir dir;
    // Categories keep this same pointer, so a test that changes main->Configuration must do so
    // before the load whose result it checks.
    std::shared_ptr<TMainInfo> main = std::make_shared<TMainInfo>();
    void SetUp() override {
        main->Configuration.PresetsDirectoryResolved = dir.Path("Presets\\");
        main->Configuration.DefaultDirectory = dir.Path("Targets\\");
        main->Configuration.RussianSpeakingLCIDs = u"1049,1058";
        std::filesystem::create_directories(dir.Native() / "Presets" / "Blue" / "Previews");
    }
    // The result ends in a backslash, which lets callers append a file name directly, as in
    // Category("Blue") + u"Ocean.znv".
    String Category(const char* name) const { return dir.Path(std::string("Presets\\") + name + "\\"); }
    void Write(const std::string& relative, const std::string& text) const {
        // Parent folders are made first, so a test can write into a folder that does not exist
        // yet, such as "Presets/S/Red.znv".
        std::filesystem::create_directories((dir.Native() / relative).parent_path());
        dir.Write(relative, text);
    }
};

TEST_F(PresetsTest, CategoryWithoutConfigTakesItsDefaults) {
    // An unusual value, set before the load, shows that the category takes its wait time from the
    // main configuration.
    main->Configuration.CloseProcessWait = 1234;
    auto category = LoadCategory(Category("Blue"), main);
    EXPECT_EQ(category->FolderName, u"Blue");
    EXPECT_EQ(category->Path, Category("Blue"));
    EXPECT_EQ(category->Main, main);
    const TCategoryConfiguration& c = category->Configuration;
    EXPECT_EQ(c.Name, u"Blue");
    EXPECT_EQ(c.DefaultDirectory, dir.Path("Targets\\"));
    EXPECT_EQ(c.PreviewsDirectory, dir.Path("Presets\\Blue\\Previews\\"));
    EXPECT_TRUE(c.DefaultFile.empty() && c.PreviewTemplate.empty() && c.LastPreset.empty());
    EXPECT_EQ(c.CloseProcessWait, 1234);
}

// Each path has its own base. "Sub" goes under the main target folder, "target.ini" under the
// already resolved "Targets\Sub\", and the previews folder and the template under the category's
// own folder. LastPreset stays a bare file name.
TEST_F(PresetsTest, CategoryResolvesItsPaths) {
    Write("Presets/Blue/Config.ini",
          "[Configuration]\r\nDefaultDirectory=Sub\r\nDefaultFile=target.ini\r\n"
          "PreviewsDirectory=Pics\r\nPreviewTemplate=mock.rtfznv\r\nLastPreset=Ocean.znv\r\n"
          "[PreActions]\r\npeq|a.exe\r\n");
    auto category = LoadCategory(Category("Blue"), main);
    const TCategoryConfiguration& c = category->Configuration;
    EXPECT_EQ(c.DefaultDirectory, dir.Path("Targets\\Sub\\"));
    EXPECT_EQ(c.DefaultFile, dir.Path("Targets\\Sub\\target.ini"));
    EXPECT_EQ(c.PreviewsDirectory, dir.Path("Presets\\Blue\\Pics\\"));
    EXPECT_EQ(c.PreviewTemplate, Category("Blue") + u"mock.rtfznv");
    EXPECT_EQ(c.LastPreset, u"Ocean.znv");
    EXPECT_EQ(category->PreActions, StringList{u"peq|a.exe"});
}

TEST_F(PresetsTest, LocalizedTextsFollowTheInterfaceLanguage) {
    struct Case {
        const char16_t* lcid;
        const char* lines;
        const char* name;
    };
    // The order of choice is the key with the current LCID, then Name.1049 if that LCID is listed
    // in RussianSpeakingLCIDs, then plain Name, then the file name. With 1058, Name.1049 gives
    // "Temnaya", but an existing Name.1058 ends the search even though it is empty. An empty LCID
    // makes the key "Name.", which is why "Dotted" comes before "Dark".
    const Case cases[] = {
        {u"1058", "Name=Dark\r\nName.1049=Temnaya\r\n", "Temnaya"},        // Russian-speaking
        {u"1058", "Name=Dark\r\nName.1049=Temnaya\r\nName.1058=\r\n", ""}, // its own key wins, even empty
        {u"1033", "Name=Dark\r\nName.1033=Dark US\r\n", "Dark US"},
        {u"0", "Name.1049=Temnaya\r\n", "Ocean.znv"},     // built-in English
        {u"", "Name.=Dotted\r\nName=Dark\r\n", "Dotted"}, // no language loaded yet
        {u"1049", "Name=Dark\r\n", "Dark"},
        {u"0", "name=lower\r\n", "Ocean.znv"}, // keys are case-sensitive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.lcid) + ": " + c.lines);
        main->Configuration.LanguageLCID = c.lcid;
        // The rows share one main record, so this flag is put back along with the language and
        // every row starts from the same state.
        main->Configuration.RussianSpeakingMatched = false;
        Write("Presets/Blue/Ocean.znv", std::string("[Configuration]\r\n") + c.lines);
        auto preset = LoadPreset(Category("Blue") + u"Ocean.znv", LoadCategory(Category("Blue"), main));
        EXPECT_EQ(U8(preset->Configuration.Name), c.name);
    }
}

TEST_F(PresetsTest, PresetResolvesTargetsAndPreview) {
    const String appData = u"C:\\Users\\me\\AppData";
    // The variable must exist before the presets are loaded, because the second row's folder is
    // written with %ZANVO_TEST_APPDATA%.
    platform::SetEnvironmentVariable(u"ZANVO_TEST_APPDATA", &appData);
    Write("Presets/Blue/Config.ini",
          "[Configuration]\r\nDefaultFile=target.ini\r\nPreviewTemplate=mock.rtf\r\n");
    // One category serves all the rows. Only Ocean.znv is rewritten between them, so differences
    // in the results come from the preset's own lines.
    auto category = LoadCategory(Category("Blue"), main);
    struct Case {
        const char* lines;
        String directory, file, preview;
    };
    const String previews = dir.Path("Presets\\Blue\\Previews\\");
    // A DefaultFile inherited from the category is already a full path, so the preset's own folder
    // does not move it: the second row still gives "Targets\target.ini". A file the preset names
    // itself is joined to the preset's folder, giving "Targets\Sub\own.ini". An explicit Preview
    // is taken relative to the previews folder and wins over the template, although img\x.bmp does
    // not exist.
    const Case cases[] = {
        {"", dir.Path("Targets\\"), dir.Path("Targets\\target.ini"), Category("Blue") + u"mock.rtf"},
        {"DefaultDirectory=%ZANVO_TEST_APPDATA%\\App\r\n", u"C:\\Users\\me\\AppData\\App\\",
         dir.Path("Targets\\target.ini"), Category("Blue") + u"mock.rtf"},
        {"DefaultDirectory=Sub\r\nDefaultFile=own.ini\r\n", dir.Path("Targets\\Sub\\"),
         dir.Path("Targets\\Sub\\own.ini"), Category("Blue") + u"mock.rtf"},
        {"Preview=img\\x.bmp\r\n", dir.Path("Targets\\"), dir.Path("Targets\\target.ini"),
         previews + u"img\\x.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        Write("Presets/Blue/Ocean.znv", std::string("[Configuration]\r\n") + c.lines);
        auto preset = LoadPreset(Category("Blue") + u"Ocean.znv", category);
        EXPECT_EQ(U8(preset->Configuration.DefaultDirectory), U8(c.directory));
        EXPECT_EQ(U8(preset->Configuration.DefaultFile), U8(c.file));
        EXPECT_EQ(U8(preset->Configuration.Preview), U8(c.preview));
        EXPECT_EQ(preset->Category, category);
        EXPECT_EQ(preset->FileName, u"Ocean.znv");
    }
    // A picture named after the preset is preferred to the template; a folder of that name is not.
    Write("Presets/Blue/Ocean.znv", "[Configuration]\r\n");
    std::filesystem::create_directories(dir.Native() / "Presets/Blue/Previews/Ocean.png");
    EXPECT_EQ(LoadPreset(Category("Blue") + u"Ocean.znv", category)->Configuration.Preview,
              Category("Blue") + u"mock.rtf");
    // The folder has to go before a file can be written under the same name.
    std::filesystem::remove(dir.Native() / "Presets/Blue/Previews/Ocean.png");
    // The content is not a real image; the choice of preview depends only on a file of that name
    // being there.
    Write("Presets/Blue/Previews/Ocean.png", "png");
    EXPECT_EQ(LoadPreset(Category("Blue") + u"Ocean.znv", category)->Configuration.Preview,
              previews + u"Ocean.png");
    // The environment belongs to the process and outlives the fixture, so the setting is undone
    // for later tests. The checks above are all EXPECT, so a failed one still reaches this line.
    platform::SetEnvironmentVariable(u"ZANVO_TEST_APPDATA", nullptr);
}

TEST_F(PresetsTest, PresetAloneGetsTheEmptyRecords) {
    auto category = NewEmptyCategoryInfo();
    // The next line reads through Main, so the test must stop here if it is null.
    ASSERT_TRUE(category->Main);
    EXPECT_EQ(category->Main->Configuration.DefaultDirectory, ProgramFolder());
    EXPECT_TRUE(category->Path.empty() && category->Configuration.DefaultDirectory.empty());
    Write("alone.znv", "[Configuration]\r\nDefaultDirectory=Sub\r\n[PostActions]\r\npee|x.exe\r\n");
    auto preset = LoadPreset(dir.Path("alone.znv"), category);
    // The empty category has no target folder of its own, and the relative "Sub" ends up under the
    // main record's folder, which is the program folder.
    EXPECT_EQ(preset->Configuration.DefaultDirectory, ProgramFolder() + u"Sub\\");
    EXPECT_TRUE(preset->Configuration.DefaultFile.empty());
    EXPECT_EQ(preset->Configuration.Preview, u"") << "no alone.png in the current directory";
    EXPECT_EQ(preset->PostActions, StringList{u"pee|x.exe"});
}

// A list view that stores what the listing sends it. Texts and presets grow together, so one index
// refers to the same item in both.
class RecordingList : public IPresetListView {
public:
    std::vector<String> texts;
    std::vector<std::shared_ptr<TPresetInfo>> presets;
    // The start value -2 differs from -1, the index for no selection, so a check for -1 also
    // proves that PresetItemsDone was called.
    int selected = -2, clears = 0;
    void ClearPresetItems() override {
        ++clears;
        texts.clear();
        presets.clear();
    }
    void AddPresetItem(const String& text, std::shared_ptr<TPresetInfo> preset) override {
        texts.push_back(text);
        presets.push_back(std::move(preset));
    }
    void PresetItemsDone(int selectedIndex) override { selected = selectedIndex; }
};

TEST_F(PresetsTest, ListingShowsEveryPackageAndSelectsTheLastApplied) {
    // These presets have no Name, so they are listed under their file names.
    for (const char* name : {"Red.znv", "Green.znv", "Blue.znv"})
        Write(std::string("Presets/S/") + name, "[Colors]\r\nBack=1\r\n");
    Write("Presets/S/Named.znv", "[Configuration]\r\nName=A named one\r\n");
    Write("Presets/S/.hidden.znv", "[Configuration]\r\nName=hidden\r\n");
    Write("Presets/S/notes.txt", "x");
    std::filesystem::create_directories(dir.Native() / "Presets/S/folder.znv");
    struct Case {
        const char* lastPreset;
        const char* selected; // "" when nothing may be selected
    };
    // LastPreset is matched against the file name with regard to case, not against the shown text:
    // "green.znv" selects nothing, while "Named.znv" selects the item shown as "A named one".
    const Case cases[] = {
        {"Green.znv", "Green.znv"}, {"green.znv", ""}, {"", ""}, {"Named.znv", "A named one"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastPreset);
        Write("Presets/S/Config.ini", std::string("[Configuration]\r\nLastPreset=") + c.lastPreset + "\r\n");
        RecordingList list;
        ListPresetsIn(Category("S"), main, list);
        std::vector<std::string> texts;
        for (const String& t : list.texts)
            texts.push_back(U8(t));
        // The order of the folder listing is not fixed here, so a copy is sorted for comparison.
        // The selected index refers to the unsorted list.texts.
        std::sort(texts.begin(), texts.end());
        EXPECT_EQ(texts, (std::vector<std::string>{"A named one", "Blue.znv", "Green.znv", "Red.znv"}));
        EXPECT_EQ(list.clears, 1);
        if (*c.selected) {
            // A negative index cast to size_t would become huge, so the test stops before using
            // it.
            ASSERT_GE(list.selected, 0);
            EXPECT_EQ(U8(list.texts[static_cast<std::size_t>(list.selected)]), c.selected);
        } else {
            EXPECT_EQ(list.selected, -1);
        }
        ASSERT_FALSE(list.presets.empty());
        EXPECT_EQ(list.presets[0]->Category->FolderName, u"S");
        EXPECT_EQ(list.presets[0]->Category, list.presets.back()->Category) << "one category for the listing";
    }
}

// The listing asks once whether the previews folder exists; each preset's preview is the one
// LoadPreset gives it alone.
TEST_F(PresetsTest, ListingGivesEachPresetThePreviewItHasAlone) {
    for (const char* name : {"Red.znv", "Green.znv"})
        Write(std::string("Presets/P/") + name, "[Colors]\r\nBack=1\r\n");
    struct Case {
        const char* config;  // the category's Config.ini
        const char* picture; // a picture written before listing, "" for none
        const char* red;     // the preview Red.znv gets, under the category's folder
        const char* green;
    };
    // In the third row the previews folder is "Pics", so Green.png is found there and Red falls
    // back to the template. In the last row the configured folder does not exist, so Red.png in
    // the usual "Previews" is ignored and, with no template, both previews are empty.
    const Case cases[] = {
        {"PreviewTemplate=t.rtfznv\r\n", "", "t.rtfznv", "t.rtfznv"},
        {"PreviewTemplate=t.rtfznv\r\n", "Previews/Red.png", "Previews\\Red.png", "t.rtfznv"},
        {"PreviewTemplate=t.rtfznv\r\nPreviewsDirectory=Pics\r\n", "Pics/Green.png", "t.rtfznv",
         "Pics\\Green.png"},
        {"PreviewsDirectory=Nowhere\r\n", "Previews/Red.png", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.config) + c.picture);
        // Pictures left by an earlier row would be found again, so both folders are removed.
        // Removing a folder that is absent is not an error.
        std::filesystem::remove_all(dir.Native() / "Presets/P/Previews");
        std::filesystem::remove_all(dir.Native() / "Presets/P/Pics");
        Write("Presets/P/Config.ini", std::string("[Configuration]\r\n") + c.config);
        if (*c.picture) Write(std::string("Presets/P/") + c.picture, "png");
        RecordingList list;
        ListPresetsIn(Category("P"), main, list);
        ASSERT_EQ(list.presets.size(), 2u);
        for (const auto& preset : list.presets) {
            // Presets are told apart by file name, so the check does not depend on the order of
            // the listing.
            const bool red = preset->FileName == u"Red.znv";
            // An empty expectation must stay empty; adding the category folder to it would turn
            // "no preview" into a path.
            const std::string expected =
                *(red ? c.red : c.green) ? U8(Category("P")) + (red ? c.red : c.green) : "";
            EXPECT_EQ(U8(preset->Configuration.Preview), expected) << U8(preset->FileName);
            EXPECT_EQ(LoadPreset(preset->Path, preset->Category)->Configuration.Preview,
                      preset->Configuration.Preview);
        }
    }
}

// Enough presets that two threads read them: each item is the preset of its own file, in the order
// of the folder's listing, and the last applied one is selected.
TEST_F(PresetsTest, ListingManyPresetsKeepsEachItemWithItsOwnPreset) {
    constexpr int kCount = 150;
    for (int i = 0; i < kCount; ++i) {
        char name[32];
        // Three padded digits keep the number at a fixed place in the name, which the substr call
        // below relies on.
        std::snprintf(name, sizeof name, "Presets/M/P%03d.znv", i);
        Write(name, "[Configuration]\r\nName=Scheme " + std::to_string(i) + "\r\n[PreActions]\r\npeq|a" +
                        std::to_string(i) + ".exe\r\n");
    }
    Write("Presets/M/Config.ini", "[Configuration]\r\nLastPreset=P117.znv\r\n");
    RecordingList list;
    ListPresetsIn(Category("M"), main, list);
    ASSERT_EQ(list.presets.size(), static_cast<std::size_t>(kCount));
    // The folder has not changed since the listing, so the names should come back in the same
    // order and can be compared index by index. The pattern leaves out Config.ini.
    const StringList names = platform::ListDirectory(Category("M"), u"*.znv", true);
    ASSERT_EQ(names.size(), list.presets.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        // "P007.znv" gives "007", and stoi turns it into 7, matching the unpadded "Scheme 7" and
        // "a7.exe" written above.
        const std::string number = U8(names[i]).substr(1, 3);
        const int n = std::stoi(number);
        EXPECT_EQ(list.presets[i]->FileName, names[i]);
        EXPECT_EQ(U8(list.texts[i]), "Scheme " + std::to_string(n)) << number;
        EXPECT_EQ(list.presets[i]->PreActions, StringList{test::W("peq|a" + std::to_string(n) + ".exe")});
    }
    ASSERT_GE(list.selected, 0);
    EXPECT_EQ(U8(list.texts[static_cast<std::size_t>(list.selected)]), "Scheme 117");
}

TEST_F(PresetsTest, MissingFolderListsNothing) {
    RecordingList list;
    ListPresetsIn(dir.Path("Nowhere\\"), main, list);
    EXPECT_TRUE(list.texts.empty());
    // The view is still told that the listing is done, with nothing selected, even when the folder
    // is missing.
    EXPECT_EQ(list.selected, -1);
}

} // namespace
} // namespace zanvo
