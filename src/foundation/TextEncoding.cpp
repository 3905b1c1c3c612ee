// Byte-order marks, the six encodings and the whole-file reader and writer.
#include "foundation/TextEncoding.h"

#include "platform/HelperThreads.h"
#include "text/AsciiBlocks.h"
#include "text/Buffers.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace zanvo {

namespace {

inline unsigned char ByteAt(const char* data, std::size_t i) {
    return static_cast<unsigned char>(data[i]);
}

// Length of the text before the first zero byte.
std::size_t LengthToZeroByte(const char* data, std::size_t size) {
    const void* zero = std::memchr(data, 0, size);
    return zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - data) : size;
}

String DecodeUtf16(const char* data, std::size_t size, bool bigEndian, bool& lossless) {
    std::size_t units = size / 2;
    if (size % 2 != 0) lossless = false;
    // The text ends at the first zero unit.
    const std::size_t beforeZero = ascii::UnitsBeforeZero(data, units);
    if (beforeZero != units) {
        lossless = false;
        units = beforeZero;
    }
    String text;
    ResizeForOverwrite(text, units);
    const bool swap = bigEndian == (std::endian::native == std::endian::little);
    if (!swap) {
        std::memcpy(text.data(), data, units * 2);
        return text;
    }
    const std::size_t high = bigEndian ? 0 : 1;
    for (std::size_t n = 0; n < units; ++n)
        text[n] = static_cast<char16_t>(ByteAt(data, 2 * n + high) << 8 | ByteAt(data, 2 * n + 1 - high));
    return text;
}

String DecodeUtf32(const char* data, std::size_t size, bool bigEndian, bool& lossless) {
    const std::size_t units = size / 4;
    if (size % 4 != 0) lossless = false;
    String text;
    text.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(data) + 4 * i;
        const std::uint32_t cp =
            bigEndian
                ? (std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3])
                : (std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]);
        if (cp == 0) {
            lossless = false;
            break;
        }
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            text.push_back(u'\uFFFD');
            lossless = false;
        } else if (cp >= 0x10000) {
            text.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            text.push_back(static_cast<char16_t>(cp));
        }
    }
    return text;
}

} // namespace

TTextEncoding DetectBOM(const char* data, std::size_t size, std::size_t& markLength) {
    // A byte beyond the end of the file matches nothing.
    auto at = [&](std::size_t i) -> int { return i < size ? ByteAt(data, i) : -1; };
    markLength = 0;
    if (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
        markLength = 3;
        return teUtf8;
    }
    if (at(0) == 0xFF && at(1) == 0xFE) {
        // FF FE 00 00 is always UTF-32, never UTF-16 text starting with U+0000.
        if (at(2) == 0 && at(3) == 0) {
            markLength = 4;
            return teUtf32LE;
        }
        markLength = 2;
        return teUtf16LE;
    }
    if (at(0) == 0xFE && at(1) == 0xFF) {
        markLength = 2;
        return teUtf16BE;
    }
    if (at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF) {
        markLength = 4;
        return teUtf32BE;
    }
    return teAnsi;
}

// ---- TTextWriter ------------------------------------------------------------------------------

namespace {

// The size of the blocks a streaming writer hands over, and of the pieces it encodes at a time.
constexpr std::size_t kBlockBytes = 256 * 1024;
constexpr std::size_t kPieceUnits = 32 * 1024;

} // namespace

TTextWriter::TTextWriter(TTextEncoding encoding, std::size_t units) : encoding_(encoding) {
    switch (encoding_) {
    case teAnsi:
        Room(units);
        return;
    case teUtf8:
        // Room for text that is mostly ASCII; pages of it that are never written cost nothing.
        Room(3 + units + units / 8);
        PutBytes("\xEF\xBB\xBF", 3);
        return;
    case teUtf16BE:
        Room(2 + 2 * units);
        PutBytes("\xFE\xFF", 2);
        return;
    case teUtf16LE:
    case teUtf32LE:
    case teUtf32BE:
        Room(2 + 2 * units);
        PutBytes("\xFF\xFE", 2);
        return;
    }
}

void TTextWriter::StreamTo(const platform::ContentSink* output) {
    output_ = output;
    Room(kBlockBytes);
}

