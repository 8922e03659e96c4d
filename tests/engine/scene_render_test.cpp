// The World-to-pixels walk: a fixed scene against a reference image, captures through the
// stand-in capture service, blend-shape dents, and how the user interface shows its state.
// Set MORSEL_UPDATE_REFERENCES=1 to rewrite the reference image after a deliberate change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "engine/blend_shapes.hpp"
#include "engine/camera.hpp"
#include "engine/components.hpp"
#include "engine/engine_types.hpp"
#include "engine/render/scene_renderer.hpp"
#include "engine/render/shapes.hpp"
#include "engine/services/standins.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"

using namespace morsel;
using namespace morsel::render;
namespace fs = std::filesystem;

namespace {

// Returns a new Material on each call, so a test that edits one object's material, as the shadow
// test does with the floor, leaves the others as they were.
MaterialRef material(Color c) { return std::make_shared<Material>(Material{"m", c}); }

// Googletest builds this fixture anew for each test, so a test starts with an empty world and a
// renderer that has kept nothing. Within one test both live on from frame to frame, which the
// tests of kept pictures and kept shadows rely on.
class SceneRenderTest : public ::testing::Test {
protected:
    // The settings go to the world while the members are being initialised, which is why
    // settings() is static. The types are registered in the body, before a test can add its first
    // component.
    SceneRenderTest() : world(settings()) {
        register_engine_types();
        register_render_types();
    }
    // User interface rectangles are given in this 256 x 256 space with y running down. In a 128 x
    // 128 frame they are halved: the bar at 20, 196 with size 216 x 40 covers pixels 10 to 118
    // across and 98 to 118 down.
    static ProjectSettings settings() {
        ProjectSettings s;
        s.screen_width = s.screen_height = 256;  // twice the framebuffers below: the UI is scaled
        return s;
    }

    // Unrotated, the camera looks along +z, so the tests put it at a negative z and their objects
    // near the origin. Angles are in degrees.
    Object* camera(Vec3 pos, Vec3 euler = {}) {
        Object* o = world.create_object("Main Camera");
        o->set_tag("MainCamera");
        o->set_position(pos);
        o->set_euler_angles(euler);
        o->add_component<Camera>();
        return o;
    }
    Object* mesh(const char* name, const char* primitive, Vec3 pos, Vec3 scale, Color c, Vec3 euler = {}) {
        Object* o = world.create_object(name);
        o->set_position(pos);
        o->set_local_scale(scale);
        o->set_euler_angles(euler);
        // The last field is the number of blend shapes. It is 0 here, while the face in the dent
        // test has 4 and assigns four weights to match.
        o->add_component<MeshFilter>()->mesh = std::make_shared<Mesh>(Mesh{name, primitive, 0});
        o->add_component<MeshRenderer>()->materials = {material(c)};
        return o;
    }
    // Serves the component types that have a rect and a colour, here Image, Text and RawImage. The
    // rect is in the 256-unit screen space, not in framebuffer pixels.
    template <class T>
    T* element(const char* name, float x, float y, float w, float h, Color c) {
        auto* e = world.create_object(name)->add_component<T>();
        e->rect_x = x, e->rect_y = y, e->rect_w = w, e->rect_h = h;
        e->color = c;
        return e;
    }
    // The fixed scene: a lit box and sphere, a half-filled bar and a label.
    void fixed_scene() {
        // From height 1 and 5 back, a 10 degree downward tilt meets z = 0 at a height of about
        // 0.12, which keeps the box and the ball near the middle of the picture.
        camera({0, 1, -5}, {10, 0, 0});
        Object* sun = world.create_object("Sun");
        sun->set_euler_angles({50, -30, 0});
        sun->add_component<morsel::Light>()->color = {1, 0.95f, 0.9f, 1};
        mesh("box", "box", {-0.9f, 0.4f, 0}, {1, 1, 1}, {0.86f, 0.16f, 0.16f, 1}, {0, 30, 0});
        mesh("ball", "sphere", {0.9f, 0.6f, 0.5f}, {1.3f, 1.3f, 1.3f}, {0.25f, 0.45f, 0.85f, 1});
        Image* bar = element<Image>("bar", 20, 196, 216, 40, {0.3f, 0.7f, 0.3f, 1});
        bar->image_type = ImageType::Filled;
        bar->fill_method = morsel::FillMethod::Horizontal;
        // Half of the 216 units is filled, from 20 to 128, which is pixels 10 to 64 in a 128-wide
        // frame. The image test samples x = 30 in the filled part and x = 100 in the empty part.
        bar->set_fill_amount(0.5f);
        Text* label = element<Text>("label", 16, 16, 224, 48, {1, 1, 1, 1});
        label->text = "Hi 42";
        label->font_size = 32;
        label->alignment = morsel::TextAlign::MiddleCenter;
    }
    // The framebuffer is new on each call but the renderer is the fixture's own, so anything it
    // keeps between frames is in play when a test calls this twice.
    Framebuffer frame(int w = 128, int h = 128) {
        Framebuffer fb(w, h);
        renderer.draw(world, fb);
        return fb;
    }

