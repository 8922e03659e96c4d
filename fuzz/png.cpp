// Fuzz target: the PNG decoder on any bytes; what decodes must encode and decode to the same pixels.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/render/png.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace morsel::render;
    auto image = decode_png(std::span<const uint8_t>(data, size));
    if (!image) return 0;
    // Compressed on small images; big ones are stored, or the encoder would set the pace.
    PngOptions how{.mode = size_t(image->width) * size_t(image->height) <= 65536 ? DeflateMode::fixed
                                                                                 : DeflateMode::stored};
    auto again = decode_png(encode_png(*image, how));
    if (!again || again->width != image->width || again->height != image->height || again->rgba != image->rgba)
        std::abort();  // the round trip lost or changed pixels
    return 0;
}
