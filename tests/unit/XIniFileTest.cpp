// The INI engine: how text becomes a document, lookups and edits, and what is written back,
// compared byte for byte.
#include "ini/XIniFile.h"
#include "IniModel.h"
#include "TestSupport.h"
#include "ini/KeyNames.h"
#include "ini/Tuning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <unordered_map>

namespace zanvo {
namespace {

using test::IniModel;
using test::TempDir;
using test::U8;
using test::W;

// The document as "<name>|line0" per section followed by its lines, one per text line.
std::string Dump(const TXIniFile& doc) {
    std::string out;
    for (int s = 0; s < doc.Sections.Count(); ++s) {
        String name = doc.Sections.Name(s);
        if (!name.empty() && name[0] == CommentedSectionMark) name.replace(0, 1, u"~");
        const TLineList& lines = doc.Sections.Lines(s);
        out += "<" + U8(name) + ">|" + (lines.Count() ? U8(lines[0]) : "(none)") + "\n";
        for (int i = 1; i < lines.Count(); ++i)
            out += "  " + U8(lines[i]) + "\n";
    }
    return out;
}

// The engine's tuning as it comes, which tests lower to reach every path with small inputs.
const ini::Tuning kDefaultTuning;

std::unique_ptr<TXIniFile> Parsed(const String& text, const ini::Tuning& tuning = kDefaultTuning) {
    auto doc = ini::NewDocument(tuning);
    doc->AutoSave = false;
    doc->Parse(text);
    return doc;
}

TEST(XIniParse, SplitsTextIntoSectionsAndLinesAsTheFormatSays) {
    struct Case {
        const char16_t* text;
        const char* dump;
    };
    const Case cases[] = {
        {u"", "<>|\n"},
        {u"; head\r\nk=v\r\n\r\n[S]\r\na=1\r\n", "<>|\n  ; head\n  k=v\n<S>|\n  a=1\n"},
        {u"   [Sec]  ; note  \r\nk=v", "<>|\n<Sec>|  ; note\n  k=v\n"},
        {u"[ Sec ]\r\n", "<>|\n< Sec >|\n"},
        {u"[A]\r\nx=1\r\n;[Old]  rest  \r\nk=v\r\n", "<>|\n<A>|\n  x=1\n<~Old>|  rest  \n  k=v\n"},
        {u"[A]\r\n; [x]\r\n", "<>|\n<A>|\n  ; [x]\n"},
        {u"[A]\r\nk = v\r\n", "<>|\n<A>|\n  k = v\n"},
        {u"[A]\r\n \t key=a b \t \r\n", "<>|\n<A>|\n  key=a b\n"},
        {u"[A]\r\n\r\n   \r\n\t\r\nk=v\r\n\r\n", "<>|\n<A>|\n  k=v\n"},
        {u"[A]\r\na=1\r\n[A]\r\na=2\r\n", "<>|\n<A>|\n  a=1\n<A>|\n  a=2\n"},
        {u"[A]\r\na=1", "<>|\n<A>|\n  a=1\n"},
        {u"[A]\na=1\rb=2\r\n\rc=3\n\n", "<>|\n<A>|\n  a=1\n  b=2\n  c=3\n"}, // lone LF and CR end lines
        {u"[abc\r\nk=v", "<>|\n<abc>|\n  k=v\n"},
        {u"[]x\r\n", "<>|\n<>|x\n"},
        {u";[open\r\n", "<>|\n<~open>|\n"},
        {u"[a]b]c\r\n", "<>|\n<a>|b]c\n"},
        {u";comment\r\n#other\r\nbare\r\n", "<>|\n  ;comment\n  #other\n  bare\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.text));
        EXPECT_EQ(Dump(*Parsed(c.text)), c.dump);
    }
}

TEST(XIniParse, LinesOfEveryLengthAndBreakSplitAsAPlainScanSplitsThem) {
    // The parser reads the text in blocks: lines and first "=" signs on either side of a block's
    // edge, or far beyond it, against a unit-by-unit split. Every tenth section is large (its lines
    // are handed over in one block), in one pass or in halves, its lines hashed while parsed or
    // only when its index is built.
    std::mt19937 rng(5);
    const char16_t* const breaks[] = {u"\r\n", u"\r", u"\n"};
    for (int round = 0; round < 40; ++round) {
        const bool large = round % 10 == 9;
        ini::Tuning tuning;
        if (large) tuning.parallelUnits = round % 20 == 19 ? 0 : SIZE_MAX;
        if (round >= 20) tuning.hashedSectionLines = SIZE_MAX;
        String text = u"[S]\r\n";
        std::vector<String> lines{u""};
        const int count = large ? 4100 + static_cast<int>(rng() % 2000) : 1 + static_cast<int>(rng() % 40);
        for (int i = 0; i < count; ++i) {
            String line;
            const std::size_t length = 1 + rng() % (rng() % 4 == 0 ? 300 : 70);
            for (std::size_t k = 0; k < length; ++k)
                line += rng() % 9 == 0 ? u'=' : static_cast<char16_t>(u'a' + rng() % 3);
            lines.push_back(line);
            text += line;
            if (i + 1 < count || rng() % 2) text += breaks[rng() % 3];
        }
        if (!large) text += u"\r\n[T]\r\nt=1\r\n";
        SCOPED_TRACE(large ? std::string("large") : U8(text));
        auto doc = Parsed(text, tuning);
        IniModel model;
        model.sections.push_back({u"S", lines});
        for (std::size_t i = 1; i < lines.size(); i += large ? 97 : 1) { // before Lines() makes them strings
            const String key = lines[i].substr(0, lines[i].find(u'='));
            String value, expected;
            ASSERT_EQ(model.GetValue(1, key, expected), ksValue);
            ASSERT_EQ(doc->GetValue(1, key, value), ksValue) << i;
            EXPECT_EQ(value, expected) << i;
        }
        EXPECT_EQ(doc->SectionLines(1)->Lines(), lines);
        if (!large) {
            const std::string dump = Dump(*doc);
            EXPECT_EQ(dump.substr(dump.rfind("<T>")), "<T>|\n  t=1\n");
        }
    }
}

TEST(XIniParse, TextParsedInTwoHalvesReadsAsOnePassReadsIt) {
    // Large texts are parsed in two halves at once. With the size for that lowered, every text is:
    // the halves then meet anywhere, in the leading part, inside sections large and small, at blank
    // lines, headers and every kind of line break, and must join into what one pass reads.
    const char16_t* const pieces[] = {
        u"[",   u"]",  u";[",       u"=",       u" ",         u"\r\n",    u"\r",      u"\n",      u"a",
        u"b=c", u"\t", u"\r\n\r\n", u"[S]\r\n", u"[T] x\r\n", u"k=v\r\n", u"k=v\r\n", u"K=w\r\n", u"\uFFFD"};
    std::mt19937 rng(11);
    for (int round = 0; round < 3000; ++round) {
        String text;
        const int count = static_cast<int>(rng() % (round % 10 == 0 ? 1200 : 40));
        for (int i = 0; i < count; ++i)
            text += pieces[rng() % std::size(pieces)];
        SCOPED_TRACE(U8(text));
        std::string dumps[2];
        String written[2];
        for (int halves = 0; halves < 2; ++halves) {
            ini::Tuning tuning;
            tuning.parallelUnits = halves ? 0 : SIZE_MAX;
            auto doc = Parsed(text, tuning);
            if (round % 3 == 0) doc->Parse(text); // a second text goes on from the first one's end
            String value;
            doc->GetValueIn(u"S", u"k", value);
            written[halves] = doc->SerializeText() + u"|" + value;
            dumps[halves] = Dump(*doc);
        }
        ASSERT_EQ(written[1], written[0]);
        ASSERT_EQ(dumps[1], dumps[0]);
    }
}

TEST(XIniWrite, WritesTheFixedLayout) {
    struct Case {
        const char16_t* text;
        const char16_t* written;
    };
    const Case cases[] = {
        {u"", u""},
        {u"; one\r\n; two\r\n[S]\r\nk=v\r\n", u"; one\r\n; two\r\n\r\n[S]\r\nk=v\r\n\r\n"},
        {u"[S]\r\n\r\n\r\nk=v\r\n[T]", u"[S]\r\nk=v\r\n\r\n[T]\r\n\r\n"},
        {u"  [Sec]  ; note  \r\n", u"[Sec]  ; note\r\n\r\n"},
        {u";[Old]  x  \r\na=1\r\n", u";[Old]  x  \r\na=1\r\n\r\n"},
        {u"lead\r\n", u"lead\r\n\r\n"},
        {u"[A]\nk=v\rj=w", u"[A]\r\nk=v\r\nj=w\r\n\r\n"},
        // Text already in the written layout, whole or nearly: sections that stand exactly as they
        // are written go out as their text, the others line by line.
        {u"; c\r\n\r\n[A]\r\nk=v\r\n\r\n[B] x\r\nj=w\r\n\r\n",
         u"; c\r\n\r\n[A]\r\nk=v\r\n\r\n[B] x\r\nj=w\r\n\r\n"},
        {u"[A]\r\nk=v\r\n\r\n[B]\r\nj=w\r\n", u"[A]\r\nk=v\r\n\r\n[B]\r\nj=w\r\n\r\n"},
        {u"[A]\r\nk=v\r\n\r\n\r\n[B]\r\n\r\n", u"[A]\r\nk=v\r\n\r\n[B]\r\n\r\n"},
        {u"[A]\r\nk=v\r\n \r\n[B]\r\n\r\n", u"[A]\r\nk=v\r\n\r\n[B]\r\n\r\n"},
        {u"[A]\r\nk=v\r\n\r\nj=w\r\n\r\n", u"[A]\r\nk=v\r\nj=w\r\n\r\n"},
        {u"[A]\r\nk=v \r\n\r\n", u"[A]\r\nk=v\r\n\r\n"},
        {u"[A]\r\n k=v\r\n\r\n", u"[A]\r\nk=v\r\n\r\n"},
        {u"[A] \r\nk=v\r\n\r\n", u"[A]\r\nk=v\r\n\r\n"},
        {u"[A]\r\nk=v\n\r\n", u"[A]\r\nk=v\r\n\r\n"},
        {u"[A]\r\nk=v\r\n\n", u"[A]\r\nk=v\r\n\r\n"},
        {u"\r\n[A]\r\n\r\n", u"[A]\r\n\r\n"},
        {u"lead\r\n[A]\r\n\r\n", u"lead\r\n\r\n[A]\r\n\r\n"},
        {u";[open\r\n\r\n", u";[open]\r\n\r\n"},
        {u";[Old] x \r\n\r\n", u";[Old] x \r\n\r\n"},
        {u"[\uFFFDx]\r\n\r\n", u";[x]\r\n\r\n"}, // the mark of a commented section
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.text));
        auto doc = Parsed(c.text);
        EXPECT_EQ(U8(doc->SerializeText()), U8(c.written));
        // Written again line by line (taking the lines out as strings ends the whole-text path),
        // the text is the same, and it reads back as the same document.
        for (int s = 0; s < doc->Sections.Count(); ++s)
            doc->Sections.Lines(s).Lines();
        EXPECT_EQ(U8(doc->SerializeText()), U8(c.written));
        EXPECT_EQ(Dump(*Parsed(doc->SerializeText())), Dump(*doc));
    }
}

TEST(XIniWrite, EditedSectionsAreWrittenLineByLineAndTheOthersUnchanged) {
    const String text = u"; c\r\n\r\n[A]\r\nk=v\r\n\r\n[B]\r\nj=w\r\nx=1\r\n\r\n[C]\r\nz=2\r\n\r\n";
    struct Case {
        const char16_t* section;
        const char16_t* key;
        const char16_t* value; // null: the key is deleted
        const char16_t* written;
    };
    const Case cases[] = {
        {u"B", u"j", u"new", u"; c\r\n\r\n[A]\r\nk=v\r\n\r\n[B]\r\nj=new\r\nx=1\r\n\r\n[C]\r\nz=2\r\n\r\n"},
        {u"A", u"added", u"1",
         u"; c\r\n\r\n[A]\r\nk=v\r\nadded=1\r\n\r\n[B]\r\nj=w\r\nx=1\r\n\r\n[C]\r\nz=2\r\n\r\n"},
        {u"C", u"z", nullptr, u"; c\r\n\r\n[A]\r\nk=v\r\n\r\n[B]\r\nj=w\r\nx=1\r\n\r\n[C]\r\n\r\n"},
        {u"D", u"q", u"r",
         u"; c\r\n\r\n[A]\r\nk=v\r\n\r\n[B]\r\nj=w\r\nx=1\r\n\r\n[C]\r\nz=2\r\n\r\n[D]\r\nq=r\r\n\r\n"},
        {u"", u"lead", u"1",
         u"; c\r\nlead=1\r\n\r\n[A]\r\nk=v\r\n\r\n[B]\r\nj=w\r\nx=1\r\n\r\n[C]\r\nz=2\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.written));
        auto doc = Parsed(text);
        if (c.value)
            doc->SetValueIn(c.section, c.key, c.value);
        else
            doc->DeleteKey(doc->IndexOfSection(c.section), c.key);
        EXPECT_EQ(U8(doc->SerializeText()), U8(c.written));
    }
}

TEST(XIniQuery, LooksUpKeysWithTheirStatus) {
    auto doc =
        Parsed(u"top=1\r\n[S]bare\r\na=1\r\na=2\r\nk = v\r\nonly\r\nx=\r\ne=q=r\r\nlong=name\r\nA=upper\r\n"
               u";[S2]\r\nhidden=1\r\n");
    struct Case {
        const char16_t* section;
        const char16_t* key;
        TKeyStatus status;
        const char16_t* value;
    };
    const Case cases[] = {
        {u"S", u"a", ksValue, u"1"},   // the first of two
        {u"S", u"k ", ksValue, u" v"}, // nothing trimmed around "="
        {u"S", u"k", ksMissing, u""},
        {u"S", u"only", ksValue, u""}, // a line holding only the key
        {u"S", u"x", ksValue, u""},
        {u"S", u"e", ksValue, u"q=r"},
        {u"S", u"e=q=r", ksBare, u""}, // a key with "=" can only match a whole line
        {u"S", u"long=name", ksBare, u""},
        {u"S", u"bare", ksBare, u""}, // line 0
        {u"S", u"A", ksValue, u"upper"},
        {u"S", u"hidden", ksMissing, u""}, // belongs to the commented-out section
        {u"", u"top", ksValue, u"1"},
        {u"Nope", u"a", ksMissing, u""},
        {u"s", u"a", ksMissing, u""}, // case-sensitive section names
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.section) + "/" + U8(c.key));
        String value = u"junk";
        EXPECT_EQ(doc->GetValueIn(c.section, c.key, value), c.status);
        EXPECT_EQ(value, c.value);
    }
    String value;
    EXPECT_EQ(doc->GetValue(-1, u"a", value), ksMissing);
    EXPECT_EQ(doc->GetValue(99, u"a", value), ksMissing);
    EXPECT_EQ(doc->IndexOfSection(u""), 0);
    EXPECT_EQ(doc->IndexOfSection(u"\uFFFDS2"), 2);
}

