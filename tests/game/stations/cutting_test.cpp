// The final cut, the sprinkle jar's drag and the cheese kitchen's colour choice, each on a small
// set of objects built in code.
#include <gtest/gtest.h>

#include "../eating_fixture.hpp"
#include "cooking_fixture.hpp"
#include "engine/tween_animation.hpp"
#include "engine/ui.hpp"
#include "game/eating/cheese_colour_pieces.hpp"
#include "game/stations/cheese_color_selection.hpp"
#include "game/stations/clamp_drag_controller.hpp"
#include "game/stations/cutting_controller.hpp"
#include "game/stations/kitchen_controller.hpp"

namespace morsel::game::testing {
namespace {

// Does not call build(): the cut needs no slicing station, only a knife, two halves, a face and a
// few objects to hide. Each cutting frame lowers the knife by 0.01 and turns the halves apart by
// rotval degrees, and the tests count in those steps.
class FinalCut : public CookingTest {
protected:
    FinalCut() {
        // Scene loads go to the recorder, so a test can read the names asked for.
        world.set_scene_source(&loads);
        Object* o = world.create_object("cutting");
        cutting_sound = o->add_component<AudioSource>();
        cutting_sound->clip = clip("cutting");
        cut = o->add_component<CuttingController>();
        knife = world.create_object("knife");
        knife->set_position({0, 1, 0});
        cut->knife = knife->ref();
        // The knife starts at 1 and is at 0.91 after nine frames and 0.90 after ten. The limit
        // lies halfway between, so float rounding cannot move the end by a frame.
        cut->ylimit = 0.905f;  // ten frames of cutting
        cut->rotval = 2;
        for (const char* n : {"left", "right"}) {
            Object* half = world.create_object(n);
            auto* part = half->add_component<TweenAnimation>();
            part->property = "local_move_x";
            // The name is a plain char pointer, so it is made a string first; comparing the
            // pointers would not compare the text.
            part->end_float = std::string(n) == "left" ? -1.f : 1.f;
            part->duration = 0.5f;
            // The halves must stay put until the cut is through; the test then checks that both
            // tweens have been started.
            part->autoplay = false;
            (std::string(n) == "left" ? cut->cheezleftpiece : cut->cheezrightpiece) = half->ref();
        }
        smile = world.create_object("smile");
        face = smile->add_component<SkinnedMeshRenderer>();
        // A weight other than 0, so that the reset on the first press can be seen.
        face->set_blend_shape_weight(0, 40);
        smile->add_component<Animator>();
        cut->smilecharacter = smile->ref();
        cut->scenecanvas = world.create_object("scenecanvas")->ref();
        cut->miniView = world.create_object("miniView")->ref();
        cut->knifecuttingindicator = world.create_object("knifecuttingindicator")->ref();
        // Not handed to the controller through any field here, yet the test expects the cut to
        // hide it, so keep the object's name.
        button = world.create_object("knifedownbutton");
        // Not 0, so that a payment that overwrites the balance (100) differs from one that adds to
        // it (107).
        prefs().set_int("totalbalance", 7);
        frame();
    }

