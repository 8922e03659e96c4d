// Audio and particle timing, authored-state playback, blend-shape weights, the look-at
// constraint, and the registration of these types. Nothing is mixed or drawn here; the ticking
// parts run in the frame tick.
#include "engine/components.hpp"

#include <algorithm>
#include <cmath>

#include "engine/graphic.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"

namespace morsel {

// ---- audio ----

void AudioSource::play() {
    if (!clip || !attached() || !active_and_enabled()) return;
    pb_->playing = true;
    // Only the end time is kept; is_playing compares it with the clock, so no tick is needed.
    // Playing again moves the end and so restarts the timing.
    pb_->ends = world().time().clock + clip->length;
    // The hook is optional. Without one the source still keeps its timing and is_playing still
    // answers.
    if (auto& hook = world().on_audio_play) hook(*this, *clip);
}

void AudioSource::stop() {
    pb_->playing = false;
    pb_->one_shot_ends = 0;
}

void AudioSource::play_one_shot(ClipRef c) {
    if (!c || !attached() || !active_and_enabled()) return;
    // Overlapping one-shots share one end time, the latest. A 2 s clip at clock 10 ends at 12; a
    // 0.5 s clip started at 11 would end at 11.5, so 12 stays.
    pb_->one_shot_ends = std::max(pb_->one_shot_ends, world().time().clock + c->length);
    if (auto& hook = world().on_audio_play) hook(*this, *c);
}

bool AudioSource::is_playing() const {
    if (!attached()) return false;
    double now = world().time().clock;
    // `loop` and `clip` are read at the time of the call: clearing the clip ends the main
    // playback, and a looping source ignores its end time. One-shots count separately.
    bool main = pb_->playing && clip && (loop || now < pb_->ends);
    return main || now < pb_->one_shot_ends;
}

void AudioSource::on_enable() {
    if (play_on_awake) play();
}

void AudioSource::on_disable() { stop(); }

// ---- particles ----

void ParticleSystem::play() {
    if (!attached() || !active_and_enabled()) return;
    pb_->playing = true;
    // Stores the start rather than the end, so a change to `duration` or `looping` during play
    // takes effect in is_playing. This runs on game_time, while audio uses `clock`.
    pb_->started = world().time().game_time;
}

void ParticleSystem::stop() { pb_->playing = false; }

bool ParticleSystem::is_playing() const {
    if (!attached() || !pb_->playing) return false;
    return looping || world().time().game_time < pb_->started + duration;
}

void ParticleSystem::on_enable() {
    if (play_on_awake) play();
}

void ParticleSystem::on_disable() { stop(); }

// ---- states ----

float AnimTrack::value_at(double t) const {
    if (keys.empty()) return 0;
    double period = keys.back().first;
    // The last key's time is the period: with a last key at 1, t = 2.5 reads 0.5. An exact
    // multiple wraps to 0 and so reads the start of the track. A period of 0 is skipped, as fmod
    // by 0 gives NaN.
    if (loop && period > 0) t = std::fmod(t, period);
    // Before the first key its value holds. Past this line t is later than that key, so each
    // segment below has a key behind it.
    if (t <= keys.front().first) return keys.front().second;
    for (size_t i = 1; i < keys.size(); ++i) {
        auto [t1, v1] = keys[i];
        // Finds the first key at or after t and blends from the one before: keys (0, 0) and (1,
        // 100) at t = 0.25 give 25. This relies on times that never decrease. Two keys at one time
        // make a step, with the earlier value at that instant and the later one just after.
        if (t > t1) continue;
        auto [t0, v0] = keys[i - 1];
        float u = t1 > t0 ? static_cast<float>((t - t0) / (t1 - t0)) : 1.f;
        return v0 + (v1 - v0) * u;
    }
    return keys.back().second;
}

bool AnimState::loops() const {
    // One looping track is enough to make the whole state loop, which keeps Animation from ending
    // it.
    return std::any_of(tracks.begin(), tracks.end(), [](const AnimTrack& t) { return t.loop; });
}

const AnimState* AnimStates::find(std::string_view name) const {
    // The result points into `states`, so it is good only until that list changes.
    for (auto& s : states)
        if (s.name == name) return &s;
    return nullptr;
}

namespace {

using nlohmann::json;

// Returns the complaint, or an empty string when all keys are known; the parsers below use the
// same convention. Check that `j` is an object first, because key() throws on an array's elements.
std::string unknown_key(const json& j, std::initializer_list<const char*> known) {
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& k = it.key();  // a plain name: clang 14 cannot capture structured bindings
        if (std::none_of(known.begin(), known.end(), [&](const char* n) { return k == n; }))
            return "unknown key \"" + k + "\"";
    }
    return "";
}

std::string parse_property(const std::string& p, AnimTrack& t) {
    static const std::pair<const char*, AnimProperty> names[] = {
        {"alpha", AnimProperty::Alpha},    {"local_x", AnimProperty::LocalX}, {"local_y", AnimProperty::LocalY},
        {"local_z", AnimProperty::LocalZ}, {"scale_x", AnimProperty::ScaleX}, {"scale_y", AnimProperty::ScaleY},
        {"scale_z", AnimProperty::ScaleZ}, {"scale", AnimProperty::Scale},    {"euler_x", AnimProperty::EulerX},
        {"euler_y", AnimProperty::EulerY}, {"euler_z", AnimProperty::EulerZ}, {"active", AnimProperty::Active},
    };
    // The comma expression stores the property and then returns the empty string that means
    // success.
    for (auto& [n, prop] : names)
        if (p == n) return t.property = prop, "";
    // The size limits leave one to five digits, so the index is at most 99999 and stoi cannot
    // overflow or throw. "blend:12" gives index 12.
    if (p.rfind("blend:", 0) == 0 && p.size() > 6 && p.size() < 12 &&
        std::all_of(p.begin() + 6, p.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        t.property = AnimProperty::Blend;
        t.index = std::stoi(p.substr(6));
        return "";
    }
    return "unknown property \"" + p +
           "\" (blend:<index>, alpha, local_x/y/z, scale, scale_x/y/z, euler_x/y/z, active)";
}

// On an error `t` may be half filled; parse_state drops it.
std::string parse_track(const json& j, AnimTrack& t) {
    if (!j.is_object()) return "expected a track {target, property, keyframes, loop}";
    if (auto e = unknown_key(j, {"target", "property", "keyframes", "loop"}); !e.empty()) return e;
    if (j.contains("target")) {
        if (!j["target"].is_string()) return "target: expected a child path";
        t.target = j["target"].get<std::string>();
    }
    if (!j.contains("property") || !j["property"].is_string()) return "property: expected a name";
    if (auto e = parse_property(j["property"].get<std::string>(), t); !e.empty()) return e;
    if (j.contains("loop")) {
        if (!j["loop"].is_boolean()) return "loop: expected a boolean";
        t.loop = j["loop"].get<bool>();
    }
    const json* k = j.contains("keyframes") ? &j["keyframes"] : nullptr;
    // An empty list is refused because parse_state reads the last key of each parsed track.
    if (!k || !k->is_array() || k->empty()) return "keyframes: expected a list of [time, value] pairs";
    for (size_t i = 0; i < k->size(); ++i) {
        const json& kf = (*k)[i];
        std::string where = "keyframe " + std::to_string(i) + ": ";
        if (!kf.is_array() || kf.size() != 2 || !kf[0].is_number() || !kf[1].is_number())
            return where + "expected [time, value]";
        float time = kf[0].get<float>(), value = kf[1].get<float>();
        if (time < 0) return where + "time below 0";
        // Equal times are allowed, for a step in value. Decreasing ones would break the search in
        // value_at.
        if (!t.keys.empty() && time < t.keys.back().first) return where + "times must not decrease";
        t.keys.push_back({time, value});
    }
    return "";
}

std::string parse_event(const json& j, AnimEvent& ev) {
    if (!j.is_object()) return "expected an event {time, binding}";
    if (auto e = unknown_key(j, {"time", "binding"}); !e.empty()) return e;
    if (!j.contains("time") || !j["time"].is_number() || j["time"].get<float>() < 0)
        return "time: expected a number of seconds, 0 or more";
    ev.time = j["time"].get<float>();
    const json* b = j.contains("binding") ? &j["binding"] : nullptr;
    if (!b || !b->is_object()) return "binding: expected {target, component, op, arg}";
    if (auto e = unknown_key(*b, {"target", "component", "op", "arg"}); !e.empty()) return "binding: " + e;
    // Both names are required and checked here, so the reads below cannot throw on a missing key
    // or a wrong type.
    for (const char* key : {"component", "op"})
        if (!b->contains(key) || !(*b)[key].is_string() || (*b)[key].get<std::string>().empty())
            return std::string("binding: ") + key + ": expected a name";
    ev.binding.component = (*b)["component"].get<std::string>();
    ev.binding.op = (*b)["op"].get<std::string>();
    if (b->contains("target")) {
        if (!(*b)["target"].is_string()) return "binding: target: expected a child path";
        ev.target = (*b)["target"].get<std::string>();
    }
    if (b->contains("arg")) {
        const json& a = (*b)["arg"];
        // is_number is true for integers too, so the integer test must come first: 3 arrives as an
        // int and 3.0 as a float. Null is accepted and leaves the argument as it was.
        if (a.is_boolean())
            ev.binding.arg = a.get<bool>();
        else if (a.is_number_integer())
            ev.binding.arg = a.get<int>();
        else if (a.is_number())
            ev.binding.arg = a.get<float>();
        else if (a.is_string())
            ev.binding.arg = a.get<std::string>();
        else if (!a.is_null())
            return "binding: arg: expected a number, a string or a boolean";
    }
    return "";
}

std::string parse_state(const json& j, AnimState& s) {
    if (!j.is_object()) return "expected a state {name, tracks, events}";
    if (auto e = unknown_key(j, {"name", "tracks", "events"}); !e.empty()) return e;
    // Both keys may be absent, but if present they must be lists before they are indexed below.
    for (const char* key : {"tracks", "events"})
        if (j.contains(key) && !j[key].is_array()) return std::string(key) + ": expected a list";
    if (j.contains("tracks"))
        for (size_t i = 0; i < j["tracks"].size(); ++i) {
            AnimTrack t;
            if (auto e = parse_track(j["tracks"][i], t); !e.empty()) return "track " + std::to_string(i) + ": " + e;
            // The length is the latest last key or event: tracks ending at 1 and an event at 1.5
            // give 1.5.
            s.length = std::max(s.length, t.keys.back().first);
            s.tracks.push_back(std::move(t));
        }
    if (j.contains("events"))
        for (size_t i = 0; i < j["events"].size(); ++i) {
            AnimEvent ev;
            if (auto e = parse_event(j["events"][i], ev); !e.empty()) return "event " + std::to_string(i) + ": " + e;
            // An event after the last keyframe stretches the state, so Animation does not stop
            // before the event is due.
            s.length = std::max(s.length, ev.time);
            s.events.push_back(std::move(ev));
        }
    return "";
}

// Direct children by exact name, one path segment at a time, active or not.
Object* resolve_path(Object& root, std::string_view path) {
    // An empty path means the root itself, so a track or event without a target acts on the
    // player's own object.
    Object* o = &root;
    while (o && !path.empty()) {
        // Without a slash, find gives npos and substr takes the whole rest. "a/b" gives segment
        // "a" and leaves "b".
        size_t slash = path.find('/');
        std::string_view seg = path.substr(0, slash);
        Object* next = nullptr;
        for (auto* c : o->children())
            if (c->name() == seg) {
                next = c;
                break;
            }
        // A segment with no match makes this null, which ends the loop and returns null.
        o = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return o;
}

void write(Object& o, const AnimTrack& t, float v) {
    // The setters take whole vectors, so the current values are read first and one axis replaced.
    // Each write reads afresh, so separate x and y tracks on one object add up.
    Vec3 p = o.local_position(), s = o.local_scale();
    switch (t.property) {
        case AnimProperty::Blend:
            // An object without the needed component is passed over silently, here and for alpha.
            if (auto* r = o.get_component<SkinnedMeshRenderer>()) r->set_blend_shape_weight(t.index, v);
            break;
        case AnimProperty::Alpha:
            if (auto* g = o.get_component<Graphic>()) g->color.a = v;
            break;
        case AnimProperty::LocalX: o.set_local_position({v, p.y, p.z}); break;
        case AnimProperty::LocalY: o.set_local_position({p.x, v, p.z}); break;
        case AnimProperty::LocalZ: o.set_local_position({p.x, p.y, v}); break;
        case AnimProperty::ScaleX: o.set_local_scale({v, s.y, s.z}); break;
        case AnimProperty::ScaleY: o.set_local_scale({s.x, v, s.z}); break;
        case AnimProperty::ScaleZ: o.set_local_scale({s.x, s.y, v}); break;
        case AnimProperty::Scale: o.set_local_scale({v, v, v}); break;
        case AnimProperty::EulerX:
        case AnimProperty::EulerY:
        case AnimProperty::EulerZ: {
            // The nested conditional below picks one field of `e` by reference, so the assignment
            // changes that angle and the other two go back as read.
            Vec3 e = o.local_euler_angles();
            (t.property == AnimProperty::EulerX ? e.x : t.property == AnimProperty::EulerY ? e.y : e.z) = v;
            o.set_local_euler_angles(e);
            break;
        }
        // Interpolated values switch at the halfway point: keys (0, 0) and (1, 1) turn the object
        // on at 0.5. Since resolve_path also finds inactive children, a track can bring one back.
        case AnimProperty::Active: o.set_active(v >= 0.5f); break;
    }
}

}  // namespace

std::string parse_anim_states(const nlohmann::json& j, AnimStates& out) {
    // Built aside and moved into `out` only at the end, so a parse error leaves the previous
    // states in place.
    std::vector<AnimState> states;
    auto add = [&](const json& sj, const std::string* key) -> std::string {
        AnimState s;
        // `key` is set when the states come as an object keyed by name. The key is then the name,
        // and a second one inside the state is refused.
        if (key) {
            s.name = *key;
            if (sj.is_object() && sj.contains("name")) return "state \"" + *key + "\": the name is the key";
        } else if (!sj.is_object() || !sj.contains("name") || !sj["name"].is_string() ||
                   sj["name"].get<std::string>().empty()) {
            // Parsing stops at the first error, so the count of states accepted so far is also the
            // index of this one.
            return "state " + std::to_string(states.size()) + ": expected a name";
        } else {
            s.name = sj["name"].get<std::string>();
        }
        if (auto e = parse_state(sj, s); !e.empty()) return "state \"" + s.name + "\": " + e;
        // find returns the first match, so a second state of the same name could never be reached.
        for (auto& other : states)
            if (other.name == s.name) return "state \"" + s.name + "\": named twice";
        states.push_back(std::move(s));
        return "";
    };
    if (j.is_array()) {
        for (auto& sj : j)
            if (auto e = add(sj, nullptr); !e.empty()) return e;
    } else if (j.is_object()) {
        for (auto& [k, sj] : j.items())
            if (auto e = add(sj, &k); !e.empty()) return e;
    } else {
        return "expected a list of states";
    }
    out.states = std::move(states);
    // Keeps a copy of the input JSON, which the field traits below return when the field is read
    // back.
    out.source = JsonValue{std::make_shared<const json>(j)};
    return "";
}

void StatePlayer::start(const AnimState& s, double at) {
    name_ = s.name;
    time_ = at;
    fired_.assign(s.events.size(), 0);
    // Events before the starting point are not replayed.
    for (size_t i = 0; i < s.events.size(); ++i) fired_[i] = s.events[i].time < at;
    // Tells an advance that is still in its event loop that the state was started anew, even under
    // the same name.
    ++serial_;
}

bool StatePlayer::advance(Object& root, const AnimStates& states, double dt) {
    // Looked up by name on every call, so no pointer is kept across a change of the list. A state
    // that is gone ends playback.
    const AnimState* s = states.find(name_);
    if (!s) return name_.clear(), false;
    time_ += dt;
    // Tracks are written before events fire, so an event's operation sees this frame's pose. time_
    // itself never wraps here; value_at wraps it for each looping track.
    for (auto& t : s->tracks)
        if (Object* o = resolve_path(root, t.target)) write(*o, t, t.value_at(time_));
    // If the list was replaced and the event count differs, the marks start over; otherwise the
    // index below could run past their end.
    if (fired_.size() != s->events.size()) fired_.assign(s->events.size(), 0);
    unsigned serial = serial_;
    for (size_t i = 0; i < s->events.size(); ++i) {
        // The small tolerance absorbs rounding in the summed time: an event at 1 fires at
        // 0.9999995. The marks are not cleared when a track wraps, so an event in a looping state
        // does not repeat with each loop.
        if (fired_[i] || time_ + 1e-6 < s->events[i].time) continue;
        // Marked before the call, so an event whose target is missing is also spent and not tried
        // again next frame.
        fired_[i] = 1;
        Object* o = resolve_path(root, s->events[i].target);
        if (!o) continue;
        // Works on a copy, as the target's id is known only now, from the path; the authored
        // binding stays free of it.
        Binding b = s->events[i].binding;
        b.target = o->id();
        invoke_binding(root.world(), b);
        // After a restart fired_ belongs to the new run, so going on with the old event list would
        // mark the wrong entries.
        if (serial != serial_) return playing();  // the event started another state
    }
    return true;
}

void Animator::play(std::string name) {
    // Asking for the current state again does nothing, so it can be requested every frame without
    // restarting. play_from does restart it.
    if (player_->state() == name) return;
    play_from(name, 0);
}

void Animator::play_from(std::string_view name, float seconds) {
    // An unknown name leaves the current state running.
    if (auto* s = states.find(name)) player_->start(*s, seconds);
}

void Animator::on_start() {
    // A state started before the first tick takes precedence over the default.
    if (!player_->playing() && !default_state.empty()) play(default_state);
}

void Animator::on_frame_tick() {
    // There is no end check here, unlike Animation: once a state without loops is past its length,
    // its last key values are written again every frame.
    if (player_->playing()) player_->advance(object(), states, world().time().delta * speed);
}

void Animation::play(std::string name) {
    // Starts over from 0 even when this state is already playing, unlike Animator::play.
    if (auto* s = states.find(name)) player_->start(*s, 0);
}

void Animation::stop() { player_->clear(); }

void Animation::on_start() {
    if (play_automatically && !player_->playing() && !default_state.empty()) play(default_state);
}

void Animation::on_frame_tick() {
    if (!player_->playing()) return;
    // A copy, because an event fired inside advance may change the player's state.
    std::string name = player_->state();
    if (!player_->advance(object(), states, world().time().delta)) return;
    // Only stop if no event switched to another state during the pass.
    const AnimState* s = states.find(player_->state());
    // Checked after advance, so the final key values are written before playback ends, even when
    // the frame overshoots the length. If an event restarted the same state, its time is back at 0
    // and this normally leaves it running.
    if (s && player_->state() == name && !s->loops() && player_->time() >= s->length) player_->clear();
}

// ---- meshes ----

void MeshRenderer::set_material(MaterialRef m) {
    // Only the first slot is replaced; materials in later slots stay.
    if (materials.empty())
        materials.push_back(std::move(m));
    else
        materials[0] = std::move(m);
}

MaterialRef MeshRenderer::own_material() {
    if (!material()) return nullptr;
    // Replaces the shared material in the first slot with a copy, so edits to it do not reach
    // other renderers. Each call makes another copy, so keep the returned one.
    auto own = std::make_shared<Material>(*material());
    set_material(own);
    return own;
}

void SkinnedMeshRenderer::set_material(MaterialRef m) {
    if (materials.empty())
        materials.push_back(std::move(m));
    else
        materials[0] = std::move(m);
}

float SkinnedMeshRenderer::get_blend_shape_weight(int index) const {
    // An index outside the list reads 0, which is also what new slots are filled with.
    return index >= 0 && static_cast<size_t>(index) < blend_shape_weights.size() ? blend_shape_weights[index] : 0.f;
}

void SkinnedMeshRenderer::set_blend_shape_weight(int index, float w) {
    if (index < 0) return;
    // Grows to the mesh's full count at once: index 1 on a mesh with 5 shapes makes 5 slots. A
    // negative count is raised to 0 before the cast, which would otherwise turn it into a huge
    // size.
    size_t need =
        std::max(static_cast<size_t>(index) + 1, static_cast<size_t>(mesh ? std::max(mesh->blend_shapes, 0) : 0));
    if (blend_shape_weights.size() < need) blend_shape_weights.resize(need, 0.f);
    blend_shape_weights[index] = w;
}

int SkinnedMeshRenderer::blend_shape_count() const {
    // The list can be longer than the mesh's count, since weights may be set without a mesh or
    // past its last shape.
    return std::max(mesh ? mesh->blend_shapes : 0, static_cast<int>(blend_shape_weights.size()));
}

// ---- look-at ----

ConstraintSource LookAtConstraint::get_source(size_t i) const {
    if (i >= sources.size()) return {};
    // The two lists are separate fields and may differ in length; a source without a weight counts
    // as 1.
    return {sources[i], i < source_weights.size() ? source_weights[i] : 1.f};
}

void LookAtConstraint::set_source(size_t i, ConstraintSource s) {
    // Writing past the end fills the gap with empty sources of weight 1: index 3 on empty lists
    // makes four entries.
    if (sources.size() <= i) sources.resize(i + 1);
    if (source_weights.size() < sources.size()) source_weights.resize(sources.size(), 1.f);
    sources[i] = s.source;
    source_weights[i] = s.weight;
}

size_t LookAtConstraint::add_source(ConstraintSource s) {
    // An index equal to the size appends. It also overwrites any leftover weight at that place if
    // the weights list was longer.
    set_source(sources.size(), s);
    return sources.size() - 1;
}

void LookAtConstraint::remove_source(size_t i) {
    if (i >= sources.size()) return;
    sources.erase(sources.begin() + static_cast<ptrdiff_t>(i));
    // Both lists lose the same index to keep pairs aligned: weights 1, 2, 3 without index 1 leave
    // 1, 3 for the first and third source.
    if (i < source_weights.size()) source_weights.erase(source_weights.begin() + static_cast<ptrdiff_t>(i));
}

Quat LookAtConstraint::EulerMemo::of(Vec3 d) {
    // Converts the angles again only when they change; `known` forces the first conversion, before
    // `degrees` holds a real input.
    if (!known || !same_bits(d, degrees)) {
        degrees = d;
        rotation = Quat::euler(d);
        known = true;
    }
    return rotation;
}

void LookAtConstraint::apply() {
    if (!constraint_active || !attached()) return;
    Vec3 sum{};
    float total = 0;
    for (size_t i = 0; i < sources.size(); ++i) {
        ConstraintSource s = get_source(i);
        Object* o = s.source.get();
        // An inactive source (an eaten piece) adds nothing, as a destroyed one.
        if (!o || !o->active_in_hierarchy() || s.weight <= 0) continue;
        sum += o->position() * s.weight;
        total += s.weight;
    }
    // With no usable source the rotation stays as it is, and the division below never sees 0.
    if (total <= 0) return;
    Object& self = object();
    // Aims at the weighted mean: sources at x = 0 with weight 1 and x = 4 with weight 3 give x =
    // 3.
    Vec3 dir = sum / total - self.position();
    // A target at the object's own position gives no direction to look in.
    if (dir.length() < 1e-6f) return;
    // Multiplied on the right, the offset turns about the axes of the look rotation, not the
    // world's.
    Quat look = Quat::look_rotation(dir) * offset_.of(rotation_offset);
    // The look is a world rotation but the setter takes a local one, so the parent's rotation is
    // taken out first.
    Quat local = self.parent() ? self.parent()->rotation().inverse() * look : look;
    // Weight 0 gives the rest rotation and 1 the full look. The blend starts from the rest
    // rotation, not the current one, so repeated calls do not drift.
    self.set_local_rotation(slerp(rest_.of(rotation_at_rest), local, clamp(weight, 0.f, 1.f)));
}

// ---- registration ----

namespace detail {
template <>
struct FieldTraits<AnimStates> {
    static constexpr FieldType type = FieldType::Json;
    static std::string from(const Value& v, AnimStates& m) {
        auto p = v.get<JsonValue>();
        // Catches both a value of another type and a JSON value that holds no document.
        if (!p || !p->j) return "expected a list of states";
        return parse_anim_states(*p->j, m);
    }
    static Value to(const AnimStates& m) { return m.source; }
};
}  // namespace detail

void register_component_types() {
    // Later calls return at once, so each type is added a single time.
    static bool done = false;
    if (done) return;
    done = true;
    Registry& r = registry();

    r.add<AudioSource>("AudioSource")
        .field("clip", &AudioSource::clip)
        .field("loop", &AudioSource::loop)
        .field("play_on_awake", &AudioSource::play_on_awake)
        .field("volume", &AudioSource::volume)
        .op("play", &AudioSource::play)
        .op("stop", &AudioSource::stop);

    r.add<ParticleSystem>("ParticleSystem")
        .field("duration", &ParticleSystem::duration)
        .field("looping", &ParticleSystem::looping)
        .field("play_on_awake", &ParticleSystem::play_on_awake)
        .op("play", &ParticleSystem::play)
        .op("stop", &ParticleSystem::stop);

    r.add<Animator>("Animator")
        .field("states", &Animator::states)
        .field("default_state", &Animator::default_state)
        .field("speed", &Animator::speed)
        .op("play", &Animator::play)
        .check([](const Animator& a, std::vector<std::string>& w) {
            // Only a warning: playing an unknown name does nothing, so a misspelt default would
            // otherwise leave the component idle without a sign.
            if (!a.default_state.empty() && !a.states.find(a.default_state))
                w.push_back("default_state \"" + a.default_state + "\" names no state");
        });

    r.add<Animation>("Animation")
        .field("states", &Animation::states)
        .field("default_state", &Animation::default_state)
        .field("play_automatically", &Animation::play_automatically)
        .op("play", &Animation::play)
        .op("stop", &Animation::stop)
        .check([](const Animation& a, std::vector<std::string>& w) {
            if (!a.default_state.empty() && !a.states.find(a.default_state))
                w.push_back("default_state \"" + a.default_state + "\" names no state");
        });

    r.add<MeshFilter>("MeshFilter").field("mesh", &MeshFilter::mesh).op("set_mesh", &MeshFilter::set_mesh);

    r.add<MeshRenderer>("MeshRenderer")
        .field("materials", &MeshRenderer::materials)
        .op("set_material", &MeshRenderer::set_material);

    r.add<SkinnedMeshRenderer>("SkinnedMeshRenderer")
        .field("mesh", &SkinnedMeshRenderer::mesh)
        .field("materials", &SkinnedMeshRenderer::materials)
        .field("blend_shape_weights", &SkinnedMeshRenderer::blend_shape_weights)
        .op("set_material", &SkinnedMeshRenderer::set_material);

    r.add<LookAtConstraint>("LookAtConstraint")
        .field("sources", &LookAtConstraint::sources)
        .field("source_weights", &LookAtConstraint::source_weights)
        .field("constraint_active", &LookAtConstraint::constraint_active)
        .field("weight", &LookAtConstraint::weight)
        .field("rotation_at_rest", &LookAtConstraint::rotation_at_rest)
        .field("rotation_offset", &LookAtConstraint::rotation_offset);

    r.add<Light>("Light").field("color", &Light::color).field("intensity", &Light::intensity);
}

}  // namespace morsel
