// The window keeps a frame in which nothing shown changed: every single change to what a frame
// shows draws again, and the frame it draws is the one a fresh composer draws from scratch.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/frame.hpp"
#include "app/window_overlays.hpp"
#include "engine/camera.hpp"
#include "engine/components.hpp"
#include "engine/engine_types.hpp"
#include "engine/render/scene_renderer.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"

using namespace morsel;
using namespace morsel::app;

namespace {

constexpr float kFrame = 1.f / 60;

ProjectSettings settings() {
    ProjectSettings s;
    s.screen_width = s.screen_height = 256;
    return s;
}

// A lit box, a face with a dent on a blend weight, a particle system (stopped), a label and the
// window's overlays, drawn at 128 x 128.
struct Scene {
    Scene() : world(settings()), overlays(256, 256) {
        register_engine_types();
        register_render_types();
        camera = world.create_object("Main Camera");
        camera->set_tag("MainCamera");
        camera->set_position({0, 1, -5});
        camera->set_euler_angles({10, 0, 0});
        camera->add_component<Camera>();
        world.create_object("Sun")->add_component<morsel::Light>();
        box = world.create_object("box");
        box->set_position({-0.9f, 0.4f, 0});
        box->add_component<MeshFilter>()->mesh = std::make_shared<Mesh>(Mesh{"box", "box", 0});
        paint = std::make_shared<Material>(Material{"paint", {0.86f, 0.16f, 0.16f, 1}});
        box->add_component<MeshRenderer>()->materials = {paint};
        Object* face = world.create_object("face");
        face->set_position({0.9f, 0.5f, 0});
        skin = face->add_component<SkinnedMeshRenderer>();
        skin->mesh = std::make_shared<Mesh>(Mesh{"face", "sphere", 2});
        skin->materials = {std::make_shared<Material>(Material{"skin", {0.98f, 0.8f, 0.68f, 1}})};
        skin->blend_shape_weights.assign(2, 0.f);
        EXPECT_EQ(parse_dent_map(nlohmann::json::parse(R"([{"shape": 1, "x": 0, "y": 0, "half_width": 0.3,
                                                            "half_height": 0.2, "depth": 0.3}])"),
                                 face->add_component<BlendShapeDents>()->dents),
                  "");
        Object* steam = world.create_object("steam");
        steam->set_position({0, 0, -1});
        sparks = steam->add_component<ParticleSystem>();
        label = world.create_object("label")->add_component<Text>();
        label->rect_x = 16, label->rect_y = 16, label->rect_w = 224, label->rect_h = 48;
        label->color = {1, 1, 1, 1};
        label->text = "Hi 42";
        world.step(kFrame);
    }

    // One window frame: the World steps, then the frame is composed over the last one.
    bool frame(bool unsaved = false) {
        world.step(kFrame);
        return composer.compose(world, fb, cover(unsaved, true));
    }
    // What a composer that never kept a frame draws now.
    Texture fresh(bool unsaved = false) {
        FrameComposer other;
        render::Framebuffer out(fb.width(), fb.height());
        other.compose(world, out, cover(unsaved, false));
        return out.image();
    }
    FrameCover cover(bool unsaved, bool keep) {
        return {.overlays = &overlays, .progress_unsaved = unsaved, .may_keep = keep};
    }

    World world;
    WindowOverlays overlays;
    FrameComposer composer;
    render::Framebuffer fb{128, 128};
    Object* camera;
    Object* box;
    MaterialRef paint;
    SkinnedMeshRenderer* skin;
    ParticleSystem* sparks;
    Text* label;
};

}  // namespace

TEST(FrameKeep, ARestingSceneIsDrawnOnceAndThenKept) {
    Scene s;
    EXPECT_TRUE(s.frame());
    for (int i = 0; i < 30; ++i) ASSERT_FALSE(s.frame()) << "frame " << i;
    EXPECT_EQ(s.fb.image().rgba, s.fresh().rgba);
    // Without may_keep a frame is always drawn (a screenshot into a new framebuffer).
    EXPECT_TRUE(s.composer.compose(s.world, s.fb, s.cover(false, false)));
}

TEST(FrameKeep, EverySingleChangeDrawsTheFrameAgainExactly) {
    struct Case {
        const char* what;
        std::function<void(Scene&)> change;
    };
    const Case cases[] = {
        {"an object moves",
         [](Scene& s) {
             s.box->set_position({-0.8f, 0.4f, 0});
         }},
        {"an object turns",
         [](Scene& s) {
             s.box->set_euler_angles({0, 20, 0});
         }},
        {"an object is hidden", [](Scene& s) { s.box->set_active(false); }},
        {"a material's colour tweens",
         [](Scene& s) {
             s.paint->color = {0.8f, 0.2f, 0.16f, 1};
         }},
        {"a material turns see-through", [](Scene& s) { s.paint->color.a = 0.5f; }},
        {"a blend weight", [](Scene& s) { s.skin->set_blend_shape_weight(1, 60); }},
        {"the camera moves",
         [](Scene& s) {
             s.camera->set_position({0, 1.1f, -5});
         }},
        {"the camera's lens", [](Scene& s) { s.camera->get_component<Camera>()->field_of_view = 50; }},
        {"a particle system plays", [](Scene& s) { s.sparks->play(); }},
        {"a label's text", [](Scene& s) { s.label->text = "Hi 43"; }},
        {"a label's colour",
         [](Scene& s) {
             s.label->color = {1, 0.9f, 0.9f, 1};
         }},
        {"an element moves", [](Scene& s) { s.label->rect_y = 20; }},
        {"an ad goes up", [](Scene& s) { s.overlays.shown(OverlayKind::Interstitial, 5, s.world.time().clock); }},
        {"a haptic cue", [](Scene& s) { s.overlays.haptic(s.world.time().clock); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        s.frame();
        ASSERT_FALSE(s.frame());
        Texture before = s.fb.image();
        c.change(s);
        EXPECT_TRUE(s.frame());
        EXPECT_EQ(s.fb.image().rgba, s.fresh().rgba);
        EXPECT_NE(s.fb.image().rgba, before.rgba) << "the change does not show, so the case proves nothing";
    }
}

TEST(FrameKeep, WhatMovesOnItsOwnDrawsEachFrameUntilItRests) {
    // A playing particle system moves every frame; once it ends, the scene rests again.
    Scene s;
    s.sparks->looping = false;
    s.sparks->duration = 0.2f;
    s.sparks->play();
    s.frame();
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(s.frame()) << "frame " << i;
        EXPECT_EQ(s.fb.image().rgba, s.fresh().rgba);
    }
    // Long enough for the last particles to fade (the default look lives 1.2 s).
    for (int i = 0; i < 120; ++i) s.frame();
    EXPECT_FALSE(s.frame());

    // An overlay's countdown changes once a second, the haptic cue each frame while it fades.
    s.overlays.shown(OverlayKind::Interstitial, 3, s.world.time().clock);
    s.overlays.haptic(s.world.time().clock);
    EXPECT_TRUE(s.frame());
    EXPECT_TRUE(s.frame());
    for (int i = 0; i < 20; ++i) s.frame();
    int drawn = 0;
    for (int i = 0; i < 60; ++i) drawn += s.frame();
    EXPECT_EQ(drawn, 1) << "one countdown tick a second";
    EXPECT_EQ(s.fb.image().rgba, s.fresh().rgba);

    // The progress notice comes and goes.
    EXPECT_TRUE(s.frame(true));
    EXPECT_FALSE(s.frame(true));
    EXPECT_TRUE(s.frame(false));
}
