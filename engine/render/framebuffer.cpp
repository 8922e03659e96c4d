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

void Framebuffer::resize(int width, int height) {
    image_.width = std::max(0, width);
    image_.height = std::max(0, height);
    size_t n = static_cast<size_t>(image_.width) * image_.height;
    image_.rgba.assign(n * 4, 0);
    // Opaque black by doubling copies of the first pixel: a few block copies, not a store a pixel.
    uint8_t* p = image_.rgba.data();
    if (n) p[3] = 255;
    for (size_t done = 1; done < n; done *= 2) std::memcpy(p + done * 4, p, std::min(done, n - done) * 4);
    depth_.assign(n, 1.f);
}

Texture Framebuffer::take_image() {
    Texture out = std::move(image_);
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
    clear_depth(depth);
}

void Framebuffer::clear_depth(float depth) { std::fill(depth_.begin(), depth_.end(), depth); }

Rgba8 Framebuffer::pixel(int x, int y) const {
    const uint8_t* p = image_.rgba.data() + (static_cast<size_t>(y) * image_.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

}  // namespace morsel::render
