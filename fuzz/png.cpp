// Fuzz target: the PNG decoder on any bytes; what decodes must encode and decode to the same pixels.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/render/png.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace morsel::render;
    auto image = decode_png(std::span<const uint8_t>(data, size));
    if (!image) return 0;
    auto again = decode_png(encode_png(*image));
    if (!again || again->width != image->width || again->height != image->height || again->rgba != image->rgba)
        std::abort();  // the round trip lost or changed pixels
    return 0;
}
