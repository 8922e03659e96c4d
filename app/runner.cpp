// The scenario executor and the unscripted run. Statements run between frames; those that take
// time step the World themselves, one frame time per frame. Pointer events go in before the
// frame that should see them, so the World's input phase (phase 1) picks them up.
#include "app/runner.hpp"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>

#include "engine/physics.hpp"
#include "engine/registry.hpp"
#include "engine/services/pref_text.hpp"

namespace morsel::app {

// One enabled collider is enough. The cast also accepts classes derived from Collider, and the
// object's own active state is not looked at, so callers that care about it must filter by scope
// themselves.
bool RunnerHost::has_collision_volume(const Object& o) {
    for (auto& c : o.components())
        if (dynamic_cast<const Collider*>(c.get()) && c->enabled()) return true;
    return false;
}

namespace {

// Builds a string literal and lets the scenario's describe() write it, so names in messages are
// quoted the same way as literals in statements.
std::string in_quotes(const std::string& s) { return describe(Literal{Literal::String, 0, s, false}); }

std::string seconds_text(double s) {
    char buf[32];
    // Two decimals, so 2.5 gives "2.50 s". snprintf cuts a number too long for the buffer instead
    // of writing past it.
    std::snprintf(buf, sizeof buf, "%.2f s", s);
    return buf;
}

// A value found in the game, as a scenario compares it.
struct Found {
    // Other is the starting kind and stays when a value is of no comparable type, such as a JSON
    // array or null. In matches() such a value equals nothing, so of the operators only != holds
    // for it.
    enum Kind { Number, String, Bool, Other } kind = Other;
    double number = 0;
    bool is_float = false;  // compare in float precision, as the game stored it
    std::string text;
    bool flag = false;

