// Deflate encoder (stored / fixed Huffman with greedy LZ77) and a full inflater, plus CRC-32 and
// Adler-32. Deterministic: the same bytes in give the same stream out. No World access.
#include "engine/render/deflate.hpp"

#include <array>

namespace morsel::render {

namespace {

// Entry n is the CRC of the single byte n before the inversions, worked out eight bits at a time
// with the reflected polynomial, so crc32 can take a whole byte per step.
constexpr std::array<uint32_t, 256> make_crc_table() {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}
constexpr auto kCrcTable = make_crc_table();

// Length symbol 257 + i stands for kLengthBase[i] plus a value in kLengthExtra[i] further bits;
// the distance tables pair up the same way. Writer and reader share them, so a changed entry
// breaks both.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// ---- writing ----

constexpr int kMaxMatchLength = 258;

// Collects bits and appends each full byte to the caller's vector, which must outlive it. Fewer
// than 8 bits wait between calls, and they reach the vector only through later bits or align().
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    // Low `n` bits of `v`, least significant first, as deflate packs them.
    void bits(uint32_t v, int n) {
        // `v` is not masked, so it must have no bits set above the low `n`, or they would spoil
        // the codes that follow.
        acc_ |= uint64_t(v) << count_;
        count_ += n;
        while (count_ >= 8) {
            out_.push_back(uint8_t(acc_));
            acc_ >>= 8;
            count_ -= 8;
        }
    }
    void align() {
        if (count_ > 0) bits(0, 8 - count_);
    }

private:
    std::vector<uint8_t>& out_;
    uint64_t acc_ = 0;
    int count_ = 0;
};

// Huffman codes go most significant bit first: the fixed literal/length codes, bit-reversed once so writing one is a
// single bits() call.
struct FixedCode {
    uint16_t bits;
    uint8_t length;
};
// Mirrors an n-bit code: the 7-bit code 0000001 becomes 1000000, so bits() sends its top bit
// first.
constexpr uint32_t reversed(uint32_t c, int n) {
    uint32_t r = 0;
    for (int i = 0; i < n; ++i) r |= ((c >> i) & 1u) << (n - 1 - i);
    return r;
}
// The four ranges are the format's fixed code. Symbol 65 gets 0x30 + 65 = 0x71 in 8 bits, stored
// mirrored as 0x8E.
constexpr std::array<FixedCode, 288> make_fixed_codes() {
    std::array<FixedCode, 288> t{};
    for (int sym = 0; sym < 288; ++sym) {
        uint32_t c = 0;
        int n = 0;
        if (sym < 144)
            c = uint32_t(0x30 + sym), n = 8;
        else if (sym < 256)
            c = uint32_t(0x190 + sym - 144), n = 9;
        else if (sym < 280)
            c = uint32_t(sym - 256), n = 7;
        else
            c = uint32_t(0xC0 + sym - 280), n = 8;
        t[size_t(sym)] = {uint16_t(reversed(c, n)), uint8_t(n)};
    }
    return t;
}
constexpr auto kFixedCodes = make_fixed_codes();

void fixed_literal(BitWriter& w, int sym) {
    const FixedCode& c = kFixedCodes[size_t(sym)];
    w.bits(c.bits, c.length);
}

// Needs a length of 3 to 258 and a distance of 1 to 32768, so that both searches stop inside their
// tables. Length 20 finds base 19: symbol 269, then 1 in two extra bits. Distance 100 finds base
// 97: code 13, then 3 in five extra bits.
void fixed_match(BitWriter& w, int length, int distance) {
    int l = 28;
    while (kLengthBase[l] > length) --l;
    fixed_literal(w, 257 + l);
    if (kLengthExtra[l]) w.bits(uint32_t(length - kLengthBase[l]), kLengthExtra[l]);
    int d = 29;
    while (kDistBase[d] > distance) --d;
    // The distance code is a Huffman code and goes out mirrored, while extra bits are plain
    // numbers, low bit first.
    w.bits(reversed(uint32_t(d), 5), 5);
    if (kDistExtra[d]) w.bits(uint32_t(distance - kDistBase[d]), kDistExtra[d]);
}

// max_chain: how many earlier positions a match search tries. max_insert: matches longer than
// this enter only their first position into the hash chains (the fast mode's shortcut).
void deflate_fixed(std::span<const uint8_t> in, BitWriter& w, int max_chain, int max_insert) {
    constexpr int kWindow = 32768, kMaxMatch = 258, kMinMatch = 3;
    constexpr int kHashBits = 15;
    // `head` holds the newest position for each hash, `prev` the one before it, in a ring indexed
    // by position modulo the window; -1 ends a chain.
    std::vector<int32_t> head(1u << kHashBits, -1), prev(kWindow, -1);
    auto hash = [&](size_t i) {
        uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
        return (v * 2654435761u) >> (32 - kHashBits);
    };
    auto insert = [&](size_t i) {
        // The hash reads three bytes, so the last two positions of the input never enter a chain.
        if (i + kMinMatch > in.size()) return;
        uint32_t h = hash(i);
        prev[i % kWindow] = head[h];
        head[h] = int32_t(i);
    };
    // The whole input becomes one block. Empty input leaves just this header and the end code, the
    // bytes 03 00.
    w.bits(1, 1);  // final block
    w.bits(1, 2);  // fixed Huffman
    size_t i = 0;
    while (i < in.size()) {
        int best = 0, best_dist = 0;
        if (i + kMinMatch <= in.size()) {
            int32_t cand = head[hash(i)];
            int chain = max_chain;
            size_t limit = std::min<size_t>(kMaxMatch, in.size() - i);
            while (cand >= 0 && chain-- > 0 && i - size_t(cand) <= size_t(kWindow)) {
                size_t c = size_t(cand);
                // A longer match must also agree at offset `best`, so this one comparison rejects
                // most candidates cheaply. The index stays in range because `best` is below
                // `limit` here.
                if (in[c + size_t(best)] == in[i + size_t(best)]) {
                    size_t n = 0;
                    while (n < limit && in[c + n] == in[i + n]) ++n;
                    if (int(n) > best) {
                        best = int(n);
                        best_dist = int(i - c);
                        if (n == limit) break;
                    }
                }
                int32_t next = prev[c % kWindow];
                if (next >= cand) break;  // the slot was reused by a newer position
                cand = next;
            }
        }
        if (best >= kMinMatch) {
            fixed_match(w, best, best_dist);
            int inserted = best <= max_insert ? best : 1;
            for (int k = 0; k < inserted; ++k) insert(i + size_t(k));
            i += size_t(best);
        } else {
            fixed_literal(w, in[i]);
            insert(i);
            ++i;
        }
    }
    // Symbol 256 ends the block; the reader has no other way to know where it stops.
    fixed_literal(w, 256);
}

// ---- reading ----

struct BitReader {
    std::span<const uint8_t> in;
    size_t pos = 0;
    uint32_t buf = 0;
    int count = 0;
    bool overrun = false;