    World world;
    SceneRenderer renderer;
};

// Pixels are stored row by row from the top, four bytes each: in a 128-wide image, 40, 64 starts
// at byte (64 * 128 + 40) * 4 = 32928. The coordinates are not checked, so they must lie inside
// the texture.
Rgba8 px(const Texture& t, int x, int y) {
    const uint8_t* p = &t.rgba[(static_cast<size_t>(y) * t.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

}  // namespace

TEST_F(SceneRenderTest, AFixedSceneMatchesTheCheckedInImage) {
    fixed_scene();
    Framebuffer fb = frame();
    const Texture& img = fb.image();
    // What the picture must show, whatever the reference says: the red box left, the blue ball
    // right, the bar green over its left half only, the label's white on the background.
    Rgba8 box = px(img, 40, 64), ball = px(img, 88, 60);
    // Only the balance between channels is tested, since lighting changes the brightness. The
    // box's own colour is about 219 red to 41 blue, which leaves plenty of room above the margin
    // of 60.
    EXPECT_GT(box.r, box.b + 60);
    EXPECT_GT(ball.b, ball.r + 60);
    Rgba8 bar_on = px(img, 30, 108), bar_off = px(img, 100, 108);
    // Interface colours are not lit, so the bar must come out as exactly the colour it was given.
    EXPECT_EQ(bar_on, to_rgba8({0.3f, 0.7f, 0.3f, 1}));
    EXPECT_NE(bar_off, bar_on);
    int white = 0;
    // These bounds are the label's rect of 16, 16, 224 x 48 halved to pixels: 8 to 120 across and
    // 8 to 32 down.
    for (int y = 8; y < 32; ++y)
        for (int x = 8; x < 120; ++x) {
            Rgba8 p = px(img, x, y);
            // The comparison adds 0 or 1. Near-white is enough, because the soft edges of the
            // letters blend with what is behind them.
            white += p.r > 200 && p.g > 200 && p.b > 200;
        }
    EXPECT_GT(white, 40) << "the label is missing";

    const auto ref_path = fs::path(MORSEL_TEST_DATA) / "engine/data/render/world_scene.png";
    // An unset variable gives null, hence the test before reading its first character. After
    // writing, the test carries on and reads the file back, so an update run also checks the PNG
    // round trip.
    if (const char* update = std::getenv("MORSEL_UPDATE_REFERENCES"); update && *update == '1') {
        std::string err;
        ASSERT_TRUE(write_png(ref_path, img, &err)) << err;
    }
    std::string err;
    auto ref = read_png(ref_path, &err);
    ASSERT_TRUE(ref) << err << " (run with MORSEL_UPDATE_REFERENCES=1 to create it)";
    ImageDiff d = compare(img, *ref, 2);
    // A fraction of 0.002 of the 16384 pixels lets 32 of them differ before the test fails.
    if (d.fraction > 0.002) {
        // The failing render is saved outside the reference folder, so it can be looked at beside
        // the reference without replacing it.
        auto actual = fs::path(::testing::TempDir()) / "world_scene.actual.png";
        write_png(actual, img);
        ADD_FAILURE() << "scene differs from " << ref_path << " in " << d.differing_pixels << " pixels (max difference "
                      << d.max_difference << "); this render is at " << actual;
    }
}

// The same view is obtained three ways: in memory from the capture service, from the file the
// service wrote, and from a direct draw that bypasses the service. All three must have the same
// bytes.
TEST_F(SceneRenderTest, ACaptureThroughTheStandInWritesThePngOfADirectRender) {
    fixed_scene();
    Object* cam = world.find("Main Camera");
    Trace trace;
    // The services are given the addresses of the trace and of the world's clock, so both must
    // outlive them. Declaring the trace first ensures that it is destroyed later.
    StandInServices services({.trace = &trace, .time = &world.time()});
    // The service gets its picture through this callback, which draws with the fixture's world and
    // renderer at the size the service asks for.
    services.capture().set_renderer([&](Object* c, int w, int h) { return renderer.capture(world, c, w, h); });
    // The process id keeps test runs going on at the same time out of each other's folders. Ids
    // are reused, so the folder is emptied first and an old photo cannot pass for the new one.
    fs::path dir = fs::temp_directory_path() / ("morsel-capture-" + std::to_string(getpid()));
    fs::remove_all(dir);
    services.capture().set_photo_folder(dir);

    std::shared_ptr<Texture> got;
    // The picture is handed over through the callback rather than returned, so got is read only
    // after the services have been updated.
    services.capture().capture(*cam, 96, 64, [&](std::shared_ptr<Texture> t) { got = t; });
    services.update();
    ASSERT_TRUE(got);

    Framebuffer direct(96, 64);
    renderer.draw_camera(world, cam, direct);
    EXPECT_EQ(got->rgba, direct.image().rgba) << "the capture is not the camera's render";
    auto file = read_png(dir / "photo-0001.png");
    ASSERT_TRUE(file) << "no photo file";
    // The sizes need their own checks: 64 x 96 has as many bytes as 96 x 64, so comparing the
    // bytes alone would not tell which way round the file is.
    EXPECT_EQ(file->width, 96);
    EXPECT_EQ(file->height, 64);
    EXPECT_EQ(file->rgba, direct.image().rgba) << "the file is not the capture";
    EXPECT_NE(trace.lines().back().find((dir / "photo-0001.png").string()), std::string::npos);
    // And the photo itself is the one on record, so a change to what captures show is seen.
    const auto ref_path = fs::path(MORSEL_TEST_DATA) / "engine/data/render/world_capture.png";
    if (const char* update = std::getenv("MORSEL_UPDATE_REFERENCES"); update && *update == '1') {
        ASSERT_TRUE(write_png(ref_path, *file));
    }
    auto ref = read_png(ref_path);
    ASSERT_TRUE(ref) << ref_path << " (run with MORSEL_UPDATE_REFERENCES=1 to create it)";
    ImageDiff d = compare(*file, *ref, 2);
    // Of the 6144 pixels in the photo, at most 12 may differ from the reference.
    EXPECT_LE(d.fraction, 0.002) << "the photo differs from " << ref_path << " in " << d.differing_pixels
                                 << " pixels; it is at " << (dir / "photo-0001.png");

    // A capture has no user interface, and a raw image that shows it draws its pixels.
    Framebuffer full = frame(96, 64);
    // The full frame has the bar and the label on top of the same view, so equal bytes would mean
    // that the interface was missing here or present in the capture.
    EXPECT_NE(full.image().rgba, direct.image().rgba);
    // The rect is the whole 256 x 256 screen and the photo has the framebuffer's own 96 x 64
    // pixels, so a pixel of the photo lands on the same pixel of the frame. The white tint leaves
    // its colours unchanged.
    RawImage* shown = element<RawImage>("photo", 0, 0, 256, 256, {1, 1, 1, 1});
    shown->texture = got;
    Framebuffer with_photo(96, 64);
    renderer.draw(world, with_photo);
    EXPECT_EQ(px(with_photo.image(), 10, 10), px(direct.image(), 10, 10));
    EXPECT_EQ(px(with_photo.image(), 70, 40), px(direct.image(), 70, 40));
    // After a failure the folder stays, because the messages above point to the photo in it.
    if (!HasFailure()) fs::remove_all(dir);
}

TEST_F(SceneRenderTest, BlendWeightsChangePixelsOnlyWhereContentMapsThemToADent) {
    camera({0, 0, -2.5f});
    Object* face = world.create_object("face");
    auto* skin = face->add_component<SkinnedMeshRenderer>();
    skin->mesh = std::make_shared<Mesh>(Mesh{"face", "sphere", 4});
    skin->materials = {material({0.98f, 0.8f, 0.68f, 1})};
    auto* dents = face->add_component<BlendShapeDents>();
    // Shapes 1 and 2 open a mouth low on the face; shape 0 is mapped to nothing.
    ASSERT_EQ(parse_dent_map(nlohmann::json::parse(
                                 R"([{"shapes": [1, 2], "x": 0, "y": -0.2, "half_width": 0.2, "half_height": 0.1,
                                      "depth": 0.3}])"),
                             dents->dents),
              "");

    // Kept by value, because the framebuffer that frame() returns is gone at the end of the
    // statement.
    const Texture rest = frame().image();
    auto with = [&](int shape, float weight) {
        // Resetting all four weights first means that a picture shows one shape alone, whatever
        // the calls before it had set.
        skin->blend_shape_weights.assign(4, 0.f);
        skin->set_blend_shape_weight(shape, weight);
        return frame().image();
    };
    EXPECT_EQ(with(0, 100).rgba, rest.rgba) << "an unmapped shape changed the picture";
    EXPECT_EQ(with(1, 0).rgba, rest.rgba);

    const Texture open = with(2, 100);
    ASSERT_NE(open.rgba, rest.rgba) << "a mapped shape changed nothing";
    // Where the dent (and the ring of triangles around it) lands on screen, with a margin.
    render::Mat4 vp = perspective(60, 1, 0.3f, 1000) * view_matrix({0, 0, -2.5f}, Quat{});
    // The limits start inside out, so the first projected corner sets all four of them.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    // The dent spans -0.2 to 0.2 across and -0.3 to -0.1 up the face. A margin of 0.25 on each
    // side gives these numbers. Both depths are projected because nearer points land further from
    // the centre of the screen.
    for (float x : {-0.45f, 0.45f})
        for (float y : {-0.55f, 0.15f})
            for (float z : {-0.5f, 0.f}) {
                auto s = project_to_screen(vp, {x, y, z}, 128, 128);
                ASSERT_TRUE(s);
                x0 = std::min(x0, s->x), x1 = std::max(x1, s->x), y0 = std::min(y0, s->y), y1 = std::max(y1, s->y);
            }
    int inside = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            if (px(open, x, y) == px(rest, x, y)) continue;
            bool in = x >= x0 && x <= x1 && y >= y0 && y <= y1;
            inside += in;
            EXPECT_TRUE(in) << "pixel " << x << "," << y << " changed outside the mouth";
            // One stray pixel is enough to fail, and stopping here avoids a message for each of
            // the others.
            if (!in) return;
        }
    EXPECT_GT(inside, 20);

