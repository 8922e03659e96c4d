// The tween pass against a plain model of its rules: random mixes of kinds, eases, loops, delays
// and durations, with completion steps that end other tweens or start new ones mid-pass; and
// targets that live in another world. Values are compared to the bit, every frame.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <vector>

#include "engine/graphic.hpp"
#include "engine/tween.hpp"
#include "engine/world.hpp"

using namespace morsel;

namespace {

// Access and Elsewhere tween level and OtherAccess tweens other, while both setters bump the same
// writes counter. A write to the wrong field therefore shows up in the values even though the
// count still agrees.
struct Gauge : Component {
    float level = 0;
    float other = 0;
    int writes = 0;
};

// Access and OtherAccess tween two fields through two accessor types: a run of one must end where
// the other begins.
enum class Shape { Access, Closure, Axis, Move, Fade, Material, Elsewhere, OtherAccess };
// Must equal the number of Shape enumerators, because random_recipes casts pick(kShapes), a number
// from 0 to 7, straight to Shape.
constexpr size_t kShapes = 8;
enum class Action { None, Kill, KillComplete, Spawn };
using Values = std::array<float, 4>;

// One recipe drives both sides: Model and Real hold a pointer to the same vector and look recipes
// up by index, so the vector has to outlive both and stay unchanged during a run. A loops value of
// -1 means endless.
struct Recipe {
    Shape shape;
    Ease ease;
    int loops;
    bool yoyo;
    float delay, duration;
    Values init, end;
    Action action;
    size_t arg;  // the tween to kill, or the recipe to spawn
};

// How many of the four floats in Values a shape really tweens. The rest are padding, which Model
// and Real may fill differently, so comparisons must stop at this width.
int width(Shape s) { return s == Shape::Move ? 3 : (s == Shape::Material ? 4 : 1); }
// Shapes whose setter is a lambda in Real::add that can count its calls. The others are written by
// the service's own kinds, which leave no count to compare.
bool counts_writes(Shape s) {
    return s == Shape::Access || s == Shape::Closure || s == Shape::Elsewhere || s == Shape::OtherAccess;
}

// The rules written out plainly, one tween at a time.
struct Model {
    // A tween goes from waiting to running to done and does not go back. from is meaningless until
    // start() fills it, and backwards flips at each yoyo loop boundary.
    struct Tw {
        Recipe recipe;
        Values value, from{}, to;
        double delay, elapsed = 0;
        int loops, writes = 0;
        bool waiting = true, done = false, backwards = false;
    };
    std::vector<Tw> tw;
    std::vector<size_t> ids;  // recipe of each tween, in creation order
    std::vector<size_t> log;
    const std::vector<Recipe>* recipes;