TEST(XIniQuery, CaseInsensitiveNamesMatchWhateverTheirCase) {
    for (bool big : {false, true}) { // small sections are scanned, large ones indexed
        SCOPED_TRACE(big);
        String text = u"[Colors]\r\n";
        if (big)
            for (int i = 0; i < 100; ++i)
                text += u"filler" + W(std::to_string(i)) + u"=x\r\n";
        text += u"Back\u00C9=1\r\nback\u00E9=2\r\n";
        auto doc = Parsed(text);
        String value;
        EXPECT_EQ(doc->GetValueIn(u"COLORS", u"BACK\u00C9", value), ksMissing);
        EXPECT_EQ(doc->GetValueIn(u"Colors", u"BACK\u00C9", value), ksMissing);
        doc->CaseSensitive = false;
        EXPECT_EQ(doc->GetValueIn(u"cOLORS", u"BACK\u00C9", value), ksValue);
        EXPECT_EQ(value, u"1");
        doc->CaseSensitive = true;
        EXPECT_EQ(doc->GetValueIn(u"Colors", u"back\u00E9", value), ksValue);
        EXPECT_EQ(value, u"2");
    }
}

TEST(XIniQuery, ValueBooleanAndValueIntegerReadLeniently) {
    auto doc = Parsed(u"[S]\r\nt=1\r\nf=0\r\nw=true\r\ns= 1\r\ne=\r\nn=-42\r\np=+7\r\nsp= 5\r\nhex=0x1F\r\n"
                      u"mix=12ab\r\nbig=4294967297\r\nsign=-\r\n");
    doc->SetSection(u"S");
    struct BoolCase {
        const char16_t* key;
        bool fallback, expected;
    };
    const BoolCase bools[] = {{u"t", false, true},       {u"f", true, false}, {u"w", true, false},
                              {u"s", true, false},       {u"e", true, false}, {u"missing", true, true},
                              {u"missing", false, false}};
    for (const BoolCase& c : bools) {
        SCOPED_TRACE(U8(c.key));
        EXPECT_EQ(doc->ValueBoolean(c.key, c.fallback), c.expected);
    }
    struct IntCase {
        const char16_t* key;
        std::int32_t expected;
    };
    const IntCase ints[] = {{u"n", -42}, {u"p", 7},    {u"sp", 0}, {u"hex", 0},     {u"mix", 12},
                            {u"big", 1}, {u"sign", 0}, {u"e", 0},  {u"missing", 99}};
    for (const IntCase& c : ints) {
        SCOPED_TRACE(U8(c.key));
        EXPECT_EQ(doc->ValueInteger(c.key, 99), c.expected);
    }
    EXPECT_EQ(doc->ValueString(u"e", u"default"), u"");
    EXPECT_EQ(doc->ValueString(u"missing", u"default"), u"default");
    EXPECT_EQ(ParseIniInteger(u"-2147483648"), INT32_MIN);
}

