// The template renderer: the scanner and the placeholder grammar on an in-memory preset, templates
// in three encodings from fixtures, the failure paths of the files, and preview kinds.
#include "TestSupport.h"
#include "preview/PreviewGenerator.h"

#include <gtest/gtest.h>

#include <filesystem>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#endif

namespace zanvo {
namespace {

using test::B;
using test::TempDir;
using test::U8;
using test::W;

// A preset document as the renderer opens it: without regard to case, never saved.
std::unique_ptr<TXIniFile> PresetFromText(const String& text) {
    auto document = std::make_unique<TXIniFile>();
    document->CaseSensitive = false;
    document->AutoSave = false;
    document->Parse(text);
    return document;
}

TEST(PreviewTemplate, ReplacesPlaceholdersAndCopiesEverythingElse) {
    const auto preset = PresetFromText(u"Top=lead\r\n"
                                       u"[Scheme]\r\n"
                                       u"Back=16777215\r\n"
                                       u"Fore=#1E90FF\r\n"
                                       u"Accent=rgb(255, 50%, 0)\r\n"
                                       u"Empty=\r\n"
                                       u"BareKey\r\n"
                                       u"  Spaced = 1\r\n"
                                       u"[Other]\r\n"
                                       u"Back=255\r\n");
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    };
    const Case cases[] = {
        // No placeholder: the text as it is.
        {u"", u""},
        {u"{\\rtf1 a & b [c]; d&e[f];}", u"{\\rtf1 a & b [c]; d&e[f];}"},
        {u"&;&]x;&", u"&;&]x;&"},
        // Colours and raw values; names match without regard to case.
        {u"&[Scheme]Back=C:@|RTF;", u"\\red255\\green255\\blue255;"},
        {u"&[Scheme]Back=C:@|HTML;", u"#FFFFFF"},
        {u"&[Scheme]Back;", u"16777215"},
        {u"&[scheme]back=;", u"16777215"},
        {u"&[Other]Back=C:IRGB|HTML;", u"#FF0000"},
        {u"&[Other]Back=C:IBGR|HTML;", u"#0000FF"},
        {u"&[Scheme]Fore=C:#HRGB|HTML;", u"#1E90FF"},
        {u"&[Scheme]Accent=C:@|RTF;", u"\\red255\\green128\\blue0;"},
        {u"&[Scheme]Back=Colour:@|HTML;", u"#FFFFFF"},
        {u"&[]Top;", u"lead"},
        {u"{\\colortbl;&[Scheme]Back=C:@|RTF;&[Other]Back=C:IRGB|RTF;}",
         u"{\\colortbl;\\red255\\green255\\blue255;\\red255\\green0\\blue0;}"},
        {u"x&[Scheme]Back;y&[Other]Back;z", u"x16777215y255z"},
        {u"&[Scheme]Back;;", u"16777215;"},
        // A notation that names no format writes nothing: black.
        {u"&[Scheme]Back=C:H|HTML;", u"#000000"},
        // Everything else that can go wrong gives the empty text, and only for that placeholder.
        {u"<&[Scheme]Back=X:@|RTF;>", u"<>"},
        {u"<&[Scheme]Back=c:@|RTF;>", u"<>"},
        {u"<&[Scheme]Back=C:Zx|RTF;>", u"<>"},
        {u"<&[Scheme]Back=C:@|rtf;>", u"<>"},
        {u"<&[Scheme]Back=C:@;>", u"<>"},
        {u"<&[Scheme]Back=C:@|HTML|x;>", u"<>"},
        {u"<&[Scheme]Fore=C:HRGB|HTML;>", u"<>"},
        {u"<&[Scheme]Missing=C:@|RTF;>", u"<>"},
        {u"<&[Scheme]Missing;>", u"<>"},
        {u"<&[Nowhere]Back;>", u"<>"},
        {u"<&[Scheme;>", u"<>"},
        {u"<&[Scheme];>", u"<>"},
        {u"<&[Scheme]Back=C;>", u"<>"},
        {u"<&[Scheme]Back=C:;>", u"<>"},
        {u"<&[Scheme]Back=:@|RTF;>", u"<>"},
        {u"<&[;>", u"<>"},
        // Empty values: a key line with nothing after "=", and a key on a line of its own.
        {u"<&[Scheme]Empty;>", u"<>"},
        {u"<&[Scheme]Empty=C:IRGB|HTML;>", u"<>"},
        {u"<&[Scheme]BareKey;>", u"<>"},
        {u"<&[Scheme]BareKey=;>", u"<>"},
        {u"<&[Scheme]BareKey=C:@|RTF;>", u"<>"},
        {u"<&[Scheme]BareKey=C:IRGB|HTML;>", u"<>"},
        // Nothing is trimmed: spaces belong to the names.
        {u"<&[Scheme]Spaced ;>", u"< 1>"},
        {u"<&[Scheme]Spaced;>", u"<>"},
        {u"<&[ Scheme]Back;>", u"<>"},
        // Inside a placeholder only ";" is special.
        {u"<&[Scheme]Back&[Other]Back;>", u"<>"},
        // A doubled ampersand opens nothing; an unclosed placeholder is copied once.
        {u"&&[Scheme]Back;", u"&&[Scheme]Back;"},
        {u"&&&[Scheme]Back;", u"&&16777215"},
        {u"a&[Scheme]Back", u"a&[Scheme]Back"},
        {u"a&[Scheme]Back;b&[Scheme]Back", u"a16777215b&[Scheme]Back"},
        {u"&[", u"&["},
        {u"&", u"&"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.text));
        EXPECT_EQ(U8(RenderTemplateText(c.text, *preset)), U8(c.expected));
    }
}

