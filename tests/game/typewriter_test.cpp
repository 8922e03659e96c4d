// The typewriter reveal: its timing, its cursor, UTF-8 that never breaks, and the v2 triggers
// (enable, disable, 2D collisions).
#include "game/feedback/typewriter.hpp"
#include "game/feedback/triggered_typewriter.hpp"

#include "engine/physics.hpp"
#include "engine/ui.hpp"
#include "fixture.hpp"

using namespace morsel;
using namespace morsel::game;
using morsel::game::testing::GameTest;

namespace {

// Checks two typewriter components by stepping a simulated world and reading the label text back.
// The tests put text in a label, attach a Typewriter or TriggeredTypewriter, advance time with
// frame() and run(), and compare what the label shows at that moment. Expected strings are tied to
// elapsed time, so the order matters: configure the component, let it start, then sample between
// steps. The plain typewriter starts by itself, while the triggered one needs an enable or a
// collision.
class TypewriterTest : public GameTest {
protected:
    // Each call makes a new object, so labels never share one unless a test adds a second
    // component itself. Callers reach the object again through the label's object().
    template <class L = Text>
    L* label(const std::string& text) {
        Object* o = world.create_object("line");
        auto* l = o->add_component<L>();
        l->text = text;
        return l;
    }
    // Runs to each sample time (seconds after the start frame) and records the label there.
    std::vector<std::string> samples(const Label& l, std::initializer_list<double> at) {
        // Times in `at` are absolute and must ascend, because only the difference from the
        // previous one is run: {0.05, 0.15, 0.25} runs 0.05, 0.1 and 0.1.
        std::vector<std::string> out;
        double done = 0;
        for (double t : at) {
            run(t - done);
            done = t;
            out.push_back(l.text);
        }
        return out;
    }
};

// A string passes if a round trip through UTF-16 gives back the same bytes, so the check relies on
// the conversion altering malformed sequences.
bool valid_utf8(const std::string& s) { return utf8_of(utf16_of(s)) == s; }

}  // namespace

