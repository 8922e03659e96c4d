// User-interface hit tests, pointer events, bindings, fill amounts and rich-text stripping.
#include "engine/ui.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/engine_types.hpp"
#include "engine/world.hpp"

using namespace morsel;

namespace {
// Builds small object hierarchies in a World, sends them pointer input and checks which element is
// hit, which callbacks and bindings run and in what order. UiProbe turns its callbacks and ops
// into strings such as "target.add 10", so one list comparison checks both receiver and order. The
// probes reach that list through g_log, which SetUp points at the running fixture's own log before
// any probe can speak. Input is followed by a stepped frame before results are read. The rich-text
// cases at the end need no World.
std::vector<std::string>* g_log;

struct UiProbe : Behaviour {
    void say(const std::string& what) { g_log->push_back(object().name() + "." + what); }
    void on_ui_pointer_down() override { say("down"); }
    void on_ui_pointer_up() override { say("up"); }
    void on_ui_click() override { say("click"); }
    void add(int v) { say("add " + std::to_string(v)); }
    void ping() { say("ping"); }
};

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_engine_types();
        // The initialiser of a function-local static runs once per process, so SetUp for later
        // tests skips the registration.
        static bool once = [] {
            registry().add<UiProbe>("UiProbe").op("add", &UiProbe::add).op("ping", &UiProbe::ping);
            return true;
        }();
        (void)once;
        g_log = &log;
    }
    // Later calls make later objects in the hierarchy, and those lie on top, so the order of calls
    // in a test is its stacking order.
    Image* image(const std::string& name, float x, float y, float w, float h, Object* parent = nullptr) {
        auto* img = world.create_object(name, parent)->add_component<Image>();
        img->rect_x = x, img->rect_y = y, img->rect_w = w, img->rect_h = h;
        return img;
    }
    // Press and release both come before the single step, so a whole click has to be handled
    // within one frame.
    void tap(float x, float y) {
        world.input().press(x, y);
        world.input().release(x, y);
        world.step_frames(1);
    }
    // Declared before world, so it is destroyed after it and outlives the probes that write to it.
    std::vector<std::string> log;
    World world;
};
}  // namespace

TEST_F(UiTest, TheTopMostElementWinsAndElementsThatCatchNoRaysAreSkipped) {
    Image* back = image("back", 0, 0, 200, 200);
    EXPECT_EQ(world.ui().element_at(50, 50), back);
    Image* front = image("front", 0, 0, 200, 200);
    EXPECT_EQ(world.ui().element_at(50, 50), front);
    EXPECT_EQ(world.ui().element_at(250, 50), nullptr);

    // Each of these is later in the hierarchy, over the point, and must not catch it.
    image("no_ray", 0, 0, 200, 200)->raycast_target = false;
    image("disabled", 0, 0, 200, 200)->set_enabled(false);
    Object* hidden = world.create_object("hidden");
    image("under_hidden", 0, 0, 200, 200, hidden);
    hidden->set_active(false);
    image("shrunk", 0, 0, 200, 200)->object().set_local_scale({0, 0, 1});
    image("elsewhere", 500, 500, 100, 100);
    EXPECT_EQ(world.ui().element_at(50, 50), front);

    // Moved by its transform (y up) from far away onto the point: now it is on top.
    Image* moved = image("moved", 1000, 1000, 200, 200);
    // Screen y grows downward while transform y grows upward: x 1000 - 1000 = 0 and y 1000 - 1000
    // = 0, so the rect now spans 0 to 200 both ways and holds (50, 50).
    moved->object().set_position({-1000, 1000, 0});
    EXPECT_EQ(world.ui().element_at(50, 50), moved);
}

TEST_F(UiTest, AClickNeedsPressAndReleaseOnTheSameInteractableButton) {
    Object* target = world.create_object("target");
    target->add_component<UiProbe>();
    Image* bg = image("btn", 100, 100, 200, 100);
    auto* btn = bg->object().add_component<Button>();
    bg->object().add_component<UiProbe>();
    // The arguments 1, 10 and 20 differ so that the log tells which of the three lists ran.
    btn->on_click.push_back({target->id(), "UiProbe", "add", 1});
    btn->on_pointer_down.push_back({target->id(), "UiProbe", "add", 10});
    btn->on_pointer_up.push_back({target->id(), "UiProbe", "add", 20});
    // The label lies on top of the button: a press on it is a press on the button.
    image("label", 120, 120, 50, 50, &bg->object());
    // Has a probe of its own, so an up or click delivered to it would show in the log.
    image("other", 800, 800, 200, 200)->object().add_component<UiProbe>();

    tap(130, 130);
    // In each phase the button's bindings run before the callbacks on its own object, and the
    // click follows the up.
    EXPECT_EQ(log, (std::vector<std::string>{"target.add 10", "btn.down", "target.add 20", "btn.up", "target.add 1",
                                             "btn.click"}));

    log.clear();
    world.input().press(150, 150);
    world.step_frames(1);
    EXPECT_TRUE(world.ui().pointer_over_ui());
    world.input().release(900, 900);  // slid onto another element before letting go
    world.step_frames(1);
    // The up still goes to the button that took the press; with the release elsewhere there is no
    // click, and "other" hears nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"target.add 10", "btn.down", "target.add 20", "btn.up"}));

    log.clear();
    world.input().press(600, 600);  // pressed on nothing, released on the button
    world.step_frames(1);
    EXPECT_FALSE(world.ui().pointer_over_ui());
    world.input().release(150, 150);
    world.step_frames(1);
    EXPECT_TRUE(log.empty());
}

