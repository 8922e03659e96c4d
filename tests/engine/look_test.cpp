// Tests for the lit look: smooth edges from coverage samples, soft shadows where a surface takes
// them, texture patterns and their mip chains, material entries in content, and particles that
// leave an emitter along its own direction, fall and land.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "engine/content/asset_table.hpp"
#include "engine/render/particles.hpp"
#include "engine/render/render.hpp"

using namespace morsel;
using namespace morsel::render;

namespace {

struct View {
    Mat4 view = view_matrix({0, 0, -5}, {});
    Mat4 proj = perspective(40, 1, 0.1f, 100);
};

// Light from straight above, no ambient: a surface facing up is lit, its shadow shows plainly.
Lighting overhead() {
    Lighting l;
    l.key_direction = {0, -1, 0};
    l.key = {1, 1, 1, 1};
    l.sky = l.ground = l.fill = {0, 0, 0, 1};
    l.eye = {0, 0, -5};
    return l;
}

// A flat, unlit white square of `size` across the middle of a 64 x 64 frame.
Framebuffer square(int samples, float size, Quat turn = {}) {
    Framebuffer fb(64, 64);
    fb.set_samples(samples);
    fb.clear({0, 0, 0, 1});
    Lighting l;
    l.sky = l.ground = {1, 1, 1, 1};
    l.key = l.fill = {0, 0, 0, 1};
    Surface s;
    View v;
    draw_lit(fb, primitive_mesh(Primitive::quad), {}, {}, model_matrix({0, 0, 0}, turn, {size, size, 1}), v.view,
             v.proj, s, l);
    fb.resolve();
    return fb;
}

}  // namespace

TEST(RenderLook, FourSamplesGiveEdgesInBetweenShadesAndNoSeamInside) {
    Quat turn = Quat::euler({0, 0, 20});  // slanted edges cross pixels at every fraction
    Framebuffer one = square(1, 1.2f, turn), four = square(4, 1.2f, turn);
    std::set<int> shades1, shades4;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            shades1.insert(one.pixel(x, y).r);
            shades4.insert(four.pixel(x, y).r);
        }
    EXPECT_EQ(shades1, (std::set<int>{0, 255}));
    // Quarter steps of coverage: 0, 64, 128, 191, 255.
    EXPECT_EQ(shades4, (std::set<int>{0, 64, 128, 191, 255}));
    // The quad's two triangles share a diagonal: every pixel well inside is fully white.
    Framebuffer flat = square(4, 1.2f);
    for (int y = 26; y < 38; ++y)
        for (int x = 26; x < 38; ++x) ASSERT_EQ(flat.pixel(x, y).r, 255) << x << "," << y;
    // And drawing it again gives the same bytes.
    EXPECT_EQ(square(4, 1.2f, turn).image().rgba, four.image().rgba);
}

