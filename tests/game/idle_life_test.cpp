// Idle life and the talking face: blinks that repeat by seed without touching the game's draws,
// poses laid over other writers without drift, brows and blush that follow the meal, and a mouth
// and bubble that follow the line actually playing.
#include "game/feedback/idle_life.hpp"

#include <cmath>

#include "engine/blend_shapes.hpp"
#include "fixture.hpp"

using namespace morsel;
using namespace morsel::game;
using morsel::game::testing::GameTest;

namespace {

MeshRef face_mesh() {
    auto m = std::make_shared<Mesh>();
    // The order fixes the shape indices: the lids are 0 and 1 and the mouth is 2, the number
    // VoiceLineFaceTest uses for its mouth.
    m->targets = {"blink_left", "blink_right", "mouth_open"};
    m->blend_shapes = 3;
    return m;
}

MaterialRef blush_material() {
    auto m = std::make_shared<Material>();
    m->color = {1, 0, 1, 1};
    return m;
}

}  // namespace

class IdleLifeTest : public GameTest {
protected:
    // A face with lids and a mouth, a chest, a body, two brows and two blush beads.
    IdleLife* person(int seed) {
        // Each call points chest, body, face and bar at the newest person, so checks through those
        // members concern the last one made.
        Object* root = world.create_object("girl");
        chest = world.create_object("chest", root);
        body = world.create_object("body", root);
        Object* f = world.create_object("face", body);
        face = f->add_component<SkinnedMeshRenderer>();
        face->mesh = face_mesh();
        // The brow at negative x is made first, so brows[0] and brows[1] are the two sides in a
        // fixed order, which the knitting check depends on.
        for (float x : {-0.1f, 0.1f}) {
            Object* b = world.create_object("brow", body);
            b->set_local_position({x, 0.1f, 0.2f});
            brows.push_back(b);
            auto* r = world.create_object("blush", body)->add_component<MeshRenderer>();
            // Both beads start from one shared material, so a tint written to it instead of to the
            // renderer's own would show in shared_blush.
            r->materials = {shared_blush};
            blush.push_back(r);
        }
        bar = world.create_object("bar")->add_component<Image>();
        bar->set_fill_amount(0);
        auto* life = root->add_component<IdleLife>();
        life->chest = chest->ref();
        life->body = body->ref();
        life->lids = Ref<SkinnedMeshRenderer>(face);
        life->lid_shapes = {"blink_left", "blink_right"};
        life->mouth = Ref<SkinnedMeshRenderer>(face);
        life->fullness = Ref<Image>(bar);
        for (Object* b : brows) life->brows.push_back(b->ref());
        for (MeshRenderer* r : blush) life->blush.push_back(Ref<MeshRenderer>(r));
        // The seed and the references are set after the component is added, and a test changes the
        // periods and gaps before its first frame, so that nothing is drawn or posed from the
        // defaults.
        life->seed = seed;
        return life;
    }

    // The frames on which a blink began, over `seconds`.
    std::vector<uint64_t> blink_frames(IdleLife* life, double seconds) {
        std::vector<uint64_t> at;
        // Starts from the present count, so blinks made before the call are not reported.
        int seen = life->blinks;
        int frames = static_cast<int>(seconds * 60);
        for (int i = 0; i < frames; ++i) {
            frame();
            // The counter is compared after every frame, which dates a blink to the frame that
            // started it.
            if (life->blinks != seen) at.push_back(world.time().frame);
            seen = life->blinks;
        }
        return at;
    }

    Object *chest = nullptr, *body = nullptr;
    SkinnedMeshRenderer* face = nullptr;
    std::vector<Object*> brows;
    std::vector<MeshRenderer*> blush;
    Image* bar = nullptr;
    MaterialRef shared_blush = blush_material();
};

