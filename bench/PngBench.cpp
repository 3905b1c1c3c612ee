// PNG decoding: a 1920x1080 picture, RGB and RGBA, decoded to BGRA by our decoder and, when the
// benchmark was built with libpng, by libpng beside it on the same bytes. Our decoder is to stay
// within twice libpng's time (compare the medians of --benchmark_repetitions=5).
//
// The picture is made here, at start-up, to look like a preview screenshot: window chrome and flat
// panels, lines of glyph-like marks, gradients, and a photo-like area with noise; the RGBA one has a
// soft alpha edge. It is encoded as a PNG encoder does by default: each row with the filter whose
// output has the smallest sum of absolute values, zlib level 6, IDAT chunks of 8 KiB.
#include "imaging/PngDecoder.h"

#include <benchmark/benchmark.h>
#include <zlib.h>
#ifdef ZANVO_HAVE_LIBPNG
#include <png.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace zanvo;

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;

// RGB or RGBA samples of the picture, row by row.
std::vector<std::uint8_t> MakePicture(int channels) {
    std::vector<std::uint8_t> px(std::size_t(kWidth) * kHeight * channels);
    std::mt19937 random(1080);
    std::normal_distribution<float> noise(0.0f, 6.0f);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            float r, g, b;
            if (y < 32) { // title bar: a horizontal gradient
                r = 30 + x * 60.0f / kWidth, g = 60 + x * 80.0f / kWidth, b = 140 + x * 90.0f / kWidth;
            } else if (x < 360) { // side panel with list lines of glyph-like marks
                r = g = b = 240;
                const std::uint32_t line = (y - 32) / 22, inLine = (y - 32) % 22;
                if (inLine > 5 && inLine < 17 && x > 16 && x < 40 + (line * 97) % 300 &&
                    ((x * 7 + inLine * 3 + line) % 11) < 5)
                    r = g = b = 35;
            } else if (y < 620) { // photo-like area: sky gradient, hills, noise
                const float fx = (x - 360.0f) / (kWidth - 360), fy = (y - 32.0f) / 588;
                const bool hill = fy > 0.55f + 0.12f * std::sin(fx * 9.0f) + 0.05f * std::sin(fx * 31.0f);
                r = hill ? 60 + 40 * fy : 120 + 80 * fy;
                g = hill ? 110 + 50 * fx : 170 + 50 * fy;
                b = hill ? 50 : 230 - 30 * fy;
                r += noise(random), g += noise(random), b += noise(random);
            } else { // editor-like panel: flat background, coloured text runs
                r = 250, g = 250, b = 245;
                const std::uint32_t line = (y - 620) / 18, inLine = (y - 620) % 18;
                const std::uint32_t word = (x - 360) / 48;
                if (inLine > 3 && inLine < 14 && (x - 360) % 48 < 40 - (word * 13 + line) % 20 &&
                    (x % 7) < 4) {
                    const int colour = (word + line) % 4;
                    r = colour == 0 ? 170 : 20, g = colour == 1 ? 120 : 40, b = colour == 2 ? 200 : 60;
                }
            }
            std::uint8_t* p = &px[(std::size_t(y) * kWidth + x) * channels];
            p[0] = std::uint8_t(std::clamp(r, 0.0f, 255.0f));
            p[1] = std::uint8_t(std::clamp(g, 0.0f, 255.0f));
            p[2] = std::uint8_t(std::clamp(b, 0.0f, 255.0f));
            if (channels == 4) {
                const float edge = std::min({x, y, kWidth - 1 - x, kHeight - 1 - y}) / 24.0f;
                p[3] = std::uint8_t(255 * std::min(1.0f, edge));
            }
        }
    }
    return px;
}

void PutU32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char(v >> shift & 0xFF);
}

void PutChunk(std::string& out, const char* type, const std::uint8_t* body, std::size_t size) {
    PutU32(out, std::uint32_t(size));
    const std::size_t start = out.size();
    out.append(type, 4);
    out.append(reinterpret_cast<const char*>(body), size);
    PutU32(out, std::uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(out.data() + start), uInt(size + 4))));
}

