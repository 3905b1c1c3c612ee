// Byte-order marks, decoding and encoding of the six encodings, and the whole-file reader and
// writer, compared byte for byte.
#include "foundation/TextEncoding.h"
#include "TestSupport.h"
#include "text/AsciiBlocks.h"

#include <gtest/gtest.h>

#include <random>

namespace zanvo {
namespace {

using test::TempDir;
using test::W;

TEST(TextEncoding, DetectsEveryMarkAndLeavesOtherBytesAsAnsi) {
    struct Case {
        std::string bytes;
        TTextEncoding encoding;
        std::size_t mark;
    };
    const Case cases[] = {
        {"", teAnsi, 0},
        {"\xEF\xBB\xBF", teUtf8, 3},
        {"\xEF\xBB\xBFx", teUtf8, 3},
        {"\xEF\xBBx", teAnsi, 0},
        {"\xFF\xFE", teUtf16LE, 2},
        {"\xFF\xFE\x41\x00", teUtf16LE, 2},
        {test::B("\xFF\xFE\x00\x00"), teUtf32LE, 4},
        {test::B("\xFF\xFE\x00"), teUtf16LE, 2},
        {"\xFE\xFF", teUtf16BE, 2},
        {test::B("\x00\x00\xFE\xFF"), teUtf32BE, 4},
        {test::B("\x00\x00\xFE"), teAnsi, 0},
        {"\xFF", teAnsi, 0},
        {"\xFE", teAnsi, 0},
        {"\xEF", teAnsi, 0},
        {test::B("\x00"), teAnsi, 0},
        {"[S]", teAnsi, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        std::size_t mark = 99;
        EXPECT_EQ(DetectBOM(c.bytes.data(), c.bytes.size(), mark), c.encoding);
        EXPECT_EQ(mark, c.mark);
    }
}

TEST(TextEncoding, DecodesUpToTheFirstZeroAndTellsWhetherAnythingWasLost) {
    struct Case {
        TTextEncoding encoding;
        std::string bytes;
        std::u16string text;
        bool lossless;
    };
    const Case cases[] = {
        {teAnsi, "a=\xE9", u"a=\u00E9", true},
        {teAnsi, "\x80\x81\x9F", u"\u20AC\u0081\u0178", true},
        {teAnsi, test::B("ab\0cd"), u"ab", false},
        {teUtf8, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00E9\u20AC\U0001F600", true},
        {teUtf8, test::B("x\0y"), u"x", false},
        // Malformed UTF-8: each byte of it escaped, so that it is written back as it was.
        {teUtf8,
         "a\x80"
         "b",
         u"a\xDC80"
         u"b",
         true},
        {teUtf8, "\xE2\x82", u"\xDCE2\xDC82", true},
        {teUtf8, "\xE2\x82x", u"\xDCE2\xDC82x", true},
        {teUtf8, "\xF0\x9F\x98", u"\xDCF0\xDC9F\xDC98", true},
        {teUtf8, "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80", true}, // an encoded surrogate
        {teUtf8, "\xC0\xAF", u"\xDCC0\xDCAF", true},           // overlong
        {teUtf8, "\xF5\x80\xC3\xA9", u"\xDCF5\xDC80\u00E9", true},
        {teUtf8, "caf\xE9!", u"caf\xDCE9!", true}, // a stray Latin-1 byte
        {teUtf16LE, test::B("A\0\x3D\xD8\x00\xDE"), u"A\U0001F600", true},
        {teUtf16LE, test::B("A\0B"), u"A", false}, // odd byte count
        {teUtf16LE, test::B("A\0\0\0B\0"), u"A", false},
        {teUtf16LE,
         test::B("\x00\xD8"
                 "A\0"),
         std::u16string(u"\xD800"
                        u"A"),
         true}, // lone surrogate kept
        {teUtf16BE, test::B("\0A\xD8\x3D\xDE\x00"), u"A\U0001F600", true},
        {teUtf32LE, test::B("A\0\0\0\x00\xF6\x01\x00"), u"A\U0001F600", true},
        {teUtf32BE, test::B("\0\0\0A\x00\x01\xF6\x00"), u"A\U0001F600", true},
        {teUtf32LE, test::B("A\0\0\0B\0"), u"A", false},                        // truncated unit
        {teUtf32LE, test::B("\x00\xD8\0\0\0\0\x11\0"), u"\uFFFD\uFFFD", false}, // no scalar values
        {teUtf32LE, test::B("A\0\0\0\0\0\0\0B\0\0\0"), u"A", false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index++);
        bool lossless = !c.lossless;
        const String text = DecodeText(c.encoding, c.bytes.data(), c.bytes.size(), lossless);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(lossless, c.lossless);
        if (c.encoding == teUtf8 && c.lossless) {
            EXPECT_EQ(WideToUtf8(text), c.bytes) << "written back as it was read";
        }
    }
}

TEST(TextEncoding, EncodesWithTheMarkOfEachEncoding) {
    const String text = u"[S]\r\nk=\u00E9\U0001F600";
    struct Case {
        TTextEncoding encoding;
        std::string bytes;
    };
    const std::string le("[\0S\0]\0\r\0\n\0k\0=\0\xE9\0\x3D\xD8\x00\xDE", 20);
    const std::string be("\0[\0S\0]\0\r\0\n\0k\0=\0\xE9\xD8\x3D\xDE\x00", 20);
    const Case cases[] = {
        {teUtf8, "\xEF\xBB\xBF[S]\r\nk=\xC3\xA9\xF0\x9F\x98\x80"},
        {teUtf16LE, "\xFF\xFE" + le},
        {teUtf16BE, "\xFE\xFF" + be},
        {teUtf32LE, "\xFF\xFE" + le}, // UTF-32 documents are written back as UTF-16LE
        {teUtf32BE, "\xFF\xFE" + le},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.encoding));
        EXPECT_EQ(EncodeText(text, c.encoding), c.bytes);
    }
}

TEST(TextEncoding, AnsiUsesTheCodePageWithItsDefaultCharacterAndComposition) {
    if (platform::AnsiCodePage() != 1252) GTEST_SKIP() << "needs ANSI code page 1252";
    EXPECT_EQ(EncodeText(u"a=\u00E9\u20AC", teAnsi), "a=\xE9\x80");
    EXPECT_EQ(EncodeText(u"\u0416", teAnsi), "?");     // Cyrillic is not in 1252
    EXPECT_EQ(EncodeText(u"e\u0301", teAnsi), "\xE9"); // composed
    EXPECT_EQ(EncodeText(u"", teAnsi), "");
    std::string all;
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    bool lossless = false;
    EXPECT_EQ(EncodeText(DecodeText(teAnsi, all.data(), all.size(), lossless), teAnsi), all)
        << "every byte survives a round trip";
}

TEST(TextEncoding, LoadsAndSavesEachFixtureByteForByte) {
    // The same two-section document stored in each of the six encodings.
    struct Case {
        const char* fixture;
        TTextEncoding encoding;
        const char* writtenBack; // a UTF-32 file comes back as UTF-16LE
    };
    const Case cases[] = {
        {"encodings/ansi.ini", teAnsi, "encodings/ansi.ini"},
        {"encodings/utf8.ini", teUtf8, "encodings/utf8.ini"},
        {"encodings/utf16le.ini", teUtf16LE, "encodings/utf16le.ini"},
        {"encodings/utf16be.ini", teUtf16BE, "encodings/utf16be.ini"},
        {"encodings/utf32le.ini", teUtf32LE, "encodings/utf16le.ini"},
        {"encodings/utf32be.ini", teUtf32BE, "encodings/utf16le.ini"},
    };
    TTextFile reference;
    ASSERT_TRUE(LoadTextFile(test::FixturePath("encodings/utf8.ini"), reference));
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        TTextFile file;
        ASSERT_TRUE(LoadTextFile(test::FixturePath(c.fixture), file));
        EXPECT_EQ(file.Encoding, c.encoding);
        EXPECT_TRUE(file.Lossless);
        if (c.encoding != teAnsi) {
            EXPECT_EQ(file.Text, reference.Text);
        }
        ASSERT_TRUE(SaveTextFile(dir.Path("out.ini"), file.Text, file.Encoding));
        EXPECT_EQ(dir.Read("out.ini"), test::FixtureBytes(c.writtenBack));
    }
}

TEST(TextEncoding, MarkOnlyAndEmptyFilesReadAsEmptyText) {
    TempDir dir;
    struct Case {
        std::string bytes;
        TTextEncoding encoding;
    };
    const Case cases[] = {
        {"", teAnsi}, {"\xFF\xFE", teUtf16LE}, {"\xEF\xBB\xBF", teUtf8}, {"\xFE\xFF", teUtf16BE}};
    for (const Case& c : cases) {
        dir.Write("f.ini", c.bytes);
        TTextFile file;
        ASSERT_TRUE(LoadTextFile(dir.Path("f.ini"), file));
        EXPECT_EQ(file.Encoding, c.encoding);
        EXPECT_TRUE(file.Text.empty());
    }
}

TEST(TextEncoding, MissingFileCannotBeLoadedAndFailedSaveKeepsTheOldContent) {
    TempDir dir;
    TTextFile file;
    EXPECT_FALSE(LoadTextFile(dir.Path("missing.ini"), file));
    EXPECT_FALSE(LoadTextFile(dir.Path(""), file)) << "a folder is no file";
    EXPECT_FALSE(SaveTextFile(dir.Path("no-such-folder\\x.ini"), u"x", teAnsi));

    dir.Write("new.ini", "old");
    EXPECT_TRUE(SaveTextFile(dir.Path("new.ini"), u"fresh", teUtf8));
    EXPECT_EQ(dir.Read("new.ini"), "\xEF\xBB\xBF"
                                   "fresh");
    EXPECT_TRUE(SaveTextFile(dir.Path("created.ini"), u"x", teAnsi));
    EXPECT_EQ(dir.Read("created.ini"), "x");
}

TEST(TextEncoding, LargeUtf8FilesDecodeAsOnePassDecodesThem) {
    // Kept bytes of a large file are decoded in two halves at once, cut after a line feed near the
    // middle: characters of every length, sequences cut short or broken just before that line feed
    // and a file without one in its second half must read as the in-place decoder reads them.
    TempDir dir;
    const std::string parts[] = {"key=value\r\n", "\xF0\x9F\x98\x80", "\xC3\xA9", "\xE2\x82\xAC", "a", "\n",
                                 "\xE2\x82",      "\xF0\x9F",         "\x80",     "\xED\xA0\x80"};
    std::mt19937 rng(3);
    for (int round = 0; round < 8; ++round) {
        std::string bytes = "\xEF\xBB\xBF";
        while (bytes.size() < 700000)
            bytes += parts[rng() % (round < 4 ? 6 : std::size(parts))];
        const std::size_t middle = bytes.size() / 2;
        if (round % 4 == 1) bytes.insert(middle, "\xE2\x82\n");     // a sequence cut short by the line feed
        if (round % 4 == 2) bytes.insert(middle, "\xF0\x9F\x98\n"); // the same, one byte longer
        if (round % 4 == 3)                                         // no line feed after the middle
            for (std::size_t i = middle; i < bytes.size(); ++i)
                if (bytes[i] == '\n') bytes[i] = 'x';
        dir.Write("f.ini", bytes);
        TTextFile halves, whole;
        ASSERT_TRUE(LoadTextFile(dir.Path("f.ini"), halves, true));
        ASSERT_TRUE(LoadTextFile(dir.Path("f.ini"), whole, false));
        ASSERT_EQ(halves.Encoding, teUtf8);
        EXPECT_TRUE(halves.Lossless && whole.Lossless) << round; // malformed bytes are escaped
        // Kept bytes stand for runs of the text only while it is well formed.
        EXPECT_EQ(halves.Source.empty(), round != 0 && round != 3) << round;
        EXPECT_TRUE(halves.Text == whole.Text) << round;
    }
}

TEST(TextEncoding, LongTextsWrittenPieceByPieceGiveTheBytesOfTheWholeText) {
    // Long enough to go to the file in several blocks; a surrogate pair, a character with a
    // combining mark after it and other non-ASCII text fall on every kind of boundary, and lines
    // start with a mark or run long in ASCII.
    String text;
    const String parts[] = {u"key=value\r\n",
                            u"\U0001F600",
                            u"e\u0301",
                            u"\u00E9\u20AC",
                            u"\u0416x",
                            u"a",
                            u"\u0301k=\u00E9\r\n",
                            u"long=an ASCII value of more than sixteen units\r\n"};
    for (std::size_t i = 0; text.size() < 700000; ++i)
        text += parts[(i * 7 + i / 3) % std::size(parts)];
    TempDir dir;
    for (const TTextEncoding encoding : {teAnsi, teUtf8, teUtf16LE, teUtf16BE, teUtf32LE}) {
        SCOPED_TRACE(static_cast<int>(encoding));
        const Bytes whole = EncodeText(text, encoding);
        ASSERT_TRUE(SaveTextFile(dir.Path("one.ini"), text, encoding));
        EXPECT_TRUE(dir.Read("one.ini") == whole);
        // Read back (ANSI and UTF-8 are decoded where they were read), the text is what decoding
        // the bytes on their own gives.
        TTextFile file;
        ASSERT_TRUE(LoadTextFile(dir.Path("one.ini"), file));
        std::size_t mark = 0;
        DetectBOM(whole.data(), whole.size(), mark);
        bool lossless = false;
        EXPECT_TRUE(file.Text ==
                    DecodeText(file.Encoding, whole.data() + mark, whole.size() - mark, lossless));
        EXPECT_EQ(file.Lossless, lossless);
        // Kept beside the text, the bytes are those after the mark, for ANSI and UTF-8 only.
        TTextFile kept;
        ASSERT_TRUE(LoadTextFile(dir.Path("one.ini"), kept, true));
        EXPECT_TRUE(kept.Text == file.Text);
        const bool keeps = encoding == teAnsi || encoding == teUtf8;
        EXPECT_TRUE(kept.Source == (keeps ? whole.substr(mark) : Bytes()));
        // Pieces of every length up to 40 units, cutting pairs and marks from what they belong to.
        ASSERT_TRUE(SaveTextFile(dir.Path("pieces.ini"), encoding, [&text](TTextWriter& writer) {
            for (std::size_t at = 0, step = 1; at < text.size(); at += step, step = step % 40 + 1)
                writer.Append(std::u16string_view(text).substr(at, step));
        }));
        EXPECT_TRUE(dir.Read("pieces.ini") == whole);
        // Line by line, the writer adding each CR LF.
        ASSERT_TRUE(SaveTextFile(dir.Path("lines.ini"), encoding, [&text](TTextWriter& writer) {
            std::size_t at = 0;
            for (std::size_t end; (end = text.find(u"\r\n", at)) != String::npos; at = end + 2)
                writer.AppendLine(text.data() + at, end - at);
            writer.Append(std::u16string_view(text).substr(at));
        }));
        EXPECT_TRUE(dir.Read("lines.ini") == whole);
    }
}

TEST(TextEncoding, NarrowingStopsAtTheFirstUnitBeyondAsciiAndWritesNothingAfterIt) {
    // Every length up to 48 units, with the first unit beyond ASCII at every place or nowhere: the
    // count is that place, the bytes before it are the units, and no byte after it is touched.
    for (std::size_t n = 0; n <= 48; ++n) {
        for (std::size_t beyond = 0; beyond <= n; ++beyond) {
            SCOPED_TRACE(std::to_string(n) + " " + std::to_string(beyond));
            String units(n, u'a');
            for (std::size_t i = 0; i < n; ++i)
                units[i] = static_cast<char16_t>(u'!' + (i * 7) % 90);
            if (beyond < n) units[beyond] = beyond % 2 ? u'\u00E9' : u'\u0100';
            std::string out(n + 4, '#');
            ASSERT_EQ(ascii::NarrowAscii(units.data(), out.data(), n), beyond);
            for (std::size_t i = 0; i < beyond; ++i)
                ASSERT_EQ(out[i], static_cast<char>(units[i])) << i;
            EXPECT_EQ(out.substr(beyond), std::string(n + 4 - beyond, '#'));
        }
    }
}

TEST(TextEncoding, ZeroFreeUtf8CheckAgreesWithTheDecoder) {
    // The check says yes exactly when the decoder reads the bytes without escaping any and none is zero.
    auto decoderSays = [](const std::string& bytes) {
        bool valid = true;
        Utf8ToWide(bytes.data(), bytes.size(), &valid);
        return valid && bytes.find('\0') == std::string::npos;
    };
    auto check = [&](const std::string& bytes) {
        ASSERT_EQ(IsZeroFreeUtf8(bytes.data(), bytes.size()), decoderSays(bytes))
            << ::testing::PrintToString(bytes);
    };
    // Every sequence of up to four bytes taken from the edges of the ranges, alone and after ASCII
    // that puts it at the end of a block, across a block's edge and after a block passed at once.
    const unsigned char edges[] = {0x00, 0x01, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                   0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE,
                                   0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
    const std::size_t count = std::size(edges);
    for (std::size_t length = 1; length <= 4; ++length) {
        std::size_t total = 1;
        for (std::size_t k = 0; k < length; ++k)
            total *= count;
        for (std::size_t code = 0; code < total; ++code) {
            std::string sequence;
            for (std::size_t k = 0, c = code; k < length; ++k, c /= count)
                sequence.push_back(static_cast<char>(edges[c % count]));
            check(sequence);
            if (length == 4) continue;
            for (std::size_t before : {13, 30, 80})
                check(std::string(before, 'a') + sequence + std::string(before == 80 ? 70 : 0, 'b'));
            // Its first byte ends a block and two blocks of ASCII split it: passing them at once must
            // not hide the break.
            check(std::string(15, 'a') + sequence.substr(0, 1) + std::string(32, 'b') + sequence.substr(1) +
                  std::string(64, 'c'));
        }
    }
    // Longer random mixes of well-formed characters and stray bytes.
    const std::string pieces[] = {"a",
                                  "=",
                                  "\xC3\xA9",
                                  "\xE2\x82\xAC",
                                  "\xED\x9F\xBF",
                                  "\xF0\x9F\x98\x80",
                                  "\xF4\x8F\xBF\xBF",
                                  "\x80",
                                  "\xE2\x82",
                                  "\xF0\x9F",
                                  "\xED\xA0\x80",
                                  std::string(1, '\0'),
                                  std::string(40, 'x')};
    std::mt19937 random(20261216);
    for (int trial = 0; trial < 20000; ++trial) {
        std::string bytes;
        const bool clean = trial % 2 == 0; // half of them well-formed throughout
        const std::size_t parts = random() % 24;
        for (std::size_t k = 0; k < parts; ++k)
            bytes += pieces[random() % (clean ? 7 : std::size(pieces))];
        if (clean) {
            ASSERT_TRUE(decoderSays(bytes));
        }
        check(bytes);
    }
}

TEST(TextEncoding, AContentMakerThatGivesUpLeavesTheOldFileAndNoTemporaryFile) {
    TempDir dir;
    dir.Write("t.ini", "old");
    const std::string big(600000, 'x');
    EXPECT_FALSE(platform::ReplaceFileContent(dir.Path("t.ini"), [&big](const platform::ContentSink& sink) {
        return sink(big.data(), big.size()) && false; // half the content stored, then a failure
    }));
    EXPECT_EQ(dir.Read("t.ini"), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Native()), {}), 1);
}