TEST_F(IdleLifeTest, BlinksRepeatBySeedAtIrregularGapsAndLeaveTheGamesDrawsAlone) {
    IdleLife* life = person(7);
    life->blink_min = 1;
    life->blink_max = 3;
    float closed_most = 0;
    std::vector<uint64_t> first;
    int seen = 0;
    for (int i = 0; i < 60 * 20; ++i) {
        frame();
        // Keeps the highest weight reached, since a blink is brief and a single look could easily
        // miss it.
        closed_most = std::max(closed_most, blend_shape_weight(*face, "blink_right"));
        if (life->blinks != seen) first.push_back(world.time().frame);
        seen = life->blinks;
    }
    EXPECT_FLOAT_EQ(closed_most, 100) << "the lids never closed";
    // In 1200 frames, waits of at most 180 frames and gaps of at most 196 leave room for at least
    // six blinks: 180 + 5 * 196 = 1160. Gaps of at least 60 frames allow no more than 1200 / 60 +
    // 1 = 21.
    ASSERT_GE(first.size(), 6u);
    EXPECT_LE(first.size(), 21u);
    bool irregular = false;
    for (size_t i = 1; i < first.size(); ++i) {
        uint64_t gap = first[i] - first[i - 1];
        EXPECT_GE(gap, 60u) << "closer than blink_min";
        // The longest wait is 3 * 60 = 180 frames, and 16 more cover the blink itself, as the gap
        // runs from one start to the next.
        EXPECT_LE(gap, 3 * 60u + 16) << "further apart than blink_max and one blink";
        // The first gap has none before it to compare with. One pair of unequal neighbours is
        // enough.
        if (i > 1 && gap != first[i - 1] - first[i - 2]) irregular = true;
    }
    EXPECT_TRUE(irregular) << "every gap the same";
    EXPECT_EQ(blend_shape_weight(*face, "blink_left"), blend_shape_weight(*face, "blink_right"));
    // The game's own generator is where a fresh one with the run's seed is.
    Random fresh(1);
    // Had a blink drawn from the world's generator, it would be further along than the fresh one
    // and the two numbers would part.
    EXPECT_EQ(world.random().range(0, 1000000), fresh.range(0, 1000000));

    // Same seed in a second person: the same frames, shifted by when it started.
    IdleLife* twin = person(7);
    twin->blink_min = 1;
    twin->blink_max = 3;
    // The first frame the twin lives through. The first person's was frame 1, so both sides below
    // count from their own start: a blink at frame 100 gives 99, and the twin's, starting at 1201,
    // falls at 1300 and gives 99 too.
    uint64_t start = world.time().frame + 1;
    auto again = blink_frames(twin, 20);
    ASSERT_EQ(again.size(), first.size());
    for (size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i] - start, first[i] - 1) << i;

    IdleLife* other = person(8);
    other->blink_min = 1;
    other->blink_max = 3;
    start = world.time().frame + 1;
    auto shifted = blink_frames(other, 20);
    // Moves the frames to a start at 1, the scale that first uses, so the lists can differ only
    // through the seed.
    for (auto& f : shifted) f -= start - 1;
    EXPECT_NE(shifted, first) << "another seed blinked at the same moments";
}

TEST_F(IdleLifeTest, PosesLieOverOtherWritersWithoutDrift) {
    IdleLife* life = person(1);
    // With both periods at 2 s, half a second is a quarter of a cycle, where the pose stands off
    // its rest, and every even second ends a whole cycle.
    life->breath_period = 2;
    life->sway_period = 2;
    body->set_local_position({0, 1, 0});
    // A scale other than 1 shows that the breath works from the chest's own scale and returns to
    // it.
    chest->set_local_scale({2, 2, 2});
    run(0.5);
    EXPECT_GT(body->local_position().y, 1.f) << "no rise with the breath";
    EXPECT_GT(angle_between(body->local_rotation(), Quat{}), 0.5f) << "no sway";
    // A minute later: the breath is back where it was after whole breaths, the sway within its reach.
    const float reach = life->sway * 1.1f;
    // Brings the clock to 60 s, thirty whole breaths. An offset added on top of the last pose
    // instead of the rest would have piled up over these 3600 frames.
    run(59.5);
    EXPECT_NEAR(body->local_position().y, 1.f, 1e-4);
    EXPECT_NEAR(chest->local_scale().y, 2.f, 1e-4);
    EXPECT_LT(angle_between(body->local_rotation(), Quat{}), reach);

    // Someone else puts the body elsewhere (a tween, the refusal's turn): that is the new rest.
    run(0.5);
    // Written at 60.5 s, in the middle of a breath, when the body carries an offset. The new
    // values must be taken as the rest as they are, without that offset being subtracted from
    // them.
    body->set_local_position({0, 5, 0});
    body->set_local_rotation(Quat::euler({0, 30, 0}));
    run(0.5);
    EXPECT_NEAR(body->local_position().y, 5.f, life->breath_rise + 1e-4);
    // Ends at 62 s, again on a whole breath, so the height must be exactly the new rest and not
    // merely within breath_rise of it.
    run(1);
    EXPECT_NEAR(body->local_position().y, 5.f, 1e-4);
    EXPECT_LT(angle_between(body->local_rotation(), Quat::euler({0, 30, 0})), reach);

    // A lid weight written by the meal's own blink is kept while this one rests.
    life->blink_min = life->blink_max = 100;
    run(1);
    // A resting blink that wrote an open lid every frame would wipe out this 50 within the six
    // frames that follow.
    face->set_blend_shape_weight(blend_shape_index(*face, "blink_left"), 50);
    run(0.1);
    EXPECT_FLOAT_EQ(blend_shape_weight(*face, "blink_left"), 50);
}