TEST_F(UiTest, ANonInteractableOrDisabledButtonRunsNoBindingAndSwallowsTheClick) {
    struct Case {
        const char* name;
        bool interactable, enabled;
    };
    for (const Case& c : {Case{"not interactable", false, true}, Case{"disabled", true, false}}) {
        SCOPED_TRACE(c.name);
        log.clear();
        Object* target = world.create_object("target");
        target->add_component<UiProbe>();
        Image* bg = image("btn", 0, 0, 100, 100);
        auto* btn = bg->object().add_component<Button>();
        bg->object().add_component<UiProbe>();
        btn->interactable = c.interactable;
        btn->set_enabled(c.enabled);
        for (auto* list : {&btn->on_click, &btn->on_pointer_down, &btn->on_pointer_up})
            list->push_back({target->id(), "UiProbe", "ping", {}});
        tap(50, 50);
        // The object's own down and up callbacks still arrive; only the bindings and the click are
        // held back.
        EXPECT_EQ(log, (std::vector<std::string>{"btn.down", "btn.up"}));
        world.destroy(&bg->object());
        world.destroy(target);
        world.step_frames(1);
    }
}

TEST_F(UiTest, BindingsCallTheRegisteredOpWithItsArgumentAndMissingPartsDoNothing) {
    Object* target = world.create_object("target");
    target->add_component<UiProbe>();
    Object* other = world.create_object("other");
    Object* gone = world.create_object("gone");
    // The id is read while the object still exists, as the pointer must not be used after the
    // destroy.
    HandleId gone_id = gone->id();
    world.destroy(gone);
    world.step_frames(1);

    Image* bg = image("btn", 0, 0, 100, 100);
    auto* btn = bg->object().add_component<Button>();
    // Broken entries stand between working ones, so the log also shows that a failed binding does
    // not stop those after it. Disabling the probe comes last.
    btn->on_click = {
        {target->id(), "UiProbe", "add", 1},          {gone_id, "UiProbe", "add", 2},
        {target->id(), "UiProbe", "no_such_op", 3},   {target->id(), "NoSuchType", "add", 4},
        {other->id(), "UiProbe", "add", 5},  // no such component on that object
        {target->id(), "UiProbe", "ping", {}},        {target->id(), "UiProbe", "add", 7},
        {other->id(), "Object", "set_active", false}, {target->id(), "UiProbe", "set_enabled", false},
    };
    tap(50, 50);
    EXPECT_EQ(log, (std::vector<std::string>{"target.add 1", "target.ping", "target.add 7"}));
    EXPECT_FALSE(other->active_self());
    EXPECT_FALSE(target->get_component<UiProbe>()->enabled());
    EXPECT_FALSE(invoke_binding(world, {gone_id, "UiProbe", "add", 2}));
    // The click's last binding disabled this probe, yet a direct call still finds it and reports
    // true.
    EXPECT_TRUE(invoke_binding(world, {target->id(), "UiProbe", "add", 8}));
}

TEST_F(UiTest, FillAmountStaysWithinZeroAndOneFromCodeContentAndBindings) {
    Image* img = image("bar", 0, 0, 10, 10);
    const FieldInfo* field = registry().find("Image")->field("fill_amount");
    ASSERT_NE(field, nullptr);
    struct Case {
        float in, out;
    };
    // NaN compares false with every bound, so a clamp has to handle it on purpose; here it must
    // become 0.
    for (Case c : {Case{-0.5f, 0}, Case{0.25f, 0.25f}, Case{1.5f, 1}, Case{std::nanf(""), 0}}) {
        SCOPED_TRACE(c.in);
        img->set_fill_amount(c.in);
        EXPECT_EQ(img->fill_amount(), c.out);
        // Half is none of the expected results, so a write that was silently ignored would show.
        img->set_fill_amount(0.5f);
        // An empty string means the field accepted the value: out-of-range input is clamped, not
        // refused.
        EXPECT_EQ(field->set(*img, c.in), "");
        EXPECT_EQ(img->fill_amount(), c.out);
        img->set_fill_amount(0.5f);
        invoke_binding(world, {img->object().id(), "Image", "set_fill_amount", c.in});
        EXPECT_EQ(img->fill_amount(), c.out);
    }
    img->set_fill_amount(0.9f);
    // 0.9 + 0.333 is about 1.233, which must stop at exactly 1.
    img->set_fill_amount(img->fill_amount() + 1.f / 3);  // a large step on a nearly full bar
    EXPECT_EQ(img->fill_amount(), 1.f);
}

TEST(RichTextTest, PlainTextDropsTagsAndKeepsStrayAngleBrackets) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The brackets that stay are those with a space after the opening one, with no closing one, or
    // with nothing between.
    for (Case c : {Case{"<b>Day</b> <color=#ff0000>2</color>", "Day 2"}, Case{"<size=40>x</size>", "x"},
                   Case{"5 < 6 > 3", "5 < 6 > 3"}, Case{"a<b", "a<b"}, Case{"<>", "<>"}, Case{"", ""}}) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(strip_rich_text_tags(c.in), c.out);
    }
}
