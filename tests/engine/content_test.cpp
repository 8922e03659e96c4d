// The content loader, validation and the hierarchy dump, against small component types registered
// here (the engine's real types are not needed). Bad content is a table: one problem per row,
// each with the exact message it must give.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/behaviour.hpp"
#include "engine/content/content_source.hpp"
#include "engine/content/inspect.hpp"
#include "engine/content/validate.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"

using namespace morsel;
namespace fs = std::filesystem;

namespace {

// Filled by TestTarget::on_created and emptied in SetUp, so a test sees only the creations it
// caused itself. An empty log after a failed load, a validation or an inspect is the proof that no
// TestTarget was started. It is a global because the components are made through the registry and
// have no link back to the test.
std::vector<std::string> g_log;

// A plain component for typed references to point at. TestHolder's sound and sound2 name an object
// in the content and must end up at this component of it; an object without one is an error.
struct TestSound : Component {
    ClipRef clip;
};
struct TestLate : Component {};

// The receiving end of bindings. Its operations leave traces a test can read: hit adds rather than
// assigns, so calls add up, and point and stamp keep the object they were given. It is also the
// one type here that logs its creation.
struct TestTarget : Behaviour {
    Ref<Object> buddy;
    int hits = 0;
    Ref<Object> last;
    void hit(int n) { hits += n; }
    void point(Ref<Object> o) { last = o; }
    void ping() { ++hits; }
    // Not registered as a field or as state, so content cannot set it and the inspect dump does
    // not print it; the expected dump lists only buddy, hits and last.
    std::string word;
    void stamp(int n, Ref<Object> o, std::string w) { hits += n, last = o, word = std::move(w); }
    // Logs whether buddy was already set at the moment of creation, not later. This is what shows
    // that references are resolved before lifecycle calls: a buddy still empty at this point would
    // be logged as "none".
    void on_created() override {
        g_log.push_back(object().name() + ".created buddy=" + (buddy ? buddy->name() : std::string("none")));
    }
};

// Has one member or more for each kind of value the content loader is tested with, so that one
// component in a scene can exercise them together. A new member is out of reach of content until
// register_test_types names it too.
struct TestHolder : Component {
    bool flag = false;
    int count = 0;
    float speed = 0;
    std::string label;
    Vec3 pose;
    Color tint;
    Ref<Object> other;
    Ref<TestSound> sound, sound2;
    // The order matters: when the late field is registered, the registry does not yet know
    // TestLate. The reference must still resolve in the good scene and still give a proper message
    // when the object has no such component.
    Ref<TestLate> late;  // TestLate registers after this type
    std::vector<Ref<Object>> items;
    std::vector<Vec3> points;
    MaterialRef mat, mat2;
    MeshRef mesh, head;
    ClipRef clip;
    SpriteRef sprite;
    TextureRef photo;
    Binding click, pick;
    JsonValue states, machine;
    Ref<Object> prefab;
    // Registered with state instead of field. Content that names it gets the "a state field:
    // content cannot set it" error, not the one for an unknown field.
    int seen = 0;
};

// Carries the two kinds of rule a type can add beyond its field types: a minimum list length,
// which gives an error, and a check function, which gives a warning.
struct TestNeedy : Component {
    std::vector<Ref<Object>> slots;
    std::string label;
};

void register_test_types() {
    // SetUp calls this before each test while the registry lives as long as the process. The flag
    // keeps a second test from adding the same types again.
    static bool done = false;
    if (done) return;
    done = true;
    registry().add<TestSound>("TestSound").field("clip", &TestSound::clip);
    // The three kinds of registration differ in what content may do: a field can be set from a
    // file, a state is only shown (inspect marks it "(state)"), and an op can be called by a
    // binding. The C++ parameter types of an op decide what its "arg" must look like, so stamp
    // takes a list of integer, object and string.
    registry()
        .add<TestTarget>("TestTarget")
        .field("buddy", &TestTarget::buddy)
        .state("hits", &TestTarget::hits)
        .state("last", &TestTarget::last)
        .op("hit", &TestTarget::hit)
        .op("point", &TestTarget::point)
        .op("ping", &TestTarget::ping)
        .op("stamp", &TestTarget::stamp);
    // The result is kept in a variable because the machine field is added by hand further down,
    // through holder.info(). The names given here also feed the "did you mean" hints, such as
    // "count" for the misspelt "cont", so renaming one changes expected messages.
    auto holder = registry()
                      .add<TestHolder>("TestHolder")
                      .field("flag", &TestHolder::flag)
                      .field("count", &TestHolder::count)
                      .field("speed", &TestHolder::speed)
                      .field("label", &TestHolder::label)
                      .field("pose", &TestHolder::pose)
                      .field("tint", &TestHolder::tint)
                      .field("other", &TestHolder::other)
                      .field("sound", &TestHolder::sound)
                      .field("sound2", &TestHolder::sound2)
                      .field("late", &TestHolder::late)
                      .field("items", &TestHolder::items)
                      .field("points", &TestHolder::points)
                      .field("mat", &TestHolder::mat)
                      .field("mat2", &TestHolder::mat2)
                      .field("mesh", &TestHolder::mesh)
                      .field("head", &TestHolder::head)
                      .field("clip", &TestHolder::clip)
                      .field("sprite", &TestHolder::sprite)
                      .field("photo", &TestHolder::photo)
                      .field("click", &TestHolder::click)
                      .field("pick", &TestHolder::pick)
                      .field("states", &TestHolder::states)
                      .field("prefab", &TestHolder::prefab)
                      .state("seen", &TestHolder::seen);
    // A structure whose setter has its own idea of what fits.
    FieldInfo machine;
    machine.name = "machine";
    machine.type = FieldType::Json;
    // An empty string means the value was accepted; any other text is the reason it was refused.
    // The loader puts the place in front, giving "scenes/Bad.json: A: TestHolder.machine: a state
    // machine needs a "start" state". The tests run from left to right: the value must hold JSON,
    // that JSON must be an object, and only then is it asked for the key. For {"states": []} the
    // last test fails and machine stays as it was.
    machine.set = [](Component& c, const Value& v) -> std::string {
        auto j = v.get<JsonValue>();
        if (!j || !j->j->is_object() || !j->j->contains("start")) return "a state machine needs a \"start\" state";
        static_cast<TestHolder&>(c).machine = *j;
        return "";
    };
    // The casts here and in the setter are unchecked. They hold because this FieldInfo is added to
    // TestHolder's own type information and so is only meant for components of that type.
    machine.get = [](const Component& c) { return Value(static_cast<const TestHolder&>(c).machine); };
    holder.info()->fields.push_back(machine);
    // Must stay after the TestHolder registration. Moved above it, the tests would no longer cover
    // a reference to a type that is registered later than the field that uses it.
    registry().add<TestLate>("TestLate");
    // The 2 is the least number of elements slots may have: a list of one gives "needs at least 2
    // elements, has 1". The table row for that error also sets a label, since otherwise the
    // warning below would join the error and the exact comparison would fail.
    registry()
        .add<TestNeedy>("TestNeedy")
        .field("slots", &TestNeedy::slots, 2)
        .field("label", &TestNeedy::label)
        .check([](const TestNeedy& n, std::vector<std::string>& w) {
            // The text becomes a warning with file, object and type in front of it: "warning:
            // scenes/Menu.json: Needy: TestNeedy: no label: the button shows nothing".
            if (n.label.empty()) w.push_back("no label: the button shows nothing");
        });
}

// Read by the tests but never written to; a test that needs changed files works on a ContentDir
// copy. The expected values across this file (names, numbers, the Boot and Menu build list) come
// from this folder, so a change there must be matched here.
const fs::path kGood = fs::path(MORSEL_TEST_DATA) / "engine/data/content/good";

// A scratch copy of the good fixture that a case can spoil one file at a time.
class ContentDir {
public:
    // The process id keeps test processes that run at the same time apart, and the counter does so
    // for several copies within one process. The folder is removed first because a stopped run may
    // have left one under the same name, and a recursive copy without an overwrite option fails on
    // files that already exist.
    ContentDir() {
        static int n = 0;
        path_ = fs::temp_directory_path() / ("morsel_content_" + std::to_string(getpid()) + "_" + std::to_string(n++));
        fs::remove_all(path_);
        fs::copy(kGood, path_, fs::copy_options::recursive);
    }
    // The files are gone once this object is. A ContentSource reads scene files when a load asks
    // for them, so the tests declare the ContentDir first, which makes it the last to be
    // destroyed.
    ~ContentDir() { fs::remove_all(path_); }
    // Replaces a file of the fixture or adds a new one, making its folder if needed. The stream is
    // a temporary that closes at the end of its statement, so the whole text is on disk before a
    // loader or validator looks at it.
    void write(const std::string& rel, const std::string& text) const {
        fs::create_directories((path_ / rel).parent_path());
        std::ofstream(path_ / rel) << text;
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Each error ends in a newline and an empty list gives an empty string. Expected texts that are
// compared with the result must therefore end in "\n" too.
std::string errors_of(const std::vector<ContentError>& list) {
    std::string s;
    for (auto& e : list) s += e.to_string() + "\n";
    return s;
}

class ContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_test_types();
        g_log.clear();
    }
};

// ---- a good scene ----

TEST_F(ContentTest, AGoodSceneLoadsWithEveryReferenceResolvedBeforeAnyLifecycleCall) {
    // Reading the project settings happens on construction, and problems there are in
    // setup_errors(); errors() is for what later loads find. The World is built from these
    // settings, so the source has to come first, and it must be set on the World before a scene is
    // loaded by name.
    ContentSource src(kGood);
    ASSERT_TRUE(src.ok()) << errors_of(src.setup_errors());
    EXPECT_EQ(src.settings().build_list, (std::vector<std::string>{"Boot", "Menu"}));
    EXPECT_EQ(src.settings().frame_rate, 30);
    EXPECT_EQ(src.settings().physics_rate, 25);
    EXPECT_EQ(src.settings().screen_width, 720);
    EXPECT_EQ(src.settings().screen_height, 1280);

    World w(src.settings());
    w.set_scene_source(&src);
    ASSERT_TRUE(w.load_scene_now("Boot")) << errors_of(src.errors());
    // The index is the scene's place in the build list, and Boot is the first entry. A scene file
    // that is not in the list can still be loaded, and inspect shows -1 for it.
    EXPECT_EQ(w.scene_index(), 0);

    Object* root = w.find("Root");
    ASSERT_NE(root, nullptr);
    Object* target = root->find_child("Target");
    Object* panel = root->find_child("Panel");
    // Button sits at Root/Panel/Button, so this also relies on find_child looking deeper than
    // direct children, and on it finding objects below the inactive Panel.
    Object* button = root->find_child("Button");
    ASSERT_TRUE(target && panel && button);

    // Target's buddy is written after it in the file, yet set when it was created; the inactive
    // Panel's button and the prototype's Inner were never created.
    EXPECT_EQ(g_log, (std::vector<std::string>{"Target.created buddy=Panel", "Inner.created buddy=none"}));

    EXPECT_EQ(root->tag(), "Holder");
    EXPECT_TRUE(root->kept_across_loads());
    EXPECT_EQ(root->local_position(), (Vec3{1, 2, 3}));
    EXPECT_NEAR(root->local_euler_angles().y, 90, 1e-3);
    EXPECT_EQ(root->local_scale(), (Vec3{2, 2, 2}));
    EXPECT_FALSE(panel->active_self());
    // A component's enabled flag is separate from its object's active flag: here the component
    // itself is switched off, while for Panel above it is the object.
    EXPECT_FALSE(button->get_component<TestTarget>()->enabled());

    auto* h = root->get_component<TestHolder>();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->flag);
    EXPECT_EQ(h->count, 7);
    EXPECT_EQ(h->speed, 3.f);
    EXPECT_EQ(h->label, "hello");
    EXPECT_EQ(h->pose, (Vec3{1, 0, -1}));
    EXPECT_EQ(h->tint, (Color{1, 0.5f, 0, 1}));
    EXPECT_EQ(h->other.get(), target);
    EXPECT_EQ(h->sound.get(), target->get_component<TestSound>());
    EXPECT_EQ(h->sound2.get(), button->get_component<TestSound>());
    EXPECT_EQ(h->late.get(), target->get_component<TestLate>());
    // The size is asserted because the lines below index the list. The third entry refers to
    // nothing and stays in the list as an empty slot instead of being dropped, so positions keep
    // the meaning they have in the file.
    ASSERT_EQ(h->items.size(), 3u);
    EXPECT_EQ(h->items[0].get(), target);
    EXPECT_EQ(h->items[1].get(), button);
    EXPECT_FALSE(h->items[2]);
    EXPECT_EQ(h->points, (std::vector<Vec3>{{0, 0, 0}, {1, 1, 1}}));