TEST(RenderLook, ASoftShadowFallsUnderACasterOnlyOnASurfaceThatTakesShadows) {
    // A floor seen from the front and above, a box floating over its middle, light from above.
    Mat4 view = look_at({0, 4, -4}, {0, 0, 0});
    Mat4 proj = perspective(50, 1, 0.1f, 100);
    Mat4 floor = model_matrix({0, 0, 0}, Quat::euler({90, 0, 0}), {6, 6, 1});  // quad facing up
    Mat4 box = model_matrix({0, 1, 0}, {}, {1, 1, 1});
    const TriMesh& quad = primitive_mesh(Primitive::quad);
    const TriMesh& cube = primitive_mesh(Primitive::box);

    // The light's depth: an orthographic view down onto the box.
    Mat4 lv = look_at({0, 0, 0}, {0, -1, 0}, {0, 0, 1});
    Mat4 lp = orthographic(4, 1, -10, 10);
    Framebuffer depth(64, 64);
    draw_mesh(depth, cube, box, lv, lp, {1, 1, 1, 1}, {}, {.shading = Shading::flat, .cull = Cull::none});
    ShadowMap sm;
    filter_shadow_map(sm, depth, 3);
    sm.view_proj = lp * lv;

    auto floor_at = [&](bool receives, float strength, int x, int y) {
        Framebuffer fb(96, 96);
        fb.clear({0, 0, 0, 1});
        Lighting l = overhead();
        l.shadow = &sm;
        l.shadow_strength = strength;
        Surface s;
        s.receive_shadow = receives;
        draw_lit(fb, quad, {}, {}, floor, view, proj, s, l);
        return fb.pixel(x, y).r;
    };
    // Find the floor point straight under the box on screen.
    auto under = project_to_screen(proj * view, {0, 0, 0}, 96, 96);
    auto aside = project_to_screen(proj * view, {2.5f, 0, 0}, 96, 96);
    ASSERT_TRUE(under && aside);
    int ux = int(under->x), uy = int(under->y), ax = int(aside->x), ay = int(aside->y);
    EXPECT_LT(floor_at(true, 0.7f, ux, uy), floor_at(true, 0.7f, ax, ay) - 100) << "no shadow under the box";
    EXPECT_EQ(floor_at(false, 0.7f, ux, uy), floor_at(false, 0.7f, ax, ay)) << "a non-receiver was shadowed";
    EXPECT_EQ(floor_at(true, 0.f, ux, uy), floor_at(true, 0.f, ax, ay)) << "strength 0 still darkened";
    // Soft: between the dark core and the lit floor there are in-between values.
    std::set<int> seen;
    for (int x = ux; x <= ax; ++x) seen.insert(floor_at(true, 0.7f, x, uy));
    EXPECT_GE(seen.size(), 4u) << "the shadow's edge is hard";
}

TEST(RenderLook, PatternsAreTheirOwnRepeatableAndHaveDetail) {
    std::set<std::string> distinct;
    for (const char* p : {"wood", "planks", "bricks", "stripes", "checks", "crumb", "cheese", "marbling", "noise"}) {
        TextureSource s;
        s.pattern = p;
        s.colors[0] = {0.9f, 0.7f, 0.5f, 1}, s.colors[1] = {0.2f, 0.3f, 0.8f, 1}, s.colors[2] = {0.1f, 0.1f, 0.1f, 1};
        s.size = 64;
        Texture a = make_pattern(s);
        ASSERT_EQ(a.width, 64) << p;
        EXPECT_EQ(make_pattern(s).rgba, a.rgba) << p << " is not repeatable";
        std::set<uint32_t> colours;
        for (size_t i = 0; i < a.rgba.size(); i += 4)
            colours.insert(a.rgba[i] << 16 | a.rgba[i + 1] << 8 | a.rgba[i + 2]);
        EXPECT_GT(colours.size(), 2u) << p << " is flat";
        // Seamless: the step from the last column round to the first is no bigger than the
        // largest step between neighbouring columns inside the tile, row by row on average.
        auto step = [&](int x0, int x1) {
            long sum = 0;
            for (int y = 0; y < 64; ++y)
                for (int c = 0; c < 3; ++c)
                    sum += std::abs(int(a.rgba[(y * 64 + x0) * 4 + c]) - int(a.rgba[(y * 64 + x1) * 4 + c]));
            return sum;
        };
        long inside = 0;
        for (int x = 0; x + 1 < 64; ++x) inside = std::max(inside, step(x, x + 1));
        EXPECT_LE(step(63, 0), inside) << p << " shows a seam where it repeats";
        distinct.insert(std::string(a.rgba.begin(), a.rgba.end()));
    }
    EXPECT_EQ(distinct.size(), 9u);
}

