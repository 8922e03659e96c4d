// PNG files on disk, whichever codec the build has (png.cpp natively, png_stb.cpp in the browser).
#include <algorithm>
#include <fstream>
#include <iterator>

#include "engine/render/png.hpp"

namespace morsel::render {

// Either limit alone can refuse an image: 8192 x 4096 passes the side limit, but its 33554432
// pixels exceed 16777216.
std::string png_too_large(uint64_t w, uint64_t h) {
    return "image too large: " + std::to_string(w) + " x " + std::to_string(h) + " (at most " +
           std::to_string(kPngMaxSide) + " on a side and " + std::to_string(kPngMaxPixels) + " pixels)";
}

bool has_png_signature(std::span<const uint8_t> file) {
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The size test comes first so the comparison cannot read past the end of a shorter span.
    return file.size() >= 8 && std::equal(kSignature, kSignature + 8, file.begin());
}

bool write_png(const std::filesystem::path& path, const Texture& image, std::string* error, const PngOptions& options) {
    std::vector<uint8_t> bytes = encode_png(image, options);
    // Checked before the file is opened, since opening truncates: a refused image leaves an
    // existing file as it was.
    if (bytes.empty()) {
        if (error) *error = "image has no pixels or the wrong buffer size";
        return false;
    }
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing flushes buffered bytes, so a late write error shows in the test below; a failed open
    // also stays set until then.
    f.close();
    if (!f) {
        if (error) *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

std::optional<Texture> read_png(const std::filesystem::path& path, std::string* error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        if (error) *error = "cannot open " + path.string();
        return std::nullopt;
    }
    // The extra parentheses keep this from parsing as a function declaration. An empty file gives
    // no bytes and fails decode_png's signature check.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return decode_png(bytes, error);
}

}  // namespace morsel::render
