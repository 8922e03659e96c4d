// Text layout and drawing with the built-in bitmap font. Word wrap is greedy, per paragraph.
// No World access; runs in the draw step's 2D pass.
// Before the includes, so inline maths from headers is compiled unfused here too.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
#include "engine/render/text.hpp"

#include <algorithm>
#include <cmath>

#include "engine/render/blend.hpp"

namespace morsel::render {

namespace {

// One glyph per code point: ASCII as is, anything else (and control characters) as '?'.
std::string to_glyphs(std::string_view utf8) {
    // One byte goes out per glyph, so a later size() counts glyphs and can be compared with
    // max_chars directly. A two-byte character such as é gives one '?': its lead byte writes it
    // and its continuation byte is skipped.
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c == '\n' || (c >= 32 && c < 127)) {
            out.push_back(char(c));
        } else if (c == '\r') {
            // Dropped, so "\r\n" breaks the line once and leaves no '?' at its end.
            continue;
        } else if (c == '\t') {
            out.push_back(' ');
        } else if (c >= 0x80) {
            if ((c & 0xC0) == 0x80) continue;  // continuation byte of a code point already counted
            out.push_back('?');
        } else {
            out.push_back('?');
        }
    }
    return out;
}

// Solves n * 6 - 1 <= width / scale for n: 100 pixels at scale 4 are 25 units, (25 + 1) / 6 =
// 4.33, so 4 glyphs. The floor of 1 matters even for a zero width, since wrap_paragraph's cutting
// loop would never shorten a word with a limit of 0.
int chars_that_fit(float width, int scale) {
    // n glyphs take n * advance - 1 units.
    int n = int(std::floor((width / float(scale) + 1) / float(kGlyphAdvance)));
    return std::max(1, n);
}

// Appends at least one line per call. With max_chars 5, "ab cd efghijk" gives "ab cd" (2 + 1 + 2
// just fits), then "efghi" cut from the long word, then "jk".
void wrap_paragraph(std::string_view para, int max_chars, std::vector<std::string>& lines) {
    std::string line;
    size_t i = 0;
    bool any = false;
    while (i < para.size()) {
        while (i < para.size() && para[i] == ' ') ++i;
        size_t j = i;
        while (j < para.size() && para[j] != ' ') ++j;
        if (j == i) break;
        std::string_view word = para.substr(i, j - i);
        i = j;
        any = true;
        if (!line.empty() && line.size() + 1 + word.size() <= size_t(max_chars)) {
            line += ' ';
            line += word;
            continue;
        }
        if (!line.empty()) lines.push_back(std::move(line));
        // A moved-from string has no specified content, so it is cleared before reuse.
        line.clear();
        // A word longer than a line is cut where the line ends.
        while (word.size() > size_t(max_chars)) {
            lines.emplace_back(word.substr(0, size_t(max_chars)));
            word.remove_prefix(size_t(max_chars));
        }
        // The tail of a cut word stays open, so the next word can still join it.
        line = word;
    }
    // A paragraph that is empty or all spaces still gives one empty line, which keeps its height
    // in the block.
    if (!line.empty() || !any) lines.push_back(std::move(line));
}

}  // namespace

// Rounds to the nearest multiple of the line advance, halves up: 34 gives 3, 35 gives 4. The
// negated test also sends NaN to 1.
int text_scale_for_size(float pixels) {
    if (!(pixels > 0)) return 1;
    return std::max(1, int(std::floor(pixels / float(kLineAdvance) + 0.5f)));
}

int text_width(std::string_view line, int scale) {
    if (line.empty()) return 0;
    return (int(line.size()) * kGlyphAdvance - 1) * scale;
}

int text_height(int lines, int scale) {
    if (lines <= 0) return 0;
    return ((lines - 1) * kLineAdvance + kGlyphHeight) * scale;
}

