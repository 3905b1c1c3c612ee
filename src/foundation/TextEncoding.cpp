// Byte-order marks, the six encodings and the whole-file reader and writer.
#include "foundation/TextEncoding.h"

#include "foundation/AsciiBlocks.h"
#include "platform/Buffers.h"
#include "platform/HelperThreads.h"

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

namespace {

// What a UTF-8 sequence starting with `b0` is (Unicode table 3-7): how many bytes follow it, the
// range of the first of them and the bits the lead byte gives. False when no sequence starts so.
constexpr bool Utf8Lead(unsigned b0, std::size_t& need, unsigned& lo, unsigned& hi, std::uint32_t& cp) {
    lo = 0x80;
    hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return false;
    }
    return true;
}

// The unit a byte that is not part of a well-formed UTF-8 sequence is decoded to: a lone low
// surrogate, which no well-formed UTF-8 gives, so that the UTF-8 writer can put the byte back.
inline char16_t EscapedByte(unsigned byte) {
    return static_cast<char16_t>(0xDC00 | byte);
}

// Decodes UTF-8 into `units`, returning how many it wrote (never more than there are bytes). Each
// byte that starts no well-formed sequence becomes its EscapedByte. The bytes may lie in the same
// memory, starting at least `size` bytes beyond `units`: a unit is written only after the bytes it
// comes from were read, and never reaches a byte not yet read (unit k takes bytes 2k and 2k + 1,
// the bytes read by then reach beyond size + k).
std::size_t DecodeUtf8(const unsigned char* p, std::size_t size, char16_t* units, bool& ok) {
    char16_t* out = units;
    ok = true;
    std::size_t i = 0;
    while (i < size) {
        // Blocks of ASCII bytes, the common case.
        if (const std::size_t run = ascii::WidenBlocks(p + i, out, size - i); run != 0) {
            out += run;
            i += run;
            continue;
        }
        // A block that holds a longer sequence: its ASCII bytes before that one by one.
        for (std::size_t k = ascii::AsciiPrefix(p + i, size - i); k > 0; --k)
            *out++ = static_cast<char16_t>(p[i++]);
        if (i == size) break;
        const unsigned b0 = p[i];
        if (b0 < 0x80) continue;
        // Expected length and the allowed range of the second byte.
        std::size_t need;
        unsigned lo, hi;
        std::uint32_t cp;
        std::size_t j = 1;
        if (Utf8Lead(b0, need, lo, hi, cp)) {
            for (; j <= need; ++j) {
                if (i + j >= size) break;
                const unsigned b = p[i + j];
                const unsigned low = (j == 1) ? lo : 0x80, high = (j == 1) ? hi : 0xBF;
                if (b < low || b > high) break;
                cp = cp << 6 | (b & 0x3F);
            }
        } else {
            need = 0; // no sequence starts with this byte
        }
        if (need == 0 || j <= need) {
            // Only this byte is escaped: the bytes after it are read again as what they are.
            *out++ = EscapedByte(b0);
            ok = false;
            ++i;
            continue;
        }
        i += need + 1;
        if (cp >= 0x10000) {
            *out++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            *out++ = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            *out++ = static_cast<char16_t>(cp);
        }
    }
    return static_cast<std::size_t>(out - units);
}

} // namespace

String Utf8ToWide(const char* data, std::size_t size, bool* valid) {
    String text;
    ResizeForOverwrite(text, size); // UTF-16 never needs more units than UTF-8 has bytes
    bool ok = true;
    text.resize(DecodeUtf8(reinterpret_cast<const unsigned char*>(data), size, text.data(), ok));
    if (valid) *valid = ok;
    return text;
}

// ---- TTextWriter ------------------------------------------------------------------------------