    ASSERT_TRUE(h->mat && h->mat2 && h->mesh && h->head && h->clip && h->sprite);
    EXPECT_EQ(h->mat->color, (Color{1, 0, 0, 1}));
    EXPECT_EQ(h->mat2->color, (Color{0, 0, 1, 0.5f}));
    EXPECT_EQ(h->mesh->primitive, "sphere");
    EXPECT_EQ(h->head->blend_shapes, 9);
    EXPECT_EQ(h->clip->length, 0.25f);
    // 128 / 255 is about 0.50196. The tolerance of 1e-6 is tight enough to tell it from a rounded
    // 0.5, which would be off by almost 0.002.
    EXPECT_NEAR(h->sprite->color.a, 128 / 255.f, 1e-6);
    EXPECT_EQ(h->mat.get(), src.assets().material("red").get()) << "assets are shared, never copied";
    // An asset field with no value is an empty reference, not an error; the describing test below
    // expects it to read "none".
    EXPECT_FALSE(h->photo);

    // Bindings call the named operation with the authored argument.
    auto call = [](const Binding& b) {
        // A binding stores an object id and two names, not pointers, so each call looks up the
        // object, the component type and the operation afresh. This does it by hand, without a
        // World, where a later test goes through invoke_binding.
        Object* o = Ref<Object>::from_id(b.target).get();
        const TypeInfo* t = registry().find(b.component);
        // Calls the operation on the first component that is of the named type; the comma operator
        // then makes the return value true. If no component matches, the result is false and the
        // assertion at the caller fails.
        for (auto& c : o->components())
            if (t->is_instance_of_me(*c)) return t->op(b.op)->call(*c, b.arg), true;
        return false;
    };
    ASSERT_TRUE(call(h->click));
    EXPECT_EQ(target->get_component<TestTarget>()->hits, 3);
    // Reaches Button's TestTarget although that component is disabled and its Panel inactive,
    // because the operation is called directly on the component.
    ASSERT_TRUE(call(h->pick));
    EXPECT_EQ(button->get_component<TestTarget>()->last.get(), root);