TEST(XIniEdit, SetValueReplacesTheFirstMatchOrAppends) {
    auto doc = Parsed(u"[S]head\r\n; c\r\na=1\r\na=2\r\nk = v\r\nonly\r\n[T]\r\n");
    const int s = doc->IndexOfSection(u"S");
    doc->SetValue(s, u"a", u"new");
    doc->SetValue(s, u"k", u"x");    // "k " is another key: appended
    doc->SetValue(s, u"only", u"9"); // a bare line becomes a key line
    doc->SetValue(s, u"head", u"h"); // line 0 is left alone: appended instead
    doc->SetBool(s, u"b", true);
    doc->SetInt(s, u"i", -5);
    EXPECT_EQ(Dump(*doc),
              "<>|\n<S>|head\n  ; c\n  a=new\n  a=2\n  k = v\n  only=9\n  k=x\n  head=h\n  b=1\n  i=-5\n"
              "<T>|\n");
    EXPECT_TRUE(doc->Modified);

    doc->SetValueIn(u"New", u"z", u"1"); // a missing section is appended at the end
    EXPECT_EQ(doc->LastSectionIndex(), 3);
    String name;
    doc->SectionNameAt(3, name);
    EXPECT_EQ(name, u"New");
    doc->SectionNameAt(7, name);
    EXPECT_EQ(name, u"New") << "an index out of range leaves the variable alone";
}

TEST(XIniEdit, CurrentSectionStyleCreatesTheSectionOnFirstWrite) {
    auto doc = Parsed(u"[A]\r\nx=1\r\n");
    doc->SetSection(u"Options");
    EXPECT_EQ(doc->SectionIndex, -1);
    doc->Mode = imWrite;
    EXPECT_EQ(doc->ValueString(u"k", u"v"), u"v");
    EXPECT_EQ(doc->SectionIndex, 2);
    doc->ValueInteger(u"n", 3);
    doc->ValueBoolean(u"b", false);
    EXPECT_EQ(U8(doc->SerializeText()), "[A]\r\nx=1\r\n\r\n[Options]\r\nk=v\r\nn=3\r\nb=0\r\n\r\n");

    auto empty = Parsed(u"");
    empty->SetSection(u"");
    empty->SetSectionIndex(-1);
    empty->SectionIndex = -1;
    empty->SetValue(-1, u"k", u"v"); // no section selected and no name: dropped
    EXPECT_EQ(empty->LastSectionIndex(), 0);
    EXPECT_FALSE(empty->Modified);

    doc->SetSectionIndex(42);
    EXPECT_EQ(doc->SectionIndex, 0) << "an out-of-range index selects the leading part";
}

TEST(XIniEdit, DeleteKeyDeleteSectionAndInsertSection) {
    auto doc = Parsed(u"lead=1\r\n[S]head\r\na=1\r\nb=2\r\na=3\r\n[T]\r\nt=1\r\n");
    doc->DeleteKey(1, u"a");
    doc->DeleteKey(1, u"head"); // line 0 stays
    doc->DeleteKey(0, u"lead"); // the leading part is never changed
    EXPECT_EQ(Dump(*doc), "<>|\n  lead=1\n<S>|head\n  b=2\n  a=3\n<T>|\n  t=1\n");

    doc->Modified = false;
    doc->DeleteKey(1, u"missing");
    EXPECT_TRUE(doc->Modified) << "a missing key still marks the document modified";

    doc->DeleteSection(0);
    doc->DeleteSection(5);
    EXPECT_EQ(doc->LastSectionIndex(), 2);
    doc->DeleteSection(1);
    EXPECT_EQ(Dump(*doc), "<>|\n  lead=1\n<T>|\n  t=1\n");
    EXPECT_EQ(doc->IndexOfSection(u"T"), 1);

    doc->Modified = false;
    auto lines = std::make_unique<TLineList>(StringList{u"", u"n=1"});
    TLineList* adopted = lines.get();
    doc->InsertSection(1, u"Ins", std::move(lines));
    doc->InsertSection(9, u"Bad", std::make_unique<TLineList>());
    doc->InsertSection(3, u"End", std::make_unique<TLineList>(StringList{u""}));
    EXPECT_FALSE(doc->Modified);
    EXPECT_EQ(doc->SectionLines(1), adopted);
    EXPECT_EQ(doc->SectionLines(4), nullptr);
    EXPECT_EQ(Dump(*doc), "<>|\n  lead=1\n<Ins>|\n  n=1\n<T>|\n  t=1\n<End>|\n");
    EXPECT_EQ(doc->IndexOfSection(u"T"), 2);
}

TEST(XIniEdit, SectionDataCopiesThroughText) {
    auto doc = Parsed(u"[S]h\r\n; c\r\nk=v\r\n");
    doc->SetSection(u"S");
    StringList lines{u"kept"};
    doc->SectionData(lines);
    EXPECT_EQ(lines, (StringList{u"kept", u"; c", u"k=v"}));

    doc->SetSection(u"Missing");
    StringList untouched{u"x"};
    doc->SectionData(untouched);
    EXPECT_EQ(untouched, StringList{u"x"});

    doc->SetSection(u"S");
    doc->Mode = imWrite;
    StringList fresh{u"a=1", u"b=2\r\nc=3", u"", u"d=4"};
    doc->SectionData(fresh);
    EXPECT_EQ(Dump(*doc), "<>|\n<S>|\n  a=1\n  b=2\n  c=3\n  \n  d=4\n");
    doc->SetSection(u"New");
    doc->SectionData(fresh);
    EXPECT_EQ(doc->SectionIndex, 2);
}

