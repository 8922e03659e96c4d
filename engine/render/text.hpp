// Text in the built-in bitmap font (font.cpp): layout with word wrap and alignment inside a rect,
// drawn at an integer scale with alpha blending. ASCII only: other characters show as '?'.
// Called during the draw step's 2D pass; no World access.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/framebuffer.hpp"
#include "engine/render/overlay.hpp"

namespace morsel::render {

// Font units; each unit is `scale` pixels on screen.
inline constexpr int kGlyphWidth = 5, kGlyphHeight = 8;  // row 7 is below the baseline
inline constexpr int kGlyphAdvance = 6;                  // one unit between letters
inline constexpr int kLineAdvance = 10;                  // two units between lines

// The glyph's rows, top first; bit 4 is the leftmost column. '?' for non-printable characters.
const std::array<uint8_t, kGlyphHeight>& glyph_rows(char c);

enum class TextAlign { left, centre, right };
enum class TextVAlign { top, middle, bottom };

struct TextDraw {
    std::string_view text{};  // UTF-8; '\n' breaks a line
    Rect rect{};              // pixels
    Color color{0, 0, 0, 1};
    int scale = 4;  // pixels per font unit: a line is 10 * scale pixels, capitals 7 * scale tall
    TextAlign align = TextAlign::left;
    TextVAlign valign = TextVAlign::top;
    bool wrap = true;            // break lines at spaces (or inside a word too long for a line) to fit rect.w
    bool clip = true;            // keep every pixel inside rect
    std::optional<Rect> mask{};  // a further clip, when a parent masks its children
};
void draw_text(Framebuffer& fb, const TextDraw& text);

// The scale whose line height comes nearest a font size in pixels (at least 1): 40 -> 4.
int text_scale_for_size(float pixels);

// Lines as they will be drawn (non-ASCII already replaced by '?'), wrapped to `width` pixels
// when `wrap` is set. Runs of spaces at a wrap point are dropped.
std::vector<std::string> layout_text(std::string_view text, float width, int scale, bool wrap);
int text_width(std::string_view line, int scale);  // pixels, no trailing gap
int text_height(int lines, int scale);             // pixels, first line top to last glyph bottom

}  // namespace morsel::render