    ASSERT_TRUE(h->states.j);
    EXPECT_TRUE((*h->states.j)["idle"]["loop"].get<bool>());
    EXPECT_EQ((*h->machine.j)["start"], "idle");

    // The template field holds a prototype that never runs; a copy of it is a live object whose
    // inner references point into the copy.
    Object* proto = h->prefab.get();
    ASSERT_NE(proto, nullptr);
    EXPECT_EQ(proto->name(), "bubble");
    EXPECT_FALSE(proto->active_in_hierarchy());
    // The template's reference to itself points at the prototype while it is still the prototype.
    // In a copy the same reference must point at the copy, which the next test checks.
    EXPECT_EQ(proto->get_component<TestHolder>()->prefab.get(), proto);
    Object* copy = w.instantiate(*proto);
    EXPECT_TRUE(copy->active_in_hierarchy());
    // Remapping is the point here: a plain copy of the field would leave it pointing at the
    // prototype's Inner, which never becomes active.
    EXPECT_EQ(copy->get_component<TestHolder>()->other.get(), copy->find_child("Inner"));

    // The template copy written in the scene keeps the template's parts and takes its own pose.
    Object* b2 = root->find_child("Bubble2");
    // Its Inner is the one behind the "Inner.created" line in the log checked above, as the
    // prototype's Inner is never created and the runtime copy was made after that check.
    ASSERT_NE(b2, nullptr);
    EXPECT_EQ(b2->tag(), "bubble");
    EXPECT_EQ(b2->local_position(), (Vec3{0, 5, 0}));
    EXPECT_EQ(b2->get_component<TestHolder>()->other.get(), b2->find_child("Inner"));
}

TEST_F(ContentTest, ATemplateIsOnePrototypeForFieldsAndRuntimeCopiesAndItOutlivesTheScene) {
    ContentSource src(kGood);
    World w(src.settings());
    w.set_scene_source(&src);
    ASSERT_TRUE(w.load_scene_now("Boot"));
    // Held as a Ref and not as a raw pointer because it is tested again after the scene change,
    // when a raw pointer could not tell whether the object still exists.
    Ref<Object> proto = w.find("Root")->get_component<TestHolder>()->prefab;
    ASSERT_TRUE(proto);
    // Marks the prototype with a value that is not in the file. If instantiate_template built its
    // copy from the file again, the count would not be 42.
    proto->get_component<TestHolder>()->count = 42;
    Object* copy = w.instantiate_template("bubble");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->get_component<TestHolder>()->count, 42) << "copied from the same prototype";
    EXPECT_EQ(copy->get_component<TestHolder>()->prefab.get(), copy)
        << "a template's reference to itself names the copy";
    ASSERT_TRUE(w.load_scene_now("Menu"));
    EXPECT_TRUE(proto) << "a template is a resource, not part of the scene that first used it";
    // Template names are checked before they are made into a path. Joined to the resources folder
    // as it stands, this one would lead to project.json in the folder above. The call returns null
    // and the reason goes to errors().
    EXPECT_EQ(w.instantiate_template("../project"), nullptr);
    EXPECT_NE(errors_of(src.errors()).find("is not a template name"), std::string::npos);
}

TEST_F(ContentTest, ABindingOfSeveralTypedArgumentsPassesEachInItsOrder) {
    ContentDir dir;
    // Multi is not in the build list but can be loaded by name. The "arg" list is matched by
    // position to stamp(int, Ref<Object>, std::string), so "#a" is resolved to an object because
    // of the parameter's type, while "three" stays text.
    dir.write("scenes/Multi.json", R"({"objects": [{"name": "A", "id": "a", "components": [
        {"type": "TestHolder", "fields": {"click": {"target": "#b", "component": "TestTarget", "op": "stamp",
                                                   "arg": [2, "#a", "three"]}}}],
        "children": [{"name": "B", "id": "b", "components": [{"type": "TestTarget"}]}]}]})");
    ContentSource src(dir.path());
    World w(src.settings());
    w.set_scene_source(&src);
    ASSERT_TRUE(w.load_scene_now("Multi")) << errors_of(src.errors());
    Object* a = w.find("A");
    auto* t = w.find("B")->get_component<TestTarget>();
    const Binding& b = a->get_component<TestHolder>()->click;
    ASSERT_TRUE(invoke_binding(w, b));
    // hits starts at 0 and stamp adds its first argument, so 2 also shows that the operation ran
    // exactly once.
    EXPECT_EQ(t->hits, 2);
    EXPECT_EQ(t->last.get(), a);
    EXPECT_EQ(t->word, "three");
    EXPECT_EQ(describe_value(BindingValue{std::make_shared<Binding>(b)}), R"(A/B TestTarget.stamp(2, A, "three"))");
}

