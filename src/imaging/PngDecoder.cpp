// Our PNG decoder over zlib.
//
// The format as read here: an eight-byte signature, then chunks, each
//   length (4 bytes, big-endian, at most 2^31 - 1) | type (4 ASCII letters) | data | CRC-32 of type and data.
// IHDR comes first (13 bytes: width, height, bit depth, colour type, compression method 0, filter
// method 0, interlace method 0 or 1). PLTE (1 to 256 RGB entries) comes before the image data and
// is required for palette images; it is forbidden for grey ones and only a suggestion for truecolour
// ones, which we ignore. tRNS comes before the image data (after PLTE). The IDAT chunks are
// consecutive, and their data joined is one zlib stream. IEND ends the file. A chunk type whose
// first letter is upper case is critical: an unknown critical chunk makes the file unreadable, an
// unknown ancillary one is skipped.
//
// The inflated stream holds the scanlines of each interlace pass in turn (one pass, or the seven of
// Adam7, empty passes having no scanlines at all). A scanline is a filter type byte followed by the
// row's samples, packed big-endian, a row ending on a byte boundary. Filters work on bytes: each byte
// is predicted from the byte one pixel to the left (a), the byte above (b) and the one above-left
// (c), where a pixel counts as one byte when it has fewer than eight bits.
//
// Decoding walks all chunks first (checking lengths, CRCs and order), so nothing is allocated for a
// file that is damaged in its structure, nor for a picture larger than its compressed data can hold.
// Then it inflates the stream one scanline at a time into a buffer of two rows, reverses the filter
// against the row above and converts the row to BGRA straight into the picture; at the end the
// stream must end exactly where the image data does.
#include "imaging/PngDecoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace zanvo {
namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Deflate cannot make more than 1032 bytes out of one byte of compressed data. Image data that needs
// more than that from the IDAT bytes present cannot be there; we know this before allocating for it.
constexpr std::uint64_t kMaxInflateRatio = 1032;

constexpr std::uint32_t ChunkTag(const char (&name)[5]) {
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
           std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}
constexpr std::uint32_t kIHDR = ChunkTag("IHDR");
constexpr std::uint32_t kPLTE = ChunkTag("PLTE");
constexpr std::uint32_t kTRNS = ChunkTag("tRNS");
constexpr std::uint32_t kIDAT = ChunkTag("IDAT");
constexpr std::uint32_t kIEND = ChunkTag("IEND");

enum ColourType : std::uint8_t {
    kGrey = 0,
    kTruecolour = 2,
    kIndexed = 3,
    kGreyAlpha = 4,
    kTruecolourAlpha = 6,
};

std::uint32_t ReadU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

std::uint16_t ReadU16(const std::uint8_t* p) {
    return std::uint16_t(p[0] << 8 | p[1]);
}

struct Span {
    const std::uint8_t* data;
    std::uint32_t length;
};

// Everything the chunk walk learns.
struct PngInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t depth = 0;
    std::uint8_t colourType = 0;
    bool interlaced = false;
    int channels = 0;

    // Palette as BGRA, alpha from tRNS (255 where tRNS gives none).
    std::uint8_t palette[256][4] = {};
    int paletteSize = 0;

    // The key colour of tRNS for grey (key[0]) and truecolour images, in sample values.
    bool hasKey = false;
    std::uint16_t key[3] = {};

    std::vector<Span> idat;
    std::uint64_t idatBytes = 0;

    int BitsPerPixel() const { return channels * depth; }
};

bool ParseHeader(const std::uint8_t* d, std::uint32_t length, PngInfo& info) {
    if (length != 13) return false;
    info.width = ReadU32(d);
    info.height = ReadU32(d + 4);
    info.depth = d[8];
    info.colourType = d[9];
    if (info.width == 0 || info.height == 0 || info.width > kMaxPictureDimension ||
        info.height > kMaxPictureDimension)
        return false;
    if (d[10] != 0 || d[11] != 0 || d[12] > 1) return false; // compression, filter, interlace method
    info.interlaced = d[12] == 1;
    const int depth = info.depth;
    const bool eightOr16 = depth == 8 || depth == 16;
    switch (info.colourType) {
    case kGrey:
        info.channels = 1;
        return depth == 1 || depth == 2 || depth == 4 || eightOr16;
    case kTruecolour:
        info.channels = 3;
        return eightOr16;
    case kIndexed:
        info.channels = 1;
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case kGreyAlpha:
        info.channels = 2;
        return eightOr16;
    case kTruecolourAlpha:
        info.channels = 4;
        return eightOr16;
    default:
        return false;
    }
}