// Each '\n' ends a paragraph, so empty text gives one empty line and a trailing '\n' adds one. The
// paragraph views point into `glyphs`, while the returned lines own their characters.
std::vector<std::string> layout_text(std::string_view text, float width, int scale, bool wrap) {
    scale = std::max(1, scale);
    std::string glyphs = to_glyphs(text);
    std::vector<std::string> lines;
    int max_chars = chars_that_fit(width, scale);
    size_t start = 0;
    while (true) {
        size_t end = glyphs.find('\n', start);
        std::string_view para = std::string_view(glyphs).substr(start, end == std::string::npos ? end : end - start);
        if (wrap)
            wrap_paragraph(para, max_chars, lines);
        else
            lines.emplace_back(para);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

void draw_text(Framebuffer& fb, const TextDraw& t) {
    const int s = std::max(1, t.scale);
    Rgba8 c = to_rgba8(t.color);
    if (c.a == 0 || t.text.empty()) return;
    std::vector<std::string> lines = layout_text(t.text, t.rect.w, s, t.wrap);

    // Pixel bounds every glyph block is cut to.
    int cx0 = 0, cy0 = 0, cx1 = fb.width(), cy1 = fb.height();
    // Bounds start as the whole framebuffer and can only shrink here, so clip and mask combine in
    // either order and the pixel writes below stay inside the image.
    auto narrow = [&](const Rect& r) {
        detail::Span xs = detail::pixel_span(r.x, r.x + r.w, fb.width());
        detail::Span ys = detail::pixel_span(r.y, r.y + r.h, fb.height());
        cx0 = std::max(cx0, xs.lo);
        cx1 = std::min(cx1, xs.hi);
        cy0 = std::max(cy0, ys.lo);
        cy1 = std::min(cy1, ys.hi);
    };
    if (t.clip) narrow(t.rect);
    if (t.mask) narrow(*t.mask);
    if (cx0 >= cx1 || cy0 >= cy1) return;

    // Positions are rounded to whole pixels once per block and once per line; glyphs then step by
    // integers, so letter spacing is even.
    auto snap = [](float v) { return int(std::floor(v + 0.5f)); };
    int block = text_height(int(lines.size()), s);
    float top = t.rect.y;
    // A block taller than the rect gets a negative offset and starts above it; with `clip` set,
    // the bounds cut the overhang.
    if (t.valign == TextVAlign::middle) top += (t.rect.h - float(block)) * 0.5f;
    if (t.valign == TextVAlign::bottom) top += t.rect.h - float(block);
    int y = snap(top);

    for (const std::string& line : lines) {
        int w = text_width(line, s);
        float left = t.rect.x;
        if (t.align == TextAlign::centre) left += (t.rect.w - float(w)) * 0.5f;
        if (t.align == TextAlign::right) left += t.rect.w - float(w);
        int x = snap(left);
        for (char ch : line) {
            const auto& rows = glyph_rows(ch);
            for (int gy = 0; gy < kGlyphHeight; ++gy) {
                if (!rows[size_t(gy)]) continue;
                int py0 = std::max(cy0, y + gy * s), py1 = std::min(cy1, y + (gy + 1) * s);
                if (py0 >= py1) continue;
                for (int gx = 0; gx < kGlyphWidth; ++gx) {
                    // Bit 4 is column 0, so the shift runs from 4 down to 0 as gx goes from 0 to
                    // 4.
                    if (!(rows[size_t(gy)] & (1u << (kGlyphWidth - 1 - gx)))) continue;
                    // Each set bit becomes an s x s square cut to the bounds. Outside them px0
                    // reaches or passes px1 and the inner loop draws nothing.
                    int px0 = std::max(cx0, x + gx * s), px1 = std::min(cx1, x + (gx + 1) * s);
                    for (int py = py0; py < py1; ++py) {
                        uint8_t* row = fb.color_row(py);
                        for (int px = px0; px < px1; ++px) detail::blend_pixel(row + px * 4, c.r, c.g, c.b, c.a);
                    }
                }
            }
            x += kGlyphAdvance * s;
        }
        y += kLineAdvance * s;
    }
}

}  // namespace morsel::render