// The fixtures hold the same characters as UTF-8 with a mark, UTF-16 LE and ANSI (code page 1252).
const char16_t kRenderedFixture[] =
    u"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Segoe UI;}}\r\n"
    u"{\\colortbl;\\red255\\green255\\blue255;\\red30\\green144\\blue255;\\red255\\green128\\blue0;}\r\n"
    u"\\cf1 Caf\u00E9 \u2013 Stra\u00DFe \u20AC &&[Scheme]Name; Ocean\\par\r\n"
    u"\\cf2 #1E90FF\\par\r\n"
    u"}&[Scheme]Back\r\n";

TEST(PreviewTemplate, RendersTheSameTextFromEveryEncoding) {
    if (platform::AnsiCodePage() != 1252) GTEST_SKIP() << "the ANSI fixture is in code page 1252";
    TPresetInfo preset;
    preset.Path = test::FixturePath("templates/preset.ini");
    for (const char* name : {"preview.utf8.rtf", "preview.utf16le.rtf", "preview.ansi.rtf"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(U8(RenderPreviewTemplate(test::FixturePath(std::string("templates/") + name), preset)),
                  U8(kRenderedFixture));
    }
}

TEST(PreviewTemplate, FilesThatCannotBeReadGiveEmptyText) {
    TempDir dir;
    dir.Write("t.rtf", "A&[Scheme]Back;B&[Scheme]Back=C:@|HTML;C");
    dir.Write("p.ini", "[Scheme]\r\nBack=255\r\n");
    TPresetInfo preset;
    preset.Path = dir.Path("p.ini");
    EXPECT_EQ(U8(RenderPreviewTemplate(dir.Path("t.rtf"), preset)), "A255B#FF0000C");

    EXPECT_EQ(U8(RenderPreviewTemplate(dir.Path("missing.rtf"), preset)), "") << "missing template";
    EXPECT_EQ(U8(RenderPreviewTemplate(dir.Path(""), preset)), "") << "a folder is no template";

    preset.Path = dir.Path("missing.ini");
    EXPECT_EQ(U8(RenderPreviewTemplate(dir.Path("t.rtf"), preset)), "ABC") << "missing preset";
    EXPECT_FALSE(dir.Exists("missing.ini")) << "a missing preset is not created";
    preset.Path.clear();
    EXPECT_EQ(U8(RenderPreviewTemplate(dir.Path("t.rtf"), preset)), "ABC") << "no preset path";
}

TEST(PreviewTemplate, APresetThatCannotBeOpenedRendersAsMissing) {
    TempDir dir;
    dir.Write("t.rtf", "A&[Scheme]Back;B");
    dir.Write("p.ini", "[Scheme]\r\nBack=255\r\n");
    TPresetInfo preset;
    preset.Path = dir.Path("p.ini");
#ifdef _WIN32
    // Held open without sharing, as another program can hold it.
    const int held = _wsopen(reinterpret_cast<const wchar_t*>(preset.Path.c_str()), _O_RDONLY, _SH_DENYRW);
    ASSERT_GE(held, 0);
#else
    std::filesystem::permissions(dir.Native() / "p.ini", std::filesystem::perms::none);
    if (!dir.Read("p.ini").empty()) GTEST_SKIP() << "permissions do not stop this user (root) from reading";
#endif
    EXPECT_EQ(U8(RenderPreviewTemplate(dir.Path("t.rtf"), preset)), "AB");
    EXPECT_EQ(U8(RenderPreviewTemplate(dir.Path("t.rtf"), preset)), "AB") << "twice";
#ifdef _WIN32
    _close(held);
#else
    std::filesystem::permissions(dir.Native() / "p.ini",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
    EXPECT_EQ(dir.Read("p.ini"), "[Scheme]\r\nBack=255\r\n") << "the preset is left as it was";
}

TEST(PreviewTemplate, NeverWritesThePreset) {
    TempDir dir;
    // LF line ends, blank lines and a lower-case section: any rewrite would change these bytes.
    const std::string presetBytes = B("\n\n[scheme]\nback=255\n\n\n; note\nX\n");
    dir.Write("p.ini", presetBytes);
    dir.Write("t.rtf", "&[Scheme]Back;&[SCHEME]BACK=C:@|RTF;&[Scheme]Other;");
    TPresetInfo preset;
    preset.Path = dir.Path("p.ini");
    EXPECT_EQ(U8(RenderPreviewTemplate(dir.Path("t.rtf"), preset)), "255\\red255\\green0\\blue0;");
    EXPECT_EQ(dir.Read("p.ini"), presetBytes);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Native()))
        ++entries;
    EXPECT_EQ(entries, 2u) << "no file was left beside the preset";
}