TEST(XIniEdit, LargeSectionsAnswerAsALinearSearchWould) {
    // The key index of large sections against the plain first-match scan, over random edits.
    std::mt19937 rng(7);
    auto doc = Parsed(u"[Big]\r\n");
    IniModel model = IniModel::Parsed(u"[Big]\r\n");
    // Two names that share a hash (found by trying names in turn), so that lines whose hashes agree
    // but whose names differ are entered, looked up and edited too.
    std::array<String, 2> sharing;
    {
        std::unordered_map<std::uint32_t, int> seen;
        for (int n = 0;; ++n) {
            const auto [at, fresh] = seen.emplace(ini::KeyNameHash(W("k" + std::to_string(n))), n);
            if (!fresh) {
                sharing = {W("k" + std::to_string(at->second)), W("k" + std::to_string(n))};
                break;
            }
        }
    }
    auto randomKey = [&] {
        if (rng() % 4 == 0) {
            String name = sharing[rng() % 2];
            if (rng() % 2) name[0] = u'K';
            return name;
        }
        return W((rng() % 2 ? "Key" : "key") + std::to_string(rng() % 300));
    };
    for (int step = 0; step < 4000; ++step) {
        const String key = randomKey();
        const String value = W(std::to_string(step));
        doc->CaseSensitive = model.caseSensitive = rng() % 4 != 0;
        switch (rng() % 5) {
        case 0:
        case 1: {
            doc->SetValue(1, key, value);
            model.SetValue(1, key, value);
            break;
        }
        case 2: {
            doc->DeleteKey(1, key);
            model.DeleteKey(1, key);
            break;
        }
        case 3: // an outside change through the live list
            doc->SectionLines(1)->Add(key + u"=dup");
            model.sections[1].lines.push_back(key + u"=dup");
            break;
        default: {
            String got, expected;
            const TKeyStatus status = doc->GetValue(1, key, got);
            ASSERT_EQ(status, model.GetValue(1, key, expected)) << step;
            ASSERT_EQ(got, expected) << step;
        }
        }
    }
    EXPECT_EQ(doc->SectionLines(1)->Lines(), model.sections[1].lines);
}

TEST(XIniEdit, LargeSectionsOfAFileKeptAsItsBytesFindNamesBeyondAscii) {
    // A UTF-8 file whose large section (hashed and indexed) mixes short and long ASCII names, short
    // and long names beyond ASCII, names that only folding makes ASCII (a Kelvin sign reads as "k"
    // without case), and repeats: every lookup finds the first line of its name, read in one pass or
    // in halves.
    TempDir dir;
    std::string text = "\xEF\xBB\xBF[Big]\r\n";
    std::vector<std::pair<String, String>> first; // each name and its first value
    for (int i = 0; i < 400; ++i) {
        const int n = i % 300; // the last 100 lines repeat names
        const String number = W(std::to_string(n));
        const String name = n % 6 == 0   ? u"key" + number
                            : n % 6 == 3 ? u"KeyLongerThanOneBlockOfSixteen" + number
                            : n % 6 == 1 ? u"k\u00E9y" + number
                            : n % 3 == 1 ? u"\u212Aey" + number
                            : n % 5 == 0 ? String(70, u'\u043A') + number // more than 128 bytes
                                         : u"\u043A\u043B" + number;
        text += U8(name) + "=" + std::to_string(i) + "\r\n";
        if (i < 300) first.emplace_back(name, W(std::to_string(i)));
    }
    dir.Write("big.ini", text);
    for (const std::size_t parallel : {kDefaultTuning.parallelUnits, std::size_t(0)})
        for (const bool caseSensitive : {true, false})
            for (const std::size_t hashed : {kDefaultTuning.hashedSectionLines, std::size_t(150)}) {
                ini::Tuning tuning;
                tuning.parallelUnits = parallel;
                tuning.hashedSectionLines = hashed; // hashed when indexed, or while parsed from line 150 on
                SCOPED_TRACE(std::string(parallel ? "one pass" : "in halves") +
                             (caseSensitive ? "" : ", without case") +
                             (hashed < 400 ? ", hashed while parsed" : ""));
                auto doc = ini::LoadXIniFile(dir.Path("big.ini"), tuning);
                ASSERT_TRUE(doc);
                doc->AutoSave = false;
                doc->CaseSensitive = caseSensitive;
                for (int round = 0; round < 3; ++round) // scanned first unless hashed, then indexed
                    for (const auto& [name, value] : first) {
                        String got;
                        String asked = name;
                        if (!caseSensitive && asked[0] == u'k') asked[0] = u'K';
                        if (!caseSensitive && asked[0] == u'\u212A' &&
                            platform::LowerCaseUnit(asked[0]) == u'k')
                            asked[0] = u'k';
                        ASSERT_EQ(doc->GetValue(1, asked, got), ksValue) << U8(name);
                        EXPECT_EQ(got, value) << U8(name);
                    }
                doc->SetValue(1, first[1].first, u"new");
                String got;
                doc->GetValue(1, first[1].first, got);
                EXPECT_EQ(got, u"new");
            }
}

TEST(XIniEdit, SmallSectionsOfAFileKeptAsItsBytesFindLinesStoredWithTheirNameHash) {
    // A bare line "b=q" that a write turns into "b=q=v" is stored with the hash of its name "b",
    // while the parsed lines around it carry signatures: wherever it stands among them (each place
    // of a block of lines compared at once, and after the last block), it is found by its name.
    TempDir dir;
    for (int at = 1; at <= 9; ++at)
        for (const bool caseSensitive : {true, false}) {
            SCOPED_TRACE("line " + std::to_string(at) + (caseSensitive ? "" : ", without case"));
            std::string text = "\xEF\xBB\xBF[S]\r\n";
            for (int line = 1; line <= 9; ++line)
                text +=
                    line == at ? "b=q\r\n" : "k" + std::to_string(line) + "=" + std::to_string(line) + "\r\n";
            dir.Write("small.ini", text);
            auto doc = LoadXIniFile(dir.Path("small.ini"));
            ASSERT_TRUE(doc);
            doc->AutoSave = false;
            doc->CaseSensitive = caseSensitive;
            doc->SetValue(1, u"b=q", u"v");
            String got;
            ASSERT_EQ(doc->GetValue(1, u"b", got), ksValue);
            EXPECT_EQ(got, u"q=v");
            doc->SetValue(1, u"b", u"w"); // found again: replaced, not appended
            ASSERT_EQ(doc->GetValue(1, u"b", got), ksValue);
            EXPECT_EQ(got, u"w");
            EXPECT_EQ(doc->GetValue(1, at == 9 ? u"k8" : u"k9", got), ksValue);
            EXPECT_EQ(doc->Sections.Lines(1).Count(), 10);
        }
}

TEST(XIniFile, MissingFileGetsAnEmptyDocumentAndIsCreatedOnFirstWrite) {
    TempDir dir;
    {
        auto doc = LoadXIniFile(dir.Path("new.ini"));
        ASSERT_TRUE(doc);
        EXPECT_FALSE(doc->FileExisted);
        EXPECT_EQ(doc->Encoding, teAnsi);
        EXPECT_EQ(Dump(*doc), "<>|\n");
        EXPECT_FALSE(dir.Exists("new.ini"));
        doc->SetValueIn(u"S", u"k", u"v");
    }
    EXPECT_EQ(dir.Read("new.ini"), "[S]\r\nk=v\r\n\r\n");
}

