// Text files as UTF-16 strings: byte-order-mark detection, decoding and encoding of the six
// encodings, and the whole-file reader and writer every INI file, language file and preview
// template goes through.
//
// The encoding of a file is decided by its byte-order mark alone; a file without one is in the
// system's ANSI code page. Line ends pass through unchanged in both directions.
#pragma once

#include "platform/Platform.h"
#include "text/Utf8.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace zanvo {

enum TTextEncoding : std::uint8_t {
    teAnsi = 0,
    teUtf8 = 1,
    teUtf16LE = 2,
    teUtf16BE = 3,
    teUtf32LE = 4,
    teUtf32BE = 5,
};

// Looks at the first bytes of a file and answers its encoding; `markLength` receives the number of
// bytes the mark takes (0 when there is none), i.e. where the text starts.
TTextEncoding DetectBOM(const char* data, std::size_t size, std::size_t& markLength);

// Decodes the bytes that follow the mark. The text ends at the first zero character (a zero byte
// for ANSI and UTF-8, a zero code unit otherwise). A UTF-8 byte that is not part of a well-formed
// sequence is kept in the text as an escaped byte (see text/Utf8.h), which the UTF-8 writer puts
// back as it was. `lossless` is set to whether writing the text back in the same encoding gives
// exactly these bytes again: false when the text was cut at a zero character, when a trailing
// partial code unit was dropped, or when a UTF-32 unit that is no Unicode scalar value had to be
// replaced by U+FFFD.
String DecodeText(TTextEncoding encoding, const char* data, std::size_t size, bool& lossless);

// The bytes a text is stored as in `encoding`, mark included. UTF-32 documents are written back as
// UTF-16 little-endian after FF FE.
Bytes EncodeText(const String& text, TTextEncoding encoding);

// EncodeText for a text that arrives in pieces: the bytes are built as the pieces are appended, so
// the whole text never has to exist as one string first. A surrogate pair split between two pieces
// is still one character, and so is an ANSI character with a combining mark after it.
class TTextWriter {
public:
    // `units`: about how many UTF-16 units will be appended, so that room is made once.
    explicit TTextWriter(TTextEncoding encoding, std::size_t units = 0);
    TTextWriter(const TTextWriter&) = delete;
    TTextWriter& operator=(const TTextWriter&) = delete;

    TTextEncoding Encoding() const { return encoding_; }
    void Append(const char16_t* text, std::size_t length);
    void Append(std::u16string_view text) { Append(text.data(), text.size()); }
    // Append(text, length) and then a CR LF.
    void AppendLine(const char16_t* text, std::size_t length);
    // Appends bytes that already are text as this writer writes it (ANSI, UTF-8 without its mark,
    // UTF-16LE), such as an untouched part of the file the text was read from.
    void AppendEncoded(const char* bytes, std::size_t count);
    // Ends the text (nothing may be appended after it). Data and Size then hold the bytes, or
    // what was not yet handed to the output.
    void Finish();
    const char* Data() const { return buffer_.get(); }
    std::size_t Size() const { return size_; }

    // From now on the bytes go to `output` in blocks as they are made, instead of being kept whole;
    // the first block is handed over only when the content reads back in its encoding (see
    // ReadsBackAs). Ok tells whether every block was taken.
    void StreamTo(const platform::ContentSink* output);
    bool Ok() const { return ok_; }

private:
    void Room(std::size_t more);
    void PutBytes(const char* bytes, std::size_t count);
    void AppendUnits(const char16_t* text, std::size_t length);
    void AppendUtf8(const char16_t* text, std::size_t length);
    // ANSI: converts the text gathered so far up to `units` units.
    void ConvertAnsi(std::size_t units);
    // Hands what is buffered to the output.
    void Drain();
    // Checks, the first time, that the content's start reads back (else nothing is handed over).
    void Check(const char* bytes, std::size_t count);
    // Hands bytes to the output, checking first that the content's start reads back.
    void Hand(const char* bytes, std::size_t count);
    // UTF-8: a high surrogate that ended the last piece and has no partner is written as U+FFFD.
    void EndWaitingSurrogate();

    TTextEncoding encoding_;
    std::unique_ptr<char[]> buffer_; // the bytes, uninitialised beyond size_
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    String ansi_;       // ANSI: text not yet converted
    char16_t high_ = 0; // UTF-8: a high surrogate that ended the last piece
    bool finished_ = false;
    const platform::ContentSink* output_ = nullptr;
    bool checked_ = false; // the start of the content was found to read back
    bool ok_ = true;
};

// Whether `content`, the bytes EncodeText gave for `encoding`, is read back in that encoding (UTF-32
// documents as UTF-16LE). It is not when ANSI text starts with characters whose bytes form a byte-order
// mark ("\u00EF\u00BB\u00BF", "\u00FF\u00FE" or "\u00FE\u00FF" in code page 1252), or when
// UTF-16LE text starts with U+0000: read again, the file would be taken for another encoding.
bool ReadsBackAs(const Bytes& content, TTextEncoding encoding);
bool ReadsBackAs(const char* content, std::size_t size, TTextEncoding encoding);

// The bytes of `text` in a Windows code page, with a base character and a combining mark composed
// and characters the code page lacks replaced by its default character.
Bytes WideToCodePage(std::u16string_view text, unsigned codePage);

struct TTextFile {
    String Text;
    TTextEncoding Encoding = teAnsi;
    bool Lossless = true; // see DecodeText
    // When asked for: the file's bytes after its mark, for an ANSI file whose text has a unit for
    // each byte or a UTF-8 file, either read losslessly; empty otherwise.
    Bytes Source;
};

// Reads a whole file. Returns false when the file cannot be opened (missing, locked by another
// process, no access); `result` is then meaningless. `keepSource` asks for TTextFile::Source.
bool LoadTextFile(const String& fileName, TTextFile& result, bool keepSource = false);
// Reads the bytes after the mark of an ANSI or UTF-8 file into `bytes`, which is sized to them,
// through `reader` (offsets counted from the first of them), and returns how many lie there from
// the start without a gap. It may take `bytes` over, leaving it empty.
using KeptBytesReader =
    std::function<std::size_t(TTextEncoding encoding, Bytes& bytes, const platform::RangeReader& reader)>;

// LoadTextFile that leaves an ANSI or UTF-8 file undecoded: its bytes after the mark in Source,
// Text empty. DecodeTextBytes then decodes them as LoadTextFile with keepSource would have. With
// `readKept`, those bytes are read by it; Lossless then says whether it read all of them.
bool LoadTextBytes(const String& fileName, TTextFile& result, const KeptBytesReader& readKept = {});
void DecodeTextBytes(TTextFile& file);

// Stores `text` in `encoding` under `fileName`, replacing the file's content or creating the file.
// The new content is written whole to a temporary file and then put in place, so a failure (full
// disk, locked or read-only file, missing folder) leaves the old content as it was. Content that
// would not be read back in its encoding (see ReadsBackAs) is not written either. Returns whether
// the file was written; callers that follow the system's silent rule ignore it.
bool SaveTextFile(const String& fileName, const String& text, TTextEncoding encoding);
// SaveTextFile for a text made piece by piece: `produce` appends it to the writer it is given, and
// the bytes go to the file as they are made.
bool SaveTextFile(const String& fileName, TTextEncoding encoding,
                  const std::function<void(TTextWriter&)>& produce);

} // namespace zanvo
