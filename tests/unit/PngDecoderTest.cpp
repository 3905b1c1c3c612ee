// The picture decoders on the fixtures of tests/fixtures/png and tests/fixtures/pictures, made by
// tests/fixtures/png/make_fixtures.py: every PNG colour type and bit depth, transparency, Adam7 and
// each filter, compared pixel for pixel with the RGBA the script computed from the samples it
// encoded; damaged files give no picture; BMP and JPEG are read by the Windows build only.
#include "imaging/PngDecoder.h"
#include "TestSupport.h"
#include "imaging/PictureFile.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zanvo {
namespace {

struct Rgba {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string pixels;
};

// NAME.rgba: width and height (big-endian), then RGBA bytes.
Rgba ExpectedPixels(const std::string& fixture) {
    const std::string bytes = test::FixtureBytes(fixture);
    Rgba expected;
    if (bytes.size() < 8) return expected;
    for (int i = 0; i < 4; ++i) {
        expected.width = expected.width << 8 | std::uint8_t(bytes[i]);
        expected.height = expected.height << 8 | std::uint8_t(bytes[4 + i]);
    }
    expected.pixels = bytes.substr(8);
    return expected;
}

// Empty when the picture matches `expected` within `tolerance` per channel; otherwise where not.
std::string Difference(const TPicture& picture, const Rgba& expected, int tolerance = 0) {
    if (picture.Width != expected.width || picture.Height != expected.height)
        return "size " + std::to_string(picture.Width) + "x" + std::to_string(picture.Height) +
               ", expected " + std::to_string(expected.width) + "x" + std::to_string(expected.height);
    if (picture.Pixels.size() != expected.pixels.size()) return "pixel buffer of the wrong size";
    static constexpr int kBgraOfRgba[4] = {2, 1, 0, 3};
    for (std::size_t i = 0; i < expected.pixels.size(); ++i) {
        const int want = std::uint8_t(expected.pixels[i]);
        const int got = picture.Pixels[i - i % 4 + kBgraOfRgba[i % 4]];
        if (std::abs(got - want) > tolerance)
            return "pixel " + std::to_string(i / 4 % expected.width) + "," +
                   std::to_string(i / 4 / expected.width) + " channel " + "RGBA"[i % 4] + ": " +
                   std::to_string(got) + ", expected " + std::to_string(want);
    }
    return "";
}

TEST(PngDecoder, DecodesEveryStandardKindOfPicture) {
    const char* const cases[] = {
        "grey1",
        "grey2",
        "grey4",
        "grey8",
        "grey16",
        "rgb8",
        "rgb16",
        "palette1",
        "palette2",
        "palette4",
        "palette8",
        "greyalpha8",
        "greyalpha16",
        "rgba8",
        "rgba16",
        // interlaced
        "grey1_adam7",
        "grey2_adam7",
        "grey4_adam7",
        "grey8_adam7",
        "grey16_adam7",
        "rgb8_adam7",
        "rgb16_adam7",
        "palette1_adam7",
        "palette2_adam7",
        "palette4_adam7",
        "palette8_adam7",
        "greyalpha8_adam7",
        "greyalpha16_adam7",
        "rgba8_adam7",
        "rgba16_adam7",
        "rgba8_1x1_adam7",
        "rgba8_3x2_adam7",
        "rgba8_1x9_adam7",
        // tRNS: key colours (16-bit keys compared on all 16 bits) and palette alpha
        "grey2_trns",
        "grey8_trns",
        "grey16_trns_adam7",
        "rgb8_trns",
        "rgb16_trns_adam7",
        "palette4_trns",
        "palette8_trns_adam7",
        // one filter type on every row, at pixel distances of 1, 3, 4 and 8 bytes
        "filter_none_grey8",
        "filter_none_rgb8",
        "filter_none_rgba8",
        "filter_none_rgba16",
        "filter_sub_grey8",
        "filter_sub_rgb8",
        "filter_sub_rgba8",
        "filter_sub_rgba16",
        "filter_up_grey8",
        "filter_up_rgb8",
        "filter_up_rgba8",
        "filter_up_rgba16",
        "filter_average_grey8",
        "filter_average_rgb8",
        "filter_average_rgba8",
        "filter_average_rgba16",
        "filter_paeth_grey8",
        "filter_paeth_rgb8",
        "filter_paeth_rgba8",
        "filter_paeth_rgba16",
        // ancillary chunks (one with a bad CRC), a suggested palette, empty and one-byte IDAT chunks
        "ancillary_chunks",
        "idat_per_byte",
    };
    for (const char* name : cases) {
        SCOPED_TRACE(name);
        const std::string png = test::FixtureBytes(std::string("png/") + name + ".png");
        const Rgba expected = ExpectedPixels(std::string("png/") + name + ".rgba");
        ASSERT_FALSE(png.empty());
        ASSERT_FALSE(expected.pixels.empty());
        TPicture picture;
        EXPECT_TRUE(DecodePng(png.data(), png.size(), picture));
        EXPECT_EQ(Difference(picture, expected), "");
    }
}

TEST(PngDecoder, GivesNoPictureForDamagedFiles) {
    const char* const cases[] = {
        "bad_signature",            // CR LF of the signature turned into LF
        "bad_empty",                //
        "bad_signature_only",       //
        "bad_truncated",            // cut in the middle of the image data
        "bad_no_iend",              //
        "bad_crc_ihdr",             //
        "bad_crc_idat",             //
        "bad_chunk_length",         // a chunk longer than the rest of the file
        "bad_width_over_cap",       // 16385 pixels wide, with all its data
        "bad_width_over_31_bits",   //
        "bad_width_zero",           //
        "bad_max_size_little_data", // 16384x16384 declared, 100 bytes of data: nothing allocated for it
        "bad_bomb",                 // a 1x1 picture whose data inflates to 16 MiB
        "bad_short_data",           // the data ends five bytes early
        "bad_adler",                // the zlib checksum is wrong
        "bad_colour_depth",         // truecolour at 4 bits
        "bad_interlace_method",     //
        "bad_filter_type",          // filter type 5
        "bad_unknown_critical",     //
        "bad_idat_not_consecutive", //
        "bad_ihdr_not_first",       //
        "bad_palette_missing",      //
        "bad_palette_in_grey",      //
        "bad_palette_index",        // an index past the end of the palette
    };
    for (const char* name : cases) {
        SCOPED_TRACE(name);
        const std::string png = test::FixtureBytes(std::string("png/") + name + ".png");
        TPicture picture;
        picture.Width = picture.Height = 1;
        picture.Pixels.assign(4, 0xAB); // a picture from before must not survive
        EXPECT_FALSE(DecodePng(png.data(), png.size(), picture));
        EXPECT_TRUE(picture.Empty());
        EXPECT_TRUE(picture.Pixels.empty());
    }

    // Every cut of a good file, at every byte, gives no picture.
    const std::string whole = test::FixtureBytes("png/rgba8_adam7.png");
    ASSERT_FALSE(whole.empty());
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const std::string cut = whole.substr(0, size); // a buffer of its own, so ASan sees any overread
        TPicture picture;
        EXPECT_FALSE(DecodePng(cut.data(), cut.size(), picture)) << "cut at " << size;
        EXPECT_TRUE(picture.Empty());
    }
}