void TTextWriter::Room(std::size_t more) {
    if (capacity_ - size_ >= more) return;
    if (output_ && size_ >= kBlockBytes / 2) {
        Drain();
        if (capacity_ - size_ >= more) return;
    }
    // A streaming writer's buffer holds a block at least, whatever the output left it with.
    const std::size_t capacity = std::max({size_ + more, capacity_ * 2, output_ ? kBlockBytes : 0});
    std::unique_ptr<char[]> buffer(new char[capacity]);
    if (size_ != 0) std::memcpy(buffer.get(), buffer_.get(), size_);
    buffer_ = std::move(buffer);
    capacity_ = capacity;
}

void TTextWriter::Drain() {
    if (!output_ || size_ == 0) return;
    if (!output_->give) {
        Hand(buffer_.get(), size_);
        size_ = 0;
        return;
    }
    // The buffer itself goes to the output, which leaves another one (or none) for what follows.
    Check(buffer_.get(), size_);
    platform::ContentBuffer piece{std::move(buffer_), size_, capacity_};
    if (ok_) ok_ = output_->give(piece);
    buffer_ = std::move(piece.data);
    capacity_ = buffer_ ? piece.capacity : 0;
    size_ = 0;
}

void TTextWriter::Check(const char* bytes, std::size_t count) {
    if (checked_) return;
    // Bytes that a reader would take for another encoding would garble the whole file.
    ok_ = ok_ && ReadsBackAs(bytes, count, encoding_);
    checked_ = true;
}

void TTextWriter::Hand(const char* bytes, std::size_t count) {
    Check(bytes, count);
    if (ok_) ok_ = (*output_)(bytes, count);
}

void TTextWriter::EndWaitingSurrogate() {
    if (high_ == 0) return;
    char bytes[4];
    PutBytes(bytes, static_cast<std::size_t>(EndUtf8(bytes, high_) - bytes));
}

void TTextWriter::PutBytes(const char* bytes, std::size_t count) {
    Room(count);
    std::memcpy(buffer_.get() + size_, bytes, count);
    size_ += count;
}

void TTextWriter::AppendEncoded(const char* bytes, std::size_t count) {
    // What waits to be written goes first, as the next Append would write it.
    if (encoding_ == teAnsi) ConvertAnsi(ansi_.size());
    EndWaitingSurrogate();
    // A large part goes to the output as it stands, once the start of the content is known to read
    // back (checked on what is buffered when that has enough bytes for a mark, else on these).
    if (output_ && count >= kBlockBytes / 2 && (checked_ || size_ == 0 || size_ >= 4)) {
        Drain();
        Hand(bytes, count);
        return;
    }
    while (count != 0) {
        const std::size_t part = std::min(count, kBlockBytes / 2);
        PutBytes(bytes, part);
        bytes += part;
        count -= part;
    }
}

void TTextWriter::Append(const char16_t* text, std::size_t length) {
    // Written as UTF-16LE on a little-endian machine, the text's memory already is the bytes.
    if (std::endian::native == std::endian::little &&
        (encoding_ == teUtf16LE || encoding_ == teUtf32LE || encoding_ == teUtf32BE)) {
        AppendEncoded(reinterpret_cast<const char*>(text), 2 * length);
        return;
    }
    // A long piece is taken in parts, so that a streaming writer's buffer keeps its size.
    while (length > kPieceUnits) {
        AppendUnits(text, kPieceUnits);
        text += kPieceUnits;
        length -= kPieceUnits;
    }
    AppendUnits(text, length);
}

void TTextWriter::AppendLine(const char16_t* text, std::size_t length) {
    // An ASCII line, what edits mostly write, goes straight into the bytes in UTF-8 and ANSI. In
    // ANSI the text waiting before it is complete (no combining mark is ASCII) and is converted
    // first, and the line's LF waits in turn, as a mark may follow it.
    if (length != 0 && length <= kPieceUnits && text[0] < 0x80 &&
        ((encoding_ == teUtf8 && high_ == 0) || encoding_ == teAnsi)) {
        if (encoding_ == teAnsi && !ansi_.empty()) ConvertAnsi(ansi_.size());
        Room(length + 2);
        char* out = buffer_.get() + size_;
        if (ascii::NarrowAscii(text, out, length) == length) {
            out[length] = '\r';
            if (encoding_ == teUtf8) {
                out[length + 1] = '\n';
                size_ += length + 2;
            } else {
                size_ += length + 1;
                ansi_.push_back(u'\n');
            }
            return;
        }
    }
    Append(text, length);
    Append(u"\r\n", 2);
}

