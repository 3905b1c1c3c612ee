// libFuzzer target for the INI engine.
//
// Any bytes: mark detection, decoding and parsing must not crash, and the document written back (text,
// then bytes in its encoding) must read again as the same document. Then a few edits chosen from the
// input run, each compared with a plain first-match scan of the same lines (which also checks the key
// index of large sections and the section name table), and the edited document is written and read
// back once more. For one input in four the bytes are also stored as a file, loaded, edited and
// saved: the file must then hold exactly the edited document's text in its encoding (the parts the
// edits left alone are copied from the bytes read), or stay as it was when it may not be written; and
// the same lookups and edits on a second load, whose sections are all taken as line lists, must give
// the same answers and text.
#include "XIniFileFuzz.h"

#include "IniModel.h"

#include "foundation/TextEncoding.h"
#include "ini/Tuning.h"
#include "ini/XIniFile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#if defined(_WIN32)
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif
#include <fstream>
#include <iterator>

namespace zanvo::fuzz {
namespace {

// The edits are read from the end of the input backwards, so the front of an input stays an ordinary
// INI file and every seed drives edits too.
class TailReader {
public:
    TailReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    unsigned Byte() { return used_ < size_ ? data_[size_ - 1 - used_++] : 0u; }
    // A number below `n` (n > 0).
    std::size_t Below(std::size_t n) {
        const std::size_t high = Byte();
        return (high << 8 | Byte()) % n;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t used_ = 0;
};

std::string Num(std::size_t n) {
    return std::to_string(n);
}

std::string Hex(unsigned unit) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", unit & 0xFFFFu);
    return text;
}

// ---- the plain model the engine's answers are compared with ------------------------------------

// The lines of a section, as copies: asking the document for a section's list makes a section kept
// as the text it was read from a plain list, and the edits are meant to run on both forms.
StringList Snapshot(const TXIniFile& doc, int section) {
    StringList lines;
    doc.CopySectionLines(section, lines);
    return lines;
}

String NameOf(const String& line) {
    return line.substr(0, line.find(u'='));
}

// The document's sections and case rule as a plain model.
test::IniModel ModelOf(const TXIniFile& doc) {
    test::IniModel model;
    model.caseSensitive = doc.CaseSensitive;
    model.sections.clear();
    for (int s = 0; s < doc.Sections.Count(); ++s)
        model.sections.push_back({doc.Sections.Name(s), Snapshot(doc, s)});
    return model;
}

// ---- whether text written from a document reads back as that document ------------------------

bool HasBreakOrZero(const String& text) {
    return text.find_first_of(String(u"\r\n\0", 3)) != String::npos;
}

bool BlankUnit(char16_t unit) {
    return unit <= 32;
}

// A body line that parsing gives back unchanged.
bool BodyLineReadsBack(const String& line) {
    if (line.empty() || BlankUnit(line.front()) || BlankUnit(line.back()) || HasBreakOrZero(line))
        return false;
    if (line[0] == u'[') return false;
    return !(line.size() > 1 && line[0] == u';' && line[1] == u'[');
}

// Whether every section name and line of `doc` is one that reading the written text stores as it is.
// What the parser makes always is; edits can store lines that are not (a key starting with "[", a
// line break inside a value).
bool ReadsBackUnchanged(const TXIniFile& doc) {
    for (int s = 0; s < doc.Sections.Count(); ++s) {
        const String& name = doc.Sections.Name(s);
        const StringList lines = Snapshot(doc, s);
        if (lines.empty()) return false;
        if (s == 0) {
            if (!lines[0].empty()) return false; // never written
        } else {
            const bool commented = !name.empty() && name[0] == CommentedSectionMark;
            if (HasBreakOrZero(name) || name.find(u']', commented ? 1 : 0) != String::npos) return false;
            if (HasBreakOrZero(lines[0])) return false;
            if (!commented && !lines[0].empty() && BlankUnit(lines[0].back())) return false;
        }
        for (std::size_t i = 1; i < lines.size(); ++i)
            if (!BodyLineReadsBack(lines[i])) return false;
    }
    return true;
}

// Where two documents first differ in their sections and lines, or "".
std::string Difference(const TXIniFile& a, const TXIniFile& b) {
    if (a.Sections.Count() != b.Sections.Count())
        return "section count " + Num(a.Sections.Count()) + " vs " + Num(b.Sections.Count());
    for (int s = 0; s < a.Sections.Count(); ++s) {
        if (a.Sections.Name(s) != b.Sections.Name(s)) return "name of section " + Num(s);
        const StringList x = Snapshot(a, s);
        const StringList y = Snapshot(b, s);
        if (x.size() != y.size())
            return "line count of section " + Num(s) + ": " + Num(x.size()) + " vs " + Num(y.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            if (x[i] != y[i]) return "line " + Num(i) + " of section " + Num(s);
    }
    return std::string();
}

// Writes `doc` as the engine does (text, then bytes in its encoding) and reads the bytes into `back`.
// `written` is cleared when the writer would refuse the bytes because they would read back in another
// encoding; `back` then stays empty.
std::string WriteAndRead(const TXIniFile& doc, TXIniFile& back, bool& written) {
    back.AutoSave = false;
    const String text = doc.SerializeText();
    const Bytes bytes = EncodeText(text, doc.Encoding);
    written = ReadsBackAs(bytes, doc.Encoding);
    if (!written) return std::string();
    std::size_t mark = 0;
    const TTextEncoding encoding = DetectBOM(bytes.data(), bytes.size(), mark);
    const TTextEncoding expected =
        (doc.Encoding == teUtf32LE || doc.Encoding == teUtf32BE) ? teUtf16LE : doc.Encoding;
    if (encoding != expected)
        return "written in encoding " + Num(doc.Encoding) + ", read back as " + Num(encoding);
    bool lossless = true;
    const String again = DecodeText(encoding, bytes.data() + mark, bytes.size() - mark, lossless);
    if (again != text) {
        std::size_t at = 0;
        while (at < again.size() && at < text.size() && again[at] == text[at])
            ++at;
        return "the written text does not decode to itself: from unit " + Num(at) + " of " +
               Num(text.size()) + " (U+" + Hex(at < text.size() ? text[at] : 0) + " read as U+" +
               Hex(at < again.size() ? again[at] : 0) + ")";
    }
    if (!lossless) return "the written text does not decode losslessly";
    back.Encoding = encoding;
    back.Parse(again);
    return std::string();
}

class Checker {
public:
    Checker(const std::uint8_t* data, std::size_t size) : data_(data), size_(size), in_(data, size) {}
    std::string Run();

private:
    String MadeUp();
    String Recased(String name);
    String SectionName();
    String KeyOf(int section);
    void Set();
    void SetCurrent();
    void Delete();
    void ReplaceSectionData();
    void Look();
    void RemoveSection();
    void ChangeOutside();
    void CheckLines(int section, const StringList& expected, const char* what);
    void CheckValue(int section, const String& key, const char* what);
    void Fail(std::string message) {
        if (failure_.empty()) failure_ = std::move(message);
    }

    const std::uint8_t* data_;
    std::size_t size_;
    TailReader in_;
    TXIniFile doc_;
    TTextEncoding encoding_ = teAnsi;
    std::string failure_;
};

// A short string made of a slice of the input, decoded the way the document was, so that it can be
// written in the document's encoding.
String Checker::MadeUp() {
    const std::size_t length = in_.Byte() % 24;
    if (size_ == 0) return String();
    const std::size_t offset = in_.Below(size_);
    const std::size_t n = std::min(length, size_ - offset);
    bool lossless = true;
    return DecodeText(encoding_, reinterpret_cast<const char*>(data_) + offset, n, lossless);
}

// The name as it is, upper-cased or lower-cased. In an ANSI document only ASCII letters change: other
// case pairs may lie outside the code page and would be written as its default character.
String Checker::Recased(String name) {
    const unsigned how = in_.Byte() % 3;
    if (how == 0) return name;
    for (char16_t& c : name) {
        if (encoding_ == teAnsi && c >= 0x80) continue;
        c = how == 1 ? platform::UpperCaseUnit(c) : platform::LowerCaseUnit(c);
    }
    return name;
}

String Checker::SectionName() {
    if (in_.Byte() % 4 == 0) return MadeUp();
    return Recased(doc_.Sections.Name(static_cast<int>(in_.Below(doc_.Sections.Count()))));
}

String Checker::KeyOf(int section) {
    const int count = static_cast<int>(Snapshot(doc_, section).size());
    if (count < 2 || in_.Byte() % 4 == 0) return MadeUp();
    const StringList lines = Snapshot(doc_, section);
    return Recased(NameOf(lines[1 + in_.Below(lines.size() - 1)]));
}

void Checker::CheckLines(int section, const StringList& expected, const char* what) {
    if (section < 0 || section >= doc_.Sections.Count()) {
        Fail(std::string(what) + ": section " + Num(section) + " is missing");
        return;
    }
    const StringList got = Snapshot(doc_, section);
    if (got != expected)
        Fail(std::string(what) + ": section " + Num(section) + " holds " + Num(got.size()) +
             " lines, expected " + Num(expected.size()) + " (or different ones)");
}

// GetValue against the model.
void Checker::CheckValue(int section, const String& key, const char* what) {
    String wantValue;
    const TKeyStatus want = ModelOf(doc_).GetValue(section, key, wantValue);
    String got = u"junk";
    const TKeyStatus status = doc_.GetValue(section, key, got);
    if (status != want || got != wantValue)
        Fail(std::string(what) + ": GetValue in section " + Num(section) + " answers status " + Num(status) +
             ", a scan of the lines " + Num(want));
}

void Checker::Set() {
    const String section = SectionName();
    test::IniModel model = ModelOf(doc_);
    const int index = model.IndexOfSection(section);
    const String key = KeyOf(index >= 0 ? index : 0);
    const String value = MadeUp();
    model.SetValueIn(section, key, value);
    const StringList& expected =
        model.sections.at(static_cast<std::size_t>(index >= 0 ? index : model.sections.size() - 1)).lines;
    const int count = doc_.Sections.Count();
    doc_.SetValueIn(section, key, value);
    const int at = index >= 0 ? index : count;
    if (doc_.Sections.Count() != (index >= 0 ? count : count + 1)) return Fail("SetValueIn: section count");
    if (doc_.Sections.Name(at) != (index >= 0 ? doc_.Sections.Name(index) : section))
        return Fail("SetValueIn: section name");
    CheckLines(at, expected, "SetValueIn");
    if (key.find(u'=') == String::npos) {
        String got;
        if (doc_.GetValueIn(section, key, got) != ksValue || got != value)
            Fail("SetValueIn: the value set does not read back");
    }
}

void Checker::SetCurrent() {
    const String section = SectionName();
    doc_.SetSection(section);
    test::IniModel model = ModelOf(doc_);
    const int index = model.IndexOfSection(section);
    if (doc_.SectionIndex != index) return Fail("SetSection: index " + Num(doc_.SectionIndex));
    const String key = KeyOf(index >= 0 ? index : 0);
    const String value = MadeUp();
    const int count = doc_.Sections.Count();
    model.SetValueIn(section, key, value);
    const StringList& expected =
        model.sections.at(static_cast<std::size_t>(index >= 0 ? index : count)).lines;
    doc_.Mode = imWrite;
    if (doc_.ValueString(key, value) != value) Fail("ValueString in imWrite: result");
    doc_.Mode = imRead;
    const int at = index >= 0 ? index : count;
    if (doc_.SectionIndex != at) return Fail("ValueString: current section " + Num(doc_.SectionIndex));
    CheckLines(at, expected, "ValueString");
    if (key.find(u'=') == String::npos && doc_.ValueString(key, u"\uFFFFdefault") != value)
        Fail("ValueString: the value written does not read back");
}

void Checker::Delete() {
    const int index = static_cast<int>(in_.Below(doc_.Sections.Count()));
    const String key = KeyOf(index);
    test::IniModel model = ModelOf(doc_);
    model.DeleteKey(index, key);
    const StringList& expected = model.sections[static_cast<std::size_t>(index)].lines;
    doc_.DeleteKey(index, key);
    CheckLines(index, expected, "DeleteKey");
}

void Checker::ReplaceSectionData() {
    const String section = SectionName();
    doc_.SetSection(section);
    const int index = doc_.SectionIndex;
    const int count = doc_.Sections.Count();
    StringList lines;
    for (unsigned n = in_.Byte() % 5; n > 0; --n)
        lines.push_back(MadeUp());
    StringList expected{String()};
    for (String& line : test::ThroughText(lines))
        expected.push_back(std::move(line));
    doc_.Mode = imWrite;
    doc_.SectionData(lines);
    const int at = index >= 0 ? index : count;
    if (doc_.SectionIndex != at ||
        doc_.Sections.Name(at) != (index >= 0 ? doc_.Sections.Name(index) : section))
        return Fail("SectionData in imWrite: section " + Num(doc_.SectionIndex));
    CheckLines(at, expected, "SectionData in imWrite");
    doc_.Mode = imRead;
    StringList read{u"kept"};
    doc_.SectionData(read);
    expected[0] = u"kept";
    if (read != expected) Fail("SectionData in imRead does not give the lines written");
}

// Lookups in the largest section, where the key index answers, and of section names.
void Checker::Look() {
    int largest = 0;
    for (int s = 1; s < doc_.Sections.Count(); ++s)
        if (Snapshot(doc_, s).size() > Snapshot(doc_, largest).size()) largest = s;
    for (int probe = 0; probe < 4; ++probe)
        CheckValue(largest, KeyOf(largest), "lookup");
    const String name = SectionName();
    if (doc_.IndexOfSection(name) != ModelOf(doc_).IndexOfSection(name))
        Fail("IndexOfSection differs from the model");
}

void Checker::RemoveSection() {
    const int count = doc_.Sections.Count();
    const int index = static_cast<int>(in_.Below(count + 1));
    const String next = index + 1 < count ? doc_.Sections.Name(index + 1) : String();
    doc_.DeleteSection(index);
    const bool removed = index > 0 && index < count;
    if (doc_.Sections.Count() != (removed ? count - 1 : count)) return Fail("DeleteSection: section count");
    if (removed && index < doc_.Sections.Count() && doc_.Sections.Name(index) != next)
        Fail("DeleteSection: the next section did not move down");
}

// A change through the live list, as callers of SectionLines make: the list becomes a plain list and
// the key index is dropped.
void Checker::ChangeOutside() {
    const int index = static_cast<int>(in_.Below(doc_.Sections.Count()));
    TLineList* lines = doc_.SectionLines(index);
    StringList expected = lines->Lines();
    const String line = MadeUp();
    const int at = static_cast<int>(in_.Below(expected.size() + 1));
    switch (in_.Byte() % 3) {
    case 0:
        lines->Add(line);
        expected.push_back(line);
        break;
    case 1:
        lines->Insert(at, line);
        expected.insert(expected.begin() + at, line);
        break;
    default:
        if (at < static_cast<int>(expected.size())) {
            lines->Put(at, line);
            expected[static_cast<std::size_t>(at)] = line;
        }
        break;
    }
    if (lines->Lines() != expected) Fail("a change through SectionLines");
}

std::string Checker::Run() {
    const char* bytes = reinterpret_cast<const char*>(data_);
    std::size_t mark = 0;
    encoding_ = DetectBOM(bytes, size_, mark);
    bool lossless = true;
    const String text = DecodeText(encoding_, bytes + mark, size_ - mark, lossless);
    doc_.AutoSave = false;
    doc_.Encoding = encoding_;
    doc_.Parse(text);
    if (ModelOf(doc_).sections != test::IniModel::Parsed(text).sections)
        return "the document is not what the plain model reads in the text";
    if (doc_.SerializeText() != ModelOf(doc_).Written())
        return "the document is written otherwise than the plain model writes it";

    // What the parser makes is written and read back unchanged.
    if (!ReadsBackUnchanged(doc_)) return "the parser stored a name or line that does not read back";
    {
        TXIniFile back;
        bool written = true;
        std::string problem = WriteAndRead(doc_, back, written);
        if (problem.empty() && written) problem = Difference(doc_, back);
        if (!problem.empty()) return "read back after parsing: " + problem;
    }
    // Sections that stood in the text exactly as they are written go out as that text; written line
    // by line instead (taking lines out as strings ends that path), the text is the same.
    {
        TXIniFile twin;
        twin.AutoSave = false;
        twin.Parse(text);
        const String whole = twin.SerializeText();
        // Parsed in two halves at once (as large texts are), the text gives the same document.
        ini::Tuning inHalves;
        inHalves.parallelUnits = 0;
        const auto halves = ini::NewDocument(inHalves);
        halves->AutoSave = false;
        halves->Parse(text);
        if (halves->SerializeText() != whole) return "parsed in halves, the text is written otherwise";
        if (std::string problem = Difference(*halves, twin); !problem.empty())
            return "parsed in halves: " + problem;
        for (int s = 0; s < twin.Sections.Count(); ++s)
            twin.Sections.Lines(s).Lines();
        if (twin.SerializeText() != whole) return "a section written as its text differs from its lines";
    }

    doc_.CaseSensitive = in_.Byte() % 4 != 0;
    for (unsigned edits = in_.Byte() % 9; edits > 0 && failure_.empty(); --edits) {
        switch (in_.Byte() % 9) {
        case 0:
        case 1:
            Set();
            break;
        case 2:
            SetCurrent();
            break;
        case 3:
            Delete();
            break;
        case 4:
            ReplaceSectionData();
            break;
        case 5:
            Look();
            break;
        case 6:
            RemoveSection();
            break;
        case 7:
            ChangeOutside();
            break;
        default:
            doc_.CaseSensitive = !doc_.CaseSensitive;
            Look();
            break;
        }
    }
    if (!failure_.empty()) return failure_;

    // Written from its references into the text, or from its lines taken out as strings, the edited
    // document is the same text, the one the plain model writes.
    {
        const String fromText = doc_.SerializeText();
        if (fromText != ModelOf(doc_).Written())
            return "the edited document is written otherwise than the plain model writes it";
        for (int s = 0; s < doc_.Sections.Count(); ++s)
            doc_.Sections.Lines(s).Lines();
        if (doc_.SerializeText() != fromText)
            return "an edited section written from the text differs from its lines";
    }

    // The edited document: written and read back it is the same document when all it holds reads
    // back as it is; otherwise the first read gives a document that then stays as it is.
    TXIniFile once;
    bool written = true;
    std::string problem = WriteAndRead(doc_, once, written);
    if (!problem.empty()) return "read back after edits: " + problem;
    if (!written) return std::string();
    if (ReadsBackUnchanged(doc_)) {
        problem = Difference(doc_, once);
        if (!problem.empty()) return "read back after edits: " + problem;
        return std::string();
    }
    if (!ReadsBackUnchanged(once)) return "a document read back holds a line that does not read back";
    TXIniFile twice;
    problem = WriteAndRead(once, twice, written);
    if (problem.empty() && written) problem = Difference(once, twice);
    if (!problem.empty()) return "read back twice after edits: " + problem;
    return std::string();
}

} // namespace

namespace {

// The engine's name for a file of this machine: the path itself on Windows, its Z: form elsewhere.
String EnginePath(const std::filesystem::path& path) {
#if defined(_WIN32)
    return path.u16string();
#else
    String name = u"Z:" + path.u16string();
    for (char16_t& c : name)
        if (c == u'/') c = u'\\';
    return name;
#endif
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The input as a file, loaded, edited and saved: the saved bytes are what encoding the edited
// document's text gives, and a document that may not be written leaves the file as it was. The file
// is loaded twice: as the engine keeps it (the sections of a UTF-8 or ANSI file as the file's bytes,
// parsed in halves for some inputs) and with every section taken as a line list at once. The same
// lookups and edits must give both the same answers and the same text.
std::string CheckFile(const std::uint8_t* data, std::size_t size) {
    TailReader in(data, size);
    if (in.Byte() % 4 != 0) return std::string();
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("zanvo-fuzz-" + std::to_string(::getpid()) + ".ini");
    const std::string original(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(original.data(), static_cast<std::streamsize>(original.size()));
    }
    std::string problem;
    ini::Tuning tuning;
    if (in.Byte() % 2) {
        tuning.parallelUnits = 16;
        tuning.splitLookahead = 1 + in.Byte() % 8; // the second half read beside the first
    }
    if (in.Byte() % 2) tuning.hashedSectionLines = 4;
    auto doc = ini::LoadXIniFile(EnginePath(file), tuning);
    auto plain = LoadXIniFile(EnginePath(file));
    if (doc && plain) {
        doc->AutoSave = plain->AutoSave = false;
        if (in.Byte() % 2) doc->CaseSensitive = plain->CaseSensitive = false;
        for (int s = 0; s < plain->Sections.Count(); ++s)
            plain->Sections.Lines(s);
        const auto compare = [&](const String& name, const String& key, const char* what) {
            String a, b;
            if (doc->GetValueIn(name, key, a) != plain->GetValueIn(name, key, b) || a != b)
                problem = std::string(what) + ": the two loads answer differently";
        };
        for (unsigned edits = 1 + in.Byte() % 6; edits > 0 && problem.empty(); --edits) {
            const int section =
                static_cast<int>(in.Below(static_cast<std::size_t>(plain->Sections.Count()) + 1));
            const String name =
                section < plain->Sections.Count() ? plain->Sections.Name(section) : String(u"New");
            String key = u"k" + String(1, static_cast<char16_t>(u'a' + in.Byte() % 26));
            if (section < plain->Sections.Count() && plain->Sections.Lines(section).Count() > 1 &&
                in.Byte() % 2) {
                const TLineList& lines = plain->Sections.Lines(section);
                key = NameOf(String(lines.View(static_cast<int>(in.Below(lines.Count())))));
            }
            compare(name, key, "lookup");
            const String value = u"v" + String(1, static_cast<char16_t>(u'0' + in.Byte() % 10));
            if (in.Byte() % 4 == 0) {
                const int index = doc->IndexOfSection(name);
                doc->DeleteKey(index, key);
                plain->DeleteKey(index, key);
            } else {
                doc->SetValueIn(name, key, value);
                plain->SetValueIn(name, key, value);
            }
            compare(name, key, "after an edit");
        }
        if (problem.empty() && doc->SerializeText() != plain->SerializeText())
            problem = "the two loads give different texts after the same edits";
        if (problem.empty() && (doc->Lossless != plain->Lossless || doc->Encoding != plain->Encoding))
            problem = "the two loads differ in Lossless or Encoding";
        std::string expected = original;
        if (doc->Lossless) {
            const Bytes text = EncodeText(plain->SerializeText(), plain->Encoding);
            if (ReadsBackAs(text, plain->Encoding)) expected.assign(text.data(), text.size());
        }
        doc->ForceSave();
        if (problem.empty() && ReadFile(file) != expected)
            problem = "the saved file differs from the edited document's text";
    } else if (doc || plain) {
        problem = "a file loaded once and not the other time";
    } else {
        problem = "a file that exists could not be loaded";
    }
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return problem;
}

} // namespace

std::string CheckXIniInput(const std::uint8_t* data, std::size_t size) {
    std::string problem = Checker(data, size).Run();
    if (problem.empty()) problem = CheckFile(data, size);
    return problem;
}

} // namespace zanvo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem = zanvo::fuzz::CheckXIniInput(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "INI engine check failed: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
