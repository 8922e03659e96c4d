// A RunnerHost over a World built in code, for the runner and command-line tests: scenes are
// lambdas, buttons and labels are tiny test components, the trace is kept as JSON lines.
// It stands in for content, stand-ins and ui only; the World and the runner are the real ones.
#pragma once
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>

#include "app/host.hpp"
#include "engine/behaviour.hpp"
#include "engine/registry.hpp"

namespace morsel::app::test {

// FakeHost::click runs the clicks list in order through call_binding. The downs list is only
// handed out by button_pointer_downs; nothing in this host calls it.
struct TestButton : Component {
    std::vector<Binding> clicks;
    std::vector<Binding> downs;  // called when a press lands on it
};
struct TestLabel : Component {
    std::string text;
};
// A bare marker: has_collision_volume looks only at whether an object carries one and whether it
// is enabled, so there is no shape to set up.
struct TestVolume : Component {};

// A behaviour with state the scenarios read and operations buttons bind.
struct TestCounter : Behaviour {
    // Registered with state() in register_test_types, while the four members below it go in as
    // field(), so the registry is told about them in two different ways.
    int count = 0;
    float speed = 0.5f;
    std::string mood = "calm";
    bool happy = true;
    Vec3 where{};
    void add(int n) { count += n; }
    void reset() { count = 0; }
};

// References for field targets: an object and a component.
struct TestPicker : Behaviour {
    Ref<Object> pan;
    Ref<TestCounter> counter;
    float weight = 1;
};

// Loads `scene` after `frames` frame ticks.
struct TestSceneChanger : Behaviour {
    int frames = 30;
    std::string scene = "MainMenu";
    int seen = 0;
    void on_frame_tick() override {
        // Compared for equality so the load is asked for once. With frames at 30, ticks 1 to 29 do
        // nothing, tick 30 loads, and from tick 31 on the counter has passed the mark. A frames of
        // 0 does not fire, because seen is already 1 at the first comparison.
        if (++seen == frames) world().load_scene(scene);
    }
};

// Activates the object `name` after `frames` frame ticks.
struct TestActivator : Behaviour {
    int frames = 10;
    std::string name;
    int seen = 0;
    void on_frame_tick() override {
        // The lookup is tried on this one tick only. If no object has that name yet, nothing is
        // activated, and later ticks do not retry because seen has moved past frames.
        if (++seen == frames)
            if (Object* o = world().find_any(name)) o->set_active(true);
    }
};

// Records the pointer state of every frame it sees.
struct PointerSample {
    uint64_t frame;
    bool pressed, released, held;
    float x, y;
};
struct TestPointerProbe : Behaviour {
    // Not owned: the test sets it to a vector that must outlive the probe. While it is null the
    // probe records nothing.
    std::vector<PointerSample>* out = nullptr;
    void on_frame_tick() override {
        auto& in = world().input();
        if (out)
            out->push_back(
                {world().time().frame, in.pressed_this_frame(), in.released_this_frame(), in.held(), in.x(), in.y()});
    }
};

// Keeps one typed entry per key, with is_int saying which of the two values counts. Integers and
// strings share the same key space, so a key holds one or the other.
class MemoryPrefs : public PrefStore {
public:
    int get_int(std::string_view key, int fallback) override {
        auto it = map_.find(std::string(key));
        // A key that holds a string counts as missing here, so the caller gets its fallback and
        // not a converted number. get_string does the same for integers.
        return it != map_.end() && it->second.is_int ? it->second.int_value : fallback;
    }
    void set_int(std::string_view key, int value) override {
        // The whole entry is replaced, so writing an integer over an earlier string also changes
        // the type of the key and drops the old text.
        map_[std::string(key)] = {std::string(key), true, value, ""};
    }
    std::string get_string(std::string_view key, std::string_view fallback) override {
        auto it = map_.find(std::string(key));
        return it != map_.end() && !it->second.is_int ? it->second.string_value : std::string(fallback);
    }
    void set_string(std::string_view key, std::string_view value) override {
        map_[std::string(key)] = {std::string(key), false, 0, std::string(value)};
    }
    std::vector<PrefEntry> entries() override {
        std::vector<PrefEntry> out;
        // The map is sorted, so the entries come out in key order whatever order they were written
        // in, and listings compare equal between runs.
        for (auto& [k, e] : map_) out.push_back(e);
        return out;
    }

private:
    std::map<std::string, PrefEntry> map_;
};

// Runs again for each FakeHost built, and once more from the monkey fixture, so the registry has
// to accept the same names repeatedly. The names are also what a Binding puts in its component and
// op members, so renaming one here means changing the bindings that use it.
inline void register_test_types() {
    registry().add<TestButton>("TestButton");
    registry().add<TestLabel>("TestLabel");
    registry().add<TestVolume>("TestVolume");
    registry()
        .add<TestCounter>("TestCounter")
        .state("count", &TestCounter::count)
        .field("speed", &TestCounter::speed)
        .field("mood", &TestCounter::mood)
        .field("happy", &TestCounter::happy)
        .field("where", &TestCounter::where)
        .op("add", &TestCounter::add)
        .op("reset", &TestCounter::reset);
    registry()
        .add<TestPicker>("TestPicker")
        .field("pan", &TestPicker::pan)
        .field("counter", &TestPicker::counter)
        .field("weight", &TestPicker::weight);
    registry().add<TestSceneChanger>("TestSceneChanger");
    registry().add<TestActivator>("TestActivator");
    registry().add<TestPointerProbe>("TestPointerProbe");
}

// Calls a binding through the registry, as a ui button would.
inline void call_binding(const Binding& b) {
    // The target is resolved from its id at each call, not when the binding is made. If the object
    // or the component type cannot be found, the binding does nothing and reports nothing.
    Object* target = Ref<Object>::from_id(b.target).get();
    const TypeInfo* t = registry().find(b.component);
    if (!target || !t) return;
    // Only the first matching component with the operation gets the call; the return ends the
    // search, so a second TestCounter on the same object is not touched.
    for (auto& c : target->components())
        if (t->is_instance_of_me(*c))
            if (const OpInfo* op = t->op(b.op)) return op->call(*c, b.arg);
}

// Plays two roles: the runner drives it as a RunnerHost, and its own World calls back into it as a
// SceneSource to have scenes built from the scenes map.
class FakeHost : public RunnerHost, SceneSource {
public:
    using SceneBuilder = std::function<void(World&)>;