TEST(TextEncoding, ReadOnlyTargetKeepsItsContentAndNoTemporaryFileIsLeft) {
    TempDir dir;
    dir.Write("ro.ini", "[S]\r\nk=old\r\n");
    std::filesystem::permissions(dir.Native() / "ro.ini", std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::group_read |
                                                              std::filesystem::perms::others_read);
    EXPECT_FALSE(SaveTextFile(dir.Path("ro.ini"), u"[S]\r\nk=new\r\n", teAnsi));
    EXPECT_EQ(dir.Read("ro.ini"), "[S]\r\nk=old\r\n");
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Native()))
        (void)e, ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(TextEncoding, ContentThatWouldReadBackInAnotherEncodingIsNotWritten) {
    TempDir dir;
    // ANSI texts are made from bytes, so the cases hold in any ANSI code page.
    auto ansi = [](const std::string& bytes) {
        bool lossless = true;
        return DecodeText(teAnsi, bytes.data(), bytes.size(), lossless);
    };
    struct Case {
        String text;
        TTextEncoding encoding;
        bool readsBack;
    };
    const Case cases[] = {
        {ansi("\xEF\xBB\xBF[S]\r\n"), teAnsi, false},
        {ansi("\xFF\xFE[S]\r\n"), teAnsi, false},
        {ansi("\xFE\xFF[S]\r\n"), teAnsi, false},
        {ansi("\xFF\xFE"), teAnsi, false},
        {ansi("\xEF\xBB[S]\r\n"), teAnsi, true}, // part of a mark only
        {ansi("\xFF[S]\r\n"), teAnsi, true},
        {ansi("\xFE\xFE[S]\r\n"), teAnsi, true},
        {ansi("[S]\r\n\xFF\xFE\r\n"), teAnsi, true},
        {String(), teAnsi, true},
        {String(u"\0A", 2), teUtf16LE, false}, // FF FE 00 00 is the UTF-32LE mark
        {String(u"A\0", 2), teUtf16LE, true},
        {String(u"\0A", 2), teUtf16BE, true},
        {String(u"\0A", 2), teUtf32LE, false}, // written as UTF-16LE
        {u"\u00FF\u00FE", teUtf8, true},
        {u"\uFEFF[S]", teUtf16LE, true},
        {u"[S]", teUtf32BE, true},
        {String(), teUtf16BE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(EncodeText(c.text, c.encoding)));
        EXPECT_EQ(ReadsBackAs(EncodeText(c.text, c.encoding), c.encoding), c.readsBack);
        dir.Write("t.ini", "old");
        EXPECT_EQ(SaveTextFile(dir.Path("t.ini"), c.text, c.encoding), c.readsBack);
        EXPECT_EQ(dir.Read("t.ini"), c.readsBack ? EncodeText(c.text, c.encoding) : std::string("old"));
    }
}

} // namespace
} // namespace zanvo