bool ParsePalette(const std::uint8_t* d, std::uint32_t length, PngInfo& info) {
    if (info.colourType == kGrey || info.colourType == kGreyAlpha) return false;
    const std::uint32_t entries = length / 3;
    if (length % 3 != 0 || entries == 0 || entries > 256) return false;
    if (info.colourType != kIndexed) return true; // a suggested palette for truecolour: not needed
    if (entries > (1u << info.depth)) return false;
    for (std::uint32_t i = 0; i < entries; ++i) {
        info.palette[i][0] = d[i * 3 + 2];
        info.palette[i][1] = d[i * 3 + 1];
        info.palette[i][2] = d[i * 3];
        info.palette[i][3] = 255;
    }
    info.paletteSize = static_cast<int>(entries);
    return true;
}

// tRNS is ancillary: one that does not fit the image is ignored.
void ParseTransparency(const std::uint8_t* d, std::uint32_t length, PngInfo& info) {
    switch (info.colourType) {
    case kIndexed:
        if (length > static_cast<std::uint32_t>(info.paletteSize)) return;
        for (std::uint32_t i = 0; i < length; ++i)
            info.palette[i][3] = d[i];
        break;
    case kGrey:
        if (length != 2) return;
        info.key[0] = ReadU16(d);
        info.hasKey = true;
        break;
    case kTruecolour:
        if (length != 6) return;
        for (int c = 0; c < 3; ++c)
            info.key[c] = ReadU16(d + 2 * c);
        info.hasKey = true;
        break;
    default:
        break; // images with an alpha channel carry no tRNS
    }
}