    // Bytes are fetched only when needed, so fewer than 8 bits stay buffered after a successful
    // read; align() and consumed() rely on that. Past the end it returns 0 and sets `overrun`,
    // which callers must check before using the value.
    uint32_t bits(int n) {
        while (count < n) {
            if (pos >= in.size()) {
                overrun = true;
                return 0;
            }
            buf |= uint32_t(in[pos++]) << count;
            count += 8;
        }
        uint32_t v = buf & ((1u << n) - 1);
        buf >>= n;
        count -= n;
        return v;
    }
    void align() {
        buf = 0;
        count = 0;
    }
};

// Canonical Huffman decoding by code length, as in the deflate format's own description.
struct Huffman {
    // `count` is the number of codes of each length; `symbol` lists the symbols by code length,
    // then by value.
    uint16_t count[16] = {};
    uint16_t symbol[288] = {};
};

// 0 for a complete code, > 0 for an incomplete one, < 0 for an over-subscribed one.
int build(Huffman& h, const uint8_t* lengths, int n) {
    for (auto& c : h.count) c = 0;
    for (int i = 0; i < n; ++i) h.count[lengths[i]]++;
    // A code with no symbols passes as complete, since a block of literals alone needs no
    // distances; decode() then finds nothing and returns -1.
    if (h.count[0] == n) return 0;
    int left = 1;
    for (int len = 1; len < 16; ++len) {
        // `left` counts the codes still free at this length. Lengths 1, 2, 2 leave 1, then 0;
        // lengths 1, 1, 1 give -1, more codes than one bit can hold.
        left <<= 1;
        left -= h.count[len];
        if (left < 0) return left;
    }
    uint16_t offs[16] = {};
    for (int len = 1; len < 15; ++len) offs[len + 1] = uint16_t(offs[len] + h.count[len]);
    for (int i = 0; i < n; ++i)
        if (lengths[i]) h.symbol[offs[lengths[i]]++] = uint16_t(i);
    return left;
}

// Adds one bit at a time, tracking the first code of each length and where its symbols start. With
// lengths 1, 2, 2 the bits 1, 1 miss at length 1, then code 3 against first 2 gives symbol[1 + 1].
// Returns -1 when input runs out or 15 bits match no code.
int decode(BitReader& r, const Huffman& h) {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len < 16; ++len) {
        code |= int(r.bits(1));
        if (r.overrun) return -1;
        int count = h.count[len];
        if (code - count < first) return h.symbol[index + (code - first)];
        index += count;
        first += count;
        first <<= 1;
        code <<= 1;
    }
    return -1;
}

