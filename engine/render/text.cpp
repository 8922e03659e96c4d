// Text layout and drawing in the UI font. Word wrap is greedy, per paragraph; glyphs sit on whole
// pixels so a line looks the same wherever it is drawn. No World access; runs in the 2D pass.
// Before the includes, so inline maths from headers is compiled unfused here too.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
#include "engine/render/text.hpp"

#include <algorithm>
#include <cmath>

#include "engine/render/blend.hpp"

namespace morsel::render {

// Draws a block of text into the framebuffer and answers how large it would be. Bytes are decoded
// to code points, cleaned by to_glyphs, split into lines by lay_out and, when shrinking, laid out
// again at smaller sizes until fits accepts one. Drawing and measuring share width_of and lay_out,
// so a size asked for beforehand agrees with what draw_text later does. Widths are whole pixels
// that depend on the font size, so a layout holds only for the size it was made at. Glyph masks
// come from a shared cache, which draw_text trims before it fetches any.
std::u32string decode_utf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // n is the number of continuation bytes the lead byte promises; -1 marks a byte that
        // cannot start a character.
        int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // A sequence running past the end counts as invalid. The extra 1 keeps this test from
        // firing on plain ASCII, where n is 0.
        if (n < 0 || i + size_t(n) >= s.size() + (n == 0 ? 1 : 0)) {
            out.push_back(n == 0 ? c : U'\uFFFD');
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload: 5, 4 or 3 bits for n = 1, 2, 3. E2 82 AC starts
        // as 2, becomes 130, then 8364, which is U+20AC.
        char32_t cp = n == 0 ? c : c & (0x3F >> n);
        bool ok = true;
        for (int k = 1; k <= n; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + size_t(k)]);
            if ((d & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (d & 0x3F);
        }
        static constexpr char32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
        // kLeast rejects characters written with more bytes than they need: C0 80 decodes to 0,
        // below 0x80. Only one byte is skipped after a failure, so decoding picks up again at the
        // next possible lead byte, and C0 80 gives two U+FFFD.
        if (!ok || cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        out.push_back(cp);
        i += size_t(n) + 1;
    }
    return out;
}

namespace {

// Inverse of decode_utf8 for one code point. It does no checking and relies on its input having
// come from there, so surrogates and values above 0x10FFFF do not arise.
void encode_utf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

// What is drawn: tabs as spaces, carriage returns and other control characters dropped.
std::u32string to_glyphs(std::string_view utf8) {
    std::u32string out;
    for (char32_t c : decode_utf8(utf8)) {
        if (c == U'\t') c = U' ';
        // Newlines survive because lay_out splits paragraphs on them.
        if (c == U'\n' || c >= 32) out.push_back(c);
    }
    return out;
}

// Advances the pen just as draw_text does, kerning included and with 0 as the character before the
// first, so alignment and wrapping match the drawn line.
int width_of(std::u32string_view line, int px) {
    int w = 0;
    char32_t prev = 0;
    for (char32_t c : line) {
        w += kerning(prev, c, px) + glyph(c, px).advance;
        prev = c;
    }
    return w;
}

struct Layout {
    std::vector<std::u32string> lines;
    bool broke_word = false;  // a word was cut to fit a line
};

// Appends the lines of one paragraph to out. Leading and trailing spaces vanish and inner runs
// become one space, since lines are rebuilt word by word.
void wrap_paragraph(std::u32string_view para, float width, int px, Layout& out) {
    std::u32string line;
    size_t i = 0;
    bool any = false;
    while (i < para.size()) {
        while (i < para.size() && para[i] == U' ') ++i;
        size_t j = i;
        while (j < para.size() && para[j] != U' ') ++j;
        // Only spaces were left, so there is no further word.
        if (j == i) break;
        std::u32string_view word = para.substr(i, j - i);
        i = j;
        any = true;
        if (!line.empty()) {
            // The joined line is measured whole rather than by adding widths, because kerning on
            // both sides of the space counts too.
            std::u32string joined = line + U' ';
            joined += word;
            if (float(width_of(joined, px)) <= width) {
                line = std::move(joined);
                continue;
            }
            out.lines.push_back(std::move(line));
            line.clear();
        }
        // A word longer than a line is cut where the line ends (at least one character a line).
        while (float(width_of(word, px)) > width && word.size() > 1) {
            // The loop stops at one character short of the word, so a remainder is left to start
            // the next line and later words can still join it.
            size_t n = 1;
            while (n + 1 < word.size() && float(width_of(word.substr(0, n + 1), px)) <= width) ++n;
            out.lines.emplace_back(word.substr(0, n));
            word.remove_prefix(n);
            out.broke_word = true;
        }
        line = word;
    }
    // A paragraph without words still gives one empty line, so blank lines keep their height.
    if (!line.empty() || !any) out.lines.push_back(std::move(line));
}

// Splits at newlines and wraps each paragraph alone. Empty text gives one empty line, and "a\n"
// gives two lines, the second empty. Without wrap, spaces are kept as they are.
Layout lay_out(const std::u32string& glyphs, float width, int px, bool wrap) {
    Layout out;
    size_t start = 0;
    while (true) {
        size_t end = glyphs.find(U'\n', start);
        std::u32string_view para =
            std::u32string_view(glyphs).substr(start, end == std::u32string::npos ? end : end - start);
        if (wrap)
            wrap_paragraph(para, width, px, out);
        else
            out.lines.emplace_back(para);
        if (end == std::u32string::npos) break;
        start = end + 1;
    }
    return out;
}

// A cut word counts as not fitting, so shrinking prefers a smaller size to a broken word. Widths
// are checked as well, since unwrapped lines, or a single wide character, can exceed the box.
bool fits(const Layout& l, float width, float height, int px) {
    if (l.broke_word || float(text_height(int(l.lines.size()), px)) > height) return false;
    for (const auto& line : l.lines)
        if (float(width_of(line, px)) > width) return false;
    return true;
}

// Tries sizes downwards from px, laying out afresh each time because the line breaks move. px must
// be at least 1, or the clamp's bounds would cross.
int fitted(const std::u32string& glyphs, float width, float height, int px, int min_px, bool wrap) {
    min_px = std::clamp(min_px, 1, px);
    // Steps are about a sixteenth of the size: 40, 38, 36, 34, 32, 30, 29, then by ones. The
    // result is the first step that fits, which may be a little below the largest possible size.
    for (int s = px;; s -= std::max(1, s / 16)) {
        // The smallest size is returned untested, so text may still overflow there.
        if (s <= min_px) return min_px;
        if (fits(lay_out(glyphs, width, s, wrap), width, height, s)) return s;
    }
}

int round_px(float v) { return std::clamp(int(std::floor(v + 0.5f)), 1, 2000); }

}  // namespace

int text_scale_for_size(float pixels) {
    // Written as a negation so that NaN also gives 1.
    if (!(pixels > 0)) return 1;
    // Rounds half up: 44 gives 4 and 45 gives 5.
    return std::max(1, int(std::floor(pixels / 10.f + 0.5f)));
}

int text_width(std::string_view line, int px) { return width_of(to_glyphs(line), px); }

int text_height(int lines, int px) {
    if (lines <= 0) return 0;
    FontMetrics m = font_metrics(px);
    return (lines - 1) * m.line + m.ascent + m.descent;
}

std::vector<std::string> layout_text(std::string_view text, float width, int px, bool wrap) {
    Layout l = lay_out(to_glyphs(text), width, std::max(1, px), wrap);
    std::vector<std::string> out;
    for (const auto& line : l.lines) {
        std::string s;
        for (char32_t c : line) encode_utf8(c, s);
        out.push_back(std::move(s));
    }
    return out;
}

int fitted_text_size(std::string_view text, float width, float height, int px, int min_px, bool wrap) {
    return fitted(to_glyphs(text), width, height, std::max(1, px), min_px, wrap);
}

namespace {

// Half-open pixel box: x1 and y1 are the first column and row outside.
struct Clip {
    int x0, y0, x1, y1;
};

// Blends colour c through the mask with its top-left at (x, y). The loop bounds are the only guard
// on memory, so clip must already lie inside the framebuffer.
void blit_mask(Framebuffer& fb, const Glyph& g, int x, int y, Rgba8 c, const Clip& clip) {
    // Clip edges in the mask's own coordinates: a mask placed at x = -3 with clip.x0 = 0 starts at
    // its column 3.
    int gx0 = std::max(0, clip.x0 - x), gy0 = std::max(0, clip.y0 - y);
    int gx1 = std::min(g.w, clip.x1 - x), gy1 = std::min(g.h, clip.y1 - y);
    for (int gy = gy0; gy < gy1; ++gy) {
        uint8_t* row = fb.color_row(y + gy);
        const uint8_t* m = g.coverage.data() + size_t(gy * g.w);
        for (int gx = gx0; gx < gx1; ++gx)
            if (m[gx]) detail::blend_pixel(row + (x + gx) * 4, c.r, c.g, c.b, detail::div255(m[gx] * c.a));
    }
}

}  // namespace

void draw_text(Framebuffer& fb, const TextDraw& t) {
    Rgba8 c = to_rgba8(t.color);
    if (c.a == 0 || t.text.empty()) return;
    trim_glyph_cache();
    int px = round_px(t.size > 0 ? t.size : float(std::max(1, t.scale) * 10));
    std::u32string glyphs = to_glyphs(t.text);
    if (t.shrink) px = fitted(glyphs, t.rect.w, t.rect.h, px, round_px(t.min_size), t.wrap);
    Layout layout = lay_out(glyphs, t.rect.w, px, t.wrap);

    // Pixel bounds every glyph is cut to; outline and shadow may reach past the rect by their size.
    float grow = std::max(0.f, t.outline) + std::max(std::fabs(t.shadow_x), std::fabs(t.shadow_y));
    // Starting from the framebuffer's bounds and only ever intersecting keeps blit_mask's writes
    // inside it, even with t.clip off.
    Clip clip{0, 0, fb.width(), fb.height()};
    auto narrow = [&](const Rect& r, float g) {
        detail::Span xs = detail::pixel_span(r.x - g, r.x + r.w + g, fb.width());
        detail::Span ys = detail::pixel_span(r.y - g, r.y + r.h + g, fb.height());
        clip = {std::max(clip.x0, xs.lo), std::max(clip.y0, ys.lo), std::min(clip.x1, xs.hi), std::min(clip.y1, ys.hi)};
    };
    if (t.clip) narrow(t.rect, grow);
    // The mask is not grown, so outline and shadow are cut at the parent's edge too.
    if (t.mask) narrow(*t.mask, 0);
    if (clip.x0 >= clip.x1 || clip.y0 >= clip.y1) return;

    auto snap = [](float v) { return int(std::floor(v + 0.5f)); };
    FontMetrics m = font_metrics(px);
    int block = text_height(int(layout.lines.size()), px);
    float top = t.rect.y;
    // A block taller than the rect gets a negative offset and overflows equally above and below:
    // height 100 with a block of 120 moves up by 10.
    if (t.valign == TextVAlign::middle) top += (t.rect.h - float(block)) * 0.5f;
    if (t.valign == TextVAlign::bottom) top += t.rect.h - float(block);

    Rgba8 oc = to_rgba8(t.outline_color), sc = to_rgba8(t.shadow_color);
    // Outline and shadow take on the text's own alpha, so fading the text fades all three
    // together.
    oc.a = uint8_t(detail::div255(oc.a * c.a));
    sc.a = uint8_t(detail::div255(sc.a * c.a));
    bool outline = t.outline > 0 && oc.a > 0;
    bool shadow = sc.a > 0 && (t.shadow_x != 0 || t.shadow_y != 0);
    int sdx = snap(t.shadow_x), sdy = snap(t.shadow_y);

    // Shadow under outline under fill, each over the whole text so neighbours never cover each other.
    for (int pass = 0; pass < 3; ++pass) {
        if ((pass == 0 && !shadow) || (pass == 1 && !outline)) continue;
        int base = snap(top) + m.ascent;
        for (const auto& line : layout.lines) {
            int w = width_of(line, px);
            float left = t.rect.x;
            if (t.align == TextAlign::centre) left += (t.rect.w - float(w)) * 0.5f;
            if (t.align == TextAlign::right) left += t.rect.w - float(w);
            // Only the start of the line is rounded; from there the pen moves in whole pixels,
            // which keeps the spacing the same at any position.
            int x = snap(left);
            char32_t prev = 0;
            for (char32_t ch : line) {
                x += kerning(prev, ch, px);
                prev = ch;
                const Glyph& g = glyph(ch, px);
                if (pass == 2) {
                    blit_mask(fb, g, x + g.x0, base + g.y0, c, clip);
                } else {
                    // With an outline the shadow is cast by the grown glyph, so it matches the
                    // outlined shape.
                    const Glyph& ink = outline ? outline_glyph(ch, px, t.outline) : g;
                    int ox = pass == 0 ? sdx : 0, oy = pass == 0 ? sdy : 0;
                    blit_mask(fb, ink, x + ink.x0 + ox, base + ink.y0 + oy, pass == 0 ? sc : oc, clip);
                }
                // The plain glyph's advance is used in each pass; the outline mask's own advance
                // plays no part, so the passes stay aligned.
                x += g.advance;
            }
            base += m.line;
        }
    }
}

}  // namespace morsel::render