TEST(XIniFile, LoadingAndReleasingWithoutEditsNeverWrites) {
    TempDir dir;
    const std::string odd = "  ; odd\n\n[S]  \r\n  k = v  \r\rx\r\n";
    dir.Write("a.ini", odd);
    for (bool autoSave : {true, false}) {
        auto doc = OpenXIniFile(dir.Path("a.ini"), true, autoSave);
        ASSERT_TRUE(doc);
        String value;
        doc->GetValueIn(u"S", u"k ", value);
        EXPECT_EQ(value, u" v");
    }
    EXPECT_EQ(dir.Read("a.ini"), odd);
}

TEST(XIniFile, AutoSaveWritesEachEditAndForceSaveWritesOnce) {
    TempDir dir;
    dir.Write("a.ini", "[S]\r\na=0\r\n");
    auto doc = LoadXIniFile(dir.Path("a.ini"));
    doc->SetValueIn(u"S", u"a", u"1");
    EXPECT_EQ(dir.Read("a.ini"), "[S]\r\na=1\r\n\r\n");
    doc->SetValueIn(u"S", u"b", u"2");
    EXPECT_EQ(dir.Read("a.ini"), "[S]\r\na=1\r\nb=2\r\n\r\n");
    EXPECT_FALSE(doc->Modified);

    doc->AutoSave = false;
    doc->SetValueIn(u"S", u"c", u"3");
    doc->DeleteKey(1, u"a");
    EXPECT_EQ(dir.Read("a.ini"), "[S]\r\na=1\r\nb=2\r\n\r\n");
    doc->AutoSave = true; // released with AutoSave set: written once, with both edits
    doc.reset();
    EXPECT_EQ(dir.Read("a.ini"), "[S]\r\nb=2\r\nc=3\r\n\r\n");

    doc = OpenXIniFile(dir.Path("a.ini"), true, false);
    doc->SetValueIn(u"S", u"d", u"4");
    doc.reset(); // AutoSave clear: the edit is dropped
    EXPECT_EQ(dir.Read("a.ini"), "[S]\r\nb=2\r\nc=3\r\n\r\n");

    doc = OpenXIniFile(dir.Path("a.ini"), true, false);
    doc->ForceSave(); // written even without edits
    EXPECT_EQ(dir.Read("a.ini"), "[S]\r\nb=2\r\nc=3\r\n\r\n");
    EXPECT_FALSE(doc->Modified);
}

TEST(XIniFile, EveryEncodingIsWrittenBackInItsOwn) {
    TempDir dir;
    struct Case {
        const char* fixture;
        const char* expected; // the fixture with one key changed, in the same encoding
    };
    const Case cases[] = {
        {"encodings/ansi.ini", "encodings/ansi.edited.ini"},
        {"encodings/utf8.ini", "encodings/utf8.edited.ini"},
        {"encodings/utf16le.ini", "encodings/utf16le.edited.ini"},
        {"encodings/utf16be.ini", "encodings/utf16be.edited.ini"},
        {"encodings/utf32le.ini", "encodings/utf16le.edited.ini"},
        {"encodings/utf32be.ini", "encodings/utf16le.edited.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        dir.Write("t.ini", test::FixtureBytes(c.fixture));
        auto doc = LoadXIniFile(dir.Path("t.ini"));
        ASSERT_TRUE(doc);
        EXPECT_TRUE(doc->FileExisted);
        doc->AutoSave = false;
        doc->SetValueIn(u"Colors", u"Background", u"#FFFFFF");
        doc->ForceSave();
        EXPECT_EQ(dir.Read("t.ini"), test::FixtureBytes(c.expected));
    }
}

TEST(XIniFile, EditedFilesAreWrittenAsTheirSerialisedTextEncoded) {
    // What is untouched goes to the file as bytes the text was read from (ANSI, UTF-8) or as the
    // text's own memory (UTF-16LE): edits between untouched runs, and characters of one to four
    // bytes before them, must not shift where those bytes are taken from.
    // Large texts are also parsed in two halves at once: with the size for that lowered, these are,
    // the halves meeting between sections or (with one section much larger than the others) inside
    // a section, among edited lines.
    const String utf8Parts[] = {u"x", u"\u00E9", u"\u20AC", u"\u4E2D", u"\U0001F600"};
    const String ansiParts[] = {u"x", u"\u00E9", u"\u20AC", u"\u00FC"};
    TempDir dir;
    for (int round = 0; round < 9; ++round) {
        const TTextEncoding encoding = std::array{teUtf8, teAnsi, teUtf16LE}[round % 3];
        const bool inHalves = round >= 3;
        const bool oneLarge = round >= 6;
        ini::Tuning tuning;
        if (inHalves) tuning.parallelUnits = 0;
        SCOPED_TRACE(round);
        const auto& parts = encoding == teAnsi ? ansiParts : utf8Parts;
        const std::size_t partCount = encoding == teAnsi ? std::size(ansiParts) : std::size(utf8Parts);
        std::mt19937 rng(3);
        String text = u"; head \u00E9\r\n\r\n";
        for (int s = 0; s < 400; ++s) {
            text += u"[S" + W(std::to_string(s)) + u"]\r\n";
            for (int k = 0; k < (oneLarge && s == 200 ? 6000 : 20); ++k) {
                text += u"k" + W(std::to_string(k)) + u"=";
                for (int i = 0; i < 6; ++i)
                    text += parts[rng() % partCount];
                text += u"\r\n";
            }
            text += u"\r\n";
        }
        ASSERT_TRUE(SaveTextFile(dir.Path("t.ini"), text, encoding));
        auto doc = ini::LoadXIniFile(dir.Path("t.ini"), tuning);
        ASSERT_TRUE(doc);
        doc->AutoSave = false;
        for (int edit = 0; edit < 300; ++edit) {
            String section = u"S" + W(std::to_string(rng() % 420)); // some new ones
            const bool middle = oneLarge && edit % 2 == 0;
            const String key = u"k" + W(std::to_string(middle ? 2700 + rng() % 600 : rng() % 24));
            if (middle) section = u"S200";
            if (rng() % 5 == 0)
                doc->DeleteKey(doc->IndexOfSection(section), key);
            else
                doc->SetValueIn(section, key, parts[rng() % partCount] + u"v");
        }
        const Bytes expected = EncodeText(doc->SerializeText(), encoding);
        doc->ForceSave();
        EXPECT_TRUE(dir.Read("t.ini") == expected);
    }
}

TEST(XIniFile, FilesReadInHalvesReadAsOnePassReadsThem) {
    // Large files are read and parsed in two halves at once, the second half read beside the first,
    // which looks for the line start they meet in among the bytes it reads past the middle. With
    // the sizes for that lowered, every file is: the middle falls anywhere (in a CR LF, in a
    // character of several bytes, in a line longer than the bytes looked at), and the document, its
    // text and what an edit writes must be those of one pass.
    const std::string pieces[] = {"[",
                                  "]",
                                  "[S]\r\n",
                                  "=",
                                  " ",
                                  "\r\n",
                                  "\r",
                                  "\n",
                                  "k=v",
                                  "K=w",
                                  "\xC3\xA9",
                                  "\xE2\x82\xAC",
                                  "\xF0\x9F\x98\x80",
                                  "\xE9",
                                  ";[T]",
                                  "\r\n\r\n",
                                  std::string(40, 'x')};
    TempDir dir;
    std::mt19937 rng(17);
    for (int round = 0; round < 250; ++round) {
        std::string bytes = round % 4 == 0 ? "\xEF\xBB\xBF" : "";
        const int count = static_cast<int>(rng() % (round % 10 == 0 ? 400 : 30));
        for (int i = 0; i < count; ++i)
            bytes += pieces[rng() % std::size(pieces)];
        if (round % 50 == 7) bytes += std::string(1, '\0') + "k=1";
        dir.Write("h.ini", bytes);
        SCOPED_TRACE(::testing::PrintToString(bytes));
        std::string results[6];
        const std::size_t lookaheads[] = {1, 2, 3, 8, 1 << 16};
        for (std::size_t way = 0; way < std::size(results); ++way) {
            ini::Tuning tuning;
            tuning.parallelUnits = way == 0 ? SIZE_MAX : 0;
            if (way > 0) tuning.splitLookahead = lookaheads[way - 1];
            auto doc = ini::LoadXIniFile(dir.Path("h.ini"), tuning);
            ASSERT_TRUE(doc);
            doc->AutoSave = false;
            std::string& result = results[way];
            result =
                std::to_string(doc->Encoding) + (doc->Lossless ? " lossless\n" : " lossy\n") + Dump(*doc);
            doc->SetValueIn(u"S", u"k", u"\u00E9");
            doc->FileName = dir.Path("h-out.ini");
            doc->ForceSave();
            result += dir.Read("h-out.ini");
        }
        for (std::size_t way = 1; way < std::size(results); ++way)
            ASSERT_EQ(results[way], results[0]) << "lookahead " << lookaheads[way - 1];
    }
}

TEST(XIniFile, AFiftyMegabyteLineLoadsAndGoesOutAsItCame) {
    // One line of 50 MB without a break, in the byte form (ANSI and UTF-8) and in UTF-16: it loads,
    // its value reads whole, and an edit elsewhere writes it back byte for byte.
    constexpr std::size_t kValue = std::size_t(50) << 20;
    std::string value(kValue, 'v');
    for (std::size_t at = 1000; at + 3 < kValue; at += 4099) // a character of three bytes now and then
        value.replace(at, 3, "\xE2\x82\xAC");
    const std::string line = "k=" + value;
    std::string utf16(2 + 2 * (2 + kValue / 2), '\0');
    utf16.replace(0, 6, test::B("\xFF\xFEk\0=\0"));
    for (std::size_t at = 6; at < utf16.size(); at += 2)
        utf16[at] = 'w';
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t units; // of the value
    };
    const Case cases[] = {
        {"UTF-8 without a mark, kept as ANSI bytes", line, kValue},
        {"UTF-8", "\xEF\xBB\xBF" + line, kValue - 2 * ((kValue - 1000 - 3) / 4099 + 1)},
        {"UTF-16", utf16, kValue / 2},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("long.ini", c.bytes);
        auto doc = LoadXIniFile(dir.Path("long.ini"));
        ASSERT_TRUE(doc);
        doc->AutoSave = false;
        EXPECT_TRUE(doc->Lossless);
        String read;
        ASSERT_EQ(doc->GetValue(0, u"k", read), ksValue);
        EXPECT_EQ(read.size(), c.units);
        doc->SetValueIn(u"S", u"n", u"1");
        doc->FileName = dir.Path("long-out.ini");
        doc->ForceSave();
        doc.reset();
        const std::string out = dir.Read("long-out.ini");
        const std::string tail = c.bytes.substr(0, 2) == "\xFF\xFE" ? test::B("\r\0\n\0") : "\r\n";
        ASSERT_GE(out.size(), c.bytes.size() + tail.size());
        EXPECT_TRUE(out.compare(0, c.bytes.size(), c.bytes) == 0) << "the long line is written as it came";
        EXPECT_EQ(out.compare(c.bytes.size(), tail.size(), tail), 0);
        auto again = LoadXIniFile(dir.Path("long-out.ini"));
        ASSERT_TRUE(again);
        again->AutoSave = false;
        EXPECT_EQ(again->GetValueIn(u"S", u"n", read), ksValue);
        EXPECT_EQ(read, u"1");
    }
}