// ---- bad content: one problem, one message ----

struct BadCase {
    // Given to SCOPED_TRACE, so a failing row is named in the test output.
    const char* what;
    std::string file;  // relative to the content folder
    std::string text;
    // Compared with the whole report, apart from the final newline. An extra error or warning
    // fails the row, and a row that expects two messages, like the sprite style one, joins them
    // with "\n".
    std::string message;  // the one error validation must report
};

// Puts the fields into a TestHolder on A, which has the id "a" and a child B with the id "b". B
// has a TestTarget but no TestSound or TestLate, which the rows on missing components rely on.
// Some messages also give columns: the text before the fields is 86 characters and {"cont": with
// its space adds 9, so a number after it starts at column 96. Changing this wrapper moves those
// columns.
std::string scene(const std::string& fields) {
    return R"({"objects": [{"name": "A", "id": "a", "components": [{"type": "TestHolder", "fields": )" + fields +
           R"(}], "children": [{"name": "B", "id": "b", "components": [{"type": "TestTarget"}]}]}]})";
}

// A chain of `depth` objects, each the only child of the one before.
std::string nested_objects(int depth) {
    // Builds the opening and closing halves separately, one piece per object. The innermost object
    // has no children, so its part of both halves is trimmed below.
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
        open += R"({"name": "n", "children": [)";
        close += "]}";
    }
    // The 15 characters cut off are the last `, "children": [`, and substr(2) drops the matching
    // "]}". A depth of 2 gives {"objects": [{"name": "n", "children": [{"name": "n"}]}]}. The
    // depth must be at least 1, since with 0 there is nothing to cut and substr(2) throws.
    return R"({"objects": [)" + open.substr(0, open.size() - 15) + "}" + close.substr(2) + "]}";
}