void TTextWriter::AppendUnits(const char16_t* text, std::size_t length) {
    if (length == 0) return;
    switch (encoding_) {
    case teAnsi:
        ansi_.append(text, length);
        if (output_ && ansi_.size() >= kPieceUnits) {
            // Converted up to the last ASCII unit: no combining mark can follow what goes before
            // it, and no surrogate pair is cut there.
            std::size_t cut = ansi_.size() - 1;
            while (cut > 0 && ansi_[cut] >= 0x80)
                --cut;
            if (cut > 0) ConvertAnsi(cut);
        }
        return;
    case teUtf8:
        AppendUtf8(text, length);
        return;
    case teUtf16BE:
        Room(2 * length);
        for (std::size_t i = 0; i < length; ++i) {
            buffer_[size_++] = static_cast<char>(text[i] >> 8);
            buffer_[size_++] = static_cast<char>(text[i] & 0xFF);
        }
        return;
    case teUtf16LE: // on a big-endian machine (see Append)
    case teUtf32LE:
    case teUtf32BE:
        Room(2 * length);
        for (std::size_t i = 0; i < length; ++i) {
            buffer_[size_++] = static_cast<char>(text[i] & 0xFF);
            buffer_[size_++] = static_cast<char>(text[i] >> 8);
        }
        return;
    }
}

void TTextWriter::ConvertAnsi(std::size_t units) {
    if (units != 0) {
        // ASCII, what edited lines mostly hold, is the same bytes in every ANSI code page, and no
        // combining mark is among it: it is narrowed here, without a conversion of its own.
        Room(units);
        if (ascii::NarrowAscii(ansi_.data(), buffer_.get() + size_, units) == units) {
            size_ += units;
        } else {
            const Bytes bytes =
                WideToCodePage(std::u16string_view(ansi_).substr(0, units), platform::AnsiCodePage());
            PutBytes(bytes.data(), bytes.size());
        }
    }
    if (units == ansi_.size())
        ansi_.clear();
    else
        ansi_.erase(0, units);
}

void TTextWriter::AppendUtf8(const char16_t* text, std::size_t n) {
    Room(3 * n + 3); // three bytes per unit at most, a waiting high surrogate included
    size_ = static_cast<std::size_t>(EncodeUtf8(text, n, buffer_.get() + size_, high_) - buffer_.get());
}

void TTextWriter::Finish() {
    if (finished_) return;
    finished_ = true;
    EndWaitingSurrogate();
    if (encoding_ == teAnsi) ConvertAnsi(ansi_.size());
    Drain();
}

// ---- whole texts and files ----------------------------------------------------------------------

Bytes WideToCodePage(std::u16string_view text, unsigned codePage) {
    if (text.empty()) return Bytes();
    return platform::WideToCodePageBytes(codePage, text);
}

String DecodeText(TTextEncoding encoding, const char* data, std::size_t size, bool& lossless) {
    lossless = true;
    switch (encoding) {
    case teAnsi:
    case teUtf8: {
        const std::size_t length = LengthToZeroByte(data, size);
        if (length != size) lossless = false;
        if (encoding == teAnsi) return platform::CodePageToWide(platform::AnsiCodePage(), data, length);
        return Utf8ToWide(data, length); // malformed bytes are escaped and written back as they were
    }
    case teUtf16LE:
    case teUtf16BE:
        return DecodeUtf16(data, size, encoding == teUtf16BE, lossless);
    case teUtf32LE:
    case teUtf32BE:
        return DecodeUtf32(data, size, encoding == teUtf32BE, lossless);
    }
    return String();
}

Bytes EncodeText(const String& text, TTextEncoding encoding) {
    TTextWriter writer(encoding, text.size());
    writer.Append(text);
    writer.Finish();
    return Bytes(writer.Data(), writer.Size());
}

