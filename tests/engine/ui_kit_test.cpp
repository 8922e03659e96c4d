// The interface kit's shapes: anti-aliased edges, borders, gradients, lips and shadows where they
// belong, drawn icons that differ, and nine-slice corners that keep their size.
#include <gtest/gtest.h>

#include <set>

#include "engine/render/ui_kit.hpp"

using namespace morsel;
using namespace morsel::render;

namespace {
// Draws panels, icons and nine-slices into small in-memory framebuffers and reads pixels back, so
// expected colours follow from a shape's geometry. Panels and nine-slices go over opaque white and
// icons over black, which makes an untouched pixel recognisable by exact comparison. Flat areas
// are compared exactly, while gradients, shadows and smoothed edges are tested by ordering or
// range.
const Color kBack{1, 1, 1, 1};
Framebuffer blank(int w, int h) {
    Framebuffer fb(w, h);
    fb.clear(kBack);
    return fb;
}
}  // namespace

TEST(UiKit, APanelIsRoundedSmoothBorderedShadedAndLipped) {
    Framebuffer fb = blank(120, 80);
    draw_panel(fb, {.rect = {10, 10, 100, 50},
                    .color = {1, 0, 0, 1},
                    .bottom_color = Color{0, 0, 1, 1},
                    .radius = 12,
                    .border = 3,
                    .border_color = {0, 0, 0, 1},
                    .edge = 8,
                    .edge_color = {0, 1, 0, 1},
                    .shadow_blur = 8,
                    .shadow_y = 6,
                    .shadow_color = {0, 0, 0, 0.5f}});
    EXPECT_EQ(fb.pixel(11, 11), to_rgba8(kBack)) << "the corner is cut round";
    EXPECT_EQ(fb.pixel(60, 11), (Rgba8{0, 0, 0, 255})) << "the border runs along the top";
    // Both rows are clear of the 3-pixel border and of the lip, which fills the rectangle's last 8
    // rows (52 to 59), so only the gradient separates them.
    Rgba8 top = fb.pixel(60, 16), low = fb.pixel(60, 44);
    EXPECT_GT(top.r, low.r);
    EXPECT_LT(top.b, low.b) << "the gradient runs from the top colour to the bottom one";
    EXPECT_EQ(fb.pixel(60, 57), (Rgba8{0, 255, 0, 255})) << "the lip is under the face";
    Rgba8 below = fb.pixel(60, 63);
    EXPECT_LT(below.r, 255) << "the shadow falls below";
    // The rectangle ends at y 60 and its shadow, moved down 6, at 66; a blur of 8 carries it to
    // about 74, so row 78 is white again.
    EXPECT_EQ(fb.pixel(60, 78), to_rgba8(kBack)) << "and fades out";
    // The round corner's edge is anti-aliased: black border partly over white.
    int partial = 0;
    // Green tells a blend apart: it is 255 on the background and 0 on both border and face, so a
    // value in between marks a mix.
    for (int y = 10; y < 16; ++y)
        for (int x = 10; x < 22; ++x) partial += fb.pixel(x, y).g > 20 && fb.pixel(x, y).g < 235;
    EXPECT_GE(partial, 4);
}

TEST(UiKit, TheFastRowsDrawWhatPixelByPixelWould) {
    // A panel cut by a clip draws its rows pixel by pixel at the clip's edge: the same pixels.
    Framebuffer whole = blank(90, 70), parts = blank(90, 70);
    PanelDraw p{.rect = {5.3f, 4.7f, 80, 58},
                .color = {0.2f, 0.6f, 0.9f, 0.8f},
                .radius = 14,
                .border = 2,
                .edge = 6,
                .edge_color = {0.1f, 0.3f, 0.5f, 1},
                .shadow_blur = 10,
                .shadow_x = 2,
                .shadow_y = 5,
                .shadow_color = {0, 0, 0, 0.4f}};
    draw_panel(whole, p);
    for (float x0 : {0.f, 30.f, 47.f}) {
        // The three clips are [0, 30), [30, 47) and [47, 90). They tile the width without overlap,
        // because the panel is translucent and a column drawn twice would blend twice.
        p.clip = Rect{x0, 0, x0 == 47.f ? 43.f : (x0 == 0.f ? 30.f : 17.f), 70};
        draw_panel(parts, p);
    }
    EXPECT_EQ(whole.image().rgba, parts.image().rgba);
}

TEST(UiKit, EveryIconDrawsSomethingOfItsOwnAndKeepsSquare) {
    std::set<uint64_t> seen;  // a hash of each picture
    for (const char* name : {"circle", "coin", "star", "lock", "play", "check", "arrow", "hand"}) {
        auto icon = parse_icon(name);
        ASSERT_TRUE(icon) << name;
        Framebuffer fb(96, 48);
        fb.clear({0, 0, 0, 1});
        draw_icon(fb, *icon, {0, 0, 96, 48});
        int ink = 0, outside = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 96; ++x) {
                bool lit = fb.pixel(x, y) != Rgba8{0, 0, 0, 255};
                ink += lit;
                // A 48-pixel square centred in 96 columns covers x 24 to 71.
                outside += lit && (x < 24 || x >= 72);
            }
        EXPECT_GT(ink, 150) << name;
        EXPECT_EQ(outside, 0) << name << " is drawn square, centred";
        // Bytes are folded in order, so equal pictures hash alike and the set refuses the second
        // one.
        uint64_t h = 1469598103934665603ull;
        for (uint8_t v : fb.image().rgba) h = (h ^ v) * 1099511628211ull;
        EXPECT_TRUE(seen.insert(h).second) << name << " looks like another icon";
    }
    EXPECT_FALSE(parse_icon("heart"));
}

TEST(UiKit, NineSliceCornersKeepTheirSizeWhileTheMiddleStretches) {
    // 8 x 8 texture: a 2-texel red frame round a green middle.
    Texture t{8, 8, std::vector<uint8_t>(8 * 8 * 4)};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            bool frame = x < 2 || y < 2 || x >= 6 || y >= 6;
            uint8_t* p = &t.rgba[size_t(y * 8 + x) * 4];
            p[0] = frame ? 255 : 0, p[1] = frame ? 0 : 255, p[2] = 0, p[3] = 255;
        }
    Framebuffer fb = blank(100, 60);
    draw_nine_slice(fb, t, {0, 0, 100, 60}, 2, 10);
    EXPECT_EQ(fb.pixel(4, 30), (Rgba8{255, 0, 0, 255})) << "the left side stays 10 pixels wide";
    EXPECT_EQ(fb.pixel(95, 4), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(fb.pixel(50, 30), (Rgba8{0, 255, 0, 255})) << "the middle stretches";
    // A plain stretch would make each texel 12.5 pixels wide and the frame 25, turning x 20 red; a
    // kept 10-pixel frame leaves it green.
    EXPECT_EQ(fb.pixel(20, 30), (Rgba8{0, 255, 0, 255}));
}
