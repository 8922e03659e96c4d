// PNG encoding (adaptive per-row filter, our deflate) and decoding (all filters, the common colour
// types). Deterministic bytes for the same image. No World access.
#include "engine/render/png.hpp"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace morsel::render {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Bounds on what a file may ask us to allocate: a few hundred bytes of header and deflate can
// claim gigabytes. 4096 x 4096 RGBA is 64 MiB, far past any texture or capture of the game.
constexpr uint32_t kMaxSide = 8192;
// Applies together with the side limit: 8192 x 2048 reaches this total exactly and passes, 8192 x
// 2049 does not.
constexpr uint64_t kMaxPixels = 4096ull * 4096;

// Most significant byte first, as PNG stores its integers: 258 is written as 0, 0, 1, 2.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}
// Reads back what put32 writes. The caller must make sure four bytes are there.
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Appends length, type, data and checksum. The checksum covers the type and data but not the
// length, so start is taken after the length is written.
void chunk(std::vector<uint8_t>& out, const char type[4], std::span<const uint8_t> data) {
    put32(out, uint32_t(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The checksum is a finished value before put32 grows the vector, so a reallocation cannot
    // invalidate the span it was read from.
    put32(out, crc32(std::span<const uint8_t>(out).subspan(start)));
}

// Picks whichever of left (a), above (b) and upper left (c) is closest to a + b - c. For 10, 20,
// 12 the target is 18, so 20 wins. Ties go to a, then b; the encoder and decoder share this
// function, so their predictions agree.
uint8_t paeth(int a, int b, int c) {
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

// Filters one row into `out` (type byte first). prev is the unfiltered row above or null. One
// loop per filter type, so each compiles to a tight pass.
template <int Type>
void filter_row_as(const uint8_t* row, const uint8_t* prev, size_t n, size_t bpp, uint8_t* out) {
    out[0] = uint8_t(Type);
    for (size_t i = 0; i < n; ++i) {
        // The byte bpp back is the same channel of the previous pixel. Neighbours outside the
        // image count as 0, so the first row and first pixel need no separate path.
        int a = i >= bpp ? row[i - bpp] : 0, b = prev ? prev[i] : 0, c = (prev && i >= bpp) ? prev[i - bpp] : 0;
        int pred = Type == 1 ? a : Type == 2 ? b : Type == 3 ? (a + b) / 2 : Type == 4 ? paeth(a, b, c) : 0;
        // Wraps modulo 256, which the decoder undoes by adding: 5 - 250 is stored as 11, and 11 +
        // 250 wraps back to 5.
        out[i + 1] = uint8_t(row[i] - pred);
    }
}

// Turns the run-time type into one of the compiled loops. Anything outside 1 to 4 is written as
// type 0, a plain copy. out must have room for n + 1 bytes.
void filter_row(int type, const uint8_t* row, const uint8_t* prev, size_t n, size_t bpp, uint8_t* out) {
    switch (type) {
        case 1: return filter_row_as<1>(row, prev, n, bpp, out);
        case 2: return filter_row_as<2>(row, prev, n, bpp, out);
        case 3: return filter_row_as<3>(row, prev, n, bpp, out);
        case 4: return filter_row_as<4>(row, prev, n, bpp, out);
        default: return filter_row_as<0>(row, prev, n, bpp, out);
    }
}

}  // namespace

// Filters each row into raw behind its type byte, then compresses the whole buffer into a single
// IDAT chunk. An empty result is the only sign of failure.
std::vector<uint8_t> encode_png(const Texture& img, const PngOptions& options) {
    size_t w = size_t(std::max(0, img.width)), h = size_t(std::max(0, img.height));
    // Negative sizes have become 0 by now. Both sides are bounded before they are multiplied, so w
    // * h * 4 cannot overflow.
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide || w * h > kMaxPixels || img.rgba.size() < w * h * 4)
        return {};
    const size_t stride = w * 4;
    std::vector<uint8_t> raw((stride + 1) * h);
    std::vector<uint8_t> trial(stride + 1);
    for (size_t y = 0; y < h; ++y) {
        const uint8_t* row = img.rgba.data() + y * stride;
        // Points at the source pixels, not the filtered output, because the decoder predicts from
        // rows it has already restored.
        const uint8_t* prev = y ? row - stride : nullptr;
        uint8_t* dst = raw.data() + y * (stride + 1);
        if (options.mode == DeflateMode::stored) {
            filter_row(0, row, prev, stride, 4, dst);
            continue;
        }
        if (options.mode == DeflateMode::fast) {
            // Up alone: a fraction of the trials' time, and frames are mostly alike row to row.
            filter_row(2, row, prev, stride, 4, dst);
            continue;
        }
        // The usual heuristic: the filter whose output, read as signed bytes, sums smallest.
        uint64_t best = UINT64_MAX;
        for (int type = 0; type < 5; ++type) {
            filter_row(type, row, prev, stride, 4, trial.data());
            uint64_t sum = 0;
            // Starts at 1 to leave out the type byte. Read as signed, 255 counts as 1, so small
            // steps down score as well as small steps up.
            for (size_t i = 1; i <= stride; ++i) sum += uint64_t(std::abs(int(int8_t(trial[i]))));
            // The first trial always wins, so dst is always filled. On a tie the lower type stays,
            // which keeps the output repeatable.
            if (sum < best) {
                best = sum;
                std::memcpy(dst, trial.data(), stride + 1);
            }
        }
    }
    std::vector<uint8_t> out(kSignature, kSignature + 8);
    std::vector<uint8_t> ihdr;
    put32(ihdr, uint32_t(w));
    put32(ihdr, uint32_t(h));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive filters, no interlace
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", zlib_compress(raw, options.mode));
    chunk(out, "IEND", {});
    return out;
}

// Works in stages: collect the chunks, check the header, decompress, undo the filters, then expand
// the samples to RGBA. A failure at any stage returns nullopt and fills *error if given; success
// leaves *error untouched.
std::optional<Texture> decode_png(std::span<const uint8_t> file, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<Texture> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) return fail("not a PNG file");
    uint32_t width = 0, height = 0;
    int depth = 0, color = -1;
    bool have_header = false, ended = false;
    std::vector<uint8_t> palette, trns, idat;
    size_t pos = 8;
    // 12 bytes is the size of an empty chunk: length, type and checksum.
    while (pos + 12 <= file.size()) {
        uint32_t len = get32(&file[pos]);
        // Subtracting from the file size, rather than adding to pos, cannot overflow, and the loop
        // condition keeps the difference from going below zero. The reads of data and checksum
        // below rely on this test.
        if (len > file.size() - pos - 12) return fail("chunk runs past the end of the file");
        const uint8_t* type = &file[pos + 4];
        const uint8_t* data = &file[pos + 8];
        if (crc32(file.subspan(pos + 4, len + 4)) != get32(data + len)) return fail("chunk checksum mismatch");
        std::string name(reinterpret_cast<const char*>(type), 4);
        pos += 12 + size_t(len);
        if (!have_header && name != "IHDR") return fail("IHDR is not the first chunk");
        if (name == "IHDR") {
            // The fixed length is what makes the reads up to data[12] valid.
            if (len != 13) return fail("bad IHDR length");
            width = get32(data);
            height = get32(data + 4);
            depth = data[8];
            color = data[9];
            if (data[10] != 0 || data[11] != 0) return fail("unknown compression or filter method");
            if (data[12] != 0) return fail("interlaced PNGs are not supported");
            have_header = true;
        } else if (name == "PLTE") {
            palette.assign(data, data + len);
        } else if (name == "tRNS") {
            trns.assign(data, data + len);
        } else if (name == "IDAT") {
            // The compressed stream may be split between IDAT chunks at any byte, so the pieces
            // are joined before decompressing.
            idat.insert(idat.end(), data, data + len);
        } else if (name == "IEND") {
            // Tells a complete file from one that merely ran out of bytes. Anything after IEND is
            // ignored.
            ended = true;
            break;
        } else if (!(type[0] & 0x20)) {
            // Bit 0x20 is the letter's case. A capital first letter marks a chunk the image cannot
            // be read without; others, such as tEXt, are skipped.
            return fail("unknown critical chunk " + name);
        }
    }
    if (!have_header) return fail("no IHDR chunk");
    if (!ended) return fail("file cut short before IEND");
    if (width == 0 || height == 0) return fail("image has no pixels");
    // Has to come before the decompression and the output allocation, whose sizes both follow from
    // these two numbers.
    if (width > kMaxSide || height > kMaxSide || uint64_t(width) * height > kMaxPixels)
        return fail("image too large: " + std::to_string(width) + " x " + std::to_string(height) + " (at most " +
                    std::to_string(kMaxSide) + " on a side and " + std::to_string(kMaxPixels) + " pixels)");

    int channels;
    switch (color) {
        case 0: channels = 1; break;
        case 2: channels = 3; break;
        case 3: channels = 1; break;
        case 4: channels = 2; break;
        case 6: channels = 4; break;
        default: return fail("unknown colour type");
    }
    // Depths below 8 are allowed only with one channel per pixel, and 16 is refused for palette
    // indices. sample() relies on depth being 1, 2, 4, 8 or 16.
    bool depth_ok = depth == 8 || (depth == 16 && color != 3) ||
                    ((depth == 1 || depth == 2 || depth == 4) && (color == 0 || color == 3));
    if (!depth_ok) return fail("unsupported bit depth for its colour type");
    // Whole RGB triples, at most 256 of them, which is 768 bytes.
    if (color == 3 && (palette.empty() || palette.size() % 3 != 0 || palette.size() > 768))
        return fail("palette image without a valid PLTE");

    const size_t bits_pp = size_t(channels) * size_t(depth);
    // Rows are padded to whole bytes: 10 pixels of 1-bit grey take 2.
    const size_t stride = (size_t(width) * bits_pp + 7) / 8;
    // Filters work on bytes, so images with several pixels per byte use the byte before as their
    // left neighbour.
    const size_t bpp = std::max<size_t>(1, bits_pp / 8);
    const size_t expected = (stride + 1) * height;
    std::string zerr;
    auto raw = zlib_decompress(idat, expected, &zerr);
    if (!raw) return fail("image data: " + zerr);
    // An exact match lets the loops below index every row, with its type byte, without further
    // checks.
    if (raw->size() != expected) return fail("image data has the wrong size");

    // Undo the filters in place; each row then holds plain samples.
    std::vector<uint8_t>& r = *raw;
    for (size_t y = 0; y < height; ++y) {
        uint8_t* row = &r[y * (stride + 1) + 1];
        // Already restored, because rows are handled from the top down. Within a row, going left
        // to right does the same for a.
        const uint8_t* prev = y ? row - (stride + 1) : nullptr;
        int type = row[-1];
        if (type > 4) return fail("bad filter type");
        for (size_t i = 0; i < stride; ++i) {
            int a = i >= bpp ? row[i - bpp] : 0, b = prev ? prev[i] : 0, c = (prev && i >= bpp) ? prev[i - bpp] : 0;
            int pred = type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2 : type == 4 ? paeth(a, b, c) : 0;
            row[i] = uint8_t(row[i] + pred);
        }
    }

    Texture out;
    out.width = int(width);
    out.height = int(height);
    out.rgba.resize(size_t(width) * height * 4);
    // Sample n of a row as a value of `depth` bits.
    auto sample = [&](const uint8_t* row, size_t n) -> uint32_t {
        if (depth == 8) return row[n];
        if (depth == 16) return uint32_t(row[2 * n]) << 8 | row[2 * n + 1];
        size_t bit = n * size_t(depth);
        // The leftmost sample sits in the highest bits. At depth 2, sample 1 of byte 0x70 is
        // shifted down by 4 and masked, giving 3.
        return (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
    };
    auto to8 = [&](uint32_t v) -> uint8_t {
        if (depth == 16) return uint8_t(v >> 8);
        if (depth == 8) return uint8_t(v);
        // Stretches the range so that the largest value becomes 255: at depth 2, a 2 becomes 170
        // and a 3 becomes 255.
        return uint8_t(v * 255 / ((1u << depth) - 1));
    };
    // A tRNS colour key for grey and RGB images, in the file's own sample values.
    auto key = [&](int i) -> uint32_t { return uint32_t(trns[size_t(2 * i)]) << 8 | trns[size_t(2 * i + 1)]; };
    // The length tests guard the reads in key(), which takes two bytes per channel. A tRNS chunk
    // that is too short is ignored.
    bool grey_key = color == 0 && trns.size() >= 2, rgb_key = color == 2 && trns.size() >= 6;
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* row = &r[y * (stride + 1) + 1];
        uint8_t* dst = out.rgba.data() + y * size_t(width) * 4;
        for (size_t x = 0; x < width; ++x, dst += 4) {
            switch (color) {
                case 0: {
                    uint32_t v = sample(row, x);
                    dst[0] = dst[1] = dst[2] = to8(v);
                    // Compared before the reduction to 8 bits: 0x1200 and 0x12FF both end up as
                    // 0x12, but only the one equal to the key turns transparent.
                    dst[3] = grey_key && v == key(0) ? 0 : 255;
                    break;
                }
                case 2: {
                    uint32_t rv = sample(row, 3 * x), gv = sample(row, 3 * x + 1), bv = sample(row, 3 * x + 2);
                    dst[0] = to8(rv);
                    dst[1] = to8(gv);
                    dst[2] = to8(bv);
                    dst[3] = rgb_key && rv == key(0) && gv == key(1) && bv == key(2) ? 0 : 255;
                    break;
                }
                case 3: {
                    uint32_t i = sample(row, x);
                    // Tests the last byte of the entry: with 4 colours (12 bytes), index 3 ends at
                    // 11 and passes, index 4 fails.
                    if (size_t(i) * 3 + 2 >= palette.size()) return fail("palette index out of range");
                    dst[0] = palette[i * 3];
                    dst[1] = palette[i * 3 + 1];
                    dst[2] = palette[i * 3 + 2];
                    // tRNS may list fewer entries than the palette; the remaining colours are
                    // opaque.
                    dst[3] = i < trns.size() ? trns[i] : 255;
                    break;
                }
                case 4:
                    dst[0] = dst[1] = dst[2] = to8(sample(row, 2 * x));
                    dst[3] = to8(sample(row, 2 * x + 1));
                    break;
                default:
                    for (int c = 0; c < 4; ++c) dst[c] = to8(sample(row, 4 * x + size_t(c)));
                    break;
            }
        }
    }
    return out;
}

bool write_png(const std::filesystem::path& path, const Texture& image, std::string* error, const PngOptions& options) {
    // Encoded before the file is opened, so an image that cannot be encoded leaves an existing
    // file as it was.
    std::vector<uint8_t> bytes = encode_png(image, options);
    if (bytes.empty()) {
        if (error) *error = "image has no pixels or the wrong buffer size";
        return false;
    }
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing flushes the buffer, so the single check below covers a failed open, a failed write
    // and an error that appears only at the flush.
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
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return decode_png(bytes, error);
}

}  // namespace morsel::render