TEST(XIniFile, TextCutAtAZeroCharacterIsNeverWrittenBack) {
    TempDir dir;
    struct Case {
        std::string bytes;
    };
    const Case cases[] = {
        {test::B("[S]\r\nk=1\r\n\0[T]\r\nsecret=1\r\n")},
        {test::B("\xFF\xFE[\0S\0]\0\0\0x\0")},
        {test::B("\xFF\xFE[\0S\0]\0x")}, // odd byte count
        // Near the end, for files read in two halves, and at the very end after a long line.
        {test::B("[S]\r\nk=1\r\nl=2\r\nm=3\r\nn=4\r\n[T]\r\nz\0=1\r\n")},
        {test::B("[S]\r\nk=1\r\nname=") + std::string(100, 'a') + test::B("\0")},
    };
    for (const Case& c : cases)
        for (const std::size_t parallel : {kDefaultTuning.parallelUnits, std::size_t(0)}) {
            ini::Tuning tuning;
            tuning.parallelUnits = parallel;
            SCOPED_TRACE(::testing::PrintToString(c.bytes) + (parallel ? "" : " in halves"));
            dir.Write("cut.ini", c.bytes);
            auto doc = ini::LoadXIniFile(dir.Path("cut.ini"), tuning);
            ASSERT_TRUE(doc);
            EXPECT_FALSE(doc->Lossless);
            doc->SetValueIn(u"S", u"k", u"2");
            doc->ForceSave();
            doc.reset();
            EXPECT_EQ(dir.Read("cut.ini"), c.bytes);
        }
}

TEST(XIniFile, MalformedUtf8IsKeptByteForByteAndTheEditApplied) {
    // Bytes that are no UTF-8 (a Latin-1 letter written by another program, a sequence cut short)
    // are written back as they were in every line the edit leaves; the edited value is written as
    // UTF-8, and the layout is the writer's as for any file (a blank line after each section).
    TempDir dir;
    const std::string bom = "\xEF\xBB\xBF", a70(70, 'a'), a120(120, 'a'), a51(51, 'a'), c80(80, 'c');
    struct Case {
        std::string before, after;
    };
    const Case cases[] = {
        {bom + "[S]\r\nname=caf\xE9\r\n", bom + "[S]\r\nname=caf\xE9\r\nk=\xC3\xA9\r\n\r\n"},
        // The same near the start and near the end, for files read in two halves.
        {bom + "[S]\r\nname=caf\xE9\r\n[T]\r\nk=1\r\nl=2\r\nm=3\r\nn=4\r\n",
         bom + "[S]\r\nname=caf\xE9\r\nk=\xC3\xA9\r\n\r\n[T]\r\nk=1\r\nl=2\r\nm=3\r\nn=4\r\n\r\n"},
        {bom + "[S]\r\nk=1\r\nl=2\r\nm=3\r\nn=4\r\n[T]\r\nname=caf\xE9\r\n",
         bom + "[S]\r\nk=\xC3\xA9\r\nl=2\r\nm=3\r\nn=4\r\n\r\n[T]\r\nname=caf\xE9\r\n\r\n"},
        // Lines longer than the blocks the bytes are scanned in, the fault in an earlier block than
        // the line's end, at the very end without a line break, or a sequence cut by the break.
        {bom + "[S]\r\nname=" + a70 + "\xE9" + a70 + "\r\nk=1\r\n",
         bom + "[S]\r\nname=" + a70 + "\xE9" + a70 + "\r\nk=\xC3\xA9\r\n\r\n"},
        {bom + "[S]\r\nk=1\r\nname=" + a120 + "\xE9",
         bom + "[S]\r\nk=\xC3\xA9\r\nname=" + a120 + "\xE9\r\n\r\n"},
        {bom + "[S]\r\nk=1\r\nname=" + a51 + "\xE2\x82\r\n" + c80,
         bom + "[S]\r\nk=\xC3\xA9\r\nname=" + a51 + "\xE2\x82\r\n" + c80 + "\r\n\r\n"},
        // A key whose old line holds a malformed byte: the new line replaces it whole.
        {bom + "[S]\r\nk=\xFF\r\nz=\xFE\r\n", bom + "[S]\r\nk=\xC3\xA9\r\nz=\xFE\r\n\r\n"},
        // Without a mark, the file is ANSI: every byte maps, nothing is escaped.
    };
    for (const Case& c : cases)
        for (const std::size_t parallel : {kDefaultTuning.parallelUnits, std::size_t(0)}) {
            ini::Tuning tuning;
            tuning.parallelUnits = parallel;
            SCOPED_TRACE(::testing::PrintToString(c.before) + (parallel ? "" : " in halves"));
            dir.Write("m.ini", c.before);
            auto doc = ini::LoadXIniFile(dir.Path("m.ini"), tuning);
            ASSERT_TRUE(doc);
            EXPECT_TRUE(doc->Lossless);
            doc->SetValueIn(u"S", u"k", u"\u00E9");
            EXPECT_TRUE(doc->ForceSave());
            doc.reset();
            EXPECT_EQ(dir.Read("m.ini"), c.after);
        }
}