    // Weights are fractional; past 100 they hold at the full dent.
    EXPECT_NE(with(1, 50).rgba, open.rgba);
    EXPECT_NE(with(1, 50).rgba, rest.rgba);
    // The picture called open was made with shape 2. Shape 1 can be compared with it because both
    // lie in the range 1 to 2 and so drive the same dent.
    EXPECT_EQ(with(1, 250).rgba, open.rgba);
}

// The errors come back as text, with an empty string for success. They name the entry by its index
// from 0, so a fault in the second entry is reported as dents[1].
TEST(DentMapParse, ABadDentListSaysWhichEntryAndWhy) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"shape": 1})", "expected a list of dents"},
        {R"([3])", "dents[0]: expected an object"},
        {R"([{"x": 0}])", "dents[0]: needs either \"shape\": N or \"shapes\": [first, last]"},
        {R"([{"shape": 1, "shapes": [1, 2]}])", "dents[0]: needs either"},
        {R"([{"shape": -1}])", "dents[0]: shape: expected a shape index"},
        {R"([{"shape": 0}, {"shapes": [3, 2]}])", "dents[1]: shapes: expected [first, last]"},
        {R"([{"shape": 0, "dpeth": 1}])", "dents[0]: unknown key \"dpeth\""},
        {R"([{"shape": 0, "depth": "deep"}])", "dents[0]: depth: expected a number"},
        {R"([{"shape": 0, "half_width": 0}])", "dents[0]: half_width and half_height must be above 0"},
    };
    for (auto [json, why] : cases) {
        DentMap m;
        std::string got = parse_dent_map(nlohmann::json::parse(json), m);
        // Finding the text at position 0 means that the message starts with it, so a case may give
        // only the beginning of a long message.
        EXPECT_EQ(got.rfind(why, 0), 0u) << json << " gave: " << got;
    }
    DentMap ok;
    // A single shape is stored as a range whose first and last are the same, and a negative depth
    // is accepted.
    EXPECT_EQ(parse_dent_map(nlohmann::json::parse(R"([{"shape": 48, "depth": -0.1}])"), ok), "");
    ASSERT_EQ(ok.ranges.size(), 1u);
    EXPECT_EQ(ok.ranges[0].first, 48);
    EXPECT_EQ(ok.ranges[0].last, 48);
    EXPECT_FLOAT_EQ(ok.ranges[0].dent.depth, -0.1f);
}