    // Tries each comparable type in turn. An int fits a double exactly, but a float is marked with
    // is_float, because widening it keeps its rounding error: a stored 0.1f becomes about
    // 0.100000001, which differs from the double 0.1.
    static Found of(const Value& v) {
        Found f;
        if (auto p = v.get<int>()) {
            f.kind = Number;
            f.number = *p;
        } else if (auto p = v.get<float>()) {
            f.kind = Number;
            f.number = *p;
            f.is_float = true;
        } else if (auto p = v.get<bool>()) {
            f.kind = Bool;
            f.flag = *p;
        } else if (auto p = v.get<std::string>()) {
            f.kind = String;
            f.text = *p;
        }
        return f;
    }
    // JSON does not say whether a number began as a float, so is_float stays false and trace
    // numbers are compared in double precision.
    static Found of(const nlohmann::json& j) {
        Found f;
        if (j.is_number()) {
            f.kind = Number;
            f.number = j.get<double>();
        } else if (j.is_string()) {
            f.kind = String;
            f.text = j.get<std::string>();
        } else if (j.is_boolean()) {
            f.kind = Bool;
            f.flag = j.get<bool>();
        }
        return f;
    }
    static Found of_text(std::string s) {
        Found f;
        f.kind = String;
        f.text = std::move(s);
        return f;
    }
    std::string describe() const {
        switch (kind) {
            case Number: return app::describe(Literal{Literal::Number, number, "", false});
            case String: return in_quotes(text);
            case Bool: return flag ? "true" : "false";
            case Other: break;
        }
        return "a value that cannot be compared";
    }
};

template <class T>
bool ordered(Compare op, T a, T b) {
    // Text is ordered character by character, so "10" comes before "9", and false comes before
    // true. Numeric comparison of text happens earlier, in matches(), when the scenario wrote a
    // number.
    switch (op) {
        case Compare::Eq: return a == b;
        case Compare::Ne: return a != b;
        case Compare::Lt: return a < b;
        case Compare::Le: return a <= b;
        case Compare::Gt: return a > b;
        case Compare::Ge: return a >= b;
    }
    return false;
}

// A number as a float field would hold it; one past a float's range stays as written, since
// narrowing it would be undefined.
double as_float(double v) { return std::fabs(v) <= FLT_MAX ? static_cast<float>(v) : v; }

std::optional<double> number_in(const std::string& s) {
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // The whole text must be one finite number: "12" gives 12, while "12 coins" stops strtod early
    // and gives nothing. "inf" and "nan" are refused too, so ordered() is not handed a NaN from a
    // label.
    if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Values of different kinds are never equal; a label's text compares as a number when the
// scenario writes a number ("expect text "coins" >= 10").
bool matches(const Found& f, Compare op, const Literal& want) {
    // The answer when the kinds differ: != holds and every other operator fails. A label reading
    // "Ready" therefore passes "!= 10" but fails both "== 10" and "< 10".
    bool mismatch = op == Compare::Ne;
    switch (want.kind) {
        case Literal::Number: {
            std::optional<double> n;
            if (f.kind == Found::Number) n = f.number;
            if (f.kind == Found::String) n = number_in(f.text);
            if (!n) return mismatch;
            // Both sides are narrowed so that a field holding 0.1f equals a written 0.1. Comparing
            // them as doubles would make that equality fail.
            if (f.is_float) return ordered(op, as_float(*n), as_float(want.number));
            return ordered(op, *n, want.number);
        }
        case Literal::String:
            if (f.kind != Found::String) return mismatch;
            return ordered(op, f.text, want.text);
        case Literal::Bool:
            if (f.kind != Found::Bool) return mismatch;
            return ordered(op, f.flag, want.flag);
        case Literal::None: break;
    }
    return false;
}

bool binding_arg_matches(const Value& v, const Literal& want) {
    // An operation of several arguments is told apart by its first.
    if (auto l = v.get<ValueList>(); l && want.kind != Literal::None)
        return !l->empty() && binding_arg_matches(l->front(), want);
    switch (want.kind) {
        case Literal::None: return true;  // no argument written: any binding of that operation
        case Literal::Number:
            // The int is widened to double rather than the literal cut to int, so a binding with 5
            // does not match a written 5.5.
            if (auto p = v.get<int>()) return *p == want.number;
            if (auto p = v.get<float>()) return *p == as_float(want.number);
            return false;
        case Literal::String: return v.get<std::string>() && *v.get<std::string>() == want.text;
        case Literal::Bool: return v.get<bool>() && *v.get<bool>() == want.flag;
    }
    return false;
}

// Returns the first instance in the object's component order without asking whether it is enabled.
// resolve() and the field expectation share this test, so an object found by type is sure to give
// a component here.
const Component* component_of(const Object& o, const TypeInfo& t) {
    for (auto& c : o.components())
        if (t.is_instance_of_me(*c)) return c.get();
    return nullptr;
}

}  // namespace

// Checks names and types against the registry alone, without a World, so mistakes can be reported
// before a run starts. The behaviour types must be registered by then. It stops at the first
// problem and returns it with its position in the scenario; an empty string means that none was
// found.
std::string check_scenario(const Scenario& sc) {
    auto at = [&](const Statement& s) { return statement_at(sc, s); };
    for (auto& s : sc.statements) {
        // A drag has two targets, so both are examined. Names and tags depend on what a scene
        // holds at the time and cannot be judged here; type and field names can.
        for (const Target* t : {&s.target, &s.target2}) {
            if (t->kind != Target::With && t->kind != Target::Field) continue;
            const TypeInfo* ti = registry().find(t->text);
            if (!ti) return at(s) + "no behaviour type named " + in_quotes(t->text) + " is registered";
            if (t->kind != Target::Field) continue;
            const FieldInfo* f = ti->field(t->field);
            if (!f) return at(s) + in_quotes(t->text) + " has no registered field " + in_quotes(t->field);
            // A field target has to lead to an object, either directly or through a component's
            // owner. These are the two reference types that field_target() can follow.
            if (f->type != FieldType::ObjectRef && f->type != FieldType::ComponentRef)
                return at(s) + "field " + in_quotes(t->field) + " of " + in_quotes(t->text) + " is a " +
                       field_type_name(f->type) + ", not a reference to an object";
        }
        // The same rule for keys and text as `morsel prefs set` keeps.
        if (s.cmd == Cmd::SetPref || s.cmd == Cmd::ExpectPref) {
            if (std::string problem = pref_key_problem(s.name); !problem.empty()) return at(s) + problem;
            // An expected text is only compared, not written to the store, so the rule for text
            // applies to setting a preference alone.
            if (s.cmd == Cmd::SetPref && s.value.kind == Literal::String)
                if (std::string problem = pref_text_problem(s.value.text); !problem.empty()) return at(s) + problem;
        }
        if (s.cmd != Cmd::ExpectField) continue;
        const TypeInfo* ti = registry().find(s.name);
        if (!ti) return at(s) + "no behaviour type named " + in_quotes(s.name) + " is registered";
        const FieldInfo* f = ti->field(s.field);
        if (!f) return at(s) + in_quotes(s.name) + " has no registered field " + in_quotes(s.field);
        // Int and Float fields both accept a written number, whole or not. Any other pairing must
        // agree in kind exactly; otherwise the expectation would fail on every run merely because
        // kinds differ.
        bool fits = false;
        switch (f->type) {
            case FieldType::Int:
            case FieldType::Float: fits = s.value.kind == Literal::Number; break;
            case FieldType::Bool: fits = s.value.kind == Literal::Bool; break;
            case FieldType::String: fits = s.value.kind == Literal::String; break;
            default:
                return at(s) + "field " + in_quotes(s.field) + " of " + in_quotes(s.name) + " is a " +
                       field_type_name(f->type) + "; expect field compares numbers, text and true/false";
        }
        if (!fits)
            return at(s) + "field " + in_quotes(s.field) + " of " + in_quotes(s.name) + " is a " +
                   field_type_name(f->type) + ", not comparable with " + describe(s.value);
    }
    return "";
}

// Keeps references to the host, its World and the diagnostic stream, so all three must outlive the
// runner. The destructor still calls the host.
Runner::Runner(RunnerHost& host, RunOptions options, std::ostream& diag)
    : host_(host), world_(host.world()), options_(std::move(options)), diag_(diag) {
    // A frame rate of zero or less falls back to 60, which keeps the division below finite and
    // gives frames_for() a usable rate.
    float rate = world_.settings().frame_rate > 0 ? world_.settings().frame_rate : 60.f;
    frame_rate_ = rate;
    frame_time_ = 1.f / rate;
}

Runner::~Runner() {
    // The observer holds a pointer to this runner, so it has to be taken off before the event
    // lists go away. A runner that installed none leaves the host's observer alone.
    if (observing_) host_.observe_trace(nullptr);
}

// Only the event types a scenario asks about are kept, and only while a runner watches.
void Runner::watch_events(const Scenario& sc) {
    for (auto& st : sc.statements)
        if (st.cmd == Cmd::ExpectEvent) events_.try_emplace(st.name);
    // One observer serves all the names: it looks them up in events_ at each event, so names added
    // by a later call are picked up without installing it again.
    if (events_.empty() || observing_) return;
    observing_ = true;
    host_.observe_trace([this](std::string_view event, std::string_view line) {
        auto it = events_.find(event);
        if (it != events_.end()) it->second.emplace_back(line);
    });
}

// Computed from the frame count instead of by adding up frame times, so rounding does not build
// up: 150 frames at 60 per second give 2.5.
double Runner::clock() const { return static_cast<double>(frames_) / frame_rate_; }

std::string Runner::where() const {
    return "scene " + in_quotes(world_.scene_name()) + " (index " + std::to_string(world_.scene_index()) + ")";
}

void Runner::frame() {
    // Throwing gets out of whatever wait or gesture is stepping frames, so the loops in execute()
    // need no limit check of their own. The count rises last, after the frame has fully run, so a
    // refused frame is not counted.
    if (static_cast<int64_t>(frames_) >= frame_limit_) throw LimitReached{};  // caught by run(), before the world steps
    host_.before_frame();
    world_.step(frame_time_);
    host_.after_frame();
    ++frames_;
}

void Runner::run_frames(int64_t n) {
    for (int64_t i = 0; i < n; ++i) frame();
}

// Whole frames until the clock has gone at least `seconds` further; the small slack keeps
// 2.5 s at 60 fps at exactly 150 frames despite rounding in the product.
int64_t Runner::frames_for(double seconds) const {
    // Rounds up, so a wait is not cut short: 0.01 s at 60 frames per second is 0.6 and becomes one
    // frame.
    double f = std::ceil(seconds * frame_rate_ - 1e-6);
    // Written as a negation so that NaN also ends up as zero frames, together with zero and
    // negative times.
    if (!(f > 0)) return 0;
    return f < 9e18 ? static_cast<int64_t>(f) : INT64_MAX;  // no cast past what an int64 holds
}

bool Runner::scene_is(const std::string& name, int index) const {
    // An index of zero or more decides alone and the name is ignored; a negative index means the
    // scene is known by name.
    return index >= 0 ? world_.scene_index() == index : world_.scene_name() == name;
}

RunResult Runner::start(const Scenario* sc) {
    // The seed from the options goes in first, so that a seed statement in the set-up part can
    // replace it before the first scene loads. The same order lets an online statement there
    // override the offline option.
    world_.random().reseed(options_.seed);
    ServiceScript s = host_.script();
    if (options_.offline) s.online = false;
    host_.set_script(s);
    // Set-up written before anything happens holds from launch, before the boot scene's first call.
    prelude_ = 0;
    if (sc) {
        watch_events(*sc);
        for (auto& st : sc->statements) {
            bool setup = st.cmd == Cmd::Online || st.cmd == Cmd::Offline || st.cmd == Cmd::Seed ||
                         st.cmd == Cmd::AdsAppOpen || st.cmd == Cmd::AdsAppOpenShowFail || st.cmd == Cmd::AdsRewarded ||
                         st.cmd == Cmd::AdsInterstitial || st.cmd == Cmd::Consent || st.cmd == Cmd::SetPref;
            // The set-up part ends at the first statement of another sort. With "seed, offline,
            // wait, online" two statements run here, and the last waits for its turn in run().
            if (!setup) break;
            Outcome o = execute(st);
            if (o.kind == Outcome::Failed) return {1, statement_at(*sc, st) + st.source + ": " + o.why};
            // run() starts at this index, so set-up is not carried out twice. It must therefore be
            // given the scenario that start() was given; after a start() without one, the index is
            // zero and run() begins at the top.
            ++prelude_;
        }
    }
    std::string first = options_.first_scene;
    if (first.empty()) {
        if (world_.settings().build_list.empty()) return {1, "morsel run: the project's build list is empty"};
        first = world_.settings().build_list.front();
    }
    if (!world_.load_scene_now(first)) {
        // A scene that is there but broken says what is wrong with it.
        if (auto f = host_.failure(); !f.empty()) return {1, "morsel run: " + f};
        return {1, "morsel run: no scene named " + in_quotes(first)};
    }
    return {};
}

// A scenario from anywhere must not write anywhere: no absolute path, no "..", no folder or file
// that is a link leading out of the screenshot folder.
std::string Runner::screenshot_path(const std::string& name, std::string& path) const {
    namespace fs = std::filesystem;
    fs::path rel(name);
    auto refuse = [&](const std::string& why) { return "cannot write the screenshot " + in_quotes(name) + ": " + why; };
    if (rel.empty() || rel.is_absolute())
        return refuse("it must be a path inside " + in_quotes(options_.screenshot_dir));
    // Compares whole path components: "a/../b.png" is refused, while "a..b.png" is an ordinary
    // name.
    for (auto& part : rel)
        if (part == "..") return refuse("\"..\" would leave " + in_quotes(options_.screenshot_dir));
    std::error_code ec;
    // Resolves links in the part of the path that exists and keeps the rest as text, so the
    // screenshot folder need not exist yet.
    fs::path base = fs::weakly_canonical(fs::absolute(options_.screenshot_dir, ec), ec);
    fs::path full = fs::absolute(options_.screenshot_dir, ec) / rel;
    // Tested on the unresolved path, since resolving would hide the link. A file that is a link is
    // refused even when it points inside the folder.
    if (fs::is_symlink(full, ec)) return refuse("it is a link");
    fs::path real = fs::weakly_canonical(full, ec);
    // Walks both paths component by component; the target lies inside only if the walk uses up the
    // whole base. With base /tmp/shots, the path /tmp/shots2/a.png differs at the second name and
    // is refused, although its text begins the same way.
    auto [b, r] = std::mismatch(base.begin(), base.end(), real.begin(), real.end());
    if (ec || b != base.end())
        return refuse("a link in its folders leads out of " + in_quotes(options_.screenshot_dir));
    path = options_.screenshot_dir == "." ? name : (fs::path(options_.screenshot_dir) / rel).string();
    return "";
}

RunResult Runner::past_limit(const Scenario& sc, const Statement& s, bool time) const {
    std::string bound =
        time ? seconds_text(options_.time_limit) + " of game time (raise it with --time-limit)"
             : std::to_string(options_.statement_limit) + " statements run (raise it with --statement-limit)";
    return {1, statement_at(sc, s) + s.source + ": the run reached its bound of " + bound};
}

RunResult Runner::run(const Scenario& sc) {
    watch_events(sc);
    struct Loop {
        size_t repeat;  // index of the repeat statement
        int64_t left;   // passes still to run, this one included
    };
    std::vector<Loop> loops;
    // Counts every statement met, including repeat and its end. A block of one statement repeated
    // 3 times costs 7: one for the repeat, then statement and end on each of three passes. This
    // bound stops blocks that take no game time, which the frame limit cannot catch.
    int64_t run_statements = 0;
    frame_limit_ = frames_for(options_.time_limit);
    // Turns the allowance into an absolute frame number, so each call gets its full time: 10 s at
    // 60 frames per second, begun at frame 300, stops at 900. The addition is skipped when it
    // would overflow.
    if (frame_limit_ < INT64_MAX - static_cast<int64_t>(frames_)) frame_limit_ += static_cast<int64_t>(frames_);
    // Lifts the limit on every way out of this function, early returns included, so frames stepped
    // outside run() are not held to it.
    struct Unarm {
        int64_t& limit;
        ~Unarm() { limit = INT64_MAX; }
    } unarm{frame_limit_};
    for (size_t i = prelude_; i < sc.statements.size(); ++i) {
        const Statement& s = sc.statements[i];
        if (++run_statements > options_.statement_limit) return past_limit(sc, s, false);
        if (s.cmd == Cmd::End) {
            // The innermost block is at the back. For a count of 3, left goes 3, 2, 1 with a jump
            // back each time, and at 0 the block is popped. The jump lands on the repeat statement
            // and the loop's own increment moves on to the body, so the repeat is not pushed
            // again.
            if (!loops.empty() && --loops.back().left > 0)
                i = loops.back().repeat;
            else if (!loops.empty())
                loops.pop_back();
            continue;
        }
        if (options_.verbose) diag_ << "[" << seconds_text(clock()) << "] " << statement_at(sc, s) << s.source << "\n";
        if (s.cmd == Cmd::Repeat) {
            // A count of zero pushes nothing and jumps to the partner; the loop's increment then
            // steps past it, so no end is met without its block.
            if (s.count == 0)
                i = s.partner;
            else
                loops.push_back({i, s.count});
            continue;
        }
        Outcome o;
        try {
            o = execute(s);
        } catch (const LimitReached&) { return past_limit(sc, s, true); }
        if (o.kind == Outcome::Failed) return {1, statement_at(sc, s) + s.source + ": " + o.why};
        // A statement can succeed while the frames it ran broke a scene load, so the host is asked
        // after each one. A failure of the statement itself is reported first.
        if (auto f = host_.failure(); !f.empty()) return {1, statement_at(sc, s) + f};
        if (o.kind == Outcome::Skipped && options_.verbose) diag_ << "  skipped: " << o.why << "\n";
    }
    return {};
}

RunResult Runner::run_unscripted() {
    int64_t bound = frames_for(options_.seconds);
    for (int64_t i = 0;; ++i) {
        // The checks come before the frame, so a scene that is already loaded ends the run without
        // stepping, and the state after the last frame is still looked at once.
        if (auto f = host_.failure(); !f.empty()) return {1, "morsel run: " + f};
        if (!options_.until_scene.empty() && scene_is(options_.until_scene, -1)) return {};
        if (i == bound) break;
        frame();
    }
    // With no scene to wait for, using up the whole time is the normal end and counts as success.
    if (options_.until_scene.empty()) return {};
    return {1, "morsel run: scene " + in_quotes(options_.until_scene) + " was not reached within " +
                   seconds_text(options_.seconds)};
}

// ---- targets ----

Object* Runner::resolve(const Target& t, Scope scope) {
    if (t.kind == Target::Field) {
        Object* o = nullptr;
        // The reason for a failure is dropped here. missing() calls field_target() again when a
        // message is needed.
        field_target(t, scope, o);
        return o;
    }
    const TypeInfo* type = t.kind == Target::With ? registry().find(t.text) : nullptr;
    if (t.kind == Target::With && !type) return nullptr;
    return world_.find_first(
        [&](Object& o) {
            // An object being destroyed can still be found in the World, but acting on it would
            // aim at something about to vanish.
            if (o.destroying()) return false;
            switch (t.kind) {
                case Target::Name: return o.name() == t.text;
                case Target::Tag: return o.tag() == t.text && host_.has_collision_volume(o);
                case Target::With: return component_of(o, *type) != nullptr;
                case Target::Field:
                case Target::None: break;
            }
            return false;
        },
        scope == Scope::All);
}

// The object a reference field of the first active behaviour of the type points at; why not
// when there is none.
Runner::Outcome Runner::field_target(const Target& t, Scope scope, Object*& found) const {
    // Cleared first, so each failing return leaves the caller with null.
    found = nullptr;
    const TypeInfo* type = registry().find(t.text);
    const FieldInfo* fi = type ? type->field(t.field) : nullptr;
    if (!fi) return {Outcome::Failed, "no registered field " + in_quotes(t.field) + " of " + in_quotes(t.text)};
    const Component* holder = nullptr;
    world_.find_first(
        [&](Object& o) {
            if (o.destroying()) return false;
            // The comma expression notes the matching component and then returns true to end the
            // search. The component is needed later to read the field, while find_first() itself
            // hands back only the object.
            for (auto& c : o.components())
                if (type->is_instance_of_me(*c) && c->active_and_enabled()) return holder = c.get(), true;
            return false;
        },
        false);
    if (!holder) return {Outcome::Failed, "no active " + in_quotes(t.text) + " behaviour"};
    std::string whose = in_quotes(t.field) + " of the first active " + in_quotes(t.text);
    Value v = fi->get(*holder);
    const RefValue* ref = v.get<RefValue>();
    Object* o = nullptr;
    if (ref && fi->type == FieldType::ObjectRef) o = Ref<Object>::from_id(ref->id).get();
    // A component reference stands for the object that owns the component, so both reference types
    // end in an object that can be tapped or tested.
    if (ref && fi->type == FieldType::ComponentRef)
        if (Component* c = Ref<Component>::from_id(ref->id).get()) o = &c->object();
    if (!o || o->destroying()) return {Outcome::Failed, whose + " references nothing"};
    if (scope == Scope::Active && !o->active_in_hierarchy())
        return {Outcome::Failed, whose + " references " + in_quotes(o->name()) + ", which is inactive"};
    found = o;
    return {};
}

Runner::Outcome Runner::missing(const Statement& s, const Target& t, Scope scope) const {
    std::string active = scope == Scope::Active ? "active " : "";
    std::string why;
    switch (t.kind) {
        case Target::Name: why = "no " + active + "object named " + in_quotes(t.text); break;
        case Target::Tag:
            why = "no " + active + "object tagged " + in_quotes(t.text) + " with a switched-on collision volume";
            break;
        case Target::With: why = "no " + active + "object holds a " + in_quotes(t.text); break;
        case Target::Field: {
            Object* o = nullptr;
            why = field_target(t, scope, o).why;
            break;
        }
        case Target::None: why = "no target"; break;
    }
    // This is where `maybe` takes effect for a target that is not there: the statement is skipped
    // instead of ending the run. Callers come here after resolve() has returned null for the same
    // target and scope.
    return {s.maybe ? Outcome::Skipped : Outcome::Failed, why};
}

std::optional<ScreenPoint> Runner::point_of(const Target& t, const Statement& s, Outcome& out) {
    Object* o = resolve(t, Scope::Active);
    if (!o) {
        out = missing(s, t, Scope::Active);
        return std::nullopt;
    }
    auto p = host_.screen_point(*o);
    // The object exists, so this fails even under `maybe`, which forgives only a target that
    // cannot be found.
    if (!p) out = {Outcome::Failed, describe(t) + " has no point on the screen"};
    return p;
}

Object* Runner::find_bound(const std::string& op, const Literal& arg, Bound which) {
    auto calls = [&](const std::optional<std::vector<Binding>>& list) {
        if (list)
            for (auto& b : *list)
                if (b.op == op && binding_arg_matches(b.arg, arg)) return true;
        return false;
    };
    return world_.find_first(
        [&](Object& o) {
            // Click and PointerDown each ask about their own list of bindings, and Either accepts
            // a match in one or the other. The host gives no list for an object that is no
            // suitable button, and that counts as no match.
            return !o.destroying() && ((which != Bound::PointerDown && calls(host_.button_clicks(o))) ||
                                       (which != Bound::Click && calls(host_.button_pointer_downs(o))));
        },
        false);
}

std::string Runner::unbound(const Statement& s, Bound which) const {
    std::string op = in_quotes(s.name) + (s.value.kind == Literal::None ? "" : " with " + describe(s.value));
    switch (which) {
        case Bound::Click: return "no active button is bound to " + op;
        case Bound::PointerDown: return "no active, interactable element has a pointer-down binding to " + op;
        case Bound::Either: break;
    }
    return "no active, interactable element is bound to " + op;
}

// ---- pointer ----

void Runner::pointer_press(ScreenPoint p) {
    // Remembered because a release carries no target of its own: it happens where the pointer last
    // was. A drag updates the same field as it moves.
    pointer_ = p;
    world_.input().press(p.x, p.y);
}

void Runner::pointer_release() { world_.input().release(pointer_.x, pointer_.y); }

// ---- statements ----

Runner::Outcome Runner::execute(const Statement& s) {
    // Reads the whole script, changes one part and writes it back, so a statement about one
    // service leaves the settings of the others as earlier statements set them.
    auto script = [&](auto change) {
        ServiceScript sc = host_.script();
        change(sc);
        host_.set_script(sc);
        return Outcome{};
    };
    Outcome out;
    switch (s.cmd) {
        case Cmd::Online:
        case Cmd::Offline: return script([&](ServiceScript& sc) { sc.online = s.cmd == Cmd::Online; });
        case Cmd::Seed: world_.random().reseed(s.seed); return {};
        case Cmd::SetPref:
            if (s.value.kind == Literal::String)
                host_.prefs().set_string(s.name, s.value.text);
            else
                host_.prefs().set_int(s.name, static_cast<int>(s.value.number));
            return {};
        case Cmd::AdsAppOpen:
            return script([&](ServiceScript& sc) {
                sc.appopen_fill = s.flag;
                // A negative time means none was given and keeps the current delay; zero is a real
                // value and means at once. The times are ignored when the ad is set not to fill.
                if (s.flag && s.seconds >= 0) sc.appopen_fill_after = s.seconds;
                if (s.flag && s.seconds2 >= 0) sc.appopen_close_after = s.seconds2;
            });
        case Cmd::AdsAppOpenShowFail:
            return script([&](ServiceScript& sc) { sc.appopen_show_failures = static_cast<int>(s.frames); });
        case Cmd::AdsRewarded: return script([&](ServiceScript& sc) { sc.rewarded_watched = s.flag; });
        case Cmd::AdsInterstitial: return script([&](ServiceScript& sc) { sc.interstitial_fill = s.flag; });
        case Cmd::Consent: return script([&](ServiceScript& sc) { sc.consent = s.consent; });

        case Cmd::WaitSeconds: run_frames(frames_for(s.seconds)); return {};
        case Cmd::WaitFrames: run_frames(s.frames); return {};

        case Cmd::UntilScene: {
            int64_t bound = frames_for(s.seconds);
            // Looks before each frame and once more after the last: 2 s at 60 frames per second
            // allow 120 frames and 121 looks. A bound of zero still tests the present state. The
            // other until statements use the same loop.
            for (int64_t i = 0;; ++i) {
                if (scene_is(s.name, s.scene_index)) return {};
                if (i == bound) break;
                frame();
            }
            return {Outcome::Failed, "found " + where() + " after " + seconds_text(s.seconds)};
        }
        case Cmd::UntilActive: {
            // `maybe` asks whether the object exists at all; an inactive one is waited for.
            if (s.maybe && !resolve(s.target, Scope::All)) return missing(s, s.target, Scope::All);
            int64_t bound = frames_for(s.seconds);
            for (int64_t i = 0;; ++i) {
                // Looked up afresh each time, since the object may be created, replaced or
                // destroyed while frames run.
                if (resolve(s.target, Scope::Active)) return {};
                if (i == bound) break;
                frame();
            }
            std::string state =
                resolve(s.target, Scope::All) ? "found it inactive" : "found " + missing(s, s.target, Scope::All).why;
            return {Outcome::Failed, state + " after " + seconds_text(s.seconds)};
        }

        case Cmd::Tap: {
            auto p = point_of(s.target, s, out);
            if (!p) return out;
            pointer_press(*p);
            // Press and release each get a frame of their own, so the World meets them in separate
            // input phases and a tap costs two frames.
            frame();
            pointer_release();
            frame();
            return {};
        }
        case Cmd::TapAt:
            pointer_press({s.x, s.y});
            frame();
            pointer_release();
            frame();
            return {};
        case Cmd::Press: {
            auto p = point_of(s.target, s, out);
            if (!p) return out;
            pointer_press(*p);
            // The pointer stays down after this statement; a later release statement lifts it at
            // the remembered position.
            frame();
            return {};
        }
        case Cmd::Release:
            pointer_release();
            frame();
            return {};
        case Cmd::Hold: {
            auto p = point_of(s.target, s, out);
            if (!p) return out;
            pointer_press(*p);
            // At least one frame passes, even for a hold of 0 s, or press and release would reach
            // the World in the same input phase.
            run_frames(std::max<int64_t>(1, frames_for(s.seconds)));
            pointer_release();
            frame();
            return {};
        }
        case Cmd::Drag: {
            auto from = point_of(s.target, s, out);
            if (!from) return out;
            // Both ends are found before anything is pressed, so a missing second target does not
            // leave the pointer down. They are fixed from here on: a target that moves during the
            // drag is not followed.
            auto to = point_of(s.target2, s, out);
            if (!to) return out;
            pointer_press(*from);
            frame();
            int64_t n = std::max<int64_t>(1, frames_for(s.seconds));
            for (int64_t i = 1; i <= n; ++i) {
                // Runs from 1/n up to 1, so the last move reaches the target before the release.
                // Over 0.5 s at 60 frames per second there are 30 moves; going from x 100 to 300,
                // the 15th is at 200. With the press and release frames the drag takes 32.
                float k = static_cast<float>(i) / static_cast<float>(n);
                pointer_ = {from->x + (to->x - from->x) * k, from->y + (to->y - from->y) * k};
                world_.input().move(pointer_.x, pointer_.y);
                frame();
            }
            pointer_release();
            frame();
            return {};
        }

        case Cmd::Click: {
            Object* o = resolve(s.target, Scope::Active);
            if (!o) return missing(s, s.target, Scope::Active);
            if (!host_.button_clicks(*o))
                return {s.maybe ? Outcome::Skipped : Outcome::Failed,
                        in_quotes(s.target.text) + " is not a clickable button"};
            // Goes through the host instead of the pointer, so the button needs no point on the
            // screen. The frame afterwards lets the World react before the next statement.
            host_.click(*o);
            frame();
            return {};
        }
        case Cmd::ClickOp: {
            Object* o = find_bound(s.name, s.value, Bound::Click);
            if (!o) return {s.maybe ? Outcome::Skipped : Outcome::Failed, unbound(s, Bound::Click)};
            host_.click(*o);
            frame();
            return {};
        }
        case Cmd::PressOp:
        case Cmd::HoldOp: {
            // A real press at the element, so the user interface runs its pointer-down bindings.
            Object* o = find_bound(s.name, s.value, Bound::PointerDown);
            if (!o) return {s.maybe ? Outcome::Skipped : Outcome::Failed, unbound(s, Bound::PointerDown)};
            auto p = host_.screen_point(*o);
            if (!p) return {Outcome::Failed, in_quotes(o->name()) + " has no point on the screen"};
            pointer_press(*p);
            if (s.cmd == Cmd::PressOp) {
                frame();
                return {};
            }
            run_frames(std::max<int64_t>(1, frames_for(s.seconds)));
            pointer_release();
            frame();
            return {};
        }
        case Cmd::UntilOp: {
            int64_t bound = frames_for(s.seconds);
            for (int64_t i = 0;; ++i) {
                if (find_bound(s.name, s.value, Bound::Either)) return {};
                if (i == bound) break;
                frame();
            }
            return {Outcome::Failed, "found " + unbound(s, Bound::Either) + " after " + seconds_text(s.seconds)};
        }
        case Cmd::Repeat:
        case Cmd::End: return {};  // run() walks the blocks

        case Cmd::Screenshot: {
            std::string path;
            if (std::string why = screenshot_path(s.name, path); !why.empty()) return {Outcome::Failed, why};
            if (std::string why = host_.screenshot(path); !why.empty()) return {Outcome::Failed, why};
            return {};
        }

        default:
            // Non-expect commands that have no case above do nothing and return the default
            // outcome, which is Ok.
            if (!is_expect(s.cmd)) break;
            out = expect(s);
            // A skipped expectation neither held nor failed, so it leaves no event in the trace.
            if (out.kind != Outcome::Skipped) host_.trace_expect(s.line, out.kind == Outcome::Ok);
            return out;
    }
    return out;
}

// Finds where a statement would point without pressing anything or stepping a frame. It uses the
// same lookups as execute(), so both settle on the same element while the scene is unchanged.
// `second` matters for a drag alone, where it picks the far end.
std::optional<ScreenPoint> Runner::locate(const Statement& s, std::string& why, bool second) {
    Outcome out;
    std::optional<ScreenPoint> p;
    switch (s.cmd) {
        case Cmd::Tap:
        case Cmd::Press:
        case Cmd::Hold:
        case Cmd::Drag:
        case Cmd::Click: p = point_of(second && s.cmd == Cmd::Drag ? s.target2 : s.target, s, out); break;
        case Cmd::ClickOp:
        case Cmd::PressOp:
        case Cmd::HoldOp:
        case Cmd::UntilOp: {
            Bound which = s.cmd == Cmd::ClickOp   ? Bound::Click
                          : s.cmd == Cmd::UntilOp ? Bound::Either
                                                  : Bound::PointerDown;
            Object* o = find_bound(s.name, s.value, which);
            if (!o)
                out = {Outcome::Failed, unbound(s, which)};
            else if (!(p = host_.screen_point(*o)))
                out = {Outcome::Failed, in_quotes(o->name()) + " has no point on the screen"};
            break;
        }
        default: out = {Outcome::Failed, "not a pointer statement"}; break;
    }
    why = p ? "" : out.why;
    return p;
}

// execute() relies on this list to send a command to expect(). An expect command left out of it
// would be accepted without being tested.
bool Runner::is_expect(Cmd c) {
    switch (c) {
        case Cmd::ExpectScene:
        case Cmd::ExpectPref:
        case Cmd::ExpectActive:
        case Cmd::ExpectInactive:
        case Cmd::ExpectText:
        case Cmd::ExpectField:
        case Cmd::ExpectLog:
        case Cmd::ExpectEvent: return true;
        default: return false;
    }
}

std::string Runner::check(const Statement& s) {
    if (!is_expect(s.cmd)) return "not an expect statement";
    Outcome out = expect(s);
    // Evaluates without a trace event, unlike execute(). A skipped expectation gives an empty
    // string, just as one that holds does.
    return out.kind == Outcome::Failed ? (out.why.empty() ? "failed" : out.why) : "";
}

Runner::Outcome Runner::expect(const Statement& s) {
    auto verdict = [](bool ok, std::string found) {
        return ok ? Outcome{} : Outcome{Outcome::Failed, "found " + std::move(found)};
    };
    switch (s.cmd) {
        case Cmd::ExpectScene: return verdict(scene_is(s.name, s.scene_index), where());
        case Cmd::ExpectPref: {
            // What the store holds, not what the game holds in memory while the disk refuses it.
            auto found = [&](const std::vector<PrefEntry>& list) -> std::optional<Found> {
                for (auto& e : list)
                    if (e.key == s.name)
                        return e.is_int ? Found::of(Value(e.int_value)) : Found::of_text(e.string_value);
                return std::nullopt;
            };
            std::optional<Found> stored = found(host_.stored_prefs()), held = found(host_.prefs().entries());
            std::string waiting;
            // Compares the written forms, so a difference in kind or value counts. If 40 is stored
            // and 50 is held, the verdict is about 40, and a failure message adds that 50 is
            // waiting.
            if (held && (!stored || held->describe() != stored->describe()))
                waiting = " (" + held->describe() + " waits in memory: the store refused it)";
            if (!stored) return {Outcome::Failed, "no preference " + in_quotes(s.name) + " is stored" + waiting};
            return verdict(matches(*stored, s.op, s.value), stored->describe() + waiting);
        }
        case Cmd::ExpectActive:
        case Cmd::ExpectInactive: {
            // Inactive objects are included, or an inactive one would look missing. An object that
            // does not exist satisfies neither expectation: inactive means present but switched
            // off.
            Object* o = resolve(s.target, Scope::All);
            if (!o) return missing(s, s.target, Scope::All);
            bool active = o->active_in_hierarchy();
            return verdict(active == (s.cmd == Cmd::ExpectActive), active ? "it active" : "it inactive");
        }
        case Cmd::ExpectText: {
            Object* o = resolve(s.target, Scope::Active);
            if (!o) return missing(s, s.target, Scope::Active);
            auto text = host_.label_text(*o);
            if (!text) return {Outcome::Failed, describe(s.target) + " has no label"};
            Found f = Found::of_text(*text);
            return verdict(matches(f, s.op, s.value), f.describe());
        }
        case Cmd::ExpectField: {
            const TypeInfo* ti = registry().find(s.name);
            const FieldInfo* fi = ti ? ti->field(s.field) : nullptr;
            if (!fi) return {Outcome::Failed, "no registered field " + in_quotes(s.field) + " of " + in_quotes(s.name)};
            // Prefer a behaviour on an active object; an inactive one still holds its state.
            Target holder{Target::With, s.name, ""};
            Object* o = resolve(holder, Scope::Active);
            if (!o) o = resolve(holder, Scope::All);
            if (!o) return missing(s, holder, Scope::All);
            // component_of() cannot return null here, since resolve() chose the object by that
            // same test.
            Found f = Found::of(fi->get(*component_of(*o, *ti)));
            return verdict(matches(f, s.op, s.value), f.describe());
        }
        case Cmd::ExpectLog: return verdict(host_.log_written(s.name), "no such log line");
        case Cmd::ExpectEvent: return expect_event(s);
        default: break;
    }
    return {};
}

Runner::Outcome Runner::expect_event(const Statement& s) {
    auto it = events_.find(s.name);
    // Counts all events of this name since watching began. The lists are not emptied between
    // statements, so an event from before this statement also satisfies it.
    size_t n = it == events_.end() ? 0 : it->second.size();
    if (n == 0) return {Outcome::Failed, "found no " + in_quotes(s.name) + " event"};
    if (s.conditions.empty()) return {};
    for (auto& line : it->second) {
        // Parsing without exceptions turns a malformed line into a value that is no object, and
        // such a line is passed over.
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (!j.is_object()) continue;
        bool all = true;
        for (auto& c : s.conditions) {
            auto f = j.find(c.key);
            // All conditions must hold on the same event. Given one event with a 1 and b 2 and
            // another with a 3 and b 4, asking for a 1 and b 4 fails. A missing key fails its
            // condition even for !=, unlike a value of another kind.
            if (f == j.end() || !matches(Found::of(*f), c.op, c.value)) {
                all = false;
                break;
            }
        }
        if (all) return {};
    }
    std::string want;
    for (auto& c : s.conditions) want += (want.empty() ? "" : " ") + describe(c);
    // The last event is quoted as a sample of what was really recorded; the early return for n ==
    // 0 ensures that there is one.
    return {Outcome::Failed, "found " + std::to_string(n) + " " + in_quotes(s.name) + " event" + (n == 1 ? "" : "s") +
                                 ", none with " + want + "; the last: " + it->second.back()};
}

}  // namespace morsel::app
