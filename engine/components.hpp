// The engine's stand-ins for the platform components that behaviours drive: audio sources,
// particle systems, animators, meshes and renderers, look-at constraints and lights.
// They keep the state a behaviour can observe; sound and pixels belong to the renderer. Those
// that change over time (animators, look-at, audio and particle timing) tick in the frame tick.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/behaviour.hpp"

namespace morsel {

// Run-time state that a copy does not take: an instantiated copy of a playing source has not
// played yet, as a freshly loaded one.
template <class T>
struct Fresh {
    T v{};
    Fresh() = default;
    Fresh(const Fresh&) {}
    Fresh& operator=(const Fresh&) = delete;
    T* operator->() { return &v; }
    const T* operator->() const { return &v; }
};

// ---- audio and particles ----

class AudioSource : public Behaviour {
public:
    ClipRef clip;
    bool loop = false;
    bool play_on_awake = false;  // plays each time the source is enabled
    float volume = 1;

    // Starts `clip` from its beginning. A disabled or inactive source, or one without a clip,
    // plays nothing, as on the real platform.
    void play();
    void stop();
    // Plays `c` once over whatever this source plays; `clip` stays as it is.
    void play_one_shot(ClipRef c);
    // On the player's clock: sound is not slowed or sped up by the time scale.
    bool is_playing() const;

    void on_enable() override;
    void on_disable() override;

private:
    struct Playback {
        bool playing = false;
        double ends = 0;           // player's clock
        double one_shot_ends = 0;  // player's clock
    };
    Fresh<Playback> pb_;
};

class ParticleSystem : public Behaviour {
public:
    float duration = 5;  // game seconds
    bool looping = true;
    bool play_on_awake = false;  // plays each time the system is enabled

    void play();
    void stop();
    // On game time: a non-looping system ends `duration` game seconds after play.
    bool is_playing() const;
    // Game time of the last play(), for drawing where each particle is by now.
    double started_at() const { return pb_->started; }

    void on_enable() override;
    void on_disable() override;

private:
    struct Playback {
        bool playing = false;
        double started = 0;
    };
    Fresh<Playback> pb_;
};

// ---- authored animation ----

// What a track writes on its target.
enum class AnimProperty {
    Blend,  // a SkinnedMeshRenderer weight: "blend:<index>"
    Alpha,  // a Graphic's colour alpha
    LocalX,
    LocalY,
    LocalZ,
    ScaleX,
    ScaleY,
    ScaleZ,
    Scale,  // all three axes
    EulerX,
    EulerY,
    EulerZ,  // local Euler angles, degrees
    Active   // the target object is active while the value is 0.5 or more
};

struct AnimTrack {
    std::string target;  // child path below the animated object ("a/b"), "" for the object itself
    AnimProperty property = AnimProperty::LocalY;
    int index = 0;                              // blend-shape index for AnimProperty::Blend
    std::vector<std::pair<float, float>> keys;  // (seconds, value), times non-decreasing
    bool loop = false;                          // repeats with the period of its last key time
    // Linear between keys; the first value before the first key, the last one after the end.
    float value_at(double t) const;
};

// A call made once per play when the state's time reaches `time`.
struct AnimEvent {
    float time = 0;
    Binding binding;     // binding.target unused: the target is `target`, resolved at the call
    std::string target;  // child path, as for tracks
};

struct AnimState {
    std::string name;
    std::vector<AnimTrack> tracks;
    std::vector<AnimEvent> events;
    float length = 0;  // the latest key or event time
    bool loops() const;
};

// The states of an animator or a legacy animation, authored as a structure:
//   [{"name": "creamblend",
//     "tracks": [{"target": "", "property": "blend:0", "keyframes": [[0, 0], [2, 100]], "loop": false}],
//     "events": [{"time": 2, "binding": {"target": "", "component": "X", "op": "y", "arg": 1}}]}]
// or the same as an object keyed by state name. Event arguments are numbers, strings or booleans.
struct AnimStates {
    JsonValue source;
    std::vector<AnimState> states;
    const AnimState* find(std::string_view name) const;
};
// Fills `out` from an authored structure; returns why it does not fit, empty on success.
std::string parse_anim_states(const nlohmann::json& j, AnimStates& out);

// Plays states on an object's subtree; shared by Animator and Animation.
class StatePlayer {
public:
    void start(const AnimState& s, double at);
    void clear() { name_.clear(); }
    bool playing() const { return !name_.empty(); }
    const std::string& state() const { return name_; }
    double time() const { return time_; }
    // Moves the time on, writes every track and fires the events that are due. Returns false when
    // the state is gone (renamed, or stopped by an event).
    bool advance(Object& root, const AnimStates& states, double dt);

private:
    std::string name_;
    double time_ = 0;
    std::vector<char> fired_;
    unsigned serial_ = 0;  // changes on every start, so an event that restarts us ends this pass
};

// A state machine reduced to what the game uses: named states played by name, on game time,
// paused while disabled. A finished state keeps writing its last values, so a script that
// writes the same property must disable the animator first.
class Animator : public Behaviour {
public:
    AnimStates states;
    std::string default_state;  // played at start when nothing was played before; "" for none
    float speed = 1;