TEST_F(SceneRenderTest, ABuiltMeshDrawsItsNamedTargetsByWeightAndTheSameFrameEachTime) {
    camera({0, 0, -2.5f});
    std::string why;
    auto shape = render::build_shape(nlohmann::json::parse(R"({"kind": "blend", "resolution": 24,
        "items": [{"shape": "sphere", "radius": 0.5}],
        "targets": [{"name": "smile", "moves": [{"at": [0, -0.2, -0.45], "radius": 0.2, "offset": [0, 0.1, -0.1]}]}]})"),
                                     why);
    ASSERT_TRUE(shape) << why;
    auto mesh = std::make_shared<Mesh>();
    // These three fields belong together: the built shape, the names of its targets in order, and
    // their number, which is 1 here.
    mesh->shape = shape;
    mesh->targets = shape->target_names;
    mesh->blend_shapes = 1;
    Object* face = world.create_object("face");
    auto* skin = face->add_component<SkinnedMeshRenderer>();
    skin->mesh = mesh;
    skin->materials = {material({0.98f, 0.8f, 0.68f, 1})};
    const Texture rest = frame().image();
    EXPECT_EQ(frame().image().rgba, rest.rgba);
    ASSERT_TRUE(set_blend_shape_weight(*skin, "smile", 100));
    // The target reaches up to y = 0, and its offset lifts points by at most 0.1 more. That is
    // about row 58 on screen, so rows 20 to 49, where the top of the head shows, must stay the
    // same.
    const Texture smiling = frame().image();
    EXPECT_NE(smiling.rgba, rest.rgba) << "the target changed nothing";
    EXPECT_EQ(frame().image().rgba, smiling.rgba) << "the same weights drew another frame";
    // The top of the face is far from the target: untouched.
    for (int y = 20; y < 50; ++y)
        for (int x = 0; x < 128; ++x) EXPECT_EQ(px(smiling, x, y), px(rest, x, y)) << x << "," << y;
    // Weight 0 must give back the resting picture exactly, with nothing left over from the smile.
    set_blend_shape_weight(*skin, "smile", 0);
    EXPECT_EQ(frame().image().rgba, rest.rgba);
}

