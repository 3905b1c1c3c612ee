// Text files as UTF-16 strings: byte-order-mark detection, decoding and encoding of the six
// encodings, and the whole-file reader and writer every INI file, language file and preview
// template goes through.
//
// The encoding of a file is decided by its byte-order mark alone; a file without one is in the
// system's ANSI code page. Line ends pass through unchanged in both directions.
#pragma once

#include "platform/Platform.h"

#include <cstdint>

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
// for ANSI and UTF-8, a zero code unit otherwise). `lossless` is set to whether writing the text
// back in the same encoding gives exactly these bytes again: false when the text was cut at a zero
// character, when a trailing partial code unit was dropped, or when malformed UTF-8 or a UTF-32
// unit that is no Unicode scalar value had to be replaced by U+FFFD.
String DecodeText(TTextEncoding encoding, const char* data, std::size_t size, bool& lossless);

// The bytes a text is stored as in `encoding`, mark included. UTF-32 documents are written back as
// UTF-16 little-endian after FF FE.
Bytes EncodeText(const String& text, TTextEncoding encoding);

// Whether `content`, the bytes EncodeText gave for `encoding`, is read back in that encoding (UTF-32
// documents as UTF-16LE). It is not when ANSI text starts with characters whose bytes form a byte-order
// mark ("\u00EF\u00BB\u00BF", "\u00FF\u00FE" or "\u00FE\u00FF" in code page 1252), or when
// UTF-16LE text starts with U+0000: read again, the file would be taken for another encoding.
bool ReadsBackAs(const Bytes& content, TTextEncoding encoding);

// UTF-8 <-> UTF-16. Malformed UTF-8 becomes U+FFFD per maximal subpart; a lone surrogate is
// written to UTF-8 as U+FFFD. `valid`, when given, tells whether the input was well formed.
String Utf8ToWide(const char* data, std::size_t size, bool* valid = nullptr);
Bytes WideToUtf8(const String& text);

// The bytes of `text` in a Windows code page, with a base character and a combining mark composed
// and characters the code page lacks replaced by its default character.
Bytes WideToCodePage(const String& text, unsigned codePage);

struct TTextFile {
    String Text;
    TTextEncoding Encoding = teAnsi;
    bool Lossless = true; // see DecodeText
};

// Reads a whole file. Returns false when the file cannot be opened (missing, locked by another
// process, no access); `result` is then meaningless.
bool LoadTextFile(const String& fileName, TTextFile& result);

// Stores `text` in `encoding` under `fileName`, replacing the file's content or creating the file.
// The new content is written whole to a temporary file and then put in place, so a failure (full
// disk, locked or read-only file, missing folder) leaves the old content as it was. Content that
// would not be read back in its encoding (see ReadsBackAs) is not written either. Returns whether
// the file was written; callers that follow the system's silent rule ignore it.
bool SaveTextFile(const String& fileName, const String& text, TTextEncoding encoding);

} // namespace zanvo