TEST(RenderLook, MipLevelsHalveToOnePixelAndTheTexelReadWrapsAndHitsCentresExactly) {
    Texture t{4, 2, {}};
    for (int i = 0; i < 8; ++i) t.rgba.insert(t.rgba.end(), {uint8_t(i * 30), uint8_t(255 - i * 30), 7, 255});
    MipTexture m = build_mips(t);
    ASSERT_EQ(m.levels.size(), 3u);
    EXPECT_EQ(m.levels[1].width, 2);
    EXPECT_EQ(m.levels[1].height, 1);
    EXPECT_EQ(m.levels[2].width, 1);
    // Level 1's first texel is the rounded mean of texels 0, 1, 4, 5 (red 0, 30, 120, 150).
    EXPECT_EQ(m.levels[1].rgba[0], 75);
    uint32_t c[4], d[4];
    sample_bilinear(m.levels[0], (1 + 0.5f) / 4, 0.5f / 2, c);  // texel (1, 0)'s centre
    EXPECT_EQ(c[0], 30u);
    sample_bilinear(m.levels[0], 0.1f, 0.3f, c);
    sample_bilinear(m.levels[0], 3.1f, -1.7f, d);  // whole repeats away
    for (int k = 0; k < 4; ++k) EXPECT_EQ(c[k], d[k]);
    // A picture of any size is stretched to powers of two so the read can wrap with a mask.
    Texture odd{3, 3, std::vector<uint8_t>(36, 9)};
    EXPECT_EQ(build_mips(odd).levels[0].width, 4);
}

// The texel read's weighted sums, channel by channel in whole numbers: the read must give exactly
// these at every weight, including the extremes of 0 and 255 on either side of a texel.
TEST(RenderLook, TheBilinearReadIsTheIntegerWeightedMeanOfItsFourTexels) {
    Texture t{4, 4, {}};
    uint32_t seed = 12345;
    for (int i = 0; i < 64; ++i) {
        seed = seed * 1664525u + 1013904223u;
        uint8_t b = uint8_t(seed >> 24);
        t.rgba.push_back(i % 5 == 0 ? 255 : i % 7 == 0 ? 0 : b);
    }
    const TexelGrid g = TexelGrid::of(t);
    for (int step = 0; step < 4 * 256 + 3; step += 3)
        for (int row = 0; row < 4 * 256; row += 37) {
            float u = (float(step) + 128.f) / (4.f * 256.f), v = (float(row) + 128.f) / (4.f * 256.f);
            uint32_t got[4];
            sample_bilinear(g, u, v, got);
            uint32_t x0 = uint32_t(step >> 8) & 3, y0 = uint32_t(row >> 8) & 3, wx = uint32_t(step) & 255,
                     wy = uint32_t(row) & 255;
            auto at = [&](uint32_t x, uint32_t y, int ch) {
                return uint32_t(t.rgba[((y & 3) * 4 + (x & 3)) * 4 + ch]);
            };
            for (int ch = 0; ch < 4; ++ch) {
                uint32_t top = at(x0, y0, ch) * (256 - wx) + at(x0 + 1, y0, ch) * wx;
                uint32_t bottom = at(x0, y0 + 1, ch) * (256 - wx) + at(x0 + 1, y0 + 1, ch) * wx;
                ASSERT_EQ(got[ch], (top * (256 - wy) + bottom * wy + 32768) >> 16)
                    << "at " << step << "," << row << " channel " << ch;
            }
        }
}