TEST_F(IdleLifeTest, BlushFollowsFullnessOnItsOwnMaterialAndBrowsFollowTheBites) {
    IdleLife* life = person(1);
    // Keeps blinks out of the way, so that only the bar and the mouth act on the face.
    life->blink_min = life->blink_max = 100;
    frame();
    struct Case {
        float fill;
        Color blush;
    } cases[] = {
        {0, life->blush_empty},
        {life->overfull_at / 2, lerp(life->blush_empty, life->blush_full, 0.5f)},
        {1, life->blush_full},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.fill);
        bar->set_fill_amount(c.fill);
        frame();
        for (MeshRenderer* r : blush) {
            EXPECT_NEAR(r->material()->color.r, c.blush.r, 1e-4);
            EXPECT_NEAR(r->material()->color.g, c.blush.g, 1e-4);
        }
    }
    EXPECT_EQ(shared_blush->color, (Color{1, 0, 1, 1})) << "the shared material was tinted";
    // The brows ease towards their pose, so they need time before the knit is near 1.
    run(1);

    // Full: the inner ends of the brows come down, one each way.
    EXPECT_GT(life->knit, 0.9f);
    float left = brows[0]->local_euler_angles().z, right = brows[1]->local_euler_angles().z;
    // Angles read back between 0 and 360, so a turn of minus brow_knit appears as 360 - brow_knit;
    // a turn of -10 would read as 350.
    EXPECT_NEAR(left, 360 - life->brow_knit, 0.5f);
    EXPECT_NEAR(right, life->brow_knit, 0.5f);

    // Empty again and chewing: the brows stay; a bite coming: they go up.
    bar->set_fill_amount(0);
    // At 40 the mouth is only chewing and the brows must stay at the 0.1 they were given in
    // person(). At 100 it is open for a bite, which raises them by brow_raise.
    set_blend_shape_weight(*face, "mouth_open", 40);
    run(1);
    EXPECT_NEAR(brows[0]->local_position().y, 0.1f, 1e-3);
    set_blend_shape_weight(*face, "mouth_open", 100);
    run(1);
    EXPECT_LT(life->knit, 0.05f);
    EXPECT_NEAR(brows[0]->local_position().y, 0.1f + life->brow_raise, 1e-3);
    // Closing the mouth must bring the brows back to their first height, so the raise leaves
    // nothing behind.
    set_blend_shape_weight(*face, "mouth_open", 0);
    run(1);
    EXPECT_NEAR(brows[0]->local_position().y, 0.1f, 1e-3);
}

TEST_F(IdleLifeTest, ABiteWithRoomWigglesAndTheBiteThatFillsHerWinces) {
    IdleLife* life = person(1);
    // Lets the empty bar be seen first, so that the next change counts as a rise from 0.
    run(0.2);
    bar->set_fill_amount(0.5f);
    frame();
    EXPECT_GT(life->wiggle_left, 0);
    EXPECT_EQ(life->wince_left, 0);
    // Long enough for the wiggle to run out, and the check asks for exactly 0, so the time left
    // must not go below it.
    run(1);
    EXPECT_EQ(life->wiggle_left, 0);
    // The rise from 0.5 to 1 is also a bite, but it fills the bar, so the wince must come in place
    // of the wiggle.
    bar->set_fill_amount(1);
    frame();
    EXPECT_GT(life->wince_left, 0);
    EXPECT_EQ(life->wiggle_left, 0);
    // Digesting lowers the bar: neither.
    run(1);
    bar->set_fill_amount(0.9f);
    frame();
    EXPECT_EQ(life->wince_left, 0);
    EXPECT_EQ(life->wiggle_left, 0);
}