// Steps fall 0.1 s apart, the first right after the delay, so samples sit midway between them. For
// "ab" with "_", 0.05 shows "a_", 0.15 shows "ab_", and one further step drops the cursor before
// 0.25.
TEST_F(TypewriterTest, TheRevealShowsOneUnitPerStepWithTheCursorAheadAndEndsOnTheExactText) {
    struct Case {
        const char* what;
        std::string text, cursor;
        float delay;
        bool cursor_before_delay;
        std::initializer_list<double> at;
        // Pairs with `at` entry by entry; the whole vectors are compared, so both lists need the
        // same length.
        std::vector<std::string> want;
    } cases[] = {
        {"two letters, one-letter cursor", "ab", "_", 0, false, {0.05, 0.15, 0.25, 1}, {"a_", "ab_", "ab", "ab"}},
        {"a cursor longer than one unit", "ab", "<|", 0, false, {0.05, 0.15, 0.25}, {"a<|", "ab<|", "ab"}},
        {"no cursor", "abc", "", 0, false, {0.05, 0.15, 0.25, 0.35}, {"a", "ab", "abc", "abc"}},
        {"an empty text keeps the early cursor through the delay, then drops it",
         "",
         "_",
         0.3f,
         true,
         {0.1, 0.25, 0.35},
         {"_", "_", ""}},
        {"the cursor waits for the delay unless asked", "ab", "_", 0.3f, false, {0.1, 0.35, 0.6}, {"", "a_", "ab"}},
        // "é" is one unit; the emoji is a surrogate pair: the step of its first half adds nothing
        // visible, and the timing stays one step per unit.
        {"a surrogate pair takes two steps", "é😀", "", 0, false, {0.05, 0.15, 0.25, 0.4}, {"é", "é", "é😀", "é😀"}},
        {"a half pair shows nothing before the cursor",
         "é😀",
         "_",
         0,
         false,
         {0.05, 0.15, 0.25, 0.35},
         {"é_", "é_", "é😀_", "é😀"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Text* t = label(c.text);
        auto* w = t->object().add_component<Typewriter>();
        w->leadingChar = c.cursor;
        w->delayBeforeStart = c.delay;
        w->leadingCharBeforeDelay = c.cursor_before_delay;
        frame();  // the start
        EXPECT_EQ(samples(*t, c.at), c.want);
        world.destroy(&t->object());
        frame();
    }
}

TEST_F(TypewriterTest, EveryFrameOfAMixedRevealIsValidUtf8) {
    // Fourteen UTF-16 units, tags included, plus one step to drop the cursor; the 120 frames must
    // outlast them for the last comparison to hold.
    const std::string text = "a😀é<b>中</b>🍰";
    Text* t = label(text);
    // This cursor is one UTF-16 unit but three bytes in UTF-8, so cutting it off by the wrong
    // measure would leave a broken sequence.
    t->object().add_component<Typewriter>()->leadingChar = "▌";
    for (int i = 0; i < 120; ++i) {
        frame();
        ASSERT_TRUE(valid_utf8(t->text)) << "frame " << i;
    }
    EXPECT_EQ(t->text, text);
}

TEST_F(TypewriterTest, AnotherWriterMidRevealIsTypedOnFromWhatTheLabelShowsLessTheCursorsLength) {
    Text* t = label("abcdefghijklmnopqrstuvwxyz");
    t->object().add_component<Typewriter>()->leadingChar = "_";
    frame();  // the start
    EXPECT_EQ(samples(*t, {0.05, 0.15}), (std::vector<std::string>{"a_", "ab_"}));
    // The next step cuts one unit, the cursor's length, from whatever is there: "H" goes, then
    // "c_" is added. The typewriter keeps its own place in the source text, so "c" still follows
    // "ab".
    t->text = "0123456789ABCDEFGH";
    run(0.1);
    EXPECT_EQ(t->text, "0123456789ABCDEFGc_");
    run(0.1);
    EXPECT_EQ(t->text, "0123456789ABCDEFGcd_");
}

TEST_F(TypewriterTest, BothLabelsOnOneObjectAreTypedFromTheRichLabelsText) {
    Text* plain = label("plain");
    auto* rich = plain->object().add_component<RichText>();
    rich->text = "<b>rich</b>";
    auto* w = plain->object().add_component<Typewriter>();
    // Eleven units at 0.01 s take about 0.11 s; at the usual 0.1 s spacing the reveal would not
    // finish within the half second run below.
    w->timeBtwChars = 0.01f;
    run(0.5);
    EXPECT_EQ(plain->text, "<b>rich</b>");
    EXPECT_EQ(rich->text, "<b>rich</b>");
    EXPECT_EQ(rich->plain_text(), "rich");
}

TEST_F(TypewriterTest, TheSecondVersionTakesItsTextWhenCreatedRichLabelFirstAndCanClearAtStart) {
    Text* plain = label("plain");
    RichText* rich = label<RichText>("rich");
    Object* o = world.create_object("writer");
    // Keeping the object inactive delays creation until both references are set, since that is
    // when the source text is taken.
    o->set_active(false);
    auto* w = o->add_component<TriggeredTypewriter>();
    w->text = Ref<Text>(plain);
    w->richLabel = Ref<RichText>(rich);
    w->clearAtStart = true;
    o->set_active(true);
    EXPECT_EQ(w->writer, "rich");
    frame();
    EXPECT_EQ(plain->text, "");
    EXPECT_EQ(rich->text, "");
    run(1);
    EXPECT_EQ(plain->text, "") << "nothing starts it";
}

TEST_F(TypewriterTest, DisablingMidRevealKeepsTheTextAndEnablingAgainRestartsFromEmpty) {
    Text* t = label("hello");
    auto* w = t->object().add_component<TriggeredTypewriter>();
    w->text = Ref<Text>(t);
    w->leadingChar = "_";
    w->startOnEnable = true;
    w->on_created();  // it was created with its object, before the label reference was set
    t->object().set_active(false);
    t->object().set_active(true);
    frame();
    run(0.15);
    EXPECT_EQ(t->text, "he_");
    w->set_enabled(false);
    // Long enough for the three missing letters to appear if the reveal were still running.
    run(1);
    EXPECT_EQ(t->text, "he_") << "disabled: the reveal stops where it was, cursor included";
    w->set_enabled(true);
    // No frame has passed since enabling, so the label is emptied within set_enabled itself. The
    // source text was taken earlier, which is why the restart types "hello" and not the leftover
    // "he_".
    EXPECT_EQ(t->text, "") << "the restart empties the label first";
    EXPECT_TRUE(trace.has_log("On Enable!"));
    run(0.05);
    EXPECT_EQ(t->text, "h_");
    run(1);
    EXPECT_EQ(t->text, "hello");
}

TEST_F(TypewriterTest, ACollisionStartsTheRevealAndItsEndCompletesOrClearsAndStopsIt) {
    for (auto exit : {TriggeredTypewriter::complete, TriggeredTypewriter::clear}) {
        SCOPED_TRACE(exit == TriggeredTypewriter::complete ? "complete" : "clear");
        Text* t = label("welcome");
        Object* o = &t->object();
        o->add_component<BoxCollider2D>();
        o->add_component<Rigidbody2D>()->body_type = Rigidbody2D::BodyType::Static;
        auto* w = o->add_component<TriggeredTypewriter>();
        w->text = Ref<Text>(t);
        w->startOnCollision = true;
        w->clearAtStart = true;
        w->collisionExitOptions = exit;
        w->on_created();
        Object* ball = world.create_object("ball");
        ball->set_position({10, 0, 0});
        ball->add_component<BoxCollider2D>();
        // Without gravity the ball stays where it is placed, so contact begins and ends only when
        // the test moves it.
        ball->add_component<Rigidbody2D>()->gravity_scale = 0;
        run(0.2);
        EXPECT_EQ(t->text, "");

        ball->set_position({0.3f, 0, 0});
        // Three steps fit in 0.25 s, giving "wel"; stopping midway leaves a partial text that both
        // exit options must visibly change.
        run(0.25);
        EXPECT_TRUE(trace.has_log("Collision!"));
        EXPECT_EQ(t->text, "wel");
        ball->set_position({10, 0, 0});
        run(0.05);
        std::string shown = exit == TriggeredTypewriter::complete ? "welcome" : "";
        EXPECT_EQ(t->text, shown);
        // The remaining four letters would need only about 0.4 s, so a reveal still running would
        // show up here.
        run(1);
        EXPECT_EQ(t->text, shown) << "the reveal stopped";
        // Both objects go before the second pass, which places its own pair at the same positions.
        world.destroy(o);
        world.destroy(ball);
        frame();
    }
}