TEST(PngDecoder, LoadsPictureFilesByContent) {
    struct Case {
        const char* file;
        const char* expected; // .rgba fixture, or null for no picture
        bool needsWindows;    // BMP and JPEG are decoded by the Windows build only
        int tolerance;        // JPEG is lossy
    };
    const Case cases[] = {
        {"png/rgba8_adam7.png", "png/rgba8_adam7.rgba", false, 0},
        {"pictures/png_named.jpg", "pictures/blocks.rgba", false, 0}, // PNG data under a JPEG name
        {"pictures/blocks.bmp", "pictures/blocks.rgba", true, 0},
        {"pictures/blocks.jpg", "pictures/blocks.rgba", true, 8},
        {"pictures/blocks.rgba", nullptr, false, 0}, // not a picture format
        {"png/bad_crc_idat.png", nullptr, false, 0},
        {"pictures/missing.png", nullptr, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const bool decodes = c.expected && (!c.needsWindows || test::kWindowsBuild);
        TPicture picture;
        EXPECT_EQ(LoadPictureFile(test::FixturePath(c.file), picture), decodes);
        if (decodes)
            EXPECT_EQ(Difference(picture, ExpectedPixels(c.expected), c.tolerance), "");
        else
            EXPECT_TRUE(picture.Empty());
    }

    // LoadPngFile reads PNG data only, whatever the build.
    TPicture picture;
    EXPECT_TRUE(LoadPngFile(test::FixturePath("pictures/png_named.jpg"), picture));
    EXPECT_EQ(Difference(picture, ExpectedPixels("pictures/blocks.rgba")), "");
    EXPECT_FALSE(LoadPngFile(test::FixturePath("pictures/blocks.bmp"), picture));
    EXPECT_TRUE(picture.Empty());
}

} // namespace
} // namespace zanvo