TEST_F(SceneRenderTest, AChoiceTileShowsAPictureOfTheObjectItChoosesEvenWhileItIsHidden) {
    camera({0, 0, -5});
    Object* teddy = mesh("teddy", "sphere", {0, 0, 0}, {2, 2, 2}, {0.55f, 0.36f, 0.2f, 1});
    teddy->set_active(false);
    auto* tile = element<RawImage>("tile", 0, 0, 128, 128, {1, 1, 1, 1});
    // The tile gets a reference to the object and no texture, so the renderer has to make the
    // picture itself, although the object is inactive.
    tile->picture_of = teddy->ref();
    Texture shot = frame().image();
    // The tile covers pixels 0 to 64 each way, so 32, 32 is its middle and 1, 1 is a corner that
    // the round ball does not reach.
    Rgba8 centre = px(shot, 32, 32), corner = px(shot, 1, 1);
    EXPECT_GT(centre.r, centre.b + 40) << "the tile shows the brown ball";
    EXPECT_EQ(corner, to_rgba8(SceneDrawOptions{}.background)) << "round the picture the tile is clear";
    EXPECT_EQ(px(shot, 100, 100), to_rgba8(SceneDrawOptions{}.background)) << "the hidden ball stays hidden in 3D";
    EXPECT_EQ(frame().image().rgba, shot.rgba) << "the kept picture draws the same";
}