TEST(PreviewTemplate, ChoosesThePreviewKindByExtension) {
    struct Case {
        const char16_t* path;
        TPreviewKind kind;
    };
    const Case cases[] = {
        {u"C:\\P\\Ocean.rtf", TPreviewKind::Template},
        {u"Ocean.RTF", TPreviewKind::Template},
        {u"Ocean.RtfZnv", TPreviewKind::Template},
        {u"Ocean.png", TPreviewKind::Picture},
        {u"Ocean.PNG", TPreviewKind::Picture},
        {u"Ocean.bmp", TPreviewKind::Picture},
        {u"Ocean.jpg", TPreviewKind::Picture},
        {u"Ocean.Jpeg", TPreviewKind::Picture},
        {u"C:\\P\\.png", TPreviewKind::Picture},
        {u"Ocean.gif", TPreviewKind::None},
        {u"Ocean.jpe", TPreviewKind::None},
        {u"Ocean.rtf.bak", TPreviewKind::None},
        {u"Ocean.", TPreviewKind::None},
        {u"Ocean", TPreviewKind::None},
        {u"C:\\Previews.png\\Ocean", TPreviewKind::None},
        {u"", TPreviewKind::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.path));
        EXPECT_EQ(PreviewKindOf(c.path), c.kind);
    }
}

} // namespace
} // namespace zanvo
