// zlib streams (RFC 1950/1951) and the checksums PNG needs, written here so no library is used.
// Compression writes stored or fixed-Huffman blocks with LZ77 matches; decompression reads all
// three block kinds. Pure functions on byte buffers, usable in any phase.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace morsel::render {

// CRC-32 (the PNG/zip polynomial). Pass the previous result to continue over more bytes.
uint32_t crc32(std::span<const uint8_t> data, uint32_t crc = 0);
// Adler-32 as zlib uses it; start from 1.
uint32_t adler32(std::span<const uint8_t> data, uint32_t adler = 1);

enum class DeflateMode {
    stored,  // no compression, blocks of at most 65535 bytes
    fixed,   // LZ77 matches coded with the fixed Huffman tables
    fast,    // the same coding with a short match search: captures, where time beats size
};

std::vector<uint8_t> zlib_compress(std::span<const uint8_t> data, DeflateMode mode = DeflateMode::fixed);

// Decodes a zlib stream and checks its Adler-32. Refuses to produce more than `max_size` bytes.
// nullopt on any malformed input, with the reason in *error when given.
std::optional<std::vector<uint8_t>> zlib_decompress(std::span<const uint8_t> data, size_t max_size,
                                                    std::string* error = nullptr);

}  // namespace morsel::render
