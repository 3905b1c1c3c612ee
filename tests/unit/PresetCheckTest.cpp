// The preset checker: one table of small presets, each with the report lines it must give (clean
// presets give none), checked in a scratch tree with a program folder, a category folder Schemes
// and a target program's INI file.
#include "check/PresetCheck.h"
#include "TestSupport.h"
#include "config/MainConfiguration.h"
#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace zanvo {
namespace {

using test::B;
using test::TempDir;
using test::U8;
using test::W;

// One row of the table. The expected lines are compared as a sequence, so they stand in the order
// in which the checker reports them, not sorted by line number or severity. Paths in expected
// carry no separator after "{root}", because the root text that replaces it already ends with one.
struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files; // "{root}" stands for the tree's path
    std::vector<std::string> expected;                      // report lines, "{root}" as above
    const char* preset = "Schemes/P.znv";
};

// Replaces each "{root}", six characters long, and goes on searching behind the inserted text, so
// a root that itself contained the marker could not make the loop endless. It works on bytes and
// therefore does not find a marker written in UTF-16 or UTF-32; the rows with such presets use
// none.
std::string Replace(std::string text, const std::string& root) {
    for (std::size_t at = text.find("{root}"); at != std::string::npos;
         at = text.find("{root}", at + root.size()))
        text.replace(at, 6, root);
    return text;
}

// Writes a file of the tree, making its folders first.
void Put(const TempDir& dir, const std::string& name, const std::string& bytes) {
    // Folders that already exist are left as they are, so the files of a tree can be written in
    // any order.
    std::filesystem::create_directories((dir.Native() / name).parent_path());
    dir.Write(name, bytes);
}

// The table writes its names with slashes, while the checker is handed paths with backslashes, the
// form in which its reports show them.
std::string Backslashed(std::string name) {
    for (char& c : name)
        if (c == '/') c = '\\';
    return name;
}

const std::string kCategory = "[Configuration]\r\nDefaultDirectory={root}targets\r\nDefaultFile=app.ini\r\n";
const std::string kTemplate = "{\\colortbl;&[im||Colors]Back=C:@|RTF;}\r\n&[Configuration]Name;\r\n";