// A file that cannot be read as JSON gives only that error, with a position or a raw path such as
// objects[0].position[1]; "cont" with -8e920 is not reported as an unknown field as well. After
// reading, messages use object names. The nesting row has 84 characters and 6 open levels before
// its brackets, so the 507th bracket is level 513, the first past 512, at column 84 + 507 = 591.
// Rows that replace project.json keep Boot and Menu in the build list and spoil just one thing.
const std::vector<BadCase> kBadCases = {
    {"number beyond the range of a double", "scenes/Bad.json",
     "{\"objects\": [{\"name\": \"A\",\n  \"position\": [0, 1e400, 0]}]}",
     R"(scenes/Bad.json: objects[0].position[1]: the number 1e400 at line 2, column 19 is out of range)"},
    {"number beyond the range of a double in a field", "scenes/Bad.json", scene(R"({"cont": -8e920})"),
     R"(scenes/Bad.json: objects[0].components[0].fields.cont: the number -8e920 at line 1, column 96 is out of range)"},
    {"values nested past the bound", "scenes/Bad.json",
     R"({"objects": [{"name": "A", "components": [{"type": "TestHolder", "fields": {"cont": )" + std::string(600, '[') +
         std::string(600, ']') + "}}]}]}",
     R"(scenes/Bad.json: values nest more than 512 levels deep at line 1, column 591)"},
    {"objects nested past the bound", "scenes/Bad.json", nested_objects(201),
     "scenes/Bad.json: " +
         [] {
             // Joins 200 names with slashes, the path of the deepest object still allowed; its
             // children[0] is the 201st. The chain opens only 2 + 200 * 2 + 1 = 403 levels of
             // JSON, below the bound of 512, so it is the limit on objects that is met and not the
             // one on values.
             std::string p = "n";
             for (int i = 1; i < 200; ++i) p += "/n";
             return p;
         }() +
         ": children[0]: objects nest more than 200 deep"},
    {"unknown component type", "scenes/Bad.json",
     R"({"objects": [{"name": "A", "components": [{"type": "TestHodler"}]}]})",
     R"(scenes/Bad.json: A: components[0]: unknown component type "TestHodler" (did you mean "TestHolder"?))"},
    {"unknown field", "scenes/Bad.json", scene(R"({"cont": 1})"),
     R"(scenes/Bad.json: A: TestHolder.cont: unknown field of TestHolder (did you mean "count"?))"},
    {"state field", "scenes/Bad.json", scene(R"({"seen": 1})"),
     R"(scenes/Bad.json: A: TestHolder.seen: a state field: content cannot set it)"},
    {"string for an integer", "scenes/Bad.json", scene(R"({"count": "3"})"),
     R"(scenes/Bad.json: A: TestHolder.count: expected an integer, found the string "3")"},
    {"fraction for an integer", "scenes/Bad.json", scene(R"({"count": 2.5})"),
     R"(scenes/Bad.json: A: TestHolder.count: expected an integer, found the number 2.5)"},
    {"short vector", "scenes/Bad.json", scene(R"({"pose": [1, 2]})"),
     R"(scenes/Bad.json: A: TestHolder.pose: expected a vector [x, y, z] of numbers, found a list of 2)"},
    {"colour out of range", "scenes/Bad.json", scene(R"({"tint": [2, 0, 0]})"),
     R"(scenes/Bad.json: A: TestHolder.tint: colour components go from 0 to 1, found 2)"},
    {"bad list element", "scenes/Bad.json", scene(R"({"points": [[0, 0, 0], "up"]})"),
     R"(scenes/Bad.json: A: TestHolder.points: element 1: expected a vector [x, y, z] of numbers, found the string "up")"},
    {"unknown id", "scenes/Bad.json", scene(R"({"other": "#B"})"),
     R"(scenes/Bad.json: A: TestHolder.other: no object has the id "B" in this file (did you mean "b"?))"},
    {"path to nothing", "scenes/Bad.json", scene(R"({"other": "path:A/C"})"),
     R"(scenes/Bad.json: A: TestHolder.other: the path "A/C" names nothing: A has no child "C")"},
    {"component reference to an object without one", "scenes/Bad.json", scene(R"({"sound": "#b"})"),
     R"(scenes/Bad.json: A: TestHolder.sound: A/B has no TestSound component)"},
    {"reference to a type registered after the field's own", "scenes/Bad.json", scene(R"({"late": "#b"})"),
     R"(scenes/Bad.json: A: TestHolder.late: A/B has no TestLate component)"},
    {"part that does not exist", "scenes/Bad.json", R"({"parts": ["gone"], "objects": []})",
     R"(scenes/Bad.json: parts[0]: no part "gone": parts/gone.json does not exist)"},
    {"part included twice", "scenes/Bad.json", R"({"parts": ["spare", "spare"], "objects": []})",
     R"(scenes/Bad.json: parts[1]: the part "spare" is already included)"},
    {"part no scene includes", "parts/stray.json", R"({"objects": []})",
     R"(warning: parts/stray.json: no scene includes this part)"},
    {"unknown material", "scenes/Bad.json", scene(R"({"mat": "blue"})"),
     R"(scenes/Bad.json: A: TestHolder.mat: unknown material "blue")"},
    {"binding to an unknown operation", "scenes/Bad.json",
     scene(R"({"click": {"target": "#b", "component": "TestTarget", "op": "hti", "arg": 1}})"),
     R"(scenes/Bad.json: A: TestHolder.click: op: TestTarget has no operation "hti" (did you mean "hit"?))"},
    {"binding to an unknown component type", "scenes/Bad.json",
     scene(R"({"click": {"target": "#b", "component": "Nope", "op": "hit", "arg": 1}})"),
     R"(scenes/Bad.json: A: TestHolder.click: component: unknown component type "Nope")"},
    {"binding argument of the wrong type", "scenes/Bad.json",
     scene(R"({"click": {"target": "#b", "component": "TestTarget", "op": "hit", "arg": "x"}})"),
     R"(scenes/Bad.json: A: TestHolder.click: arg: TestTarget.hit takes an integer, found the string "x")"},
    {"binding argument to an operation without one", "scenes/Bad.json",
     scene(R"({"click": {"target": "#b", "component": "TestTarget", "op": "ping", "arg": 1}})"),
     R"(scenes/Bad.json: A: TestHolder.click: arg: TestTarget.ping takes no argument)"},
    {"binding with too few arguments", "scenes/Bad.json",
     scene(R"({"click": {"target": "#b", "component": "TestTarget", "op": "stamp", "arg": [1, "#a"]}})"),
     R"(scenes/Bad.json: A: TestHolder.click: arg: TestTarget.stamp takes 3 arguments [integer, object, string], found 2)"},
    {"binding with one argument for several", "scenes/Bad.json",
     scene(R"({"click": {"target": "#b", "component": "TestTarget", "op": "stamp", "arg": 1}})"),
     R"(scenes/Bad.json: A: TestHolder.click: arg: TestTarget.stamp takes 3 arguments [integer, object, string], found the integer 1)"},
    {"binding with an argument of the wrong type among several", "scenes/Bad.json",
     scene(R"({"click": {"target": "#b", "component": "TestTarget", "op": "stamp", "arg": [1, "#a", 2]}})"),
     R"(scenes/Bad.json: A: TestHolder.click: arg[2]: TestTarget.stamp takes a string, found the integer 2)"},
    {"binding with a reference to nothing among several", "scenes/Bad.json",
     scene(R"({"click": {"target": "#b", "component": "TestTarget", "op": "stamp", "arg": [1, "#c", "x"]}})"),
     R"(scenes/Bad.json: A: TestHolder.click: arg[1]: no object has the id "c" in this file)"},
    {"binding target without the component", "scenes/Bad.json",
     scene(R"({"click": {"target": "#a", "component": "TestTarget", "op": "ping"}})"),
     R"(scenes/Bad.json: A: TestHolder.click: target: A has no TestTarget component)"},
    {"structure the setter refuses", "scenes/Bad.json", scene(R"({"machine": {"states": []}})"),
     R"(scenes/Bad.json: A: TestHolder.machine: a state machine needs a "start" state)"},
    {"list shorter than the behaviour needs", "scenes/Bad.json",
     R"({"objects": [{"name": "A", "id": "a", "components": [{"type": "TestNeedy", "fields": {"slots": ["#a"], "label": "x"}}]}]})",
     R"(scenes/Bad.json: A: TestNeedy.slots: needs at least 2 elements, has 1)"},
    {"template name that climbs out of resources", "scenes/Bad.json",
     scene(R"({"prefab": {"template": "../project"}})"),
     R"(scenes/Bad.json: A: TestHolder.prefab: "../project" is not a template name (letters, digits, spaces, '_' and '-'))"},
    {"template name with a separator", "scenes/Bad.json", scene(R"({"prefab": {"template": "sub/bubble"}})"),
     R"(scenes/Bad.json: A: TestHolder.prefab: "sub/bubble" is not a template name (letters, digits, spaces, '_' and '-'))"},
    {"missing template", "scenes/Bad.json", scene(R"({"prefab": {"template": "gone"}})"),
     R"(scenes/Bad.json: A: TestHolder.prefab: no template "gone": resources/gone.json does not exist)"},
    {"template that contains itself", "resources/loop.json",
     R"({"objects": [{"name": "loop", "children": [{"template": "loop"}]}]})",
     R"(resources/loop.json: loop/children[0]: template: the template "loop" contains itself: loop -> loop)"},
    {"template with two roots", "resources/two.json", R"({"objects": [{"name": "a"}, {"name": "b"}]})",
     R"(resources/two.json: objects: a template holds exactly one root object, found 2)"},
    {"misspelt object key", "scenes/Bad.json", R"({"objects": [{"name": "A", "positon": [0, 0, 0]}]})",
     R"(scenes/Bad.json: A: positon: unknown key (did you mean "position"?))"},
    {"object without a name", "scenes/Bad.json", R"({"objects": [{"name": "A", "children": [{"tag": "x"}]}]})",
     R"(scenes/Bad.json: A: children[0]: an object needs a "name")"},
    {"duplicate id", "scenes/Bad.json", R"({"objects": [{"name": "A", "id": "x"}, {"name": "B", "id": "x"}]})",
     R"(scenes/Bad.json: B: id: the id "x" is already used by A)"},
    {"kept child", "scenes/Bad.json",
     R"({"objects": [{"name": "A", "children": [{"name": "B", "keep_across_loads": true}]}]})",
     R"(scenes/Bad.json: A/B: keep_across_loads: only a scene's root objects can be kept across loads)"},
    {"key written twice", "scenes/Bad.json", R"({"objects": [{"name": "A", "name": "B"}]})",
     R"(scenes/Bad.json: the key "name" is written twice in one object)"},
    {"malformed JSON", "scenes/Bad.json", "{\"objects\": [\n  {\"name\": \"A\",}\n]}",
     R"(scenes/Bad.json: malformed JSON at line 2, column 16: a ',' with no member after it before the '}')"},
    {"scene in the build list without a file", "project.json", R"({"build_list": ["Boot", "Menu", "Gone"]})",
     R"(project.json: build_list[2]: no scene "Gone": scenes/Gone.json does not exist)"},
    {"frame rate of zero", "project.json", R"({"build_list": ["Boot", "Menu"], "frame_rate": 0})",
     R"(project.json: frame_rate: expected a rate per second from 1 to 1000, found the integer 0)"},
    {"position past float range", "scenes/Bad.json", R"({"objects": [{"name": "A", "position": [1e300, 0, 0]}]})",
     R"(scenes/Bad.json: A: position: element 0: the number 1e+300 is out of the range -1000000 to 1000000 that content numbers keep to)"},
    {"integer at its limit", "scenes/Bad.json", scene(R"({"count": -2147483648})"),
     R"(scenes/Bad.json: A: TestHolder.count: the number -2147483648 is out of the range -1000000 to 1000000 that content numbers keep to)"},
    {"float far out of range", "scenes/Bad.json", scene(R"({"speed": 1e30})"),
     R"(scenes/Bad.json: A: TestHolder.speed: the number 1e+30 is out of the range -1000000 to 1000000 that content numbers keep to)"},
    {"frame rate of almost nothing", "project.json", R"({"build_list": ["Boot", "Menu"], "frame_rate": 1e-300})",
     R"(project.json: frame_rate: expected a rate per second from 1 to 1000, found the number 1e-300)"},
    {"physics rate of almost nothing", "project.json", R"({"build_list": ["Boot", "Menu"], "physics_rate": 1e-9})",
     R"(project.json: physics_rate: expected a rate per second from 1 to 1000, found the number 1e-09)"},
    {"unknown primitive", "scenes/Bad.json",
     R"({"assets": {"meshes": {"cube": {"primitive": "cube"}}}, "objects": []})",
     R"(scenes/Bad.json: assets.meshes.cube.primitive: expected one of "box", "sphere", "cylinder", "capsule", "quad", found the string "cube")"},
    {"bad shape", "scenes/Bad.json",
     R"({"assets": {"meshes": {"bun": {"shape": {"kind": "lathe", "profile": [[0, 0], [0.5]]}}}}, "objects": []})",
     R"(scenes/Bad.json: assets.meshes.bun.shape.profile[1]: expected [radius, height] points)"},
    {"bad sprite style", "scenes/Bad.json",
     R"({"assets": {"sprites": {"b": {"icon": "heart", "radius": -2}}}, "objects": []})",
     "scenes/Bad.json: assets.sprites.b.icon: expected one of \"circle\", \"coin\", \"star\", \"lock\", \"play\", "
     "\"check\", \"arrow\", \"hand\", found the string \"heart\"\nscenes/Bad.json: assets.sprites.b.radius: expected "
     "pixels from 0 to 1000, found the integer -2"},
    {"scene asset that shadows a project asset", "scenes/Bad.json",
     R"({"assets": {"materials": {"red": {"color": [1, 0, 0]}}}, "objects": []})",
     R"(scenes/Bad.json: assets.materials.red: this name is already declared)"},
};

TEST_F(ContentTest, EachKindOfBadContentGivesOneErrorNamingFileObjectAndField) {
    // The rows compare whole reports, so an error or even a warning in the fixture itself would
    // turn up in row after row. Stopping here points at the real cause.
    ContentReport good = validate_content(kGood);
    ASSERT_TRUE(good.ok()) << good.to_string();
    ASSERT_TRUE(good.warnings.empty()) << good.to_string();
    for (auto& c : kBadCases) {
        SCOPED_TRACE(c.what);
        // A new copy for each row, so that a file spoiled by one row cannot add its message to the
        // next.
        ContentDir dir;
        dir.write(c.file, c.text);
        ContentReport r = validate_content(dir.path());
        EXPECT_EQ(r.to_string(), c.message + "\n");
    }
}

TEST_F(ContentTest, LoadingForPlayStopsAtTheFirstProblemAndLeavesNothingBehind) {
    ContentDir dir;
    // Live is valid and comes first, so its TestTarget would be logged if objects were started as
    // they are read. A has three problems (tag, active and count), and only the first may be
    // heard: play stops there, while validation would list them all.
    dir.write("scenes/Bad.json", R"({"objects": [
        {"name": "Live", "components": [{"type": "TestTarget"}]},
        {"name": "A", "tag": 5, "active": "yes", "components": [{"type": "TestHolder", "fields": {"count": "x"}}]}]})");
    ContentSource src(dir.path());
    std::vector<std::string> heard;
    src.on_error = [&](const ContentError& e) { heard.push_back(e.to_string()); };
    World w(src.settings());
    w.set_scene_source(&src);
    EXPECT_FALSE(w.load_scene_now("Bad"));
    EXPECT_EQ(
        heard,
        (std::vector<std::string>{R"(scenes/Bad.json: A: tag: expected a non-empty string, found the integer 5)"}));
    // A frame is run because creation might merely have been put off until the next step; only
    // after it do the empty roots and log show that nothing was left waiting.
    w.step_frames(1);
    EXPECT_TRUE(w.roots().empty());
    EXPECT_TRUE(g_log.empty()) << "no behaviour of a scene that failed to load may run";

    EXPECT_FALSE(w.load_scene_now("../Boot"));
    // The earlier failure of Bad is not in this text, so errors() covers the latest load only.
    // Code that wants the problems of several loads has to collect them, as on_error does above.
    EXPECT_EQ(errors_of(src.errors()), "\"../Boot\" is not a scene name (letters, digits, spaces, '_' and '-')\n");
}

TEST_F(ContentTest, ValidationCollectsEveryProblemAcrossFilesAndRunsNothing) {
    ContentDir dir;
    dir.write("project.json", R"({"build_list": ["Boot", "Menu", "Gone"], "screen": [0, 10], "colour": 1})");
    dir.write("scenes/Menu.json", R"({"objects": [
        {"name": "Menu", "components": [{"type": "TestTarget", "fields": {"buddy": "#nobody"}}, {"type": "Nope"}]},
        {"name": "Needy", "components": [{"type": "TestNeedy", "fields": {"slots": []}}]}]})");
    dir.write(
        "resources/bubble.json",
        R"({"objects": [{"name": "bubble", "components": [{"type": "TestHolder", "fields": {"speed": "fast"}}]}]})");
    // A space is allowed in names, so this file must not appear in the report. The dot in a.b.json
    // below is not allowed, so that one must.
    dir.write("resources/x y.json", R"({"objects": [{"name": "x"}]})");
    dir.write("scenes/a.b.json", R"({"objects": []})");
    ContentReport r = validate_content(dir.path());
    // The order is part of the contract: project.json first, then resources, then scenes, with the
    // warnings after all the errors. Within Menu the unknown component comes before the bad
    // "#nobody", though it is written after it, because fields are reported after the structure of
    // the objects. The bubble template is used by Boot as well, yet its problem is listed once.
    EXPECT_EQ(r.to_string(),
              "project.json: colour: unknown key\n"
              "project.json: screen: expected [width, height] in pixels, found a list of 2\n"
              "project.json: build_list[2]: no scene \"Gone\": scenes/Gone.json does not exist\n"
              "resources/bubble.json: bubble: TestHolder.speed: expected a number, found the string \"fast\"\n"
              "scenes/Menu.json: Menu: components[1]: unknown component type \"Nope\"\n"
              "scenes/Menu.json: Menu: TestTarget.buddy: no object has the id \"nobody\" in this file\n"
              "scenes/Menu.json: Needy: TestNeedy.slots: needs at least 2 elements, has 0\n"
              "scenes/a.b.json: the file name is not a scene name (letters, digits, spaces, '_' and '-')\n"
              "warning: scenes/Menu.json: Needy: TestNeedy: no label: the button shows nothing\n");
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(g_log.empty()) << "validation must not run any behaviour";
}

TEST_F(ContentTest, ValidationReportsEveryProblemOfOneObjectInTheOrderTheLoaderMeetsThem) {
    // Keys of objects and components are looked up in one walk; the report must not change order.
    ContentDir dir;
    // The keys are deliberately out of order: "zzz" before "colour", and "speed" before "count".
    // The label, with its escaped letter and newline, is a valid string and must add nothing to
    // the report. The raw string literal passes those escapes on to the JSON reader untouched.
    dir.write("scenes/Menu.json", R"({"objects": [
        {"name": "A", "id": "bad id", "tag": 5, "active": "yes", "position": [0, 0], "rotation": "r",
         "scale": [1, 1, 1, 1], "keep_across_loads": 1, "zzz": 2, "colour": 1,
         "components": [{"type": "TestHolder", "enabled": 3, "extra": 1,
                         "fields": {"speed": "fast", "count": 1.5, "nope": 1, "label": "\u0041\n"}},
                        {"kind": "x"}, 7],
         "children": [{"name": "B", "keep_across_loads": true}, 5, {"template": 3, "name": ""}]},
        {"name": "C", "id": "x"}, {"name": "D", "id": "x"}]})");
    ContentReport r = validate_content(dir.path());
    // For one object the unknown keys come first, in alphabetical order, then the known keys in
    // the loader's own order, then components and children. Field errors wait until the structure
    // of the whole file is done, which is why A's count, nope and speed come after the duplicate
    // id of D, and they are sorted by name as well.
    EXPECT_EQ(r.to_string(),
              "scenes/Menu.json: A: colour: unknown key\n"
              "scenes/Menu.json: A: zzz: unknown key\n"
              "scenes/Menu.json: A: id: expected an id of letters, digits, '_' and '-', found the string \"bad id\"\n"
              "scenes/Menu.json: A: tag: expected a non-empty string, found the integer 5\n"
              "scenes/Menu.json: A: active: expected true or false, found the string \"yes\"\n"
              "scenes/Menu.json: A: position: expected a vector [x, y, z] of numbers, found a list of 2\n"
              "scenes/Menu.json: A: rotation: expected a vector [x, y, z] of numbers, found the string \"r\"\n"
              "scenes/Menu.json: A: scale: expected a vector [x, y, z] of numbers, found a list of 4\n"
              "scenes/Menu.json: A: keep_across_loads: expected true or false, found the integer 1\n"
              "scenes/Menu.json: A: components[0].extra: unknown key\n"
              "scenes/Menu.json: A: TestHolder.enabled: expected true or false, found the integer 3\n"
              "scenes/Menu.json: A: components[1].kind: unknown key\n"
              "scenes/Menu.json: A: components[1]: a component needs a \"type\" naming a component type\n"
              "scenes/Menu.json: A: components[2]: expected a component {\"type\": ..., \"fields\": {...}}, found the "
              "integer 7\n"
              "scenes/Menu.json: A/B: keep_across_loads: only a scene's root objects can be kept across loads\n"
              "scenes/Menu.json: A: children[1]: expected an object, found the integer 5\n"
              "scenes/Menu.json: A: children[2].name: expected a non-empty string, found the string \"\"\n"
              "scenes/Menu.json: A/children[2]: template: expected a template name, found the integer 3\n"
              "scenes/Menu.json: D: id: the id \"x\" is already used by C\n"
              "scenes/Menu.json: A: TestHolder.count: expected an integer, found the number 1.5\n"
              "scenes/Menu.json: A: TestHolder.nope: unknown field of TestHolder\n"
              "scenes/Menu.json: A: TestHolder.speed: expected a number, found the string \"fast\"\n");
}

// ---- inspect ----

TEST_F(ContentTest, InspectPrintsTheHierarchyWithTagsActiveFlagsComponentsAndEveryField) {
    ContentDir dir;
    // Covers the two ways to name an object in the file, by id ("#top") and by path from a root
    // ("path:Top/Kid"), along with a template used as a list element.
    dir.write("scenes/Small.json", R"({"objects": [
        {"name": "Top", "id": "top", "tag": "MainCamera", "position": [0, 1, 0], "components": [
            {"type": "TestTarget", "enabled": false, "fields": {"buddy": "path:Top/Kid"}}],
         "children": [{"name": "Kid", "active": false, "components": [
            {"type": "TestSound", "fields": {"clip": "tap"}},
            {"type": "TestNeedy", "fields": {"slots": ["#top", {"template": "bubble"}], "label": "hi"}}]}]}]})");
    std::string out;
    ASSERT_TRUE(inspect_scene(dir.path(), "Small", out)) << out;
    // Kid is written without a position and its line shows none, while Top's does. The template
    // slot is printed as "template bubble" and not as an object path, since it refers to a
    // prototype outside the scene.
    EXPECT_EQ(out,
              "scene \"Small\" (build index -1)\n"
              "Top  tag=MainCamera  active  position=[0, 1, 0]\n"
              "  + TestTarget  disabled\n"
              "      buddy = Top/Kid\n"
              "      hits = 0  (state)\n"
              "      last = none  (state)\n"
              "  Kid  tag=Untagged  inactive\n"
              "    + TestSound\n"
              "        clip = clip \"tap\"\n"
              "    + TestNeedy\n"
              "        slots = [Top, template bubble]\n"
              "        label = \"hi\"\n");
    EXPECT_TRUE(g_log.empty()) << "inspect shows the authored state; nothing runs";

    // On failure the same string receives the reason, and the earlier dump must not remain in
    // front of it.
    EXPECT_FALSE(inspect_scene(dir.path(), "Nowhere", out));
    EXPECT_EQ(out, "scenes/Nowhere.json: no scene \"Nowhere\": the file does not exist\n");
}

TEST_F(ContentTest, DescribedValuesNameBindingsAndComponentReferencesReadably) {
    ContentSource src(kGood);
    World w(src.settings());
    w.set_scene_source(&src);
    ASSERT_TRUE(w.load_scene_now("Boot"));
    auto* h = w.find("Root")->get_component<TestHolder>();
    const TypeInfo* t = registry().of<TestHolder>();
    // Goes through the registered getter by field name, the way code that knows no C++ type has
    // to. A name that is not registered would give no field to call get on, so only registered
    // names can be used here.
    auto show = [&](const char* f) { return describe_value(t->field(f)->get(*h)); };
    EXPECT_EQ(show("click"), "Root/Target TestTarget.hit(3)");
    EXPECT_EQ(show("pick"), "Root/Panel/Button TestTarget.point(Root)");
    EXPECT_EQ(show("sound2"), "Root/Panel/Button TestSound");
    EXPECT_EQ(show("tint"), "[1, 0.5, 0, 1]");
    EXPECT_EQ(show("states"), R"({"idle":{"loop":true}})");
    EXPECT_EQ(show("photo"), "none");
}

}  // namespace

TEST_F(ContentTest, AFileChangedBetweenLoadsIsReadAnewEvenAtTheSameSize) {
    // Parsed files are kept for the next load: a kept one must never stand in for new bytes.
    ContentDir dir;
    // Hides the scene() function above within this test. The counts passed in have a single digit,
    // so the versions of the file are equally long and a cache that compared only sizes would miss
    // the change. The part is changed from B to C for the same reason.
    auto scene = [](const char* count) {
        return std::string(R"({"parts": ["p"], "objects": [{"name": "A", "components": [{"type": "TestHolder", )") +
               R"("fields": {"count": )" + count + "}}]}]}";
    };
    dir.write("scenes/S.json", scene("1"));
    dir.write("parts/p.json", R"({"objects": [{"name": "B"}]})");
    ContentSource src(dir.path());
    World w(src.settings());
    w.set_scene_source(&src);
    // Gives -1 when A is missing, so a failed load shows up as a wrong count and not as a crash on
    // a null pointer.
    auto count = [&] {
        Object* a = w.find("A");
        return a ? a->get_component<TestHolder>()->count : -1;
    };
    ASSERT_TRUE(w.load_scene_now("S")) << errors_of(src.errors());
    EXPECT_EQ(count(), 1);
    // Loads the same bytes a second time, so a parsed file that was kept is put to use. The result
    // must equal the first one, which it would not if the first load had altered the kept data.
    ASSERT_TRUE(w.load_scene_now("S")) << errors_of(src.errors());
    EXPECT_EQ(count(), 1);
    EXPECT_TRUE(w.find("B"));

    dir.write("scenes/S.json", scene("2"));
    dir.write("parts/p.json", R"({"objects": [{"name": "C"}]})");
    ASSERT_TRUE(w.load_scene_now("S")) << errors_of(src.errors());
    EXPECT_EQ(count(), 2);
    EXPECT_TRUE(w.find("C") && !w.find("B")) << "the part kept from before stood in for its new bytes";

    dir.write("scenes/S.json", "{\"objects\": [");
    EXPECT_FALSE(w.load_scene_now("S"));
    // The text is 13 characters long, so column 14 is the place just after its end. The load that
    // follows shows that neither the broken text nor the failure is kept.
    EXPECT_EQ(errors_of(src.errors()),
              "scenes/S.json: malformed JSON at line 1, column 14: unexpected end of the text (invalid value)\n");
    dir.write("scenes/S.json", scene("3"));
    ASSERT_TRUE(w.load_scene_now("S")) << errors_of(src.errors());
    EXPECT_EQ(count(), 3);
}

TEST_F(ContentTest, TwoScenesShareOnePartWithIdsAcrossTheFilesAndAProblemInItIsNamedOnce) {
    ContentDir dir;
    // The ids cross in both directions: Room in the scene names "#girl" from the part, and Girl in
    // the part names "#room" from whichever scene includes it. A part is therefore not complete by
    // itself, and both scenes must declare the id "room".
    dir.write("scenes/Split.json", R"({"parts": ["view"], "objects": [
        {"name": "Room", "id": "room", "components": [{"type": "TestHolder", "fields": {"other": "#girl"}}]}]})");
    dir.write("scenes/Other.json", R"({"parts": ["view"], "objects": [{"name": "Room", "id": "room"}]})");
    dir.write("parts/view.json", R"({"objects": [
        {"name": "Girl", "id": "girl", "components": [{"type": "TestHolder", "fields": {"other": "#room"}}]}]})");
    // One source serves both scenes, so the second load can reuse the part read for the first.
    // Each round has its own World, and Girl must point at the Room of that World and not at the
    // one from the round before.
    ContentSource src(dir.path());
    for (const char* scene : {"Split", "Other"}) {
        SCOPED_TRACE(scene);
        World w(src.settings());
        w.set_scene_source(&src);
        ASSERT_TRUE(w.load_scene_now(scene)) << errors_of(src.errors());
        Object* room = w.find("Room");
        Object* girl = w.find("Girl");
        ASSERT_TRUE(room && girl);
        EXPECT_EQ(girl->get_component<TestHolder>()->other.get(), room) << "the part's id reaches its scene";
    }

    // Breaks two things at once: the count has the wrong type, and Girl loses the id that Split
    // refers to.
    dir.write("parts/view.json", R"({"objects": [
        {"name": "Girl", "components": [{"type": "TestHolder", "fields": {"count": "many"}}]}]})");
    ContentReport r = validate_content(dir.path());
    // The part's own error appears once although two scenes include it. The lost id is reported
    // against Split, where the reference is written; Other includes the part too but names no id
    // from it, so it adds no line.
    EXPECT_EQ(r.to_string(),
              "parts/view.json: Girl: TestHolder.count: expected an integer, found the string \"many\"\n"
              "scenes/Split.json: Room: TestHolder.other: no object has the id \"girl\" in this file\n");
}