    // Negative delays become 0 and any negative loop count becomes -1, so later code can test for
    // one endless value. The push_back may move every Tw, so a reference into tw must not be used
    // after calling this.
    void add(size_t s) {
        const Recipe& sp = (*recipes)[s];
        tw.push_back({sp, sp.init, {}, sp.end, sp.delay > 0 ? sp.delay : 0, 0, sp.loops < 0 ? -1 : sp.loops});
        ids.push_back(s);
    }
    // The start value is taken here and not in add(), so it is whatever the value is once the
    // delay has run out.
    void start(Tw& m) {
        m.from = m.value;
        m.waiting = false;
    }
    // The value is written and done is set before the action runs. Two tweens that complete each
    // other therefore stop: if 3 kills 7 and 7 kills 3, the second kill finds 3 done and returns.
    // A spawn can move tw, so m is not touched after the switch.
    void complete(size_t i) {
        Tw& m = tw[i];
        m.value = m.backwards ? m.from : m.to;
        ++m.writes;
        m.done = true;
        log.push_back(ids[i]);
        switch (m.recipe.action) {
            case Action::None: break;
            case Action::Kill: kill(m.recipe.arg, false); break;
            case Action::KillComplete: kill(m.recipe.arg, true); break;
            case Action::Spawn: add(m.recipe.arg); break;
        }
    }
    void kill(size_t i, bool with_completion) {
        Tw& m = tw[i];
        if (m.done) return;
        // A plain kill leaves the value where it was, logs nothing and runs no action.
        if (!with_completion) return void(m.done = true);
        // A tween killed in its delay still has to capture its start value, since a yoyo with an
        // even number of loops completes on it.
        if (m.waiting) start(m);
        // Skipping to the end must land where the remaining loops would have. With 2 left there is
        // one more turn, so the direction flips; with 3 left there are two turns, which cancel
        // out. An endless tween ends on the side it is heading for.
        if (m.loops > 1 && m.recipe.yoyo && (m.loops - 1) % 2 == 1) m.backwards = !m.backwards;
        if (m.loops > 1) m.loops = 1;
        complete(i);
    }
    void frame(double dt) {
        // The count is fixed before the pass, so a tween spawned by a completion in this frame
        // gets its first step in the next one.
        for (size_t i = 0, n = tw.size(); i < n; ++i) {
            Tw& m = tw[i];
            if (m.done) continue;
            double step = dt;
            if (m.waiting) {
                if (m.delay > 0) {
                    m.delay -= dt;
                    // A remainder within a microsecond counts as finished, so rounding in the
                    // repeated subtraction cannot cost an extra frame.
                    if (m.delay > 1e-6) continue;
                    // The part of the frame left after the delay is spent on the tween. With a
                    // delay of 0.01 and a frame of 0.0167, the tween starts and advances by about
                    // 0.0067 at once.
                    step = m.delay < 0 ? -m.delay : 0;
                }
                start(m);
            }
            m.elapsed += step;
            bool ended = false;
            // One frame may cross several loop ends. A zero duration with 3 loops counts down 3,
            // 2, 1 and ends within a single frame.
            while (m.elapsed + 1e-6 >= m.recipe.duration) {
                if (m.loops == 1) {
                    ended = true;
                    break;
                }
                if (m.loops > 0) --m.loops;
                if (m.recipe.yoyo) m.backwards = !m.backwards;
                // An endless tween of zero duration would keep this loop going forever, so it
                // takes one turn per frame and leaves. With yoyo it then jumps between its two
                // ends from frame to frame.
                if (m.recipe.duration <= 0 && m.loops < 0) {
                    m.elapsed = 0;
                    break;
                }
                // Time past the end carries into the next loop: 0.51 against a duration of 0.5
                // leaves 0.01. The tolerance above can let in an elapsed time slightly below the
                // duration, which must become 0 and not negative.
                m.elapsed = m.elapsed > m.recipe.duration ? m.elapsed - m.recipe.duration : 0;
            }
            if (ended) {
                complete(i);
                continue;
            }
            // Multiplying by the reciprocal can round differently from dividing. As results are
            // compared to the bit, the form of this expression matters, and so does that of the
            // interpolation below.
            float t = m.recipe.duration > 0 ? static_cast<float>(m.elapsed) * (1 / m.recipe.duration) : 1.f;
            // Time is mirrored before easing, so the way back retraces the same curve. A quarter
            // of the way back, InQuad gets 0.75 and gives 0.5625.
            if (m.backwards) t = 1 - t;
            const float p = ease_value(m.recipe.ease, t);
            for (int c = 0; c < width(m.recipe.shape); ++c) m.value[c] = m.from[c] + (m.to[c] - m.from[c]) * p;
            // One write per stepped frame, however many loops it crossed.
            ++m.writes;
        }
    }
};

// The same tweens on the service.
struct Real {
    World world;
    // Holds the targets of Elsewhere tweens. It is not stepped itself; their tweens belong to the
    // service of world.
    World elsewhere;
    std::vector<Tween> handles;  // by creation order
    std::vector<size_t> ids;
    std::vector<size_t> log;
    std::vector<Gauge*> gauges;
    std::vector<Object*> objects;
    std::vector<Graphic*> graphics;
    // These references keep each material alive, since a tween on a material nobody holds is
    // dropped.
    std::vector<MaterialRef> materials;
    // The closures keep pointers to these floats and counters. A deque leaves its elements in
    // place on push_back, where a vector could move them.
    std::deque<float> loose;
    std::deque<int> loose_writes;
    const std::vector<Recipe>* recipes;