    LoadRecorder loads;
    CuttingController* cut = nullptr;
    AudioSource* cutting_sound = nullptr;
    // This knife hides the one in CookingTest, which stays null here because build() is not
    // called.
    Object *knife = nullptr, *smile = nullptr, *button = nullptr;
    SkinnedMeshRenderer* face = nullptr;
};

TEST_F(FinalCut, ReleasingStopsTheKnifeAndThePartingAndAPressCarriesOnFromThere) {
    cut->knifeDown();
    EXPECT_FALSE(smile->get_component<Animator>()->enabled());
    EXPECT_EQ(face->get_blend_shape_weight(0), 0);
    EXPECT_FALSE(cut->knifecuttingindicator->active_self());
    EXPECT_TRUE(cutting_sound->is_playing());
    world.step_frames(4);
    // Four frames at 0.01 each take the knife from 1 to 0.96.
    EXPECT_NEAR(knife->position().y, 0.96f, 1e-4f);
    // Four frames at 2 degrees make 8. The right half turns the other way, and its -8 reads back
    // as 352.
    EXPECT_NEAR(cut->cheezleftpiece->euler_angles().y, 8, 1e-3f);
    EXPECT_NEAR(cut->cheezrightpiece->euler_angles().y, 352, 1e-3f);
    EXPECT_EQ(count_haptics("soft"), 2u) << "a soft pulse every second cutting frame";
    EXPECT_GT(face->get_blend_shape_weight(2), 2);

    cut->knifUp();
    EXPECT_FALSE(cutting_sound->is_playing());
    // Frames must pass here: a knife still cutting would be at 0.91 by the end of them.
    world.step_frames(5);
    EXPECT_NEAR(knife->position().y, 0.96f, 1e-4f);
    EXPECT_NEAR(cut->cheezleftpiece->euler_angles().y, 8, 1e-3f);

    cut->knifeDown();
    // Read before a frame runs, so it shows the reset made by the press itself.
    EXPECT_EQ(face->get_blend_shape_weight(2), 0) << "the smile ramps again from 0";
    world.step_frames(2);
    // Two more frames from 0.96, not from the start. The knife is still above ylimit, so no scene
    // may be asked for yet.
    EXPECT_NEAR(knife->position().y, 0.94f, 1e-4f);
    EXPECT_TRUE(loads.loads.empty());
}

TEST_F(FinalCut, TheCutPaysAHundredAndLoadsRoomTwoPointThreeSecondsAfterTheKnifeIsThrough) {
    // A looping sound does not run out by itself, so the check below that it is silent can only
    // pass if the cut stops it.
    cutting_sound->loop = true;  // as in the kitchens
    cut->knifeDown();
    int frames = 0;
    // The cap turns a knife that never gets through into a failed count instead of a test that
    // hangs.
    while (cut->knifedown && frames < 100) {
        frame();
        ++frames;
    }
    EXPECT_EQ(frames, 11) << "ten frames of cutting, then the frame that finds ylimit";
    EXPECT_FALSE(button->active_self());
    EXPECT_FALSE(cutting_sound->is_playing())
        << "the finger is still down and the hidden button never hears it lift: the loop must end with the cut";
    EXPECT_FALSE(cut->scenecanvas->active_self());
    EXPECT_TRUE(cut->cheezleftpiece->get_component<TweenAnimation>()->playing());
    EXPECT_TRUE(cut->cheezrightpiece->get_component<TweenAnimation>()->playing());
    // The two waits bracket the delay: nothing may have happened at 2.25 seconds, and both the
    // load and the payment must have by 2.35.
    run(2.25);
    EXPECT_TRUE(loads.loads.empty());
    EXPECT_EQ(prefs().get_int("totalbalance"), 7);
    run(0.1);
    EXPECT_EQ(loads.loads, std::vector<std::string>{"Room"});
    EXPECT_EQ(prefs().get_int("totalbalance"), 107);
    // The default of -1 is returned only while the key is unset, so this also catches a pattern
    // written as 0.
    EXPECT_EQ(prefs().get_int("cheesepattern", -1), -1) << "only the cheese kitchen moves the pattern on";
}

TEST_F(FinalCut, TheCheeseKitchenMovesThePatternOnWrapsFromThreeToZeroAndFollowsSetUpZeroFromOutsideTheCycle) {
    cut->ischeese = true;
    // Each pair is the stored pattern and the one expected next. 3 wraps to 0, while 7 and -1
    // count as set-up 0 and so give 1. enableEating() is called directly, with no cutting and no
    // wait.
    for (auto [from, to] : {std::pair{0, 1}, std::pair{2, 3}, std::pair{3, 0}, std::pair{7, 1}, std::pair{-1, 1}}) {
        prefs().set_int("cheesepattern", from);
        cut->enableEating();
        EXPECT_EQ(prefs().get_int("cheesepattern"), to);
    }
    // Each of the five calls pays 100 on top of the starting 7.
    EXPECT_EQ(prefs().get_int("totalbalance"), 507);
}

// ---- the sprinkle jar ----

class JarDrag : public CookingTest {
protected:
    // Places the camera as build() does but makes no station; the jar needs only a collider to be
    // pressed and a kitchen to ask whether it may move.
    JarDrag() {
        camera = world.create_object("camera");
        camera->set_tag("MainCamera");
        camera->set_position({0, 1, -10});
        camera->add_component<Camera>();
        kitchen = world.create_object("kitchen")->add_component<KitchenController>();
        jar = world.create_object("jar");
        jar->set_position({0, 1, 0});
        jar->add_component<BoxCollider>();
        drag = jar->add_component<ClampDragController>();
        drag->kitchencontroller = Ref<KitchenController>(kitchen);
        // Narrow enough that a drag of 200 pixels runs past the limit.
        drag->minX = -0.05f;
        drag->maxX = 0.05f;
        drag->minY = 0;
        // The jar starts at y = 1, above this limit, so its height tells whether the clamp ran: it
        // stays 1 while the jar is not picked up and becomes 0.5 once it is dragged.
        drag->maxY = 0.5f;
        drag->minz = -1;
        drag->maxz = 1;
        frame();
    }
    // Presses on the jar and moves the pointer by (dx, dy) pixels over four frames (y down).
    void drag_by(float dx, float dy) {
        // Taken once, before the press: the moves are measured from where the pointer went down,
        // not from the jar, which may have moved. With dx = 200 the pointer is 50, 100, 150 and
        // then 200 pixels away.
        Vec3 s = Camera::main(world)->world_to_screen_point(jar->position());
        world.input().press(s.x, s.y);
        frame();
        for (int i = 1; i <= 4; ++i) {
            world.input().move(s.x + dx * static_cast<float>(i) / 4, s.y + dy * static_cast<float>(i) / 4);
            frame();
        }
        world.input().release(s.x + dx, s.y + dy);
        frame();
    }
    KitchenController* kitchen = nullptr;
    Object* jar = nullptr;
    ClampDragController* drag = nullptr;
};

TEST_F(JarDrag, AJarNotYetPickedUpNeitherMovesNorPulses) {
    drag_by(200, -200);
    EXPECT_EQ(jar->position(), (Vec3{0, 1, 0}));
    EXPECT_EQ(count_haptics("soft"), 0u);
}

TEST_F(JarDrag, APickedUpJarFollowsThePointerWithinItsLimitsAndUpMovesItAway) {
    // This flag on the kitchen is all that differs from the test above, where the same kind of
    // drag does nothing.
    kitchen->issprinklejarmove = true;
    drag_by(200, -300);  // right and up the screen
    EXPECT_NEAR(jar->position().x, 0.05f, 1e-6f) << "clamped to maxX";
    EXPECT_NEAR(jar->position().y, 0.5f, 1e-6f) << "height is only clamped";
    // That is 0.001 per pixel, and well inside maxz = 1, so this value shows the scale of the drag
    // and not a clamp.
    EXPECT_NEAR(jar->position().z, 0.3f, 1e-4f) << "300 pixels up is 0.3 further away";
    EXPECT_GE(count_haptics("soft"), 2u);
}

// ---- the colour choice ----

class ColourChoice : public CookingTest {
protected:
    // Sets the stored pattern, then builds the whole kitchen under an inactive root. May be called
    // again in one test if root and camera are destroyed in between.
    void open(int pattern) {
        prefs().set_int("cheesepattern", pattern);
        camera = world.create_object("camera");
        camera->set_tag("MainCamera");
        camera->add_component<Camera>();
        root = world.create_object("kitchen");
        root->set_active(false);
        choice = root->add_component<CheeseColorSelection>();
        // The three lists run in parallel: index i is one set-up's pattern, kitchen and camera.
        // The cameras hang from the root and not from their pattern, so they stay active when the
        // pattern is hidden.
        for (int i = 0; i < 4; ++i) {
            Object* p = world.create_object("pattern" + std::to_string(i), root);
            choice->patterns.push_back(p->ref());
            auto* k = p->add_component<KitchenController>();
            choice->kitchencc.push_back(Ref<KitchenController>(k));
            Object* cam = world.create_object("cam" + std::to_string(i), root);
            choice->cams.push_back(Ref<Camera>(cam->add_component<Camera>()));
        }
        Ref<Object> panel = inactive("colorselectionpannel");
        // Starts 300 below its resting place; the panel is open when the slider has reached y = 0.
        world.create_object("slider", panel.get())->set_local_position({0, -300, 0});
        choice->colorselectionpannel = panel;
        choice->updownbutton = inactive("updownbutton");
        choice->taphold = inactive("taphold");
        Object* zoom = world.create_object("camzoom", root);
        // The pose the main camera should end in. It differs from the camera's starting pose, so
        // the zoom can be seen to arrive.
        zoom->set_position({1, 2, 3});
        zoom->set_euler_angles({30, 0, 0});
        choice->camzoom = zoom->ref();
        choice->objselectionsound = sound("objselection");
        for (int i = 0; i < 3; ++i) {
            Object* b = world.create_object("colour" + std::to_string(i), root);
            b->add_component<Button>();
            // Must stay the button's first child, since the tests look for the mark with child(0).
            world.create_object("mark", b)->set_active(false);
            choice->allsecbuttons.push_back(b->ref());
        }
        // Activated only now, so the selection first runs with its lists full and the stored
        // pattern in place.
        root->set_active(true);
        frame();
    }
    Object* panel_slider() const { return choice->colorselectionpannel->child(0); }
    Object* colour(int i) const { return choice->allsecbuttons[static_cast<size_t>(i)].get(); }
    CheeseColorSelection* choice = nullptr;
};

TEST_F(ColourChoice, OnlyTheDaysPatternIsActiveAndTheHoldButtonComesAfterTheZoom) {
    open(2);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(choice->patterns[static_cast<size_t>(i)]->active_self(), i == 2) << i;
    EXPECT_EQ(CheeseColorSelection::instance(world), choice);
    // The steps follow one another: by 2.05 seconds the camera is in place and the panel is shown,
    // by 3.05 the turn is done and the hold button appears, and by 3.3 the slider has come to
    // rest.
    run(2.05);
    EXPECT_EQ(camera->local_position(), (Vec3{1, 2, 3}));
    EXPECT_TRUE(choice->colorselectionpannel->active_self());
    EXPECT_FALSE(choice->updownbutton->active_self()) << "the hold button waits for the turn";
    run(1);
    EXPECT_TRUE(choice->updownbutton->active_self());
    EXPECT_TRUE(choice->taphold->active_self());
    EXPECT_NEAR(camera->local_euler_angles().x, 30, 1e-3f);
    // The camera of a set-up that is not the day's is moved as well.
    EXPECT_EQ(choice->cams[3]->object().local_position(), (Vec3{1, 2, 3}));
    run(0.25);
    EXPECT_EQ(panel_slider()->local_position().y, 0);
}

TEST_F(ColourChoice, APatternOutsideTheCycleShowsTheFirstSetUpRatherThanAllOrNone) {
    for (int pattern : {7, -1}) {
        open(pattern);
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(choice->patterns[i]->active_self(), i == 0) << pattern;
        // open() runs again for the next value, so the old kitchen and its main camera must be
        // gone first.
        world.destroy(root);
        world.destroy(camera);
        frame();
    }
}

TEST_F(ColourChoice, TheChosenColourCannotBeChosenAgainUntilAnotherIs) {
    open(0);
    choice->onClick(1);
    // The result of a click is not checked at once; these frames and the wait give the button's
    // state and its growth to 1.2 time to settle.
    world.step_frames(3);
    run(0.2);
    EXPECT_FALSE(colour(1)->get_component<Button>()->enabled());
    EXPECT_TRUE(colour(1)->child(0)->active_self());
    EXPECT_NEAR(colour(1)->local_scale().x, 1.2f, 1e-5f);
    EXPECT_TRUE(colour(0)->get_component<Button>()->enabled());
    // Choosing another colour must undo all three signs on the first: its button works again, its
    // mark is hidden and its scale is back to 1.
    choice->onClick(2);
    world.step_frames(3);
    run(0.2);
    EXPECT_TRUE(colour(1)->get_component<Button>()->enabled());
    EXPECT_FALSE(colour(1)->child(0)->active_self());
    EXPECT_NEAR(colour(1)->local_scale().x, 1.f, 1e-5f);
    EXPECT_FALSE(colour(2)->get_component<Button>()->enabled());
}

TEST_F(ColourChoice, TheHoldButtonDrivesTheFlagAndAColourReachesAllFourKitchens) {
    open(0);
    choice->pointDown();
    EXPECT_TRUE(choice->isdown);
    EXPECT_TRUE(choice->isplay);
    choice->pointUp();
    EXPECT_FALSE(choice->isdown);
    // Letting go clears isdown only; isplay, once set by the first press, stays.
    EXPECT_TRUE(choice->isplay);
    auto red = std::make_shared<Material>(Material{"red", {1, 0, 0, 1}});
    choice->selectSliceColor(red);
    EXPECT_EQ(plays("objselection"), 1);
    // Compares pointers: the kitchens share the one material, including the three whose patterns
    // are inactive.
    for (auto& k : choice->kitchencc) EXPECT_EQ(k->selectedslicematerial, red);
}

// The meal plate and the snapshot room show the cheese in the colour last picked in the kitchen.
TEST_F(ColourChoice, ThePickedColourPaintsTheCheeseShownLaterAndOnlyThere) {
    // Used by each piece of each dish, so painting it in place would show on all of them. Its
    // alpha of 0.9 differs from the picked colour's 1, which tells the two apart below.
    auto shared = std::make_shared<Material>(Material{"cheese", {1, 0.8f, 0.3f, 0.9f}});
    auto dish = [&](const std::string& name) {
        Object* d = world.create_object(name);
        // Inactive until the pieces are listed, so the tint finds them all when the dish is first
        // shown.
        d->set_active(false);
        auto* tint = d->add_component<CheeseColourPieces>();
        for (int i = 0; i < 2; ++i) {
            Object* p = world.create_object("piece" + std::to_string(i), d);
            p->add_component<MeshRenderer>()->set_material(shared);
            tint->pieces.push_back(p->ref());
        }
        d->set_active(true);
        frame();
        return d;
    };
    auto piece = [](Object* d, size_t i) { return d->child(i)->get_component<MeshRenderer>()->material(); };

    Object* before = dish("before");
    EXPECT_EQ(piece(before, 0), shared) << "no colour picked yet: the piece keeps its own";

    open(0);
    choice->selectSliceColor(std::make_shared<Material>(Material{"orange", {1, 0.55f, 0.15f, 1}}));
    // The dish built next must still come out orange.
    choice->selectSliceColor(nullptr);  // a button without a material forgets nothing
    Object* after = dish("after");
    for (size_t i = 0; i < 2; ++i) {
        MaterialRef m = piece(after, i);
        // A different pointer means the piece was given a material of its own.
        ASSERT_NE(m, shared);
        EXPECT_NEAR(m->color.r, 1, 1e-6f);
        // The tolerance is half a step of 1/255, the most that rounding a channel to eight bits
        // can cost: 0.55 * 255 = 140.25 becomes 140, which is about 0.549.
        EXPECT_NEAR(m->color.g, 0.55f, 0.5f / 255);
        EXPECT_NEAR(m->color.b, 0.15f, 0.5f / 255);
        EXPECT_EQ(m->color.a, 0.9f) << "the piece keeps its own see-through";
        EXPECT_EQ(m->texture, shared->texture);
    }
    EXPECT_EQ(shared->color, (Color{1, 0.8f, 0.3f, 0.9f})) << "other cheese shares the material";
    EXPECT_EQ(piece(before, 0), shared) << "a dish already shown is not repainted";

    // The values just outside the range of three eight-bit channels, 0 to 0xFFFFFF. Either one
    // replaces the stored orange, and the dish must then keep its own material as if no colour had
    // been picked.
    for (int stored : {-1, 0x1000000}) {
        prefs().set_int("morsel.cheese.colour", stored);
        EXPECT_EQ(piece(dish("odd" + std::to_string(stored)), 0), shared) << stored;
    }
}

}  // namespace
}  // namespace morsel::game::testing
