// libFuzzer target for the PNG decoder.
//
// Each input is decoded three ways: as given; with every chunk CRC put right first, so mutations
// reach past the CRC check into the header, palette and zlib code; and as the raw image data of a
// picture whose header the first bytes choose (size up to 64x64, any colour type, bit depth and
// interlacing), compressed and wrapped here in valid chunks, so the filters and the conversion meet
// any scanline bytes. Besides not crashing, hanging or tripping the sanitizers (and libFuzzer's
// malloc limit, which catches an allocation the data cannot justify), the checks are: a picture has
// a size within the limits and exactly Width * Height * 4 bytes; a failure leaves the picture empty;
// and decoding the same bytes again gives the same outcome.
#include "imaging/PngDecoder.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace zanvo {
namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void PutU32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>(v >> shift & 0xFF);
}

void PutChunk(std::string& out, const char* type, const std::string& body) {
    PutU32(out, static_cast<std::uint32_t>(body.size()));
    const std::size_t start = out.size();
    out.append(type, 4);
    out += body;
    PutU32(out, static_cast<std::uint32_t>(
                    crc32(0L, reinterpret_cast<const Bytef*>(out.data() + start), uInt(out.size() - start))));
}

void Check(const std::string& bytes) {
    TPicture picture;
    const bool decoded = DecodePng(bytes.data(), bytes.size(), picture);
    if (decoded) {
        if (picture.Width == 0 || picture.Height == 0 || picture.Width > kMaxPictureDimension ||
            picture.Height > kMaxPictureDimension)
            Fail("picture size out of range");
        if (picture.Pixels.size() != std::size_t(picture.Width) * picture.Height * 4)
            Fail("pixel buffer does not match the size");
    } else if (!picture.Empty() || !picture.Pixels.empty()) {
        Fail("failure left a picture");
    }
    TPicture again;
    if (DecodePng(bytes.data(), bytes.size(), again) != decoded || again.Width != picture.Width ||
        again.Height != picture.Height || again.Pixels != picture.Pixels)
        Fail("two decodings differ");
}

// The input with the CRC of every whole chunk after the signature recomputed.
std::string WithCrcsRepaired(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::size_t pos = 8;
    while (pos + 12 <= bytes.size()) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data() + pos);
        const std::uint32_t length = std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
        if (length > bytes.size() - pos - 12) break;
        const uLong crc = crc32(0L, p + 4, length + 4);
        for (int i = 0; i < 4; ++i)
            bytes[pos + 8 + length + i] = static_cast<char>(crc >> (24 - 8 * i) & 0xFF);
        pos += 12 + length;
    }
    return bytes;
}

// A PNG around the input. Byte 0 chooses the width, 1 the height, 2 the colour type and bit depth;
// byte 3 bit 0 interlacing, bit 1 a tRNS key colour, bit 2 leaves the filter type bytes as they come,
// bits 1-7 the number of palette alphas; byte 4 the palette size. Then the palette and tRNS bytes; the
// rest is the raw image data.
std::string Wrapped(const std::uint8_t* data, std::size_t size) {
    static constexpr std::uint8_t kKinds[][2] = {{0, 1}, {0, 2},  {0, 4},  {0, 8}, {0, 16},
                                                 {2, 8}, {2, 16}, {3, 1},  {3, 2}, {3, 4},
                                                 {3, 8}, {4, 8},  {4, 16}, {6, 8}, {6, 16}};
    if (size < 5) return {};
    const std::uint32_t width = 1 + data[0] % 64, height = 1 + data[1] % 64;
    const auto& kind = kKinds[data[2] % (sizeof kKinds / sizeof kKinds[0])];
    const bool interlaced = data[3] & 1;
    std::string out(reinterpret_cast<const char*>(kSignature), 8);
    std::string header;
    PutU32(header, width);
    PutU32(header, height);
    header += {static_cast<char>(kind[1]), static_cast<char>(kind[0]), 0, 0, static_cast<char>(interlaced)};
    PutChunk(out, "IHDR", header);
    std::size_t pos = 5;
    const std::size_t entries = 1 + data[4] % 256;
    if (kind[0] == 3 && size - pos >= entries * 3) {
        PutChunk(out, "PLTE", std::string(reinterpret_cast<const char*>(data + pos), entries * 3));
        pos += entries * 3;
        const std::size_t alphas = std::min<std::size_t>(data[3] >> 1, size - pos);
        if (alphas) PutChunk(out, "tRNS", std::string(reinterpret_cast<const char*>(data + pos), alphas));
        pos += alphas;
    } else if ((kind[0] == 0 || kind[0] == 2) && (data[3] & 2) && size - pos >= 6) {
        PutChunk(out, "tRNS", std::string(reinterpret_cast<const char*>(data + pos), kind[0] == 0 ? 2 : 6));
        pos += 6;
    }
    // The image data, cut or padded to the size the header asks for, each filter type byte made valid.
    std::string raw(reinterpret_cast<const char*>(data + pos), size - pos);
    static constexpr std::uint8_t kAdam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    static constexpr std::uint8_t kWhole[1][4] = {{0, 0, 1, 1}};
    const int channels = kind[0] == 2 ? 3 : kind[0] == 4 ? 2 : kind[0] == 6 ? 4 : 1;
    std::size_t filterAt = 0;
    std::vector<std::size_t> filterBytes;
    const auto passes =
        interlaced ? std::span<const std::uint8_t[4]>(kAdam7) : std::span<const std::uint8_t[4]>(kWhole);
    for (const auto& pass : passes) {
        const std::uint32_t w = width > pass[0] ? (width - pass[0] + pass[2] - 1) / pass[2] : 0;
        const std::uint32_t h = height > pass[1] ? (height - pass[1] + pass[3] - 1) / pass[3] : 0;
        if (w == 0) continue;
        for (std::uint32_t y = 0; y < h; ++y) {
            filterBytes.push_back(filterAt);
            filterAt += 1 + (std::size_t(w) * channels * kind[1] + 7) / 8;
        }
    }
    raw.resize(filterAt);
    if (!(data[3] & 4))
        for (std::size_t at : filterBytes)
            raw[at] = static_cast<char>(std::uint8_t(raw[at]) % 5);
    uLongf compressedSize = compressBound(uLong(raw.size()));
    std::string compressed(compressedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(compressed.data()), &compressedSize,
                  reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 1) != Z_OK)
        return {};
    compressed.resize(compressedSize);
    PutChunk(out, "IDAT", compressed);
    PutChunk(out, "IEND", "");
    return out;
}

} // namespace
} // namespace zanvo

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zanvo;
    Check(std::string(reinterpret_cast<const char*>(data), size));
    Check(WithCrcsRepaired(data, size));
    Check(Wrapped(data, size));
    return 0;
}