TEST(RenderLook, MaterialEntriesAreReadAndBadOnesNamedByField) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("morsel-look-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    Texture pic{2, 2, std::vector<uint8_t>(16, 200)};
    ASSERT_TRUE(write_png(dir / "pic.png", pic));

    auto read = [&](const char* entry, ContentProblems& out) {
        content::AssetTable t;
        t.set_root(dir);
        auto doc = content::parse_doc_text(std::string(R"({"materials": {"m": )") + entry + "}}", "assets.json", out);
        if (doc) t.read(doc->root(), "assets.json", "", out);
        return t.material("m");
    };
    ContentProblems ok;
    auto m = read(R"({"color": [1, 1, 1], "specular": 0.5, "shininess": 30, "emission": [0.2, 0.1, 0],
                      "rim": 0.4, "blend": "additive", "tiling": [2, 3], "cast_shadow": false,
                      "receive_shadow": true, "outline": 2, "outline_color": "#102030",
                      "texture": {"pattern": "bricks", "colors": ["#ff0000", "#ffffff"], "count": 6, "seed": 4}})",
                  ok);
    ASSERT_TRUE(ok.errors.empty()) << ok.errors[0].to_string();
    EXPECT_EQ(m->specular, 0.5f);
    EXPECT_EQ(m->blend, BlendMode::additive);
    EXPECT_EQ(m->tiling[1], 3.f);
    EXPECT_FALSE(m->cast_shadow);
    EXPECT_TRUE(m->receive_shadow);
    ASSERT_TRUE(m->texture);
    EXPECT_EQ(m->texture->pattern, "bricks");
    EXPECT_EQ(m->texture->count, 6);
    ContentProblems image;
    auto pm = read(R"({"texture": {"image": "pic.png"}})", image);
    ASSERT_TRUE(image.errors.empty()) << image.errors[0].to_string();
    EXPECT_EQ(pm->texture->image->width, 2);

    struct Bad {
        const char* entry;
        const char* field;
        const char* says;
    };
    for (const Bad& b :
         {Bad{R"({"specular": 2})", "materials.m.specular", "0 to 1"},
          Bad{R"({"blend": "multiply"})", "materials.m.blend", "\"multiply\""},
          Bad{R"({"tiling": 0})", "materials.m.tiling", "above 0"},
          Bad{R"({"cast_shadow": 1})", "materials.m.cast_shadow", "true or false"},
          Bad{R"({"texture": "wood"})", "materials.m.texture", "pattern"},
          Bad{R"({"texture": {"pattern": "plaid"}})", "materials.m.texture.pattern", "\"plaid\""},
          Bad{R"({"texture": {"pattern": "wood", "count": 0}})", "materials.m.texture.count", "1 to 64"},
          Bad{R"({"texture": {"pattern": "wood", "colors": [1]}})", "materials.m.texture.colors[0]", ""},
          Bad{R"({"texture": {"image": "../pic.png"}})", "materials.m.texture.image", "inside the content"},
          Bad{R"({"texture": {"image": "gone.png"}})", "materials.m.texture.image", "gone.png"},
          Bad{R"({"texture": {"pattern": "wood", "hue": 3}})", "materials.m.texture.hue", "unknown"},
          Bad{R"({"sheen": 1})", "materials.m.sheen", "unknown"}}) {
        ContentProblems out;
        out.stop_at_first = false;
        read(b.entry, out);
        ASSERT_FALSE(out.errors.empty()) << b.entry;
        EXPECT_EQ(out.errors[0].file, "assets.json");
        EXPECT_EQ(out.errors[0].field, b.field) << b.entry;
        EXPECT_NE(out.errors[0].message.find(b.says), std::string::npos) << b.entry << ": " << out.errors[0].message;
    }
    fs::remove_all(dir);
}