// Decodes block after block into the vector given to run(), until one is marked final. The vector
// is also the history that distances reach back into, so it should start empty; `max` caps its
// size.
class Inflater {
public:
    Inflater(std::span<const uint8_t> in, size_t max) : r_{in}, max_(max) {}

    bool run(std::vector<uint8_t>& out, std::string& err) {
        out_ = &out;
        bool last = false;
        while (!last) {
            last = r_.bits(1);
            uint32_t type = r_.bits(2);
            if (r_.overrun) return fail(err, "deflate stream ends early");
            bool ok = type == 0   ? stored(err)
                      : type == 1 ? fixed(err)
                      : type == 2 ? dynamic(err)
                                  : fail(err, "bad block type");
            if (!ok) return false;
        }
        return true;
    }
    // Counts a partly used last byte as consumed, which is where the zlib checksum starts.
    size_t consumed() const { return r_.pos; }

private:
    bool fail(std::string& err, const char* why) {
        // The first reason is kept, so an outer failure does not hide the inner one.
        if (err.empty()) err = why;
        return false;
    }
    bool put(uint8_t b, std::string& err) {
        if (out_->size() >= max_) return fail(err, "inflated data larger than expected");
        out_->push_back(b);
        return true;
    }

    bool stored(std::string& err) {
        // Stored data starts on a byte boundary. Only leftover bits of the current byte are
        // dropped, so `pos` already points at the length.
        r_.align();
        if (r_.pos + 4 > r_.in.size()) return fail(err, "stored block header cut short");
        uint32_t len = r_.in[r_.pos] | uint32_t(r_.in[r_.pos + 1]) << 8;
        uint32_t nlen = r_.in[r_.pos + 2] | uint32_t(r_.in[r_.pos + 3]) << 8;
        r_.pos += 4;
        // The second field is the complement of the first: length 5 is 05 00 FA FF.
        if (len != (~nlen & 0xFFFFu)) return fail(err, "stored block length check fails");
        if (r_.pos + len > r_.in.size()) return fail(err, "stored block cut short");
        for (uint32_t i = 0; i < len; ++i)
            if (!put(r_.in[r_.pos + i], err)) return false;
        r_.pos += len;
        return true;
    }