    void add(size_t s) {
        const Recipe& sp = (*recipes)[s];
        // The index this tween will have once the vectors below have grown. Completions run during
        // a later frame, so handles[me] exists by the time done(me) is called.
        const size_t me = handles.size();
        TweenOptions o{.ease = sp.ease,
                       .loops = sp.loops,
                       .loop_type = sp.yoyo ? LoopType::Yoyo : LoopType::Restart,
                       .delay = sp.delay,
                       .on_complete = [this, me] { done(me); }};
        Object* obj = (sp.shape == Shape::Elsewhere ? elsewhere : world).create_object("t");
        // Every possible target is created and given the initial value whatever the shape, which
        // keeps all the vectors indexed by tween.
        obj->set_local_position({sp.init[0], sp.init[1], sp.init[2]});
        auto* gauge = obj->add_component<Gauge>();
        gauge->level = gauge->other = sp.init[0];
        auto* graphic = obj->add_component<Graphic>();
        graphic->color.a = sp.init[0];
        auto material = std::make_shared<Material>();
        material->color = {sp.init[0], sp.init[1], sp.init[2], sp.init[3]};
        loose.push_back(sp.init[0]);
        loose_writes.push_back(0);
        float* value = &loose.back();
        int* writes = &loose_writes.back();
        auto get = [](Gauge& g) { return g.level; };
        auto set = [](Gauge& g, float v) { g.level = v, ++g.writes; };
        auto other_get = [](Gauge& g) { return g.other; };
        auto other_set = [](Gauge& g, float v) { g.other = v, ++g.writes; };
        Tween t;
        switch (sp.shape) {
            case Shape::Access:
            case Shape::Elsewhere:
                t = world.tweens().value(Ref<Gauge>(gauge), get, set, sp.end[0], sp.duration, o);
                break;
            case Shape::OtherAccess:
                t = world.tweens().value(Ref<Gauge>(gauge), other_get, other_set, sp.end[0], sp.duration, o);
                break;
            case Shape::Closure:
                t = world.tweens().value([value] { return *value; },
                                         [value, writes](float v) { *value = v, ++*writes; }, sp.end[0], sp.duration,
                                         o);
                break;
            case Shape::Axis: t = world.tweens().local_move_x(obj, sp.end[0], sp.duration, o); break;
            case Shape::Move:
                t = world.tweens().local_move(obj, {sp.end[0], sp.end[1], sp.end[2]}, sp.duration, o);
                break;
            case Shape::Fade: t = world.tweens().fade(graphic, sp.end[0], sp.duration, o); break;
            case Shape::Material:
                t = world.tweens().color(material, {sp.end[0], sp.end[1], sp.end[2], sp.end[3]}, sp.duration, o);
                break;
        }
        handles.push_back(t);
        ids.push_back(s);
        gauges.push_back(gauge);
        objects.push_back(obj);
        graphics.push_back(graphic);
        materials.push_back(material);
    }
    // Logs first and acts second, as Model::complete does, so nested completions appear in the
    // same order in both logs.
    void done(size_t i) {
        log.push_back(ids[i]);
        const Recipe& sp = (*recipes)[ids[i]];
        switch (sp.action) {
            case Action::None: break;
            // Kill arguments are below the initial count, and those tweens are created first and
            // in recipe order, so a recipe index is also a handle index here.
            case Action::Kill: handles[sp.arg].kill(false); break;
            case Action::KillComplete: handles[sp.arg].kill(true); break;
            case Action::Spawn: add(sp.arg); break;
        }
    }
    Values read(size_t i) const {
        switch ((*recipes)[ids[i]].shape) {
            case Shape::Access:
            case Shape::Elsewhere: return {gauges[i]->level};
            case Shape::OtherAccess: return {gauges[i]->other};
            case Shape::Closure: return {loose[i]};
            case Shape::Axis: return {objects[i]->local_position().x};
            case Shape::Move: {
                Vec3 p = objects[i]->local_position();
                return {p.x, p.y, p.z};
            }
            case Shape::Fade: return {graphics[i]->color.a};
            case Shape::Material: {
                Color c = materials[i]->color;
                return {c.r, c.g, c.b, c.a};
            }
        }
        return {};
    }
    int writes(size_t i) const {
        return (*recipes)[ids[i]].shape == Shape::Closure ? loose_writes[i] : gauges[i]->writes;
    }
};

// The same seed gives the same recipes on a given standard library; the distributions may produce
// other numbers on another one.
std::vector<Recipe> random_recipes(uint32_t seed, size_t initial, size_t spawnable) {
    std::mt19937 rng(seed);
    auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    const int loops[] = {1, 1, 1, 2, 3, -1};
    std::vector<Recipe> recipes;
    size_t next_spawn = initial;
    for (size_t s = 0; s < initial + spawnable; ++s) {
        Recipe sp{};
        // Runs of one shape, as code that makes many tweens at once gives; half the eases are the
        // two the pass steps without a table.
        sp.shape = s > 0 && pick(2) ? recipes.back().shape : static_cast<Shape>(pick(kShapes));
        sp.ease = pick(2) ? static_cast<Ease>(pick(31)) : (pick(2) ? Ease::OutQuad : Ease::Linear);
        sp.loops = loops[pick(std::size(loops))];
        sp.yoyo = pick(2) == 1;
        sp.delay = pick(2) ? 0.f : uni(0, 0.6f);
        sp.duration = pick(10) == 0 ? 0.f : uni(0.02f, 1.2f);
        for (auto& v : sp.init) v = uni(-5, 5);
        for (auto& v : sp.end) v = uni(-5, 5);
        // Actions name initial tweens (always made) and each spawnable recipe once.
        size_t roll = pick(20);
        // Of twenty rolls, three kill, two kill with completion and three spawn while unused
        // recipes remain; the others do nothing.
        if (roll < 3) {
            sp.action = Action::Kill, sp.arg = pick(initial);
        } else if (roll < 5) {
            sp.action = Action::KillComplete, sp.arg = pick(initial);
        } else if (roll < 8 && next_spawn < initial + spawnable) {
            // No recipe is handed out twice and a tween completes at most once, so the total
            // cannot grow past initial + spawnable.
            sp.action = Action::Spawn, sp.arg = next_spawn++;
        }
        recipes.push_back(sp);
    }
    return recipes;
}

}  // namespace

