// PNG files for captures and reference images: writes RGBA8, reads 8- and 16-bit grey, grey+alpha,
// RGB, RGBA and palette images (1-8 bit palette and grey too), non-interlaced. libspng and zlib
// do the coding; this layer keeps the game's bounds and wording.
// Pure functions plus file reads and writes; call them outside the frame's hot path.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/assets.hpp"

namespace morsel::render {

enum class DeflateMode {
    stored,  // no compression
    fixed,   // files: every row filter tried, zlib's default effort
    fast,    // captures, where time beats size: no row filter, zlib's quickest level, no alpha if opaque
};

struct PngOptions {
    DeflateMode mode = DeflateMode::fixed;
};

// RGBA8 (natively RGB8 in the fast mode when every pixel is opaque, decoding to the same RGBA); the
// texture's rgba must hold width * height * 4 bytes and fit the decoder's bounds below (else an
// empty result).
std::vector<uint8_t> encode_png(const Texture& image, const PngOptions& options = {});
// The image as RGBA8, top row first. nullopt with a reason in *error for anything malformed or
// unsupported (interlaced files, bad checksums, truncated data, images over 8192 on a side or
// 4096 x 4096 pixels in all).
std::optional<Texture> decode_png(std::span<const uint8_t> file, std::string* error = nullptr);

// What both codecs may be asked to hold, checked before anything is allocated: a few hundred
// bytes of header and deflate can claim gigabytes, and 4096 x 4096 RGBA (64 MiB) is far past any
// texture or capture of the game.
inline constexpr uint32_t kPngMaxSide = 8192;
inline constexpr uint64_t kPngMaxPixels = 4096ull * 4096;
inline bool png_fits(uint64_t w, uint64_t h) { return w <= kPngMaxSide && h <= kPngMaxSide && w * h <= kPngMaxPixels; }
// Why an image of w x h is refused, in the decoders' words.
std::string png_too_large(uint64_t w, uint64_t h);
// Whether the bytes start as a PNG file does.
bool has_png_signature(std::span<const uint8_t> file);

bool write_png(const std::filesystem::path& path, const Texture& image, std::string* error = nullptr,
               const PngOptions& options = {});
std::optional<Texture> read_png(const std::filesystem::path& path, std::string* error = nullptr);

}  // namespace morsel::render