namespace {

// Writes one code point (a lone surrogate as U+FFFD) as UTF-8.
inline char* PutUtf8(char* p, std::uint32_t cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
    if (cp < 0x80) {
        *p++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *p++ = static_cast<char>(0xC0 | cp >> 6);
        *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *p++ = static_cast<char>(0xE0 | cp >> 12);
        *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *p++ = static_cast<char>(0xF0 | cp >> 18);
        *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return p;
}

inline std::uint32_t PairValue(char16_t high, char16_t low) {
    return 0x10000 + ((std::uint32_t(high) - 0xD800) << 10) + (std::uint32_t(low) - 0xDC00);
}

} // namespace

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
    PutBytes(bytes, static_cast<std::size_t>(PutUtf8(bytes, 0xFFFD) - bytes));
    high_ = 0;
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
    char* out = buffer_.get() + size_;
    std::size_t i = 0;
    if (high_ != 0) {
        if (IsLowSurrogate(text[0])) {
            out = PutUtf8(out, PairValue(high_, text[0]));
            i = 1;
        } else {
            out = PutUtf8(out, 0xFFFD);
        }
        high_ = 0;
    }
    while (i < n) {
        const std::size_t run = ascii::NarrowBlocks(text + i, out, n - i);
        out += run;
        i += run;
        // Up to a block's worth one unit at a time, then blocks again.
        const std::size_t stop = std::min(n, i + 16);
        while (i < stop) {
            const char16_t unit = text[i++];
            if (unit < 0x80) {
                *out++ = static_cast<char>(unit);
            } else if (IsEscapedByte(unit)) {
                *out++ = static_cast<char>(unit & 0xFF); // a byte the text was read with as it stood
            } else if (!IsHighSurrogate(unit)) {
                out = PutUtf8(out, unit);
            } else if (i == n) {
                high_ = unit; // its partner may start the next piece
            } else if (IsLowSurrogate(text[i])) {
                out = PutUtf8(out, PairValue(unit, text[i]));
                ++i;
            } else {
                out = PutUtf8(out, 0xFFFD);
            }
        }
    }
    size_ = static_cast<std::size_t>(out - buffer_.get());
}

void TTextWriter::Finish() {
    if (finished_) return;
    finished_ = true;
    EndWaitingSurrogate();
    if (encoding_ == teAnsi) ConvertAnsi(ansi_.size());
    Drain();
}

std::size_t Utf8Length(const char16_t* text, std::size_t n) {
    std::size_t bytes = n, i = 0;
#if defined(__SSE2__)
    // Each unit takes one byte, one more from U+0080 on and one more again from U+0800 on,
    // surrogates excepted (a pair takes four bytes). The extra bytes are counted per lane and
    // added up now and then, before a lane can overflow. Mostly ASCII: 32 units at a time while
    // they are.
    const __m128i zero = _mm_setzero_si128();
    __m128i lanes = zero;
    std::size_t counted = 0; // blocks counted into the lanes
    const auto sumLanes = [&] {
        const __m128i pairs = _mm_madd_epi16(lanes, _mm_set1_epi16(1));
        alignas(16) std::int32_t sums[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(sums), pairs);
        bytes += static_cast<std::size_t>(sums[0]) + static_cast<std::size_t>(sums[1]) +
                 static_cast<std::size_t>(sums[2]) + static_cast<std::size_t>(sums[3]);
        lanes = zero;
        counted = 0;
    };
    const auto count = [&](__m128i units) {
        // Comparisons give -1 where they hold: 2 + (-1 below U+0080) + (-1 below U+0800 or surrogate).
        const __m128i below80 = _mm_cmpeq_epi16(_mm_subs_epu16(units, _mm_set1_epi16(0x7F)), zero);
        const __m128i below800 = _mm_cmpeq_epi16(_mm_subs_epu16(units, _mm_set1_epi16(0x7FF)), zero);
        const __m128i surrogate =
            _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xF800))),
                            _mm_set1_epi16(static_cast<short>(0xD800)));
        lanes =
            _mm_add_epi16(lanes, _mm_add_epi16(_mm_set1_epi16(2),
                                               _mm_add_epi16(below80, _mm_or_si128(below800, surrogate))));
        if (++counted == 8192) sumLanes();
    };
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    const auto load = [text](std::size_t at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    };
    for (; i + 32 <= n; i += 32) {
        const __m128i any =
            _mm_or_si128(_mm_or_si128(load(i), load(i + 8)), _mm_or_si128(load(i + 16), load(i + 24)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(any, high), zero)) == 0xFFFF) continue;
        for (std::size_t k = 0; k < 32; k += 8)
            count(load(i + k));
    }
    for (; i + 8 <= n; i += 8)
        count(load(i));
    sumLanes();