class VoiceLineFaceTest : public GameTest {
protected:
    void SetUp() override {
        Object* queue = world.create_object("voices");
        // The lengths matter to the tests below: the first line still sounds when the second
        // starts, and both are over before the last checks.
        for (auto [name, length] : {std::pair{"line_a", 1.f}, std::pair{"line_b", 0.5f}}) {
            auto clip = std::make_shared<AudioClip>();
            clip->name = name;
            clip->length = length;
            auto* a = world.create_object(name, queue)->add_component<AudioSource>();
            a->clip = clip;
            lines.push_back(a);
        }
        Object* cook = world.create_object("cook");
        mouth = cook->add_component<SkinnedMeshRenderer>();
        mouth->mesh = face_mesh();
        drawn = world.create_object("drawnmouth", cook);
        // A height of 2 shows that the rest factor multiplies the object's own scale, as the
        // checks expect 2 * mouth_object_rest.
        drawn->set_local_scale({1, 2, 1});
        bubble = world.create_object("bubble");
        text = world.create_object("words", bubble)->add_component<Text>();
        face = cook->add_component<VoiceLineFace>();
        face->lines = {queue->ref()};
        // Names match the clips' names, and each text belongs to the name at the same position.
        face->line_names = {"line_a", "line_b"};
        face->line_texts = {"Nice slices!", "Now the knife!"};
        face->mouths = {Ref<SkinnedMeshRenderer>(mouth)};
        face->mouth_shape = 2;
        // Differs from the weight of an untouched mesh, so a mouth found at 10 was put there by
        // the component.
        face->mouth_rest = 10;
        face->mouth_open = 80;
        face->mouth_objects = {drawn->ref()};
        face->bubble = bubble->ref();
        face->bubble_text = Ref<Text>(text);
    }
    // The mouth's lowest and highest weight and the drawn mouth's tallest height over `seconds`.
    struct Span {
        // The extremes start out of reach, so the first frame watched replaces both low and high.
        float low = 1e9f, high = -1e9f, tallest = 0;
    };
    Span watch(double seconds) {
        Span s;
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            frame();
            // Read after the frame has been stepped, so it is the weight the component left for
            // that frame.
            float w = mouth->get_blend_shape_weight(2);
            s.low = std::min(s.low, w);
            s.high = std::max(s.high, w);
            s.tallest = std::max(s.tallest, drawn->local_scale().y);
        }
        return s;
    }

    std::vector<AudioSource*> lines;
    SkinnedMeshRenderer* mouth = nullptr;
    Object *drawn = nullptr, *bubble = nullptr;
    Text* text = nullptr;
    VoiceLineFace* face = nullptr;
};

TEST_F(VoiceLineFaceTest, TheMouthMovesAndTheBubbleSpeaksOnlyWhileALinePlays) {
    Span quiet = watch(1);
    // Lowest and highest both equal to the rest value mean the mouth did not move in any of the 60
    // frames.
    EXPECT_EQ(quiet.low, 10);
    EXPECT_EQ(quiet.high, 10);
    EXPECT_FLOAT_EQ(quiet.tallest, 2 * face->mouth_object_rest);
    EXPECT_FALSE(bubble->active_self());

    lines[0]->play();
    frame();
    EXPECT_TRUE(bubble->active_self());
    EXPECT_EQ(text->text, "Nice slices!");
    EXPECT_EQ(face->speaking, "line_a");
    // With the frame before it this takes 49 frames, about 0.82 s, so the line of 1 s is still
    // playing throughout.
    Span talking = watch(0.8);
    // The mouth goes from 10 at rest to 80 open, so these bounds ask for a swing over most of that
    // range and not a slight tremble.
    EXPECT_LE(talking.low, 20);
    EXPECT_GE(talking.high, 70);
    EXPECT_GT(talking.tallest, 1.8f);

    // The next line takes over the bubble; its end leaves the mouth at rest and no bubble.
    lines[1]->play();
    frame();
    EXPECT_EQ(text->text, "Now the knife!");
    // Outlasts both the half second of this line and the remainder of the first, so nothing plays
    // when the rest state is checked.
    watch(0.7);
    EXPECT_FALSE(bubble->active_self());
    EXPECT_EQ(face->speaking, "");
    EXPECT_EQ(mouth->get_blend_shape_weight(2), 10);
    EXPECT_FLOAT_EQ(drawn->local_scale().y, 2 * face->mouth_object_rest);
}

TEST_F(VoiceLineFaceTest, ALineWithoutWordsMovesTheMouthButShowsNoBubble) {
    // Only line_b has words now, so playing line_a gives the component a line it cannot match to a
    // text.
    face->line_names = {"line_b"};
    face->line_texts = {"Now the knife!"};
    lines[0]->play();
    // Stops halfway through the line of 1 s, so the bubble is checked while the line is still
    // playing and not after its end.
    Span s = watch(0.5);
    EXPECT_GE(s.high, 70);
    EXPECT_FALSE(bubble->active_self());
}