TEST(TweenPassTest, RandomMixesWriteTheSameBitsStepsAndCompletionOrderAsThePlainRules) {
    constexpr size_t kInitial = 90, kSpawnable = 40;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        const std::vector<Recipe> recipes = random_recipes(seed, kInitial, kSpawnable);
        Real real;
        real.recipes = &recipes;
        Model model;
        model.recipes = &recipes;
        // Both sides add in the same order, so tween i means the same tween in each.
        for (size_t s = 0; s < kInitial; ++s) real.add(s), model.add(s);
        for (int frame = 1; frame <= 240; ++frame) {
            real.world.step_frames(1);
            // The delta is read after the step, so the model advances by the very time the world
            // has just used.
            model.frame(real.world.time().delta);
            SCOPED_TRACE(testing::Message() << "seed " << seed << " frame " << frame);
            ASSERT_EQ(real.log, model.log);
            // Equal id lists also prove equal lengths, which makes it valid to index Real with the
            // model's count below.
            ASSERT_EQ(real.ids, model.ids);
            for (size_t i = 0; i < model.tw.size(); ++i) {
                const Model::Tw& m = model.tw[i];
                Values got = real.read(i);
                for (int c = 0; c < width(m.recipe.shape); ++c)
                    ASSERT_EQ(std::bit_cast<uint32_t>(got[c]), std::bit_cast<uint32_t>(m.value[c]))
                        << "tween " << i << " component " << c << ": " << got[c] << " against " << m.value[c];
                // A doubled write of one value would leave the values equal; only the count
                // reveals it.
                if (counts_writes(m.recipe.shape)) { ASSERT_EQ(real.writes(i), m.writes) << "tween " << i; }
                ASSERT_EQ(real.handles[i].active(), !m.done) << "tween " << i;
            }
        }
    }
}

TEST(TweenPassTest, TargetsInAnotherWorldAreTheirOwnEvenWithTheSameSlotAndDropWhenThatWorldGoes) {
    World world;
    auto other = std::make_unique<World>();
    // Each world's first object: the same index and generation in two different tables.
    Object* there = other->create_object("there");
    Object* here = world.create_object("here");
    int done = 0;
    // Both tweens run on world's service although this target lives in the other world.
    Tween far = world.tweens().local_move_x(there, 10, 1.f, {.ease = Ease::Linear, .on_complete = [&] { ++done; }});
    Tween near = world.tweens().local_move_x(here, 10, 1.f, {.ease = Ease::Linear, .on_complete = [&] { ++done; }});
    world.step_frames(30);
    EXPECT_NEAR(there->local_position().x, 5.f, 1e-4f);
    EXPECT_NEAR(here->local_position().x, 5.f, 1e-4f);

    // Exactly one tween may match. If targets were compared by index and generation alone, this
    // would return 2 and end far as well.
    EXPECT_EQ(world.tweens().kill_target(here->ref()), 1);
    EXPECT_TRUE(far.active());
    EXPECT_FALSE(near.active());
    near = world.tweens().local_move_x(here, 0, 1.f);
    // Ending with completion jumps from 5 to 10 and runs the step. The plain kill above ran none,
    // so done is 1.
    EXPECT_EQ(world.tweens().kill_target(there->ref(), true), 1);
    EXPECT_EQ(there->local_position().x, 10.f);
    EXPECT_TRUE(near.active());
    EXPECT_EQ(done, 1);

    Object* again = other->create_object("again");
    world.tweens().local_move_x(again, 3, 1.f, {.on_complete = [&] { ++done; }});
    world.step_frames(10);
    other.reset();  // its objects go with it, and their tweens with them, silently
    // Together with the 10 frames before, this covers the full second of near, which is why it
    // rests exactly on 0.
    world.step_frames(90);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(world.tweens().running(), 0u);
    EXPECT_EQ(here->local_position().x, 0.f);
}