// The table is built before main and after kCategory and kTemplate, whose text it copies, so it
// must stay below them. Rows expect opposite results for repeated keys: in [Configuration] the
// first one counts, in a section written to a target the last one does. Errors of a template
// shared by two presets are expected once: those of t.rtfznv come with P.znv and are not repeated
// for Q.znv, while a value that the template cannot show is reported for each preset.
const Case kCases[] = {
    {"a clean preset gives no line",
     {{"Schemes/P.znv",
       "\xEF\xBB\xBF[Configuration]\r\nName=P\r\n\r\n[PreActions]\r\n; close it first\r\npeq|app.exe\r\n"
       "[PostActions]\r\npee|app.exe\r\n[im||Colors]\r\nBack=#102030\r\n;Fore = 1\r\n"
       "[Im|app.ini|Colors]\r\nFore=2\r\n[im]\r\nLayout]Width=80\r\n;[im|x.ini|S]\r\n[#wait|10]\r\n"
       "[#stop]\r\n"}},
     {}},
    {"a clean preset in UTF-16 with its mark gives no line",
     {{"Schemes/P.znv", B("\xFF\xFE[\0i\0m\0|\0|\0S\0]\0\r\0\n\0k\0=\0\x31\0\r\0\n\0")}},
     {}},
    {"a clean preset in UTF-32 with its mark gives no line",
     {{"Schemes/P.znv", B("\0\0\xFE\xFF\0\0\0[\0\0\0i\0\0\0m\0\0\0|\0\0\0|\0\0\0S\0\0\0]")}},
     {}},
    {"a section header of an unknown type",
     {{"Schemes/P.znv", "[Configuration]\r\nName=P\r\n\r\n[Colors]\r\nBack=1\r\n"}},
     {"{root}Schemes\\P.znv:4: error: unknown section type \"Colors\": a section is headed "
      "type|target|argument, "
      "the type being im, Im, pe?, ps? or a #directive"}},
    {"malformed types and fields",
     {{"Schemes/P.znv",
       "[|app.ini]\r\n[#WAIT|100]\r\n[#wait|abc]\r\n[#wait|250ms]\r\n[Iz|app.ini|S]\r\n"
       "[Ia|app.ini|S]\r\n[ix|app.ini|S]\r\n[pe|x.exe]\r\n[pex|x.exe]\r\n[psz|x.txt]\r\n[pxe|x.exe]\r\n"
       "[im|app.ini|Colors|more]\r\n"}},
     {"{root}Schemes\\P.znv:1: error: the section type before the first \"|\" is empty: nothing runs",
      "{root}Schemes\\P.znv:2: error: unknown directive \"#WAIT\": the directives are #wait, #stop and "
      "#include, in "
      "lower case",
      "{root}Schemes\\P.znv:3: error: #wait needs a number of milliseconds: \"abc\" reads as 0, so it waits "
      "0 ms",
      "{root}Schemes\\P.znv:4: warning: #wait reads \"250ms\" as 250 ms",
      "{root}Schemes\\P.znv:5: error: type \"Iz\" does nothing: only \"Im\" writes (following the target's "
      "redirection keys)",
      "{root}Schemes\\P.znv:6: error: type \"Ia\" runs as \"ia\" after the redirection keys, which is not "
      "implemented: only \"Im\" and \"im\" write",
      "{root}Schemes\\P.znv:7: error: type \"ix\" is not implemented: \"im\" writes an INI file",
      "{root}Schemes\\P.znv:8: error: program type \"pe\" is too short: pee, peq, per, pet, or ps followed "
      "by a verb "
      "letter",
      "{root}Schemes\\P.znv:9: error: type \"pex\" is not implemented: pe is followed by e (start), q "
      "(close), r "
      "(restart) or t (end by force)",
      "{root}Schemes\\P.znv:10: error: type \"psz\" has no verb letter (e, f, o, p, s, x): it is logged as "
      "not "
      "implemented and the file is opened with its default verb",
      "{root}Schemes\\P.znv:11: error: type \"pxe\" is not implemented: a program type starts with pe or ps",
      "{root}Schemes\\P.znv:12: warning: the text after the third field, \"|more\", is ignored"}},
    {"INI targets that cannot be resolved or do not exist",
     {{"Schemes/Config.ini", "[Configuration]\r\nDefaultDirectory={root}targets\r\n"},
      {"Schemes/P.znv", "[im||Colors]\r\nk=1\r\n[im|missing.ini|S]\r\n[im|nofolder\\x.ini|S]\r\n"
                        "[im|%ZANVO_CHECK_UNSET%\\x.ini|S]\r\n[im|{root}targets|S]\r\n"}},
     {"{root}Schemes\\P.znv:1: error: names no INI file, and there is no default file (DefaultFile) to write "
      "instead",
      "{root}Schemes\\P.znv:3: error: target \"{root}targets\\missing.ini\" does not exist: the apply would "
      "create it",
      "{root}Schemes\\P.znv:4: error: target \"{root}targets\\nofolder\\x.ini\" does not exist, nor does its "
      "folder: "
      "nothing can be written",
      "{root}Schemes\\P.znv:5: error: target \"{root}targets\\%ZANVO_CHECK_UNSET%\\x.ini\" cannot be "
      "resolved: the environment "
      "variable %ZANVO_CHECK_UNSET% is not set",
      "{root}Schemes\\P.znv:6: error: target \"{root}targets\" is a folder, not an INI file"}},
    {"an Im target is followed through its redirection keys",
     {{"targets/app.ini", "[Colors]\r\nRedirectSection=roaming.ini\r\n[Other]\r\nk=1\r\n"},
      {"Schemes/P.znv", "[Im||Colors]\r\nBack=1\r\n[Im||Other]\r\nk=2\r\n"}},
     {"{root}Schemes\\P.znv:1: error: target \"{root}targets\\roaming.ini\" does not exist: the apply would "
      "create it"}},
    {"#include of a missing file, a cycle, and in an action list",
     {{"Schemes/P.znv", "[PreActions]\r\n#include|a.inc\r\n[#include|missing.inc]\r\n[#include|a.inc]\r\n"
                        "[im||Colors]\r\nk=1\r\n"},
      {"Schemes/a.inc", "[Configuration]\r\nName=x\r\n[im||Colors]\r\nk=2\r\n[#include|b.inc]\r\n"},
      {"Schemes/b.inc", "\r\n[#include|A.INC]\r\n[#include|P.znv]\r\n[Bad]\r\n"}},
     {"{root}Schemes\\P.znv:2: warning: #include does nothing in an action list: only own sections can "
      "include",
      "{root}Schemes\\P.znv:3: error: #include of \"{root}Schemes\\missing.inc\": the file does not exist",
      "{root}Schemes\\b.inc:2: error: #include of \"{root}Schemes\\A.INC\" forms a cycle: that file is "
      "already "
      "being included here, so the apply skips it",
      "{root}Schemes\\b.inc:3: error: #include of \"{root}Schemes\\P.znv\" forms a cycle: that file is "
      "already "
      "being included here, so the apply skips it",
      "{root}Schemes\\b.inc:4: error: unknown section type \"Bad\": a section is headed "
      "type|target|argument, the "
      "type being im, Im, pe?, ps? or a #directive"}},
    {"a key given twice, and keys written with blanks around \"=\"",
     {{"Schemes/P.znv",
       "[Configuration]\r\nName=P\r\nName = Q\r\nName=R\r\n[im||Colors]\r\nFore=1\r\n  Fore = 2\r\n"
       "Back= 3\r\nFore=4\r\n[im]\r\nColors]Back=1\r\nColors]Back=2\r\nLayout]Back=3\r\n"}},
     {"{root}Schemes\\P.znv:3: warning: key \"Name \" ends with a blank before \"=\": the blank is part of "
      "its name, "
      "so it is not the key a reader looks for",
      "{root}Schemes\\P.znv:4: error: key \"Name\" is given twice in [Configuration]: only the first, at "
      "line 2, is "
      "read",
      "{root}Schemes\\P.znv:7: warning: key \"Fore \" is written with a blank before \"=\": the blank is "
      "part of its "
      "name, so it matches only a target line spaced the same way",
      "{root}Schemes\\P.znv:8: warning: the value of \"Back\" starts with a blank after \"=\", which is "
      "written into "
      "the target as part of the value",
      "{root}Schemes\\P.znv:9: error: key \"Fore\" is given twice in this section (first at line 6): the "
      "earlier "
      "value is overwritten, and only this line's takes effect",
      "{root}Schemes\\P.znv:12: error: key \"Colors]Back\" is given twice in this section (first at line "
      "11): the "
      "earlier value is overwritten, and only this line's takes effect"}},
    {"a sectionless body line without a section and key",
     {{"Schemes/P.znv", "[im]\r\nFore=1\r\n]Back=2\r\nColors]=3\r\n"}},
     {"{root}Schemes\\P.znv:2: error: the line names no section and key: a section whose header names no "
      "section "
      "takes lines written Section]key=value",
      "{root}Schemes\\P.znv:4: error: the line names no section and key: a section whose header names no "
      "section "
      "takes lines written Section]key=value"}},
    {"reserved and nameless sections",
     {{"Schemes/P.znv",
       "[Configuration]\r\nName=P\r\n[im||Colors]\r\nk=1\r\n[Configuration]\r\nAuthor=A\r\n[]\r\nk=2\r\n"}},
     {"{root}Schemes\\P.znv:5: error: a second [Configuration] section: only the first is read, and this one "
      "runs as "
      "a section of the unknown type \"Configuration\"",
      "{root}Schemes\\P.znv:7: warning: the section [] has no name: it is never run, nor are its lines"}},
    {"previews that are missing, cannot be decoded or are no preview",
     {{"prog/Config.ini", "[Configuration]\r\nPresetsDirectory={root}\r\n"},
      {"Schemes/P.znv", "[Configuration]\r\nPreview=none.png\r\n"},
      {"Schemes/Q.znv", "[Configuration]\r\nName=Q\r\nPreview=bad.png\r\n"},
      {"Schemes/R.znv", "[Configuration]\r\nPreview=notes.txt\r\n"},
      {"Schemes/S.znv", "[Configuration]\r\nName=S\r\n"},
      {"Schemes/Previews/bad.png", "\x89PNG\r\n\x1a\nnot a picture"},
      {"Schemes/Previews/notes.txt", "text"},
      {"Schemes/Previews/S.png", test::FixtureBytes("png/ancillary_chunks.png")}},
     {"{root}Schemes\\P.znv:2: error: preview \"{root}Schemes\\Previews\\none.png\" does not exist",
      "{root}Schemes\\Q.znv:3: error: preview \"{root}Schemes\\Previews\\bad.png\" cannot be decoded: the "
      "preview "
      "shows an empty picture",
      "{root}Schemes\\R.znv:2: error: preview \"{root}Schemes\\Previews\\notes.txt\" has none of the preview "
      "extensions (.png, .bmp, .jpg, .jpeg, .rtf, .rtfznv): no preview is shown"},
     "Schemes/*.znv"},
    {"a category template that is missing",
     {{"Schemes/Config.ini", kCategory + "PreviewTemplate=none.rtfznv\r\n"},
      {"Schemes/P.znv", "[im||Colors]\r\nBack=1\r\n"}},
     {"{root}Schemes\\Config.ini:4: error: preview \"{root}Schemes\\none.rtfznv\" does not exist"}},
    {"template placeholders against the preset's values",
     {{"Schemes/Config.ini", kCategory + "PreviewTemplate=t.rtfznv\r\n"},
      {"Schemes/t.rtfznv",
       kTemplate + "&[im||Colors]Fore=C:@|RTF;&[im||Colors]Back=X:@|RTF;\r\n"
                   "&[im||Colors]Back=C:Zx|RTF;&[im||Colors]Back=C:@|rtf;&[x;&[im||Colors]Back=C;\r\n"
                   "&[im|app.ini|Layout]Width;&[im||colors]BACK=C:HRGB|HTML;"},
      {"Schemes/P.znv", "[Configuration]\r\nName=P\r\n[im||Colors]\r\nBack=#GG0000\r\n"},
      {"Schemes/Q.znv", "[Configuration]\r\nName=Q\r\n[im||Colors]\r\nBack=-1\r\nFore=1\r\n[im|app.ini|"
                        "Layout]\r\nWidth=1\r\n"}},
     {"{root}Schemes\\P.znv:4: error: the value \"#GG0000\" of \"Back\" is no colour in the notation \"@\": "
      "the "
      "preview leaves it out (placeholder \"&[im||Colors]Back=C:@|RTF;\" of the preview template "
      "\"{root}Schemes\\t.rtfznv\", line 1)",
      "{root}Schemes\\P.znv:3: error: section [im||Colors] has no key \"Fore\", which the preview shows "
      "(placeholder "
      "\"&[im||Colors]Fore=C:@|RTF;\" of the preview template \"{root}Schemes\\t.rtfznv\", line 3)",
      "{root}Schemes\\t.rtfznv:3: error: placeholder \"&[im||Colors]Back=X:@|RTF;\" has the type \"X\"; only "
      "C (a "
      "colour) exists: it is always empty",
      "{root}Schemes\\t.rtfznv:4: error: placeholder \"&[im||Colors]Back=C:Zx|RTF;\" has the colour notation "
      "\"Zx\", "
      "which is none of the notations: it is always empty",
      "{root}Schemes\\t.rtfznv:4: error: placeholder \"&[im||Colors]Back=C:@|rtf;\" has the output kind "
      "\"rtf\"; only "
      "RTF and HTML exist: it is always empty",
      "{root}Schemes\\t.rtfznv:4: error: placeholder \"&[x;\" names no key (section]key): it is always empty",
      "{root}Schemes\\t.rtfznv:4: error: placeholder \"&[im||Colors]Back=C;\" has no type:notation after "
      "\"=\": it is "
      "always empty",
      "{root}Schemes\\P.znv: error: has no section [im|app.ini|Layout], which the preview shows (placeholder "
      "\"&[im|app.ini|Layout]Width;\" of the preview template \"{root}Schemes\\t.rtfznv\", line 5)",
      "{root}Schemes\\P.znv:4: error: the value \"#GG0000\" of \"BACK\" is no colour in the notation "
      "\"HRGB\": the "
      "preview leaves it out (placeholder \"&[im||colors]BACK=C:HRGB|HTML;\" of the preview template "
      "\"{root}Schemes\\t.rtfznv\", line 5)",
      "{root}Schemes\\Q.znv:4: warning: the value \"-1\" of \"Back\" picks none of the colour notations "
      "under \"@\", "
      "so the preview shows it black (placeholder \"&[im||Colors]Back=C:@|RTF;\" of the preview template "
      "\"{root}Schemes\\t.rtfznv\", line 1)",
      "{root}Schemes\\Q.znv:4: error: the value \"-1\" of \"BACK\" is no colour in the notation \"HRGB\": "
      "the preview "
      "leaves it out (placeholder \"&[im||colors]BACK=C:HRGB|HTML;\" of the preview template "
      "\"{root}Schemes\\t.rtfznv\", line 5)"},
     "Schemes/*.znv"},
    {"a preset that does not exist, and a UTF-16 preset without its mark",
     {{"Schemes/P.znv", B("[\0i\0m\0|\0|\0S\0]\0\r\0\n\0")}},
     {"{root}Schemes\\P.znv:1: error: the text ends here at a zero character, and nothing after it is ever "
      "read (a "
      "file in UTF-16 or UTF-32 needs its byte-order mark; without one it is read as the ANSI code page)",
      "{root}Schemes\\P.znv:1: warning: the section [] has no name: it is never run, nor are its lines",
      "{root}Schemes\\Missing.znv: error: does not exist"},
     "Schemes/P.znv Schemes/Missing.znv"},
    {"the category's and the program's Config.ini",
     {{"prog/Config.ini", "[Configuration]\r\nTopMost=1\r\nTopMost=0\r\n[PreActions]\r\nbogus|x\r\n"},
      {"Schemes/Config.ini", kCategory + "Name=C\r\nName=D\r\n[PostActions]\r\n#wait|x\r\n"},
      {"Schemes/P.znv", "[im||Colors]\r\nk=1\r\n"}},
     {"{root}prog\\Config.ini:3: error: key \"TopMost\" is given twice in [Configuration]: only the first, "
      "at line 2, "
      "is read",
      "{root}prog\\Config.ini:5: error: unknown section type \"bogus\": a section is headed "
      "type|target|argument, the "
      "type being im, Im, pe?, ps? or a #directive",
      "{root}Schemes\\Config.ini:5: error: key \"Name\" is given twice in [Configuration]: only the first, "
      "at line 4, "
      "is read",
      "{root}Schemes\\Config.ini:7: error: #wait needs a number of milliseconds: \"x\" reads as 0, so it "
      "waits 0 ms"}},
};