    bool codes(const Huffman& lit, const Huffman& dist, std::string& err) {
        while (true) {
            int sym = decode(r_, lit);
            if (sym < 0) return fail(err, r_.overrun ? "deflate stream ends early" : "bad literal/length code");
            if (sym < 256) {
                if (!put(uint8_t(sym), err)) return false;
                continue;
            }
            if (sym == 256) return true;
            sym -= 257;
            // The fixed code can also yield symbols 286 and 287, which have no table entry.
            if (sym >= 29) return fail(err, "bad length symbol");
            int len = kLengthBase[sym] + int(r_.bits(kLengthExtra[sym]));
            int ds = decode(r_, dist);
            if (ds < 0 || ds >= 30) return fail(err, "bad distance code");
            size_t d = kDistBase[ds] + r_.bits(kDistExtra[ds]);
            // A short read gave 0 for the extra bits, so length and distance cannot be used until
            // this passes.
            if (r_.overrun) return fail(err, "deflate stream ends early");
            if (d > out_->size()) return fail(err, "distance reaches before the start");
            // Copying byte by byte lets the source overlap the output: distance 1 and length 5
            // repeat the last byte five times.
            for (int k = 0; k < len; ++k)
                if (!put((*out_)[out_->size() - d], err)) return false;
        }
    }

    bool fixed(std::string& err) {
        // Built once and shared. Distance codes 30 and 31 are left out, so decode() returns -1 for
        // them.
        static const auto tables = [] {
            std::pair<Huffman, Huffman> t;
            uint8_t l[288];
            for (int i = 0; i < 288; ++i) l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
            build(t.first, l, 288);
            uint8_t d[30];
            for (auto& x : d) x = 5;
            build(t.second, d, 30);
            return t;
        }();
        return codes(tables.first, tables.second, err);
    }

    bool dynamic(std::string& err) {
        static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        int nlen = int(r_.bits(5)) + 257, ndist = int(r_.bits(5)) + 1, ncode = int(r_.bits(4)) + 4;
        if (r_.overrun) return fail(err, "deflate stream ends early");
        if (nlen > 286 || ndist > 30) return fail(err, "too many codes in dynamic block");
        // Holds the code-length lengths first, then is overwritten with the real ones once
        // `lencode` is built. Lengths not sent stay 0.
        uint8_t lengths[320] = {};
        for (int i = 0; i < ncode; ++i) lengths[kOrder[i]] = uint8_t(r_.bits(3));
        Huffman lencode;
        if (build(lencode, lengths, 19) != 0) return fail(err, "bad code-length code");
        int idx = 0;
        // Literal and distance lengths form one sequence, so a repeat may cross from the first
        // into the second.
        while (idx < nlen + ndist) {
            int sym = decode(r_, lencode);
            if (sym < 0) return fail(err, "bad code-length symbol");
            if (sym < 16) {
                lengths[idx++] = uint8_t(sym);
                continue;
            }
            uint8_t value = 0;
            int repeat;
            if (sym == 16) {
                if (idx == 0) return fail(err, "repeat with no previous length");
                value = lengths[idx - 1];
                repeat = 3 + int(r_.bits(2));
            } else if (sym == 17) {
                repeat = 3 + int(r_.bits(3));
            } else {
                repeat = 11 + int(r_.bits(7));
            }
            if (r_.overrun) return fail(err, "deflate stream ends early");
            if (idx + repeat > nlen + ndist) return fail(err, "code lengths overflow");
            while (repeat--) lengths[idx++] = value;
        }
        if (lengths[256] == 0) return fail(err, "no end-of-block code");
        Huffman lit, dist;
        int l = build(lit, lengths, nlen);
        // An incomplete code is accepted only when it has a single symbol; the same rule holds for
        // distances.
        if (l < 0 || (l > 0 && nlen - lit.count[0] != 1)) return fail(err, "bad literal/length lengths");
        int d = build(dist, lengths + nlen, ndist);
        if (d < 0 || (d > 0 && ndist - dist.count[0] != 1)) return fail(err, "bad distance lengths");
        return codes(lit, dist, err);
    }

