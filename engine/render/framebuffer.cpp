// Framebuffer storage: allocation and clears. No drawing here.
// Before the includes, so inline maths from headers is compiled unfused here too.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
#include "engine/render/framebuffer.hpp"

#include <algorithm>
#include <cstring>

namespace morsel::render {

Framebuffer::Framebuffer(int width, int height) { resize(width, height); }

// Starts all the buffers over, so earlier pixels are lost even when the size is unchanged. The
// sample buffers are sized only while samples_ is above 1, which is why set_samples stores the new
// count before it calls here.
void Framebuffer::resize(int width, int height) {
    image_.width = std::max(0, width);
    image_.height = std::max(0, height);
    size_t n = static_cast<size_t>(image_.width) * image_.height;
    image_.rgba.assign(n * 4, 0);
    // Opaque black by doubling copies of the first pixel: a few block copies, not a store a pixel.
    uint8_t* p = image_.rgba.data();
    if (n) p[3] = 255;
    // done counts the pixels already filled. For 5 pixels the copies are 1, 2 and then min(4, 1) =
    // 1. A copy is never longer than done, so source and destination cannot overlap, as memcpy
    // requires.
    for (size_t done = 1; done < n; done *= 2) std::memcpy(p + done * 4, p, std::min(done, n - done) * 4);
    depth_.assign(n, 1.f);
    if (samples_ > 1) {
        sample_color_.assign(n * kMaxSamples, 0);
        sample_depth_.assign(n * kMaxSamples, 1.f);
    }
}

// Any count above 1 becomes 4, so asking for 2 gives 4. Switching samples on goes through resize
// and wipes the image and depth; switching them off keeps both.
void Framebuffer::set_samples(int n) {
    n = n > 1 ? kMaxSamples : 1;
    if (n == samples_) return;
    samples_ = n;
    sample_color_.clear();
    sample_depth_.clear();
    if (n > 1) resize(image_.width, image_.height);
}

void Framebuffer::resolve(bool with_depth) {
    if (samples_ == 1) return;
    const uint32_t* s = sample_color_.data();
    uint8_t* d = image_.rgba.data();
    size_t n = depth_.size();
    // Two channels a word in 16-bit lanes: four bytes and the rounding never carry across.
    constexpr uint32_t kLanes = 0x00ff00ffu, kHalf = 0x00020002u;
    for (size_t i = 0; i < n; ++i, s += 4, d += 4) {
        uint32_t even = kHalf, odd = kHalf;
        for (int k = 0; k < 4; ++k) even += s[k] & kLanes, odd += (s[k] >> 8) & kLanes;
        // Samples of 10, 10, 10 and 13 sum to 43; with the 2 already in the lane, 45 >> 2 gives
        // 11, the rounded mean. The mask drops the low bits that the shift pushes down from the
        // upper lane.
        uint32_t word = ((even >> 2) & kLanes) | (((odd >> 2) & kLanes) << 8);
        std::memcpy(d, &word, 4);
    }
    if (with_depth)
        for (size_t i = 0; i < n; ++i) depth_[i] = sample_depth_[i * kMaxSamples];
}

Texture Framebuffer::take_image() {
    Texture out = std::move(image_);
    // Moving the pixels out need not zero the width and height, so the whole Texture is reset to
    // match the emptied depth buffer.
    image_ = {};
    std::vector<float>().swap(depth_);
    return out;
}

void Framebuffer::clear(Color color, float depth) {
    Rgba8 c = to_rgba8(color);
    uint8_t* p = image_.rgba.data();
    size_t n = depth_.size();
    for (size_t i = 0; i < n; ++i, p += 4) {
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = c.a;
    }
    if (samples_ > 1) {
        uint32_t word;
        uint8_t bytes[4] = {c.r, c.g, c.b, c.a};
        std::memcpy(&word, bytes, 4);
        std::fill(sample_color_.begin(), sample_color_.end(), word);
    }
    clear_depth(depth);
}

void Framebuffer::clear_depth(float depth) {
    std::fill(depth_.begin(), depth_.end(), depth);
    // With one sample this vector is empty and the fill does nothing.
    std::fill(sample_depth_.begin(), sample_depth_.end(), depth);
}

void Framebuffer::clear_to(const Texture& picture, float depth) {
    // The byte count is checked as well as the size, because the loop below reads four bytes for
    // each pixel of this framebuffer. A mismatch clears to opaque black instead.
    if (picture.width != image_.width || picture.height != image_.height || picture.rgba.size() != image_.rgba.size())
        return clear({0, 0, 0, 1}, depth);
    if (samples_ == 1) {
        image_.rgba = picture.rgba;
        return clear_depth(depth);
    }
    // The image itself is left for resolve() to write.
    const uint8_t* s = picture.rgba.data();
    for (size_t i = 0, n = depth_.size(); i < n; ++i, s += 4) {
        uint32_t word;
        std::memcpy(&word, s, 4);
        for (int k = 0; k < kMaxSamples; ++k) sample_color_[i * kMaxSamples + k] = word;
    }
    std::fill(sample_depth_.begin(), sample_depth_.end(), depth);
}

Rgba8 Framebuffer::pixel(int x, int y) const {
    const uint8_t* p = image_.rgba.data() + (static_cast<size_t>(y) * image_.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

}  // namespace morsel::render