TEST(RenderLook, ParticlesLeaveAlongTheEmittersOwnDirectionFallAndLand) {
    EmitterParams e;
    e.model = model_matrix({0, 2, 0}, {}, {1, 1, 1});
    e.direction = {0, 1, 0};
    e.spread = 10;
    e.speed = 2;
    e.rate = 20;
    e.lifetime = 1;
    std::vector<Particle> ps;

    struct Case {
        const char* what;
        Quat turn;
        float speed, gravity;
        bool above;  // do the particles end up above the mouth?
    };
    for (const Case& c :
         {Case{"upright, no gravity", {}, 2, 0, true}, Case{"turned over", Quat::euler({180, 0, 0}), 2, 0, false},
          Case{"steam rises even from a mouth turned down", Quat::euler({180, 0, 0}), 0.05f, -20, true}}) {
        e.model = model_matrix({0, 2, 0}, c.turn, {1, 1, 1});
        e.speed = c.speed;
        e.gravity = c.gravity;
        particles_at(e, 0.5, ps);
        ASSERT_FALSE(ps.empty()) << c.what;
        int above = 0, below = 0;  // the newest may still sit in the mouth
        for (const Particle& p : ps) above += p.position.y > 2.0001f, below += p.position.y < 1.9999f;
        EXPECT_GT(c.above ? above : below, int(ps.size()) - 2) << c.what;
        EXPECT_EQ(c.above ? below : above, 0) << c.what;
    }

    // Sprinkles poured down onto a board at height 1 stop there and stay till their life ends.
    e.model = model_matrix({0, 2, 0}, Quat::euler({180, 0, 0}), {1, 1, 1});
    e.speed = 2;
    e.gravity = 9.8f;
    e.floor_y = 1;
    particles_at(e, 0.95, ps);
    int lying = 0;
    for (const Particle& p : ps) {
        EXPECT_GE(p.position.y, 1.f);
        lying += p.position.y == 1.f;
    }
    EXPECT_GT(lying, 0);

    // Rates, bursts and the end of a one-shot system; the same time always gives the same scatter.
    EmitterParams b;
    b.rate = 0, b.burst = 7, b.lifetime = 0.5f, b.looping = false, b.duration = 0.2f;
    particles_at(b, 0.1, ps);
    EXPECT_EQ(ps.size(), 7u);
    particles_at(b, 0.6, ps);
    EXPECT_TRUE(ps.empty());
    b.burst = 0, b.rate = 10;
    particles_at(b, 0.45, ps);
    EXPECT_EQ(ps.size(), 3u) << "emitted at 0, 0.1, 0.2 and none after its 0.2 s";
    std::vector<Particle> again;
    e.floor_y = -1e10f;
    particles_at(e, 0.7, ps);
    particles_at(e, 0.7, again);
    ASSERT_EQ(ps.size(), again.size());
    for (size_t i = 0; i < ps.size(); ++i) EXPECT_EQ(ps[i].position, again[i].position);
}

TEST(RenderLook, AnOutlineRingsTheSilhouetteAndLeavesTheFaceAlone) {
    View v;
    Lighting l;
    l.sky = l.ground = {1, 1, 1, 1};
    l.key = l.fill = {0, 0, 0, 1};
    auto ball = [&](float outline) {
        Framebuffer fb(64, 64);
        fb.clear({0, 0, 0, 1});
        Surface face;
        face.color = {0, 1, 0, 1};
        const TriMesh& m = primitive_mesh(Primitive::sphere);
        Mat4 model = model_matrix({0, 0, 0}, {}, {2, 2, 2});
        draw_lit(fb, m, {}, {}, model, v.view, v.proj, face, l);
        if (outline > 0) {
            Surface hull;
            hull.color = {1, 0, 0, 1};
            hull.outline_px = outline;
            draw_lit(fb, m, {}, {}, model, v.view, v.proj, hull, l);
        }
        return fb;
    };
    Framebuffer plain = ball(0), ringed = ball(3);
    EXPECT_EQ(ringed.pixel(32, 32), plain.pixel(32, 32)) << "the outline covered the face";
    // Along the middle row: the first lit pixel from the left is red with the outline, green without.
    auto first_lit = [](const Framebuffer& fb) {
        for (int x = 0; x < 64; ++x)
            if (!(fb.pixel(x, 32) == Rgba8{0, 0, 0, 255})) return std::pair{x, fb.pixel(x, 32)};
        return std::pair{-1, Rgba8{}};
    };
    auto [px, pc] = first_lit(plain);
    auto [rx, rc] = first_lit(ringed);
    EXPECT_GT(pc.g, 200);
    EXPECT_GT(rc.r, 200);
    EXPECT_NEAR(px - rx, 3, 1) << "the ring is not about 3 pixels wide";
}
