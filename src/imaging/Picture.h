// A decoded picture as every decoder of src/imaging delivers it and the preview pane paints it.
//
// Pixels are 32 bits, four bytes in memory order blue, green, red, alpha, with straight (not
// premultiplied) alpha; rows run top-down and are packed without padding, so the pixel (x, y)
// starts at byte (y * Width + x) * 4. That is the layout of a top-down 32-bit DIB section
// (BI_RGB, negative height), which the window layer paints without converting.
#pragma once

#include <cstdint>
#include <vector>

namespace zanvo {

// The largest width and height a decoder accepts; a file that declares more gives no picture, so
// a few bytes of header can never ask for more than 1 GiB of pixels.
constexpr std::uint32_t kMaxPictureDimension = 16384;

struct TPicture {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::vector<std::uint8_t> Pixels; // Width * Height * 4 bytes, see above

    bool Empty() const { return Width == 0 || Height == 0; }
    void Clear() {
        Width = 0;
        Height = 0;
        Pixels = {};
    }
};

} // namespace zanvo