TEST_F(SceneRenderTest, ButtonsShowPressedAndDisabledAndHiddenThingsAreNotDrawn) {
    camera({0, 0, -5});
    Image* play = element<Image>("play", 0, 0, 128, 128, {1, 0.5f, 0, 1});
    auto* button = play->object().add_component<Button>();
    Image* off = element<Image>("off", 128, 0, 128, 128, {1, 0.5f, 0, 1});
    off->object().add_component<Button>()->interactable = false;
    Object* gone = world.create_object("gone");
    // Two ways of hiding are covered: this ball is active itself but has an inactive parent, and
    // the box below is active but its renderer component is switched off.
    mesh("hidden ball", "sphere", {0, 0, 0}, {3, 3, 3}, {1, 0, 0, 1})->set_parent(gone);
    gone->set_active(false);
    // If it were drawn, the front face of this box would be 3.5 from the camera and reach down to
    // about row 111, so it would show at pixel 64, 100.
    mesh("switched off", "box", {0, 0, 0}, {3, 3, 3}, {0, 1, 0, 1})->get_component<MeshRenderer>()->set_enabled(false);

    Texture idle = frame().image();
    Rgba8 normal = px(idle, 30, 30), disabled = px(idle, 100, 30);
    EXPECT_EQ(normal, to_rgba8({1, 0.5f, 0, 1}));
    EXPECT_LT(disabled.r, normal.r) << "a disabled button looks enabled";
    // Nothing was drawn in 3D: the lower half is the background.
    EXPECT_EQ(px(idle, 64, 100), to_rgba8(SceneDrawOptions{}.background));

    world.input().press(60, 60);
    // The press takes effect when the world runs a frame, so a step comes between the input and
    // the picture. The release below needs one as well.
    world.step_frames(1);
    Texture pressed = frame().image();
    Rgba8 held = px(pressed, 30, 30);
    EXPECT_LT(held.r, normal.r) << "a held button does not look pressed";
    // It squashes towards its bottom edge: its top rows show what is behind it.
    EXPECT_EQ(px(idle, 30, 2), normal);
    EXPECT_EQ(px(pressed, 30, 2), to_rgba8(SceneDrawOptions{}.background));
    world.input().release(60, 60);
    world.step_frames(1);
    EXPECT_EQ(px(frame().image(), 30, 30), normal);
    (void)button;
}

// The shadow map is kept while its casters and light stay put: after each change the kept
// renderer must draw what a fresh one draws, and the change must show.
TEST_F(SceneRenderTest, AKeptShadowMapFollowsEveryChangeToItsCastersAndLight) {
    fixed_scene();
    // The top of the floor is at -0.2 + 0.1 = -0.1, which is also the underside of the box (0.4 -
    // 0.5), so the box stands on it and its shadow starts at its foot.
    Object* floor = mesh("floor", "box", {0, -0.2f, 0}, {6, 0.2f, 6}, {0.8f, 0.8f, 0.8f, 1});
    floor->get_component<MeshRenderer>()->materials[0]->receive_shadow = true;
    Object* box = world.find("box");
    Object* sun = world.find("Sun");
    sun->set_euler_angles({50, 160, 0});  // from behind, so the shadows fall towards the camera
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // The changes add up: each one starts from what those before it left. The order matters, since
    // the box must be back in view before it can be seen to stop casting.
    const Change changes[] = {
        {"a caster moved",
         [&] {
             box->set_position({-0.5f, 0.4f, 0.3f});
         }},
        {"a caster turned",
         [&] {
             box->set_euler_angles({0, 75, 0});
         }},
        {"a caster grew",
         [&] {
             box->set_local_scale({1.4f, 1.4f, 1.4f});
         }},
        {"a caster was hidden", [&] { box->set_active(false); }},
        {"a caster came back", [&] { box->set_active(true); }},
        {"a caster stopped casting",
         [&] {
             // The box is given a changed copy of its material, so the renderer has to notice a
             // different material object and not only an edited one.
             auto m = std::make_shared<Material>(*box->get_component<MeshRenderer>()->materials[0]);
             m->cast_shadow = false;
             box->get_component<MeshRenderer>()->materials = {m};
         }},
        {"the light turned",
         [&] {
             sun->set_euler_angles({60, 200, 0});
         }},
    };
    // This first frame also fills the renderer's kept shadow map, so there is something that could
    // go stale before the first change.
    std::vector<uint8_t> last = frame().image().rgba;
    for (const Change& c : changes) {
        c.apply();
        std::vector<uint8_t> kept = frame().image().rgba;
        // A renderer made for this one frame has nothing kept, so its picture shows what the scene
        // looks like now.
        SceneRenderer fresh;
        Framebuffer fb(128, 128);
        fresh.draw(world, fb);
        EXPECT_TRUE(kept == fb.image().rgba) << c.what << ": the kept renderer drew a stale shadow";
        // A change that altered no pixel would let a stale map pass the check above, so each step
        // must also differ from the one before.
        EXPECT_FALSE(kept == last) << c.what << ": changed nothing on screen";
        last = kept;
    }
}