// Each row gets a fresh tree, program configuration and checker, so no report or count carries
// over to the next row. The row's files are written, its presets are checked one after another,
// and the collected texts and the two totals are then compared with the row.
TEST(PresetCheck, EveryCaseGivesItsReportLines) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string root = U8(dir.Path());
        // The default files are written before the row's own, so a row can replace them. The row
        // on unresolvable targets does this with a Schemes/Config.ini that has no DefaultFile,
        // which is what makes [im||Colors] an error there.
        Put(dir, "targets/app.ini", "[Colors]\r\nBack=1\r\n");
        Put(dir, "Schemes/Config.ini", Replace(kCategory, root));
        for (const auto& [name, bytes] : c.files)
            Put(dir, name, Replace(bytes, root));
        // Most rows put nothing into prog, so the folder is made here; it has to exist, along with
        // any Config.ini of the row, before the program configuration is loaded from it.
        std::filesystem::create_directories(dir.Native() / "prog");
        // Taken before MainInfo is replaced and destroyed at the end of each pass, so the engine
        // state is back before the next row loads its own.
        test::SavedEngineState saved;
        MainInfo = LoadProgramConfigurationFrom(dir.Path("prog\\"));
        std::vector<std::string> reports;
        // The callback appends each report as the checker makes it, which keeps the order. The
        // list is declared first because the callback holds a reference to it.
        TPresetChecker checker(MainInfo, dir.Path("prog\\"),
                               [&](const TCheckReport& r) { reports.push_back(U8(FormatCheckReport(r))); });
        std::string presets = c.preset;
        // Splits the text at spaces. For "Schemes/P.znv Schemes/Missing.znv" the first end is 13
        // and the next start 14; there find gives npos, min turns it into the size 33, and the
        // start of 34 ends the loop. Splitting comes before the tree's path is added, so a space
        // in that path does no harm.
        for (std::size_t start = 0; start < presets.size();) {
            const std::size_t end = std::min(presets.find(' ', start), presets.size());
            // A pattern becomes the files it matches, and a plain name must come back even when no
            // such file exists, or the checker could not report Missing.znv. The same checker
            // takes all files of a row, so its totals are sums over them.
            for (const String& file :
                 PresetFilesOf(dir.Path(Backslashed(presets.substr(start, end - start)))))
                checker.CheckPreset(file);
            start = end + 1;
        }
        std::vector<std::string> expected;
        int errors = 0, warnings = 0;
        // The severity is read from the text itself, so each expected line must contain ": error:
        // " or be a warning. The row on repeated keys, for example, has three lines of each kind
        // and expects the totals 3 and 3.
        for (const std::string& line : c.expected) {
            expected.push_back(Replace(line, root));
            (line.find(": error: ") != std::string::npos ? errors : warnings)++;
        }
        EXPECT_EQ(reports, expected);
        EXPECT_EQ(checker.Errors(), errors);
        EXPECT_EQ(checker.Warnings(), warnings);
    }
}

