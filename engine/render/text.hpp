// Text in the UI font (font.cpp, a TrueType face rasterised into cached, anti-aliased masks):
// UTF-8 layout with word wrap, alignment and shrink-to-fit inside a rect, an optional outline and
// drop shadow. Characters the font lacks show as a hollow box. Called during the draw step's 2D
// pass; no World access.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/framebuffer.hpp"
#include "engine/render/overlay.hpp"

namespace morsel::render {

// A glyph's coverage mask (0..255, w x h, top row first) with its top-left corner at (x0, y0)
// pixels from the pen on the baseline (y down); the pen then moves `advance` pixels.
struct Glyph {
    int w = 0, h = 0, x0 = 0, y0 = 0;
    int advance = 0;
    std::vector<uint8_t> coverage;
    bool fallback = false;  // the font has no such character
};
// Pixels at a font size: above and below the baseline, and from one baseline to the next.
struct FontMetrics {
    int ascent = 0, descent = 0, line = 0;
};
FontMetrics font_metrics(int px);
// Cached masks, for `px`-pixel text (ascent plus descent); outline_glyph is the glyph grown by
// `radius` pixels. References stay valid for the program's life.
const Glyph& glyph(char32_t cp, int px);
const Glyph& outline_glyph(char32_t cp, int px, float radius);
int kerning(char32_t a, char32_t b, int px);
// Empties the caches when they have grown large; references from before are then invalid, so
// draw_text calls it first, before it holds any.
void trim_glyph_cache();
bool font_has(char32_t cp);

// Code points of UTF-8 text; bytes that are not valid UTF-8 (and encoded surrogates) read as U+FFFD.
std::u32string decode_utf8(std::string_view utf8);

enum class TextAlign { left, centre, right };
enum class TextVAlign { top, middle, bottom };

struct TextDraw {
    std::string_view text{};  // UTF-8; '\n' breaks a line
    Rect rect{};              // pixels
    Color color{0, 0, 0, 1};
    int scale = 4;   // without `size`: a font size of 10 * scale pixels
    float size = 0;  // font size in pixels, the height from ascent to descent
    TextAlign align = TextAlign::left;
    TextVAlign valign = TextVAlign::top;
    bool wrap = true;    // break lines at spaces (or inside a word too long for a line) to fit rect.w
    bool clip = true;    // keep every pixel inside rect
    bool shrink = true;  // take a smaller size, down to min_size, until the text fits rect
    float min_size = 8;
    std::optional<Rect> mask{};  // a further clip, when a parent masks its children
    float outline = 0;           // pixels of outline_color around each glyph
    Color outline_color{0.17f, 0.11f, 0.08f, 1};
    float shadow_x = 0, shadow_y = 0;  // a drop shadow this far away, when shadow_color shows
    Color shadow_color{0, 0, 0, 0};
};
void draw_text(Framebuffer& fb, const TextDraw& text);

// The scale whose line height comes nearest a font size in pixels (at least 1): 40 -> 4.
int text_scale_for_size(float pixels);

// Lines as they will be drawn at `px` pixels, wrapped to `width` pixels when `wrap` is set. Runs
// of spaces at a wrap point are dropped.
std::vector<std::string> layout_text(std::string_view text, float width, int px, bool wrap);
int text_width(std::string_view line, int px);  // pixels, pen start to pen end
int text_height(int lines, int px);             // pixels, first line's top to last line's bottom
// The font size (whole pixels, at most `px`, at least `min_px`) at which the text fits the box.
int fitted_text_size(std::string_view text, float width, float height, int px, int min_px, bool wrap);

}  // namespace morsel::render