bool IsChunkLetter(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Walks every chunk up to IEND, checking structure, CRCs and order, and collects what decoding needs.
bool ReadChunks(const std::uint8_t* data, std::size_t size, PngInfo& info) {
    std::size_t pos = sizeof kSignature;
    bool haveHeader = false, havePalette = false, haveTransparency = false;
    bool inImageData = false, afterImageData = false;
    for (;;) {
        if (size - pos < 12) return false; // truncated, or no IEND
        const std::uint32_t length = ReadU32(data + pos);
        if (length > 0x7FFFFFFFu || length > size - pos - 12) return false;
        const std::uint8_t* typeBytes = data + pos + 4;
        const std::uint8_t* body = typeBytes + 4;
        if (!IsChunkLetter(typeBytes[0]) || !IsChunkLetter(typeBytes[1]) || !IsChunkLetter(typeBytes[2]) ||
            !IsChunkLetter(typeBytes[3]))
            return false;
        const std::uint32_t type = ReadU32(typeBytes);
        const bool critical = (typeBytes[0] & 0x20) == 0;
        const uLong crc = crc32(crc32(0L, typeBytes, 4), body, length);
        pos += 12 + std::size_t(length);

        if (crc != ReadU32(body + length)) {
            if (critical) return false;
            continue; // a broken ancillary chunk changes nothing we need
        }
        if (!haveHeader && type != kIHDR) return false;
        if (inImageData && type != kIDAT) {
            inImageData = false;
            afterImageData = true;
        }
        switch (type) {
        case kIHDR:
            if (haveHeader || !ParseHeader(body, length, info)) return false;
            haveHeader = true;
            break;
        case kPLTE:
            if (havePalette || inImageData || afterImageData || !ParsePalette(body, length, info))
                return false;
            havePalette = true;
            break;
        case kTRNS:
            if (haveTransparency || inImageData || afterImageData) break;
            if (info.colourType == kIndexed && !havePalette) break;
            ParseTransparency(body, length, info);
            haveTransparency = true;
            break;
        case kIDAT:
            if (afterImageData) return false; // IDAT chunks must be consecutive
            if (info.colourType == kIndexed && !havePalette) return false;
            inImageData = true;
            info.idat.push_back({body, length});
            info.idatBytes += length;
            break;
        case kIEND:
            return length == 0 && !info.idat.empty();
        default:
            if (critical) return false;
            break;
        }
    }
}

// One interlace pass: the pixels (x0 + i * dx, y0 + j * dy) of the image.
struct Pass {
    std::uint32_t x0, y0, dx, dy;
    std::uint32_t width = 0, height = 0;
    std::size_t rowBytes = 0; // without the filter type byte
};

int MakePasses(const PngInfo& info, Pass (&passes)[7]) {
    static constexpr std::uint8_t kAdam7[7][4] = {
        {0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2},
    };
    const int count = info.interlaced ? 7 : 1;
    for (int p = 0; p < count; ++p) {
        Pass& pass = passes[p];
        if (info.interlaced) {
            pass.x0 = kAdam7[p][0];
            pass.y0 = kAdam7[p][1];
            pass.dx = kAdam7[p][2];
            pass.dy = kAdam7[p][3];
        } else {
            pass.x0 = pass.y0 = 0;
            pass.dx = pass.dy = 1;
        }
        pass.width = info.width > pass.x0 ? (info.width - pass.x0 + pass.dx - 1) / pass.dx : 0;
        pass.height = info.height > pass.y0 ? (info.height - pass.y0 + pass.dy - 1) / pass.dy : 0;
        if (pass.width == 0) pass.height = 0; // a pass without columns has no scanlines either
        pass.rowBytes = (std::size_t(pass.width) * std::size_t(info.BitsPerPixel()) + 7) / 8;
    }
    return count;
}

// ---- Filters ----------------------------------------------------------------------------------

inline std::uint8_t PaethPredictor(int a, int b, int c) {
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    // Ties go to a, then b, then c.
    const int nearer = pb < pa ? b : a;
    const int nearest = std::min(pa, pb);
    return static_cast<std::uint8_t>(pc < nearest ? c : nearer);
}

// Reverses the filter of one row in place; `prior` is the unfiltered row above (zeros for the
// first row of a pass). B is the filter's pixel distance in bytes.
template <int B>
bool UnfilterRow(std::uint8_t filter, std::uint8_t* cur, const std::uint8_t* prior, std::size_t n) {
    switch (filter) {
    case 0:
        return true;
    case 1:
        for (std::size_t i = B; i < n; ++i)
            cur[i] = static_cast<std::uint8_t>(cur[i] + cur[i - B]);
        return true;
    case 2:
        for (std::size_t i = 0; i < n; ++i)
            cur[i] = static_cast<std::uint8_t>(cur[i] + prior[i]);
        return true;
    case 3:
        for (std::size_t i = 0; i < B && i < n; ++i)
            cur[i] = static_cast<std::uint8_t>(cur[i] + (prior[i] >> 1));
        for (std::size_t i = B; i < n; ++i)
            cur[i] = static_cast<std::uint8_t>(cur[i] + ((cur[i - B] + prior[i]) >> 1));
        return true;
    case 4:
        for (std::size_t i = 0; i < B && i < n; ++i)
            cur[i] = static_cast<std::uint8_t>(cur[i] + prior[i]);
        for (std::size_t i = B; i < n; ++i)
            cur[i] = static_cast<std::uint8_t>(cur[i] + PaethPredictor(cur[i - B], prior[i], prior[i - B]));
        return true;
    default:
        return false;
    }
}

using UnfilterFunction = bool (*)(std::uint8_t, std::uint8_t*, const std::uint8_t*, std::size_t);

UnfilterFunction UnfilterFor(int bitsPerPixel) {
    switch ((bitsPerPixel + 7) / 8) {
    case 1:
        return UnfilterRow<1>;
    case 2:
        return UnfilterRow<2>;
    case 3:
        return UnfilterRow<3>;
    case 4:
        return UnfilterRow<4>;
    case 6:
        return UnfilterRow<6>;
    default:
        return UnfilterRow<8>;
    }
}

// ---- Conversion to BGRA -----------------------------------------------------------------------

inline void Put(std::uint8_t* dst, std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a) {
    dst[0] = b;
    dst[1] = g;
    dst[2] = r;
    dst[3] = a;
}

// The `index`th sample of `depth` (1, 2 or 4) bits in a packed row.
inline unsigned PackedSample(const std::uint8_t* src, std::uint32_t index, int depth) {
    const std::uint32_t bit = index * std::uint32_t(depth);
    return (src[bit >> 3] >> (8 - depth - int(bit & 7))) & ((1u << depth) - 1);
}

// Converts `count` pixels of an unfiltered row to BGRA at `dst`. For palette images the largest
// index met goes to `maxIndex`.
void ConvertRow(const PngInfo& info, const std::uint8_t* src, std::uint32_t count, std::uint8_t* dst,
                unsigned& maxIndex) {
    const int depth = info.depth;
    switch (info.colourType) {
    case kGrey:
        if (depth < 8) {
            const unsigned scale = 255u / ((1u << depth) - 1);
            for (std::uint32_t i = 0; i < count; ++i, dst += 4) {
                const unsigned v = PackedSample(src, i, depth);
                const auto g = static_cast<std::uint8_t>(v * scale);
                Put(dst, g, g, g, info.hasKey && v == info.key[0] ? 0 : 255);
            }
        } else if (depth == 8) {
            for (std::uint32_t i = 0; i < count; ++i, dst += 4) {
                const std::uint8_t g = src[i];
                Put(dst, g, g, g, info.hasKey && g == info.key[0] ? 0 : 255);
            }
        } else {
            for (std::uint32_t i = 0; i < count; ++i, dst += 4, src += 2) {
                const std::uint8_t g = src[0];
                Put(dst, g, g, g, info.hasKey && ReadU16(src) == info.key[0] ? 0 : 255);
            }
        }
        break;
    case kTruecolour:
        if (depth == 8) {
            if (info.hasKey) {
                for (std::uint32_t i = 0; i < count; ++i, dst += 4, src += 3) {
                    const bool clear =
                        src[0] == info.key[0] && src[1] == info.key[1] && src[2] == info.key[2];
                    Put(dst, src[2], src[1], src[0], clear ? 0 : 255);
                }
            } else {
                for (std::uint32_t i = 0; i < count; ++i, dst += 4, src += 3)
                    Put(dst, src[2], src[1], src[0], 255);
            }
        } else {
            for (std::uint32_t i = 0; i < count; ++i, dst += 4, src += 6) {
                const bool clear = info.hasKey && ReadU16(src) == info.key[0] &&
                                   ReadU16(src + 2) == info.key[1] && ReadU16(src + 4) == info.key[2];
                Put(dst, src[4], src[2], src[0], clear ? 0 : 255);
            }
        }
        break;
    case kIndexed: {
        unsigned top = maxIndex;
        if (depth == 8) {
            for (std::uint32_t i = 0; i < count; ++i, dst += 4) {
                top = std::max<unsigned>(top, src[i]);
                std::memcpy(dst, info.palette[src[i]], 4);
            }
        } else {
            for (std::uint32_t i = 0; i < count; ++i, dst += 4) {
                const unsigned v = PackedSample(src, i, depth);
                top = std::max(top, v);
                std::memcpy(dst, info.palette[v], 4);
            }
        }
        maxIndex = top;
        break;
    }
    case kGreyAlpha: {
        const int step = depth / 4; // bytes per pixel
        const int low = step / 2;   // offset of the alpha sample
        for (std::uint32_t i = 0; i < count; ++i, dst += 4, src += step)
            Put(dst, src[0], src[0], src[0], src[low]);
        break;
    }
    case kTruecolourAlpha:
        if (depth == 8) {
            for (std::uint32_t i = 0; i < count; ++i, dst += 4, src += 4)
                Put(dst, src[2], src[1], src[0], src[3]);
        } else {
            for (std::uint32_t i = 0; i < count; ++i, dst += 4, src += 8)
                Put(dst, src[4], src[2], src[0], src[6]);
        }
        break;
    default:
        break;
    }
}

// The joined IDAT data as one zlib stream, inflated a scanline at a time.
class ImageDataStream {
public:
    explicit ImageDataStream(const std::vector<Span>& spans) : spans_(spans) {
        open_ = inflateInit(&zs_) == Z_OK;
    }
    ~ImageDataStream() {
        if (open_) inflateEnd(&zs_);
    }
    ImageDataStream(const ImageDataStream&) = delete;
    ImageDataStream& operator=(const ImageDataStream&) = delete;

    // Inflates exactly `size` bytes to `out`. False when the stream is damaged or ends first.
    bool Read(std::uint8_t* out, std::size_t size) {
        if (!open_ || ended_) return false;
        zs_.next_out = out;
        zs_.avail_out = static_cast<uInt>(size); // one scanline: at most 1 + 16384 * 8 bytes
        while (zs_.avail_out > 0) {
            if (zs_.avail_in == 0 && !NextSpan()) return false;
            const int result = inflate(&zs_, Z_NO_FLUSH);
            if (result == Z_STREAM_END) {
                ended_ = true;
                return zs_.avail_out == 0;
            }
            if (result != Z_OK) return false;
        }
        return true;
    }

    // After the last scanline the stream must end (its checksum included) without giving one more
    // byte: data beyond what the image holds stops decoding at that byte.
    bool Finish() {
        if (!open_) return false;
        std::uint8_t none = 0;
        while (!ended_) {
            if (zs_.avail_in == 0 && !NextSpan()) return false;
            zs_.next_out = &none;
            zs_.avail_out = 0;
            const int result = inflate(&zs_, Z_NO_FLUSH);
            if (result == Z_STREAM_END)
                ended_ = true;
            else if (result != Z_OK)
                return false; // Z_BUF_ERROR: it has more output to give
        }
        return true;
    }

private:
    bool NextSpan() {
        if (next_ == spans_.size()) return false;
        zs_.next_in = const_cast<Bytef*>(spans_[next_].data);
        zs_.avail_in = spans_[next_].length;
        ++next_;
        return true;
    }

    const std::vector<Span>& spans_;
    std::size_t next_ = 0;
    z_stream zs_{};
    bool open_ = false;
    bool ended_ = false;
};

bool Decode(const std::uint8_t* data, std::size_t size, TPicture& picture) {
    if (!HasPngSignature(data, size)) return false;
    PngInfo info;
    if (!ReadChunks(data, size, info)) return false;

    Pass passes[7];
    const int passCount = MakePasses(info, passes);
    std::uint64_t expected = 0;
    std::size_t widestRow = 0;
    for (int p = 0; p < passCount; ++p) {
        expected += std::uint64_t(passes[p].height) * (1 + passes[p].rowBytes);
        widestRow = std::max(widestRow, passes[p].rowBytes);
    }
    if (expected > info.idatBytes * kMaxInflateRatio) return false;

    const std::uint32_t width = info.width;
    std::vector<std::uint8_t> pixels(std::size_t(width) * info.height * 4);
    // Two scanlines, each with its filter type byte: the one being decoded and the one above it.
    std::vector<std::uint8_t> rows(2 * (1 + widestRow));
    std::vector<std::uint8_t> passRow(info.interlaced ? std::size_t(width) * 4 : 0);
    const UnfilterFunction unfilter = UnfilterFor(info.BitsPerPixel());
    unsigned maxIndex = 0;
    ImageDataStream stream(info.idat);

    for (int p = 0; p < passCount; ++p) {
        const Pass& pass = passes[p];
        std::uint8_t* cur = rows.data();
        std::uint8_t* prior = rows.data() + 1 + widestRow;
        std::fill(prior, prior + 1 + pass.rowBytes, std::uint8_t(0)); // the first row has zeros above it
        for (std::uint32_t y = 0; y < pass.height; ++y) {
            if (!stream.Read(cur, 1 + pass.rowBytes)) return false;
            if (!unfilter(cur[0], cur + 1, prior + 1, pass.rowBytes)) return false;
            const std::size_t outY = pass.y0 + std::size_t(y) * pass.dy;
            if (!info.interlaced) {
                ConvertRow(info, cur + 1, width, pixels.data() + outY * width * 4, maxIndex);
            } else {
                ConvertRow(info, cur + 1, pass.width, passRow.data(), maxIndex);
                std::uint8_t* dst = pixels.data() + (outY * width + pass.x0) * 4;
                for (std::uint32_t i = 0; i < pass.width; ++i, dst += pass.dx * 4)
                    std::memcpy(dst, passRow.data() + std::size_t(i) * 4, 4);
            }
            std::swap(cur, prior);
        }
    }
    if (!stream.Finish()) return false;
    if (info.colourType == kIndexed && maxIndex >= unsigned(info.paletteSize)) return false;

    picture.Width = width;
    picture.Height = info.height;
    picture.Pixels = std::move(pixels);
    return true;
}

} // namespace

bool HasPngSignature(const void* data, std::size_t size) {
    return size >= sizeof kSignature && std::memcmp(data, kSignature, sizeof kSignature) == 0;
}

bool DecodePng(const void* data, std::size_t size, TPicture& picture) {
    picture.Clear();
    try {
        return Decode(static_cast<const std::uint8_t*>(data), size, picture);
    } catch (const std::bad_alloc&) {
        picture.Clear(); // a picture too large for the memory there is
        return false;
    }
}

bool LoadPngFile(const String& path, TPicture& picture) {
    picture.Clear();
    Bytes bytes;
    if (platform::ReadWholeFile(path, bytes) != platform::ReadStatus::Ok) return false;
    return DecodePng(bytes.data(), bytes.size(), picture);
}

} // namespace zanvo