#endif
    for (; i < n; ++i)
        bytes += text[i] < 0x80 ? 0 : text[i] < 0x800 || IsSurrogate(text[i]) ? 1 : 2;
    return bytes;
}

// ---- whole texts and files ----------------------------------------------------------------------

Bytes WideToUtf8(const String& text) {
    TTextWriter writer(teUtf8, text.size());
    writer.Append(text);
    writer.Finish();
    return Bytes(writer.Data() + 3, writer.Size() - 3); // without the mark
}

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

namespace {

// The check of UTF-8 as a state machine without branches: each state is the shift of its field in
// a byte's row, and the field holds the state that byte leads to. A step is a load and a shift; the
// error state's field is 0 in every row, so an error stays one. The ranges are those of Utf8Lead.
namespace utf8check {

enum : unsigned {
    kError = 0,
    kAccept = 6, // between characters
    kTail1 = 12, // one, two or three continuation bytes of the whole range to come
    kTail2 = 18,
    kTail3 = 24,
    kNarrow2Low = 30,  // two or three to come, the first in a range raised at its low end
    kNarrow2High = 36, // or lowered at its high end
    kNarrow3Low = 42,
    kNarrow3High = 48,
};

constexpr unsigned Tail(std::size_t need) {
    return kAccept + 6 * static_cast<unsigned>(need);
}

// The state after the lead byte `b`.
constexpr unsigned AfterLead(unsigned b) {
    std::size_t need = 0;
    unsigned lo = 0, hi = 0;
    std::uint32_t cp = 0;
    if (!Utf8Lead(b, need, lo, hi, cp)) return kError;
    if (lo != 0x80) return need == 2 ? kNarrow2Low : kNarrow3Low;
    if (hi != 0xBF) return need == 2 ? kNarrow2High : kNarrow3High;
    return Tail(need);
}

constexpr std::array<std::uint64_t, 256> MakeRows() {
    // In each state that waits for a continuation byte: its range and the state after it, as the
    // lead bytes that lead there give them (the whole range after C2, E1 and F1 gives the states
    // of the later bytes too).
    struct Continuation {
        unsigned lo = 0, hi = 0, next = kError;
    };
    std::array<Continuation, 64> waits{};
    for (unsigned lead = 0x80; lead < 0x100; ++lead) {
        std::size_t need = 0;
        unsigned lo = 0, hi = 0;
        std::uint32_t cp = 0;
        if (Utf8Lead(lead, need, lo, hi, cp)) waits[AfterLead(lead)] = {lo, hi, Tail(need - 1)};
    }
    std::array<std::uint64_t, 256> rows{};
    for (unsigned b = 0; b < 256; ++b) {
        rows[b] |= std::uint64_t(b == 0 ? kError : b < 0x80 ? kAccept : AfterLead(b)) << kAccept;
        for (unsigned state = kTail1; state <= kNarrow3High; state += 6) {
            const Continuation& wait = waits[state];
            rows[b] |= std::uint64_t(b >= wait.lo && b <= wait.hi ? wait.next : kError) << state;
        }
    }
    return rows;
}

constexpr std::array<std::uint64_t, 256> kRows = MakeRows();

// The state after `b`; the shift takes the low six bits of `state`, the field's.
inline std::uint64_t Step(std::uint64_t state, unsigned char b) {
    return kRows[b] >> (state & 63);
}

} // namespace utf8check

} // namespace

bool IsZeroFreeUtf8(const char* data, std::size_t size) {
    using namespace utf8check;
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    std::uint64_t state = kAccept;
    std::size_t i = 0;
    for (; size - i >= 16; i += 16) {
#if defined(__SSE2__)
        // Far from the end, a block of ASCII without a zero between characters is passed at once.
        if (size - i >= 64 && (state & 63) == kAccept) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            if (_mm_movemask_epi8(_mm_or_si128(a, _mm_cmpeq_epi8(a, _mm_setzero_si128()))) == 0) continue;
        }
#endif
        for (std::size_t k = 0; k < 16; ++k)
            state = Step(state, p[i + k]);
        if ((state & 63) == kError) return false;
    }
    for (; i < size; ++i)
        state = Step(state, p[i]);
    return (state & 63) == kAccept;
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