bool ReadsBackAs(const char* content, std::size_t size, TTextEncoding encoding) {
    std::size_t mark = 0;
    const TTextEncoding read = DetectBOM(content, size, mark);
    return read == ((encoding == teUtf32LE || encoding == teUtf32BE) ? teUtf16LE : encoding);
}

bool ReadsBackAs(const Bytes& content, TTextEncoding encoding) {
    return ReadsBackAs(content.data(), content.size(), encoding);
}

namespace {

// Inputs at least this long are decoded in two halves at once, the second on a thread of its own.
constexpr std::size_t kParallelDecodeBytes = std::size_t(1) << 19;
// Files at least this long are about as long as those the INI engine parses in halves.
constexpr std::size_t kWarmHelperBytes = std::size_t(1) << 18;

// DecodeUtf8 for bytes that lie apart from `units` (which has room for a unit per byte). A large
// input is cut just after a line feed, which no sequence holds and which ends any sequence cut
// short before it, so each half decodes as it would in one pass; the second half is decoded to
// where its first byte lies and moved down to join the first.
std::size_t DecodeUtf8InHalves(const unsigned char* p, std::size_t size, char16_t* units, bool& ok) {
    const unsigned char* lf =
        size >= kParallelDecodeBytes
            ? static_cast<const unsigned char*>(std::memchr(p + size / 2, '\n', size - size / 2))
            : nullptr;
    if (!lf || lf + 1 == p + size) return DecodeUtf8(p, size, units, ok);
    const std::size_t mid = static_cast<std::size_t>(lf + 1 - p);
    std::size_t first = 0, second = 0;
    bool secondOk = true;
    if (!platform::RunBeside([&] { second = DecodeUtf8(p + mid, size - mid, units + mid, secondOk); },
                             [&] { first = DecodeUtf8(p, mid, units, ok); }))
        return DecodeUtf8(p, size, units, ok);
    std::memmove(units + first, units + mid, second * sizeof(char16_t));
    ok = ok && secondOk;
    return first + second;
}

} // namespace

