// The render target: an RGBA8 colour image (top row first, like Texture) and a float depth buffer.
// It only stores pixels; drawing lives in raster.hpp (3D) and overlay.hpp / text.hpp (2D).
// Cleared and drawn during the draw step, after the frame's logic; never read by the World.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/assets.hpp"
#include "engine/math.hpp"
#include "engine/render/exact_fp.hpp"

namespace morsel::render {

struct Rgba8 {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    constexpr bool operator==(const Rgba8&) const = default;
};

// Clamps each channel to 0..1 and rounds to the nearest of 0..255.
constexpr uint8_t to_byte(float v) {
    MORSEL_EXACT_FP
    v = v < 0 ? 0 : (v > 1 ? 1 : v);
    return static_cast<uint8_t>(v * 255.f + 0.5f);
}
constexpr Rgba8 to_rgba8(Color c) { return {to_byte(c.r), to_byte(c.g), to_byte(c.b), to_byte(c.a)}; }

class Framebuffer {
public:
    Framebuffer() = default;
    // Pixels; both clamp to at least 0. Colour starts opaque black, depth at 1 (the far plane).
    Framebuffer(int width, int height);
    void resize(int width, int height);

    int width() const { return image_.width; }
    int height() const { return image_.height; }

    // Fills the colour image and resets depth (0 near .. 1 far; 1 lets everything through).
    void clear(Color color = {0, 0, 0, 1}, float depth = 1.f);
    void clear_depth(float depth = 1.f);
    // Fills the colour image (and every sample) from a picture of the same size, resets depth.
    void clear_to(const Texture& picture, float depth = 1.f);

    // Pixel access for tests and captures; (x, y) must be inside.
    Rgba8 pixel(int x, int y) const;
    float depth_at(int x, int y) const { return depth_[static_cast<size_t>(y) * image_.width + x]; }

    uint8_t* color_row(int y) { return image_.rgba.data() + static_cast<size_t>(y) * image_.width * 4; }
    float* depth_row(int y) { return depth_.data() + static_cast<size_t>(y) * image_.width; }

    // Coverage samples for smooth 3D edges: with 4, the lit 3D draws fill four colour and depth
    // samples a pixel and resolve() averages them into the image (and copies the first sample's
    // depth into depth() when asked, for sprites drawn after). 1 (the default) keeps one sample.
    // After clear_to with samples, the image and depth() hold the old frame until resolve().
    void set_samples(int n);
    int samples() const { return samples_; }
    uint8_t* sample_color_row(int y) {
        return reinterpret_cast<uint8_t*>(sample_color_.data() + static_cast<size_t>(y) * image_.width * kMaxSamples);
    }
    float* sample_depth_row(int y) {
        return sample_depth_.data() + static_cast<size_t>(y) * image_.width * kMaxSamples;
    }
    void resolve(bool with_depth = true);
    static constexpr int kMaxSamples = 4;

    // The colour image as a Texture, ready for a capture or a PNG.
    const Texture& image() const { return image_; }
    const std::vector<float>& depth() const { return depth_; }
    // Hands the colour image over without a copy and lets the depth go: the framebuffer is left
    // empty (0 x 0), holding no memory.
    Texture take_image();

private:
    Texture image_;
    std::vector<float> depth_;
    int samples_ = 1;
    std::vector<uint32_t> sample_color_;  // RGBA8 bytes in memory order
    std::vector<float> sample_depth_;
};

}  // namespace morsel::render