    // Switches to `name` from its start; playing the current state again keeps its time (a paused
    // state resumes). An unknown name does nothing.
    void play(std::string name);
    void play_from(std::string_view name, float seconds);
    const std::string& current_state() const { return player_->state(); }
    double state_time() const { return player_->time(); }

    void on_start() override;
    void on_frame_tick() override;

private:
    Fresh<StatePlayer> player_;
};

// The legacy animation component: plays a state from its start, stops at its end.
class Animation : public Behaviour {
public:
    AnimStates states;
    std::string default_state;
    bool play_automatically = false;  // plays `default_state` at start

    void play(std::string name);  // always from the start
    void stop();
    bool is_playing() const { return player_->playing(); }

    void on_start() override;
    void on_frame_tick() override;

private:
    Fresh<StatePlayer> player_;
};

// ---- meshes and renderers ----

class MeshFilter : public Component {
public:
    MeshRef mesh;
    void set_mesh(MeshRef m) { mesh = std::move(m); }
};

class MeshRenderer : public Component {
public:
    std::vector<MaterialRef> materials;
    MaterialRef material() const { return materials.empty() ? nullptr : materials[0]; }
    void set_material(MaterialRef m);  // the first slot
    // Puts a copy of the first slot's material in its place and returns it (null when there is
    // none), so a change to it shows on this renderer only, not on everything sharing the original.
    MaterialRef own_material();
};

class SkinnedMeshRenderer : public Component {
public:
    MeshRef mesh;
    std::vector<MaterialRef> materials;
    std::vector<float> blend_shape_weights;  // by shape index; unclamped, usually 0..100

    // 0 for a shape that was never written.
    float get_blend_shape_weight(int index) const;
    // Grows the list to the mesh's shape count, or further on demand. Negative indices are ignored.
    void set_blend_shape_weight(int index, float w);
    int blend_shape_count() const;
    MaterialRef material() const { return materials.empty() ? nullptr : materials[0]; }
    void set_material(MaterialRef m);
};

// ---- constraints and lights ----

struct ConstraintSource {
    Ref<Object> source;
    float weight = 1;
};

// Turns its object so that its forward (+Z) points at the weighted mean position of its live
// sources, blended with `rotation_at_rest` by `weight`. Sources are two parallel lists so content
// can write them as plain fields; a source without a weight has weight 1.
class LookAtConstraint : public Behaviour {
public:
    std::vector<Ref<Object>> sources;
    std::vector<float> source_weights;
    bool constraint_active = true;
    float weight = 1;         // 0 keeps the rest rotation, 1 looks fully at the sources
    Vec3 rotation_at_rest{};  // local Euler degrees
    Vec3 rotation_offset{};   // Euler degrees applied after looking

    size_t source_count() const { return sources.size(); }
    ConstraintSource get_source(size_t i) const;
    // Grows the lists when `i` is past the end.
    void set_source(size_t i, ConstraintSource s);
    size_t add_source(ConstraintSource s);
    void remove_source(size_t i);

    // Applies the constraint now; the frame tick calls it while enabled and active.
    void apply();
    void on_frame_tick() override { apply(); }

private:
    // The two authored angles rarely change but are turned into rotations every frame: each
    // keeps the last angles (compared bit for bit) and their rotation.
    struct EulerMemo {
        Vec3 degrees{};
        Quat rotation{};
        bool known = false;
        Quat of(Vec3 d);
    };
    EulerMemo rest_, offset_;
};

class Light : public Component {
public:
    Color color{1, 1, 1, 1};
    float intensity = 1;
};

// Called by register_engine_types().
void register_component_types();

}  // namespace morsel
