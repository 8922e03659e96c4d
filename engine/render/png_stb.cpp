// PNG encoding and decoding for the browser build, through stb_image and stb_image_write (Debian's
// libstb-dev, header-only): the browser toolchain here has no libspng or zlib to link, and these
// compile with it. The same API, bounds and wording as the native codec (png.cpp); the pixels of
// every image are the same, the file bytes are not.
#include "engine/render/png.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 8192
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

namespace morsel::render {

namespace {

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

void append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::vector<uint8_t> encode_png(const Texture& img, const PngOptions& options) {
    size_t w = size_t(std::max(0, img.width)), h = size_t(std::max(0, img.height));
    if (w == 0 || h == 0 || !png_fits(w, h) || img.rgba.size() < w * h * 4) return {};
    // The library keeps these as globals; the page is one thread.
    stbi_write_png_compression_level = options.mode == DeflateMode::stored ? 0
                                       : options.mode == DeflateMode::fast ? 1
                                                                           : 6;
    stbi_write_force_png_filter = options.mode == DeflateMode::fixed ? -1 : 2;  // 2: Up
    std::vector<uint8_t> out;
    if (!stbi_write_png_to_func(append, &out, int(w), int(h), 4, img.rgba.data(), int(w * 4))) return {};
    return out;
}

std::optional<Texture> decode_png(std::span<const uint8_t> file, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<Texture> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (!has_png_signature(file)) return fail("not a PNG file");
    // The header is checked here, before the library allocates anything.
    if (file.size() < 33 || std::memcmp(file.data() + 12, "IHDR", 4) != 0) return fail("missing IHDR chunk");
    uint32_t width = be32(file.data() + 16), height = be32(file.data() + 20);
    if (!png_fits(width, height)) return fail(png_too_large(width, height));
    if (file[28] != 0) return fail("interlaced PNGs are not supported");
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &channels, 4);
    if (!pixels) return fail(stbi_failure_reason() ? stbi_failure_reason() : "malformed PNG");
    Texture out;
    out.width = w;
    out.height = h;
    out.rgba.assign(pixels, pixels + size_t(w) * size_t(h) * 4);
    stbi_image_free(pixels);
    return out;
}

}  // namespace morsel::render
