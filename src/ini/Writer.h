// How a document is written: the layout every section is written in, once for every form a section
// is kept in, and the sink the pieces go to (a string, or a text writer that encodes them). Internal
// to the INI engine.
//
// The leading part's lines come first, followed by an empty line when there are any; then each
// section: its header with line 0 on the same line, its lines, and one empty line. CR LF ends every
// line written.
#pragma once

#include "ini/LineGrammar.h"
#include "ini/UnitReading.h"

#include <cstddef>
#include <string_view>

namespace zanvo::ini {

inline constexpr std::u16string_view kLineBreak = u"\r\n";

// Where the written text goes: made pieces of UTF-16, lines, and runs of the text a document keeps
// (UTF-16, or bytes in their reading). Runs that follow each other in that text are joined into one
// piece; bytes go to a writer of their own encoding as they stand.
class OutputSink {
public:
    explicit OutputSink(String& text) : text_(&text) {}
    explicit OutputSink(TTextWriter& writer) : writer_(&writer) {}
    ~OutputSink() { Flush(); }
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;

    void Put(std::u16string_view piece);
    // A line and its CR LF.
    void PutLine(std::u16string_view line);
    void PutKept(const char16_t* units, std::size_t count) { PutRun(units, 2 * count, nullptr); }
    void PutKept(const char* bytes, std::size_t count, const ByteReading& reading) {
        PutRun(bytes, count, &reading);
    }
    // Hands on the run waiting to be joined.
    void Flush() {
        if (run_) HandOn();
    }

private:
    void HandOn();
    // A run of `size` bytes of kept text: bytes in `reading`, or UTF-16 units without one.
    void PutRun(const void* begin, std::size_t size, const ByteReading* reading);

    String* text_ = nullptr;
    TTextWriter* writer_ = nullptr;
    // The run of kept text waiting to be handed on.
    const char* run_ = nullptr;
    std::size_t size_ = 0;
    const ByteReading* reading_ = nullptr;
};

// Writes a section in the layout. `Section` gives: Count(); PutWhole(sink), which puts the whole
// section as the text it was read from when it stands there as it is written (else false);
// PutHeader(sink), which puts the header and line 0 with its CR LF as they stand in that text (else
// false); and PutLines(from, sink), which puts lines [from, Count()) each with its CR LF.
template <class Section>
void WriteSection(const Section& section, std::u16string_view name, bool leading, OutputSink& sink) {
    if (section.PutWhole(sink)) return;
    if (leading) {
        section.PutLines(1, sink);
        if (section.Count() > 1) sink.Put(kLineBreak);
        return;
    }
    int from = 1;
    if (!section.PutHeader(sink)) {
        sink.Put(HeaderOpening(name));
        sink.Put(ShownName(name));
        sink.Put(u"]");
        from = 0; // line 0 on the header's line
    }
    section.PutLines(from, sink);
    sink.Put(kLineBreak);
}

// A plain list of lines as WriteSection takes it.
class ListSection {
public:
    explicit ListSection(const TLineList& lines) : lines_(lines) {}
    int Count() const { return lines_.Count(); }
    bool PutWhole(OutputSink&) const { return false; }
    bool PutHeader(OutputSink&) const { return false; }
    void PutLines(int from, OutputSink& sink) const {
        for (int i = from; i < lines_.Count(); ++i)
            sink.PutLine(lines_.View(i));
    }

private:
    const TLineList& lines_;
};

// Units a section of `lines` lines of `units` units in all takes when written line by line, about.
inline std::size_t WrittenLength(std::u16string_view name, std::size_t lines, std::size_t units) {
    return name.size() + 6 + units + 2 * lines;
}

} // namespace zanvo::ini