TEST(XIniFile, ReadOnlyTargetKeepsItsContent) {
    TempDir dir;
    dir.Write("ro.ini", "[S]\r\nk=old\r\n");
    std::filesystem::permissions(dir.Native() / "ro.ini", std::filesystem::perms::owner_read);
    {
        auto doc = LoadXIniFile(dir.Path("ro.ini"));
        ASSERT_TRUE(doc);
        doc->SetValueIn(u"S", u"k", u"new");
        EXPECT_FALSE(doc->Modified) << "the failed write is not retried";
    }
    EXPECT_EQ(dir.Read("ro.ini"), "[S]\r\nk=old\r\n");
}

TEST(XIniFile, AnsiFileWhoseWrittenTextWouldStartWithAMarkKeepsItsContent) {
    // Leading blanks and blank lines are not written back, so an ANSI file can come to start with bytes
    // that form a byte-order mark; written, it would read back as UTF-8 or UTF-16 and be garbled.
    TempDir dir;
    struct Case {
        std::string bytes;
        std::string written; // empty: the file must keep its content
    };
    const Case cases[] = {
        {"\r\n\xEF\xBB\xBF; note\r\n[S]\r\nk=1\r\n", ""},
        {"  \xFF\xFE; note\r\n[S]\r\nk=1\r\n", ""},
        {"\r\n\t\xFE\xFF; note\r\n[S]\r\nk=1\r\n", ""},
        {"\r\n\xFF; note\r\n[S]\r\nk=1\r\n", "\xFF; note\r\n\r\n[S]\r\nk=2\r\n\r\n"}, // part of a mark only
        {"\r\n\xEF\xBB; note\r\n[S]\r\nk=1\r\n", "\xEF\xBB; note\r\n\r\n[S]\r\nk=2\r\n\r\n"},
        {"\xFF; \xFF\xFE\r\n[S]\r\nk=1\r\n", "\xFF; \xFF\xFE\r\n\r\n[S]\r\nk=2\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        dir.Write("m.ini", c.bytes);
        auto doc = LoadXIniFile(dir.Path("m.ini"));
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->Encoding, teAnsi);
        doc->AutoSave = false;
        doc->SetValueIn(u"S", u"k", u"2");
        doc->ForceSave();
        doc.reset();
        EXPECT_EQ(dir.Read("m.ini"), c.written.empty() ? c.bytes : c.written);
    }
    // A document for a missing file whose first line a caller makes such characters.
    bool lossless = true;
    const String mark = DecodeText(teAnsi, "\xFF\xFE", 2, lossless);
    auto doc = LoadXIniFile(dir.Path("new.ini"));
    ASSERT_TRUE(doc);
    doc->SetValueIn(u"", mark + u"k", u"1");
    EXPECT_FALSE(dir.Exists("new.ini"));
}

TEST(XIniEdit, LinesWrittenAgainAndAgainKeepTheirLatestValues) {
    // Each edit stores a new line and leaves the old one unused; the unused text is dropped from time
    // to time, and the lines still in use must come through that unchanged. Both forms of a section:
    // parsed from text, and kept as the bytes of a UTF-8 file.
    TempDir dir;
    dir.Write("again.ini", "\xEF\xBB\xBF[S]\r\na=1\r\nkeep=me\r\nb=2\r\n\r\n");
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "kept as bytes" : "parsed");
        auto doc =
            kept ? LoadXIniFile(dir.Path("again.ini")) : Parsed(u"[S]\r\na=1\r\nkeep=me\r\nb=2\r\n\r\n");
        ASSERT_TRUE(doc);
        doc->AutoSave = false;
        const int s = doc->IndexOfSection(u"S");
        String a, b;
        for (int i = 0; i < 3000; ++i) {
            a = String(40, u'a') + W(std::to_string(i));
            b = String(i % 7, u'b') + W(std::to_string(i * 3));
            doc->SetValue(s, u"a", a);
            doc->SetValue(s, u"b", b);
            // A deletion takes a kept section as a line list: the kept form is only rewritten. Either
            // way "c" ends as the last line.
            if (i % 100 == 0 && !kept) doc->DeleteKey(s, u"c");
            if (i % 100 == 50) doc->SetValue(s, u"c", u"x" + a);
        }
        EXPECT_EQ(U8(doc->SerializeText()), U8(u"[S]\r\na=" + a + u"\r\nkeep=me\r\nb=" + b + u"\r\nc=x" +
                                               String(40, u'a') + u"2950\r\n\r\n"));
    }
}