// The checker only reads: no file of the tree changes, none is added, no program is started or
// closed and no file is handed to the shell.
TEST(PresetCheck, WritesNothingAndStartsNothing) {
    // A process layer that does nothing: each override counts its call and then gives the result
    // of a failure, through the comma operator where it returns a value. A checker that did run an
    // action would therefore raise the count without touching a real process, and Sleep would
    // return at once instead of waiting.
    class NoProcesses : public platform::IProcessApi {
    public:
        int calls = 0;
        bool SnapshotProcesses(std::vector<platform::ProcessEntry>&) override { return ++calls, false; }
        platform::ProcessHandle OpenProcess(platform::ProcessId, std::uint32_t) override {
            return ++calls, 0;
        }
        void CloseProcessHandle(platform::ProcessHandle) override { ++calls; }
        String MainModulePath(platform::ProcessHandle) override { return ++calls, String(); }
        String ImageFileName(platform::ProcessHandle) override { return ++calls, String(); }
        bool QueryDosDevice(const String&, String&) override { return ++calls, false; }
        std::vector<platform::TopLevelWindow> TopLevelWindows() override {
            ++calls;
            return {};
        }
        void SendCloseMessage(platform::WindowHandle, std::uint32_t) override { ++calls; }
        platform::WaitResult WaitForExit(platform::ProcessHandle, std::uint32_t) override {
            return ++calls, platform::WaitResult::Failed;
        }
        bool TerminateProcess(platform::ProcessHandle, std::uint32_t) override { return ++calls, false; }
        bool CreateProcess(const String&, const String&) override { return ++calls, false; }
        void ShellExecute(const String*, const String&, const String&) override { ++calls; }
        void Sleep(std::uint32_t) override { ++calls; }
    } processes;
    // Installed before the checker exists, so no call can reach the real process layer unnoticed.
    platform::SetProcessApi(&processes);
    TempDir dir;
    const std::string root = U8(dir.Path());
    // The preset holds what an apply would act on: programs to start, restart, close and kill, a
    // document to open, a wait of 5000 ms, values to write and an include. The root is put in
    // directly, so the strings here are the exact bytes that are compared at the end.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"targets/app.ini", "[Colors]\r\nBack=1\r\n"},
        {"targets/w.ini", "[Configuration]\r\nAlternateUserIni=" + root + "targets\\w2.ini\r\n"},
        {"targets/w2.ini", "[colors]\r\n"},
        {"Schemes/Config.ini", Replace(kCategory, root) + "[PreActions]\r\npeq|app.exe\r\n"},
        {"Schemes/P.znv",
         "[PreActions]\r\npet|app.exe\r\n[PostActions]\r\nper|app.exe\r\npso|readme.txt\r\n"
         "[im||Colors]\r\nBack=2\r\n[Im|w.ini|Colors]\r\nk=1\r\n[#wait|5000]\r\n[im|new.ini|S]\r\n"
         "[#include|a.inc]\r\n"},
        {"Schemes/a.inc", "[im||Colors]\r\nFore=3\r\n"},
    };
    for (const auto& [name, bytes] : files)
        Put(dir, name, bytes);
    // Taken after the last file is written and before the check. Comparing times as well as bytes
    // catches a file that was rewritten with the same content.
    std::vector<std::filesystem::file_time_type> times;
    for (const auto& [name, bytes] : files)
        times.push_back(std::filesystem::last_write_time(dir.Native() / name));
    test::SavedEngineState saved;
    int reports = 0;
    // The main configuration is empty, so the default folder and file can come only from
    // Schemes/Config.ini. With these, app.ini is found, and w.ini leads to w2.ini through
    // AlternateUserIni, which leaves new.ini as the one target without a file.
    TPresetChecker checker(std::make_shared<TMainInfo>(), String(), [&](const TCheckReport&) { ++reports; });
    checker.CheckPreset(dir.Path("Schemes\\P.znv"));
    // The layer holds a pointer to the local object, which must be withdrawn before that object is
    // destroyed. This comes ahead of the expectations, so it happens whatever they find.
    platform::SetProcessApi(nullptr);
    EXPECT_EQ(processes.calls, 0);
    EXPECT_EQ(reports, 1) << "only new.ini, which does not exist";
    // Counts regular files and skips folders. Six were written, so a new.ini created by the check
    // would make it seven.
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Native()))
        count += entry.is_regular_file();
    EXPECT_EQ(count, files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].first);
        EXPECT_EQ(dir.Read(files[i].first), files[i].second);
        EXPECT_EQ(std::filesystem::last_write_time(dir.Native() / files[i].first), times[i]);
    }
}

} // namespace
} // namespace zanvo