    BitReader r_;
    size_t max_;
    std::vector<uint8_t>* out_ = nullptr;
};

}  // namespace

// The inversion at the start undoes the one at the end, so passing an earlier result as `crc`
// continues it over the next piece.
uint32_t crc32(std::span<const uint8_t> data, uint32_t crc) {
    uint32_t c = crc ^ 0xFFFFFFFFu;
    for (uint8_t b : data) c = kCrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// `a` sums the bytes and `b` sums the values of `a`. Starting from 1, the byte 97 makes both 98,
// giving 0x00620062. An earlier result can be passed in to continue.
uint32_t adler32(std::span<const uint8_t> data, uint32_t adler) {
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
    size_t i = 0;
    while (i < data.size()) {
        // 5552 bytes is the most that can be summed before the 32-bit sums could overflow.
        size_t n = std::min<size_t>(5552, data.size() - i);
        for (size_t k = 0; k < n; ++k) {
            a += data[i + k];
            b += a;
        }
        a %= 65521;
        b %= 65521;
        i += n;
    }
    return b << 16 | a;
}

std::vector<uint8_t> zlib_compress(std::span<const uint8_t> data, DeflateMode mode) {
    std::vector<uint8_t> out = {0x78, 0x01};
    BitWriter w(out);
    if (mode != DeflateMode::stored) {
        out.reserve(data.size() / 4 + 64);
        // The first mode tries 48 candidates and indexes every matched position; the other tries 8
        // and indexes only the start of matches over 64 bytes, trading size for speed.
        if (mode == DeflateMode::fixed)
            deflate_fixed(data, w, 48, kMaxMatchLength);
        else
            deflate_fixed(data, w, 8, 64);
        w.align();
    } else {
        size_t i = 0;
        // Runs at least once, so empty input still gets its final block. A block holds at most
        // 65535 bytes: 70000 bytes split into 65535 and 4465.
        do {
            size_t n = std::min<size_t>(65535, data.size() - i);
            w.bits(i + n == data.size() ? 1 : 0, 1);
            w.bits(0, 2);
            // Empties the writer, so the bytes pushed straight into `out` land after the block
            // header.
            w.align();
            out.push_back(uint8_t(n));
            out.push_back(uint8_t(n >> 8));
            out.push_back(uint8_t(~n));
            out.push_back(uint8_t(~n >> 8));
            out.insert(out.end(), data.begin() + std::ptrdiff_t(i), data.begin() + std::ptrdiff_t(i + n));
            i += n;
        } while (i < data.size());
    }
    uint32_t a = adler32(data);
    // The checksum goes high byte first, unlike the block lengths.
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(a >> s));
    return out;
}

std::optional<std::vector<uint8_t>> zlib_decompress(std::span<const uint8_t> data, size_t max_size,
                                                    std::string* error) {
    std::string err;
    auto fail = [&](std::string why) -> std::optional<std::vector<uint8_t>> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    // Two header bytes and four checksum bytes are the least a stream can have.
    if (data.size() < 6) return fail("zlib stream too short");
    uint8_t cmf = data[0], flg = data[1];
    if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7) return fail("not a deflate zlib stream");
    if ((uint32_t(cmf) << 8 | flg) % 31 != 0) return fail("zlib header check fails");
    if (flg & 0x20) return fail("zlib preset dictionary not supported");
    std::vector<uint8_t> out;
    // The inflater also sees the checksum bytes, since only decoding shows where the deflate data
    // ends.
    Inflater inf(data.subspan(2, data.size() - 2), max_size);
    if (!inf.run(out, err)) return fail(err);
    size_t end = 2 + inf.consumed();
    // Bytes after the checksum are ignored.
    if (end + 4 > data.size()) return fail("zlib checksum missing");
    uint32_t want =
        uint32_t(data[end]) << 24 | uint32_t(data[end + 1]) << 16 | uint32_t(data[end + 2]) << 8 | data[end + 3];
    if (adler32(out) != want) return fail("zlib checksum mismatch");
    return out;
}

}  // namespace morsel::render
