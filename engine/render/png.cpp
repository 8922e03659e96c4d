// PNG encoding and decoding through libspng, with the game's bounds on what a file may make us
// allocate. Deterministic bytes for the same image and library. No World access.
#include "engine/render/png.hpp"

#include <spng.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace morsel::render {

namespace {

// One chunk may hold at most a whole image's worth of data; text and other side chunks kept
// in memory stay small.
constexpr size_t kMaxChunk = kPngMaxPixels * 4;
constexpr size_t kMaxChunkCache = size_t(8) << 20;

struct FreeContext {
    void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};
using Context = std::unique_ptr<spng_ctx, FreeContext>;

// The library's reason, in the words the game's messages and tests have always used where they
// name the same fault.
std::string reason(int err) {
    switch (err) {
        case SPNG_ECHUNK_CRC: return "chunk checksum mismatch";
        default: return spng_strerror(err);
    }
}

bool opaque(const uint8_t* rgba, size_t pixels) {
    uint8_t all = 255;
    for (size_t i = 0; i < pixels; ++i) all &= rgba[i * 4 + 3];
    return all == 255;
}

}  // namespace

std::vector<uint8_t> encode_png(const Texture& img, const PngOptions& options) {
    size_t w = size_t(std::max(0, img.width)), h = size_t(std::max(0, img.height));
    if (w == 0 || h == 0 || !png_fits(w, h) || img.rgba.size() < w * h * 4) return {};
    Context ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) return {};
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = uint32_t(w);
    ihdr.height = uint32_t(h);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    // A capture is opaque: without its alpha there is a quarter less to deflate, and it decodes
    // to the same RGBA.
    std::vector<uint8_t> rgb;
    const uint8_t* pixels = img.rgba.data();
    size_t size = w * h * 4;
    if (options.mode == DeflateMode::fast && opaque(img.rgba.data(), w * h)) {
        rgb.resize(w * h * 3);
        for (size_t i = 0, n = w * h; i < n; ++i) std::memcpy(&rgb[i * 3], &img.rgba[i * 4], 3);
        ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
        pixels = rgb.data();
        size = rgb.size();
    }
    if (spng_set_ihdr(ctx.get(), &ihdr)) return {};
    int level = 6, filters = SPNG_FILTER_CHOICE_ALL;
    if (options.mode == DeflateMode::stored) {
        level = 0;
        filters = SPNG_FILTER_CHOICE_NONE;
    } else if (options.mode == DeflateMode::fast) {
        // No filter and zlib's quickest level: the library's Up filter costs half as much again
        // as the deflate itself, for a file a sixth smaller.
        level = 1;
        filters = SPNG_FILTER_CHOICE_NONE;
    }
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, level);
    spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, filters);
    if (spng_encode_image(ctx.get(), pixels, size, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE)) return {};
    size_t len = 0;
    int err = 0;
    void* buf = spng_get_png_buffer(ctx.get(), &len, &err);
    if (!buf || err) {
        std::free(buf);
        return {};
    }
    const auto* bytes = static_cast<const uint8_t*>(buf);
    std::vector<uint8_t> out(bytes, bytes + len);
    std::free(buf);
    return out;
}

std::optional<Texture> decode_png(std::span<const uint8_t> file, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<Texture> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (!has_png_signature(file)) return fail("not a PNG file");
    Context ctx(spng_ctx_new(0));
    if (!ctx) return fail("out of memory");
    spng_set_chunk_limits(ctx.get(), kMaxChunk, kMaxChunkCache);
    spng_set_image_limits(ctx.get(), kPngMaxSide * 2, kPngMaxSide * 2);  // ours below give the reason
    if (int err = spng_set_png_buffer(ctx.get(), file.data(), file.size())) return fail(reason(err));
    spng_ihdr ihdr{};
    if (int err = spng_get_ihdr(ctx.get(), &ihdr)) {
        if (err == SPNG_EUSER_WIDTH || err == SPNG_EUSER_HEIGHT) return fail("image too large");
        return fail(reason(err));
    }
    if (!png_fits(ihdr.width, ihdr.height)) return fail(png_too_large(ihdr.width, ihdr.height));
    // Nothing of the game writes them, and a reference image must be the plain kind.
    if (ihdr.interlace_method != 0) return fail("interlaced PNGs are not supported");
    size_t size = 0;
    if (int err = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size)) return fail(reason(err));
    Texture out;
    out.width = int(ihdr.width);
    out.height = int(ihdr.height);
    out.rgba.resize(size);
    if (int err = spng_decode_image(ctx.get(), out.rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS))
        return fail(reason(err));
    // The chunks after the image, so a file cut short before its end is refused as before.
    if (int err = spng_decode_chunks(ctx.get())) return fail(reason(err));
    return out;
}

}  // namespace morsel::render