// Included here, after the fake process layer above, whose names windows.h would turn into macros.
#ifdef _WIN32
#include <windows.h>
#endif

namespace zanvo {
namespace {

using test::TempDir;
using test::U8;

// A file another program holds open (an unshared open on Windows; a pipe, which has no end to read
// to, on the host) gives one clear line, and the next preset is checked.
TEST(PresetCheck, AFileThatCannotBeOpenedGivesOneLine) {
    // The preset that cannot be opened is checked first, so the line for Q.znv proves that the
    // checker goes on after it.
    TempDir dir;
    Put(dir, "Schemes/Q.znv", "[Bad]\r\n");
#ifdef _WIN32
    Put(dir, "Schemes/P.znv", "[im|x.ini|S]\r\n");
    // The share mode 0 refuses other opens until the handle is closed. The cast is valid because
    // wchar_t has 16 bits on Windows, like char16_t.
    const HANDLE held = CreateFileW(reinterpret_cast<const wchar_t*>(dir.Path("Schemes\\P.znv").c_str()),
                                    GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
#else
    std::filesystem::create_directories(dir.Native() / "Schemes");
    // Opening a pipe for reading normally blocks until a writer opens it, and none ever does here,
    // so a checker that simply opened the path would hang. The mode 0600 lets the owner read and
    // write, so missing permission is not what stops it.
    ASSERT_EQ(::mkfifo((dir.Native() / "Schemes" / "P.znv").c_str(), 0600), 0);
#endif
    std::vector<std::string> reports;
    TPresetChecker checker(std::make_shared<TMainInfo>(), String(),
                           [&](const TCheckReport& r) { reports.push_back(U8(FormatCheckReport(r))); });
    checker.CheckPreset(dir.Path("Schemes\\P.znv"));
    checker.CheckPreset(dir.Path("Schemes\\Q.znv"));
#ifdef _WIN32
    // Closed before the first assertion on the reports, since a failing ASSERT leaves the function
    // and would keep the handle open.
    CloseHandle(held);
#endif
    // An ASSERT, because both elements are indexed below.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0],
              U8(dir.Path("Schemes\\P.znv")) +
                  ": error: cannot be opened: another program holds it open, or it may not be read");
    // Compares just the file and line in front of the severity; the wording for an unknown section
    // type is covered by the table above. Without ": error:" find gives npos, the whole text is
    // compared and the test fails.
    EXPECT_EQ(reports[1].substr(0, reports[1].find(": error:")), U8(dir.Path("Schemes\\Q.znv")) + ":1");
}

// Garbage and a large preset (8 MB here; the end-to-end test checks one of 64 MB): every problem has
// its line, and the listing stops after a hundred lines a file.
TEST(PresetCheck, LargeAndGarbageFilesGiveClearLines) {
    TempDir dir;
    std::string big = "[im|app.ini|Colors]\r\n";
    const std::string line = "Key0000000=#102030\r\n";
    big.reserve(8u << 20);
    // Each line has 20 bytes, and the margin of 32 leaves room for the last header, so the text
    // stays under 8 MiB and within the reserved buffer. The loop adds 419427 lines, numbered from
    // 0 to 419426.
    for (int i = 0; big.size() + line.size() < (8u << 20) - 32; ++i) {
        std::string numbered = line;
        const std::string digits = std::to_string(i);
        // Writes the number right-aligned so that it ends just before the "=" at index 10: 42
        // replaces two characters from index 8 and gives Key0000042. Every key is thus different,
        // and no warning about a repeated key can join the one expected report.
        numbered.replace(10 - digits.size(), digits.size(), digits);
        big += numbered;
    }
    const int lines = 1 + static_cast<int>((big.size() - 21) / line.size());
    big += "[Colours]\r\n";
    // The target has to exist, or the preset's first section would add a report of its own.
    Put(dir, "targets/app.ini", "[Colors]\r\n");
    Put(dir, "Schemes/Big.znv", big);
    // Bytes of every kind, with the characters the grammar reads often among them.
    std::string garbage;
    // A fixed seed for a linear congruential generator, whose unsigned arithmetic wraps at 32
    // bits, so each run checks the same bytes and a failure can be repeated.
    std::uint32_t seed = 12345;
    for (int i = 0; i < 200000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const char c = static_cast<char>(seed >> 24);
        // A zero byte would end the text for the checker and hide what follows, so it becomes "[".
        // Of the other bytes about a quarter are swapped for one of the eight grammar characters;
        // the index stays within 0 to 7 and never reaches the literal's closing zero. Other bits
        // of the seed decide this than those that form the byte.
        garbage.push_back(c == 0 ? '[' : (seed >> 16) % 4 == 0 ? "[]|=;#\r\n"[(seed >> 8) % 8] : c);
    }
    Put(dir, "Schemes/Garbage.znv", garbage);
    auto main = std::make_shared<TMainInfo>();
    // No Config.ini is written next to these presets, so the folder in which app.ini is looked up
    // is set here.
    main->Configuration.DefaultDirectory = dir.Path("targets\\");
    std::vector<std::string> reports;
    TPresetChecker checker(main, String(),
                           [&](const TCheckReport& r) { reports.push_back(U8(FormatCheckReport(r))); });
    checker.CheckPreset(dir.Path("Schemes\\Big.znv"));
    // One report for more than 400000 lines: the well-formed ones give none, and the error at the
    // very end shows that the file was read through to its last line.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0],
              U8(dir.Path("Schemes\\Big.znv")) + ":" + std::to_string(lines + 1) +
                  ": error: unknown section type \"Colours\": a section is headed type|target|argument, "
                  "the type being im, Im, pe?, ps? or a #directive");
    // Empties the list alone; the checker and its totals go on from the first file.
    reports.clear();
    checker.CheckPreset(dir.Path("Schemes\\Garbage.znv"));
    // A hundred problems and the closing line that says more follow, which must be the last one.
    ASSERT_EQ(reports.size(), 101u);
    EXPECT_EQ(reports.back(), U8(dir.Path("Schemes\\Garbage.znv")) +
                                  ": warning: more problems follow; only the first 100 are listed");
    // The totals cover both presets, and Big.znv contributed one error to them.
    EXPECT_GT(checker.Errors() + checker.Warnings(), 101);
}

} // namespace
} // namespace zanvo