int Paeth(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

std::string EncodePng(const std::vector<std::uint8_t>& px, int channels) {
    const std::size_t rowBytes = std::size_t(kWidth) * channels;
    std::vector<std::uint8_t> filtered;
    filtered.reserve((rowBytes + 1) * kHeight);
    std::vector<std::uint8_t> best(rowBytes), trial(rowBytes);
    const std::vector<std::uint8_t> zeros(rowBytes);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        const std::uint8_t* cur = &px[y * rowBytes];
        const std::uint8_t* up = y ? &px[(y - 1) * rowBytes] : zeros.data();
        long bestSum = -1;
        int bestType = 0;
        for (int type = 0; type < 5; ++type) {
            long sum = 0;
            for (std::size_t i = 0; i < rowBytes; ++i) {
                const int a = i >= std::size_t(channels) ? cur[i - channels] : 0;
                const int c = i >= std::size_t(channels) ? up[i - channels] : 0;
                const int pred = type == 0   ? 0
                                 : type == 1 ? a
                                 : type == 2 ? up[i]
                                 : type == 3 ? (a + up[i]) / 2
                                             : Paeth(a, up[i], c);
                trial[i] = std::uint8_t(cur[i] - pred);
                sum += trial[i] < 128 ? trial[i] : 256 - trial[i];
            }
            if (bestSum < 0 || sum < bestSum) bestSum = sum, bestType = type, best.swap(trial);
        }
        filtered.push_back(std::uint8_t(bestType));
        filtered.insert(filtered.end(), best.begin(), best.end());
    }
    uLongf size = compressBound(uLong(filtered.size()));
    std::vector<std::uint8_t> compressed(size);
    if (compress2(compressed.data(), &size, filtered.data(), uLong(filtered.size()), 6) != Z_OK) std::abort();

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::uint8_t header[13] = {};
    for (int i = 0; i < 4; ++i) {
        header[i] = std::uint8_t(kWidth >> (24 - 8 * i));
        header[4 + i] = std::uint8_t(kHeight >> (24 - 8 * i));
    }
    header[8] = 8;
    header[9] = channels == 4 ? 6 : 2;
    PutChunk(png, "IHDR", header, sizeof header);
    for (std::size_t at = 0; at < size; at += 8192)
        PutChunk(png, "IDAT", compressed.data() + at, std::min<std::size_t>(8192, size - at));
    PutChunk(png, "IEND", nullptr, 0);
    return png;
}

const std::string& Png(int channels) {
    static const std::string rgb = EncodePng(MakePicture(3), 3);
    static const std::string rgba = EncodePng(MakePicture(4), 4);
    return channels == 4 ? rgba : rgb;
}

void BM_DecodePng(benchmark::State& state) {
    const std::string& png = Png(int(state.range(0)));
    for (auto _ : state) {
        TPicture picture;
        if (!DecodePng(png.data(), png.size(), picture)) {
            state.SkipWithError("the picture did not decode");
            break;
        }
        benchmark::DoNotOptimize(picture.Pixels.data());
    }
    state.counters["file_KiB"] = double(png.size()) / 1024;
}
BENCHMARK(BM_DecodePng)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

#ifdef ZANVO_HAVE_LIBPNG
struct MemoryReader {
    const std::string* png;
    std::size_t pos;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t size) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (size > reader->png->size() - reader->pos) png_error(png, "read past the end");
    std::memcpy(out, reader->png->data() + reader->pos, size);
    reader->pos += size;
}

// libpng's decoding of the same bytes to the same BGRA layout.
bool DecodeWithLibpng(const std::string& data, std::vector<std::uint8_t>& pixels) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows; // before setjmp, so an error jumps back to no object made after it
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    MemoryReader reader{&data, 0};
    png_set_read_fn(png, &reader, ReadFromMemory);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    png_set_bgr(png);
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    pixels.resize(std::size_t(width) * height * 4);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = pixels.data() + std::size_t(y) * width * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

void BM_DecodeLibpng(benchmark::State& state) {
    const std::string& png = Png(int(state.range(0)));
    // Both decoders must agree on every pixel, or the comparison means nothing.
    TPicture ours;
    std::vector<std::uint8_t> theirs;
    if (!DecodePng(png.data(), png.size(), ours) || !DecodeWithLibpng(png, theirs) || ours.Pixels != theirs) {
        state.SkipWithError("the two decoders disagree");
        return;
    }
    for (auto _ : state) {
        std::vector<std::uint8_t> pixels;
        if (!DecodeWithLibpng(png, pixels)) {
            state.SkipWithError("libpng did not decode the picture");
            break;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["file_KiB"] = double(png.size()) / 1024;
}
BENCHMARK(BM_DecodeLibpng)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