TEST(XIniEdit, RandomEditsOfParsedDocumentsWriteWhatAPlainModelWrites) {
    // Whole documents in every form the engine keeps them in (the bytes of a UTF-8 or ANSI file, the
    // text of a UTF-16 file or the text a caller parses, and sections taken out as line lists),
    // parsed in one pass or in halves, with sections small, large enough for the key index, and
    // hashed while parsed, edited at random through every kind of edit, with and without case, and
    // compared with the plain model: the answers to lookups, the written text and file, and the
    // lines in the end.
    TempDir dir;
    const String keys[] = {u"a",      u"A",      u"b", u"Key1", u"key1",      u"k=v",
                           u"\u00E4", u"\u00C4", u"",  u"x y",  u"\U0001F600"};
    const String names[] = {u"S", u"s", u"T", u"\u00C4", u"\uFFFDC", u""};
    const char16_t* const pieces[] = {u"a=1",
                                      u"A=2",
                                      u"b",
                                      u"Key1=3",
                                      u"key1 = 4",
                                      u"k=v=5",
                                      u"\u00E4=6",
                                      u"=7",
                                      u"x y=8",
                                      u"; c",
                                      u"  a=9 ",
                                      u"\u00C4",
                                      u"\U0001F600=\U0001F600"};
    const char16_t* const breaks[] = {u"\r\n", u"\r\n", u"\r\n", u"\n", u"\r", u"\r\n\r\n", u" \r\n"};
    std::mt19937 rng(5);
    const auto randomText = [&](int maxSections) {
        String text;
        for (int s = 0, sections = static_cast<int>(rng() % maxSections); s <= sections; ++s) {
            if (s > 0) {
                const String& name = names[rng() % std::size(names)];
                text += (name[0] == CommentedSectionMark ? u";[" + name.substr(1) : u"[" + name) + u"]";
                text += rng() % 4 ? u"" : u" rest";
                text += breaks[rng() % std::size(breaks)];
            }
            const int lines = static_cast<int>(rng() % (rng() % 3 == 0 ? 400 : 12));
            for (int i = 0; i < lines; ++i)
                text += String(pieces[rng() % std::size(pieces)]) + breaks[rng() % std::size(breaks)];
        }
        return text;
    };
    enum Form { kUtf8File, kAnsiFile, kUtf16LeFile, kUtf16BeFile, kParsedText, kTakenOut, kForms };
    const char* const formNames[] = {"UTF-8 file",    "ANSI file",   "UTF-16LE file",
                                     "UTF-16BE file", "parsed text", "sections taken out as lists"};
    for (int round = 0; round < 72; ++round) {
        const Form form = static_cast<Form>(round % kForms);
        String text = randomText(6);
        // ANSI holds the text's characters only below U+0100 (where the test's code pages agree).
        if (form == kAnsiFile) std::erase_if(text, [](char16_t c) { return c >= 0x100; });
        // Every form in one pass and in halves, with and without hashing while parsed: 24 cases,
        // three rounds each.
        const bool halves = round / kForms % 2 != 0;
        const bool hashed = round / (2 * kForms) % 2 != 0;
        ini::Tuning tuning;
        tuning.parallelUnits = halves ? 0 : SIZE_MAX;
        if (hashed) tuning.hashedSectionLines = 4;
        SCOPED_TRACE(std::to_string(round) + ", " + formNames[form] + (halves ? ", in halves" : "") +
                     (hashed ? ", hashed while parsed" : ""));
        // The document is read from a file, so that what stays untouched is written back from what
        // it was read from.
        const TTextEncoding encoding = form == kAnsiFile      ? teAnsi
                                       : form == kUtf16LeFile ? teUtf16LE
                                       : form == kUtf16BeFile ? teUtf16BE
                                                              : teUtf8;
        ASSERT_TRUE(SaveTextFile(dir.Path("t.ini"), text, encoding));
        std::unique_ptr<TXIniFile> doc;
        if (form == kParsedText) {
            doc = Parsed(text, tuning);
            doc->FileName = dir.Path("t.ini");
            doc->Encoding = encoding;
        } else {
            doc = ini::LoadXIniFile(dir.Path("t.ini"), tuning);
        }
        ASSERT_TRUE(doc);
        doc->AutoSave = false;
        if (form == kTakenOut)
            for (int s = 0; s < doc->Sections.Count(); ++s)
                doc->Sections.Lines(s);
        IniModel model = IniModel::Parsed(text);
        for (int step = 0; step < 400; ++step) {
            SCOPED_TRACE(step);
            const bool cs = rng() % 3 != 0;
            doc->CaseSensitive = model.caseSensitive = cs;
            const int s = static_cast<int>(rng() % model.sections.size());
            StringList& lines = model.sections[static_cast<std::size_t>(s)].lines;
            const String key = keys[rng() % std::size(keys)];
            const String value = W("v" + std::to_string(step)) + (rng() % 8 ? u"" : u"=\r\nx");
            const int line = lines.empty() ? 0 : static_cast<int>(rng() % lines.size());
            switch (rng() % 14) {
            case 0:
            case 1:
            case 2:
            case 3:
                doc->SetValue(s, key, value);
                model.SetValue(s, key, value);
                break;
            case 4:
                doc->DeleteKey(s, key);
                model.DeleteKey(s, key);
                break;
            case 5: {
                const String& name = names[rng() % std::size(names)];
                doc->SetValueIn(name, key, value);
                model.SetValueIn(name, key, value);
                break;
            }
            case 6: // changes from outside, through the live list
                doc->SectionLines(s)->Add(key + u"=o" + value);
                lines.push_back(key + u"=o" + value);
                break;
            case 7:
                if (lines.empty()) break;
                doc->SectionLines(s)->Put(line, key + u"=p");
                lines[static_cast<std::size_t>(line)] = key + u"=p";
                break;
            case 8:
                if (lines.empty()) break;
                doc->SectionLines(s)->Delete(line);
                lines.erase(lines.begin() + line);
                break;
            case 9:
                if (rng() % 4) break;
                if (rng() % 2 && s > 0) {
                    doc->DeleteSection(s);
                    model.sections.erase(model.sections.begin() + s);
                } else {
                    const String& name = names[rng() % std::size(names)];
                    doc->InsertSection(s + 1, name,
                                       std::make_unique<TLineList>(StringList{u"", key + u"=i"}));
                    model.sections.insert(model.sections.begin() + s + 1, {name, {u"", key + u"=i"}});
                }
                break;
            case 10: { // the current-section style, as presets are applied and read
                const String& name = names[rng() % std::size(names)];
                doc->SetSection(name);
                const bool write = rng() % 2 != 0;
                doc->Mode = write ? imWrite : imRead;
                const String got = doc->ValueString(key, value);
                String expected = value;
                if (write) {
                    model.SetValueIn(name, key, value);
                } else if (String stored;
                           model.GetValue(model.IndexOfSection(name), key, stored) == ksValue) {
                    expected = stored;
                }
                ASSERT_EQ(U8(got), U8(expected));
                break;
            }
            case 11: { // a second text, going on from the end of the first one and the edits
                if (rng() % 8) break;
                const String more = randomText(3);
                doc->Parse(more);
                model.ParseMore(more);
                break;
            }
            default: {
                String got, expected;
                const TKeyStatus status = doc->GetValue(s, key, got);
                ASSERT_EQ(status, model.GetValue(s, key, expected));
                ASSERT_EQ(U8(got), U8(expected));
            }
            }
            if (step % 50 == 0) {
                ASSERT_EQ(U8(doc->SerializeText()), U8(model.Written()));
            }
        }
        ASSERT_EQ(U8(doc->SerializeText()), U8(model.Written()));
        doc->ForceSave();
        EXPECT_TRUE(dir.Read("t.ini") == EncodeText(model.Written(), encoding));
        ASSERT_EQ(doc->Sections.Count(), static_cast<int>(model.sections.size()));
        for (int s = 0; s < doc->Sections.Count(); ++s) {
            EXPECT_EQ(U8(doc->Sections.Name(s)), U8(model.sections[static_cast<std::size_t>(s)].name));
            EXPECT_EQ(doc->Sections.Lines(s).Lines(), model.sections[static_cast<std::size_t>(s)].lines);
        }
    }
}

TEST(XIniEdit, ParsedSectionEditedInPlaceWritesWhatALinearModelDoes) {
    // A section the parser filled is edited without ever being asked for its lines as strings, so
    // the edits, the plain scan or the key index, and the writer all work on the lines as they
    // refer to the text. Names such as Key10 and Key20 look alike to the scan's first filter.
    for (const int size : {40, 300}) { // scanned, indexed
        SCOPED_TRACE(size);
        std::mt19937 rng(11);
        String text = u"; lead\r\n[Big]  ; rest\r\n";
        IniModel model;
        model.sections[0].lines.push_back(u"; lead");
        model.sections.push_back({u"Big", {u"  ; rest"}});
        StringList& big = model.sections[1].lines;
        for (int i = 0; i < size; ++i) {
            const String line = W("Key" + std::to_string(i % (size * 5 / 6)) + "=v" + std::to_string(i));
            text += (i % 7 == 0 ? u"  " : u"") + line + u"\r\n"; // indented lines are stripped
            big.push_back(line);
        }
        text += u"[Tail]\r\nt=1\r\n";
        model.sections.push_back({u"Tail", {u"", u"t=1"}});
        auto doc = Parsed(text);
        for (int step = 0; step < 3000; ++step) {
            const String key = W("Key" + std::to_string(rng() % static_cast<unsigned>(size + size / 16)));
            const String value = W("s" + std::to_string(step));
            switch (rng() % 3) {
            case 0: {
                doc->SetValue(1, key, value);
                model.SetValue(1, key, value);
                break;
            }
            case 1: {
                doc->DeleteKey(1, key);
                model.DeleteKey(1, key);
                break;
            }
            default: {
                String got, expected;
                ASSERT_EQ(doc->GetValue(1, key, got), model.GetValue(1, key, expected)) << step;
                ASSERT_EQ(got, expected) << step;
            }
            }
        }
        String expected = u"; lead\r\n\r\n[Big]";
        for (const String& line : model.sections[1].lines)
            expected += line + u"\r\n";
        expected += u"\r\n[Tail]\r\nt=1\r\n\r\n";
        EXPECT_EQ(U8(doc->SerializeText()), U8(expected));
        EXPECT_EQ(U8(model.Written()), U8(expected));
        EXPECT_EQ(doc->SectionLines(1)->Lines(), model.sections[1].lines);
    }
}

} // namespace
} // namespace zanvo