namespace {

// Decodes kept ANSI or UTF-8 bytes (`got` of them, at `data`) into result.Text, which has room for
// a unit per byte; the kept bytes stay only while the text stands for every one of them.
void DecodeKept(TTextFile& result, const char* data, std::size_t got, std::size_t expected, bool keepSource) {
    String& text = result.Text;
    Bytes& bytes = result.Source;
    const std::size_t length = LengthToZeroByte(data, got);
    if (length != expected) result.Lossless = false; // cut at a zero byte, or the file shrank
    if (keepSource) {
        bytes.resize(got);
        ResizeForOverwrite(text, length);
    }
    std::size_t written = 0;
    bool valid = true;
    if (result.Encoding == teAnsi) {
        written = platform::CodePageToWideInPlace(platform::AnsiCodePage(), text.data(), data, length);
    } else {
        written =
            keepSource
                ? DecodeUtf8InHalves(reinterpret_cast<const unsigned char*>(data), length, text.data(), valid)
                : DecodeUtf8(reinterpret_cast<const unsigned char*>(data), length, text.data(), valid);
    }
    text.resize(written);
    // Kept bytes serve only while the text stands for every one of them: unit for byte in ANSI,
    // well-formed UTF-8 (whose runs are found in the bytes by their lengths). Malformed UTF-8 is
    // still written back as it was, through the escaped bytes of its text.
    if (keepSource && (!result.Lossless || (result.Encoding == teAnsi && written != length) || !valid))
        Bytes().swap(bytes);
}

bool LoadText(const String& fileName, TTextFile& result, bool keepSource, bool decode,
              const KeptBytesReader& readKept = {}) {
    // ANSI and UTF-8 bytes are read into the upper half of the string they are decoded in, and
    // UTF-16LE bytes straight into it: no second copy of a large file is made. The other
    // encodings, and ANSI and UTF-8 whose bytes are kept, go through a buffer of their own.
    String& text = result.Text;
    text.clear();
    result.Source.clear();
    Bytes& bytes = result.Source;
    std::size_t mark = 0;
    TTextEncoding encoding = teAnsi;
    std::size_t kept = 0; // the bytes after the mark, when they are kept
    const bool direct16 = std::endian::native == std::endian::little;
    const platform::ReadPlacer place = [&](std::size_t size, const char* head, std::size_t headSize) {
        // A text this large is mostly decoded or parsed in halves next: the helper thread is woken
        // while the bytes are read, so that its half starts at once.
        if (size >= kWarmHelperBytes) platform::WarmHelper();
        encoding = DetectBOM(head, headSize, mark);
        if ((encoding == teAnsi || encoding == teUtf8) && keepSource) {
            kept = size - mark;
            ResizeForOverwrite(bytes, kept);
            if (!readKept) return platform::ReadPlacement{bytes.data(), mark};
            return platform::ReadPlacement{bytes.data(), mark, [&](const platform::RangeReader& reader) {
                                               return readKept(encoding, bytes, reader);
                                           }};
        }
        if (encoding == teAnsi || encoding == teUtf8) {
            const std::size_t units = size - mark;
            ResizeForOverwrite(text, units);
            return platform::ReadPlacement{reinterpret_cast<char*>(text.data()) + units, mark};
        }
        if (encoding == teUtf16LE && direct16) {
            ResizeForOverwrite(text, (size - mark + 1) / 2); // an odd last byte fills half a unit
            return platform::ReadPlacement{reinterpret_cast<char*>(text.data()), mark};
        }
        ResizeForOverwrite(bytes, size);
        return platform::ReadPlacement{bytes.data(), 0};
    };
    std::size_t got = 0;
    if (platform::ReadWholeFile(fileName, place, got) != platform::ReadStatus::Ok) return false;
    result.Encoding = encoding;
    result.Lossless = true;
    if (encoding == teAnsi || encoding == teUtf8) {
        // Kept bytes lie in a buffer of their own; the others sit `units` bytes into the string, at
        // least as far as there are bytes.
        if (!decode) {
            if (got != kept) result.Lossless = false; // the file shrank while it was read
            if (got < bytes.size()) bytes.resize(got);
            return true;
        }
        const std::size_t expected = keepSource ? bytes.size() : text.size();
        const char* data = keepSource ? bytes.data() : reinterpret_cast<const char*>(text.data()) + expected;
        DecodeKept(result, data, got, expected, keepSource);
    } else if (encoding == teUtf16LE && direct16) {
        std::size_t units = got / 2;
        if (got % 2 != 0) result.Lossless = false;
        const std::size_t beforeZero =
            ascii::UnitsBeforeZero(reinterpret_cast<const char*>(text.data()), units);
        if (beforeZero != units) {
            result.Lossless = false;
            units = beforeZero;
        }
        text.resize(units);
    } else {
        bytes.resize(got);
        const std::size_t start = std::min(mark, bytes.size());
        text = DecodeText(encoding, bytes.data() + start, bytes.size() - start, result.Lossless);
        Bytes().swap(bytes);
    }
    return true;
}

} // namespace

bool LoadTextFile(const String& fileName, TTextFile& result, bool keepSource) {
    return LoadText(fileName, result, keepSource, true);
}

bool LoadTextBytes(const String& fileName, TTextFile& result, const KeptBytesReader& readKept) {
    return LoadText(fileName, result, true, false, readKept);
}

void DecodeTextBytes(TTextFile& file) {
    if ((file.Encoding != teAnsi && file.Encoding != teUtf8) || !file.Text.empty()) return;
    const bool whole = file.Lossless;
    const std::size_t size = file.Source.size();
    DecodeKept(file, file.Source.data(), size, size, true);
    if (!whole) {
        file.Lossless = false;
        Bytes().swap(file.Source);
    }
}

bool SaveTextFile(const String& fileName, TTextEncoding encoding,
                  const std::function<void(TTextWriter&)>& produce) {
    return platform::ReplaceFileContent(fileName, [&](const platform::ContentSink& sink) {
        TTextWriter writer(encoding);
        writer.StreamTo(&sink);
        produce(writer);
        writer.Finish();
        return writer.Ok();
    });
}

bool SaveTextFile(const String& fileName, const String& text, TTextEncoding encoding) {
    return SaveTextFile(fileName, encoding, [&text](TTextWriter& writer) { writer.Append(text); });
}

} // namespace zanvo