    // The world is given pointers to this host and to its services, and the load callback captures
    // this, so a host has to stay at the address where it was constructed.
    explicit FakeHost(ProjectSettings settings = default_settings()) : world_(std::move(settings)) {
        register_test_types();
        world_.set_scene_source(this);
        world_.on_scene_loaded = [this](const std::string& name, int index) {
            record("scene_loaded", {{"name", name}, {"index", index}});
        };
        services_.prefs = &prefs_;
        world_.set_services(&services_);
    }

    static ProjectSettings default_settings() {
        ProjectSettings s;
        // Being listed here is not enough for a scene to load: build_scene also needs a builder
        // under the same name in scenes, which the test fills in after construction.
        s.build_list = {"Boot", "MainMenu", "Room"};
        return s;
    }

    std::map<std::string, SceneBuilder> scenes;
    std::vector<std::string> trace;  // JSON lines
    std::vector<std::string> logs;
    ServiceScript current;
    // Counts calls to set_script, including a call that passes the same script again.
    int script_changes = 0;
    int updates = 0;
    int clicks = 0;
    std::ostream* trace_out = nullptr;                          // written at finish(), as "--trace -" would
    std::vector<std::pair<std::string, uint64_t>> screenshots;  // path, frame
    std::string screenshot_error;                               // what screenshot() answers

    // Stored twice on purpose: logs holds the plain text that log_written searches, and the trace
    // gets the same text as an event.
    void log(const std::string& text) {
        logs.push_back(text);
        record("log", {{"level", "info"}, {"text", text}});
    }
    // Puts the time, frame and event name first, then the given fields in their order, since
    // ordered_json keeps insertion order. Logging "hi" ends in
    // "event":"log","level":"info","text":"hi". A field called t, frame or event would overwrite
    // the standard one.
    void record(const std::string& event, const nlohmann::ordered_json& fields) {
        nlohmann::ordered_json j;
        j["t"] = world_.time().clock;
        j["frame"] = world_.time().frame;
        j["event"] = event;
        for (auto& [k, v] : fields.items()) j[k] = v;
        trace.push_back(j.dump());
        // The line is already in trace when the observer runs, and the observer gets a view into
        // it. An observer that wants the text later must copy it, as growing the vector can move
        // the strings.
        if (observer) observer(event, trace.back());
    }

    // ---- SceneSource ----
    bool build_scene(World& w, const std::string& name) override {
        // A name without a builder gives false and leaves the world untouched; otherwise the
        // builder fills the world before this returns.
        auto it = scenes.find(name);
        if (it == scenes.end()) return false;
        it->second(w);
        return true;
    }
    Object* build_template(World&, const std::string&) override { return nullptr; }

    // ---- RunnerHost ----
    World& world() override { return world_; }
    void before_frame() override { ++updates; }
    ServiceScript script() const override { return current; }
    void set_script(const ServiceScript& s) override {
        current = s;
        ++script_changes;
    }
    // Objects stand where they are drawn: x, y of their position are screen pixels.
    std::optional<ScreenPoint> screen_point(Object& o) override {
        // An object at {300, 400, 0} is therefore clicked at pixel 300, 400, and a test hides one
        // from the pointer by giving it a negative z.
        Vec3 p = o.position();
        if (p.z < 0) return std::nullopt;  // "behind the camera"
        return ScreenPoint{p.x, p.y};
    }
    bool has_collision_volume(const Object& o) override {
        auto* v = o.get_component<TestVolume>();
        return v && v->enabled();
    }
    std::optional<std::vector<Binding>> button_clicks(Object& o) override {
        auto* b = o.get_component<TestButton>();
        // No value means there is no button to press, either because the component is missing or
        // because it is disabled. An enabled button without bindings gives an empty list instead.
        if (!b || !b->enabled()) return std::nullopt;
        return b->clicks;
    }
    std::optional<std::vector<Binding>> button_pointer_downs(Object& o) override {
        auto* b = o.get_component<TestButton>();
        if (!b || !b->enabled()) return std::nullopt;
        return b->downs;
    }
    void click(Object& button) override {
        ++clicks;
        // Expects an object that carries a TestButton. The click is counted before the bindings
        // run, so an operation that reads the count sees its own click included.
        for (auto& b : button.get_component<TestButton>()->clicks) call_binding(b);
    }
    std::optional<std::string> label_text(Object& o) override {
        auto* l = o.get_component<TestLabel>();
        return l ? std::optional<std::string>(l->text) : std::nullopt;
    }
    PrefStore& prefs() override { return prefs_; }
    bool log_written(std::string_view text) override {
        for (auto& l : logs)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    void observe_trace(std::function<void(std::string_view, std::string_view)> o) override { observer = std::move(o); }
    void trace_expect(int line, bool ok) override { record("expect", {{"line", line}, {"ok", ok}}); }
    std::string screenshot(const std::string& path) override {
        screenshots.emplace_back(path, world_.time().frame);
        return screenshot_error;
    }
    std::string describe_scene() override {
        std::string out;
        world_.for_each_object([&](Object& o) { out += o.name() + "\n"; });
        return out;
    }
    std::string finish() override {
        // The trace reaches the stream only here, in one go, so a run that does not get as far as
        // finish() leaves the stream without it.
        if (trace_out)
            for (auto& l : trace) *trace_out << l << "\n";
        return {};
    }

    // Members are destroyed in reverse order, so world_ goes first, while the services, these
    // preferences and the observer it can still reach are alive. Keep this order when adding
    // members.
    MemoryPrefs prefs_;
    std::function<void(std::string_view, std::string_view)> observer;

private:
    Services services_;
    World world_;
};

// Small object builders for scenes.
inline Object* make(World& w, const std::string& name, Vec3 pos = {}, Object* parent = nullptr) {
    Object* o = w.create_object(name, parent);
    // The position is local: with a parent it is an offset from that parent, without one it is the
    // place in the world that screen_point reads.
    o->set_local_position(pos);
    return o;
}
inline Object* make_button(World& w, const std::string& name, Binding b, Vec3 pos = {}) {
    Object* o = make(w, name, pos);
    o->add_component<TestButton>()->clicks.push_back(std::move(b));
    return o;
}

}  // namespace morsel::app::test
