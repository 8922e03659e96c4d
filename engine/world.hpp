// The World runs the frame. One frame, in this order (everything added during a pass starts in
// the next pass that comes after it):
//   1. input       queued pointer events become this frame's pointer state
//   2. start       behaviours active since the last frame get on_start
//   3. physics     0..8 fixed steps on game time: on_physics_tick, bodies move, contacts found;
//                  contacts are delivered after each step, those left before those entered
//   4. pointer     press/drag/release on collision volumes, then user-interface pointer events
//   5. start       again, for objects created in 3 and 4
//   6. frame tick  on_frame_tick
//   7. routines    resume those whose wait is over
//   8. delayed     delayed calls whose time has come
//   9. tweens      advance; completion steps run here
//  10. end         destroys take effect, then a requested scene load
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/behaviour.hpp"
#include "engine/input.hpp"
#include "engine/join_list.hpp"
#include "engine/object.hpp"
#include "engine/random.hpp"

namespace morsel {

class World;
class TweenService;
class Physics;
class Ui;
class Camera;
class AudioSource;
struct AudioClip;
struct Services;

struct ProjectSettings {
    std::vector<std::string> build_list;  // index 0 the boot scene, index 1 the main menu
    float frame_rate = 60;                // the headless runner's fixed real frame rate
    float physics_rate = 50;              // fixed physics steps per game second
    int screen_width = 1080, screen_height = 1920;
    // The 3D and interface drawing size in pixels, scaled to the window; 0 for half the screen.
    int draw_width = 0, draw_height = 0;
    int frame_width() const { return draw_width > 0 ? draw_width : std::max(1, screen_width / 2); }
    int frame_height() const { return draw_height > 0 ? draw_height : std::max(1, screen_height / 2); }
};

// Where scenes and templates come from (the content loader, or a test).
class SceneSource {
public:
    virtual ~SceneSource() = default;
    // Builds the named scene's objects into the world; false when there is no such scene.
    virtual bool build_scene(World& w, const std::string& name) = 0;
    // Builds a template's objects as a prototype root (never active); nullptr when unknown.
    virtual Object* build_template(World& w, const std::string& name) = 0;
};

struct Time {
    double clock = 0;      // the player's clock: unscaled seconds since launch
    double game_time = 0;  // scaled seconds since launch
    float time_scale = 1;
    float delta = 0;           // this frame's game time
    float unscaled_delta = 0;  // this frame's real time
    float fixed_delta = 0.02f;
    uint64_t frame = 0;
    uint64_t physics_steps = 0;
};

class Scheduler {
public:
    explicit Scheduler(World& w) : world_(w) {}
    ~Scheduler();
    void start(Behaviour& owner, Routine r);
    void stop_all(const Behaviour& owner);
    void resume_due();
    size_t running() const;
    World& world() const { return world_; }

private:
    struct Entry {
        HandleId owner;
        Routine::Handle h;
        bool dead = false;
        // Inside its step (steps nest when a step starts a routine): a stop only marks it, and
        // its frame is destroyed once the step has suspended.
        bool running = false;
        bool stopped = false;
    };
    bool run(size_t i);  // resumes entry i; false once the routine is over
    void destroy(Entry& e);
    World& world_;
    std::vector<Entry> entries_;
};

class World {
public:
    explicit World(ProjectSettings settings = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // ---- objects ----
    Object* create_object(std::string name, Object* parent = nullptr);
    // Takes effect at the end of the frame.
    void destroy(Object* o);
    void destroy(Component* c);
    // Active objects only, hierarchy order.
    Object* find(std::string_view name) const;
    Object* find_with_tag(std::string_view tag) const;
    std::vector<Object*> find_all_with_tag(std::string_view tag) const;
    // Every object, active or not, in hierarchy order.
    void for_each_object(const std::function<void(Object&)>& fn, bool include_inactive = true) const;
    // The first object, in hierarchy order, that `pred` accepts; the walk stops there.
    Object* find_first(const std::function<bool(Object&)>& pred, bool include_inactive = true) const;
    Object* find_any(std::string_view name) const;  // active or not
    const ChildList& roots() const { return roots_; }
    // Deep copy; references inside the copied subtree are remapped to the copy.
    Object* instantiate(const Object& original, Object* parent = nullptr);
    // A template from the content's resources, copied into the scene.
    Object* instantiate_template(const std::string& name, Object* parent = nullptr);
    // A prototype built by a SceneSource; held for copying, never active.
    Object* create_prototype(std::string name);

    // ---- scenes ----
    void set_scene_source(SceneSource* s) { source_ = s; }
    // Takes effect at the end of the frame.
    void load_scene(const std::string& name);
    void load_scene(int build_index);
    const std::string& scene_name() const { return scene_name_; }
    int scene_index() const { return scene_index_; }
    // Loads now (start-up, tools, tests); returns false when the source has no such scene.
    bool load_scene_now(const std::string& name);
    std::function<void(const std::string& name, int index)> on_scene_loaded;
    // Objects are being built by a loader: lifecycle calls wait until the build is done.
    void begin_build() { ++building_; }
    void end_build();

    // ---- the frame ----
    void step(float real_seconds);
    void step_frames(int n) {
        for (int i = 0; i < n; ++i) step(1.f / settings_.frame_rate);
    }

    Time& time() { return time_; }
    const Time& time() const { return time_; }
    Input& input() { return input_; }
    Random& random() { return random_; }
    Scheduler& scheduler() { return scheduler_; }
    TweenService& tweens() { return *tweens_; }
    Physics& physics() { return *physics_; }
    Ui& ui() { return *ui_; }
    const ProjectSettings& settings() const { return settings_; }
    void set_services(Services* s) { services_ = s; }
    // Every sound this world's sources start, for the trace or a mixer. Empty by default.
    std::function<void(AudioSource&, const AudioClip&)> on_audio_play;
    Services& services() const { return *services_; }
    bool has_services() const { return services_ != nullptr; }

    // Delayed calls by operation name (game seconds).
    void invoke(Behaviour& b, std::string_view op, float seconds);
    void cancel_invokes(const Behaviour& b);

    // Re-evaluates lifecycle state below `o` after an activation, re-parent or enable change.
    void refresh(Object& o);
    void register_component(Component& c);
    // Moves on every refresh and finished build: whatever is cached on who is active is stale
    // once it changed.
    uint64_t activation_epoch() const { return activation_epoch_; }

    // ---- state of the code above the engine ----
    // One T for this world, made on first use (from the World when T takes one) and destroyed
    // with it, so two worlds in one process never share what a game keeps between scenes.
    template <class T>
    T& context() {
        auto& slot = contexts_[std::type_index(typeid(T))];
        if (!slot) {
            if constexpr (std::is_constructible_v<T, World&>)
                slot = std::shared_ptr<void>(std::make_shared<T>(*this));
            else
                slot = std::shared_ptr<void>(std::make_shared<T>());
        }
        return *static_cast<T*>(slot.get());
    }

private:
    friend class Object;
    friend class Camera;
    void run_starts();
    void physics_tick();
    void pointer_phase();
    void end_of_frame();
    void destroy_now(Object* o);
    void destroy_component_now(Component* c);
    void teardown(Behaviour& b);
    void notify(Behaviour& b, bool active_in_hierarchy);
    void unload_scene();

    Slots slots_;  // first in, last out: every handle of this world lives in it
    // After the slots, so a context's handles and its teardown still find this world's table.
    std::unordered_map<std::type_index, std::shared_ptr<void>> contexts_;
    ProjectSettings settings_;
    Time time_;
    Input input_;
    Random random_;
    Scheduler scheduler_;
    std::unique_ptr<TweenService> tweens_;
    std::unique_ptr<Physics> physics_;
    std::unique_ptr<Ui> ui_;
    Services* services_ = nullptr;
    SceneSource* source_ = nullptr;

    std::vector<std::unique_ptr<Object>> objects_;
    ChildList roots_;
    std::vector<Object*> prototypes_;
    std::unordered_map<std::string, Object*> templates_;
    // The behaviours each pass calls, in creation order, so no pass walks behaviours with nothing
    // to do: those whose type overrides a tick hook (TypeInfo), and those enabled but not yet
    // started. A teardown or a start leaves a null in place, so a pass in progress keeps its
    // indices; nulls are compacted at the end of the frame.
    struct Waiting {
        uint64_t seq;
        Behaviour* b;
    };
    // Enabled in between passes, a behaviour is appended and the list sorted at the next pass;
    // enabled during one, it goes to its place by creation order, so it starts in that pass
    // exactly when it comes after the one being started.
    void queue_start(Behaviour& b);
    static constexpr size_t kNoStartPass = SIZE_MAX;
    std::vector<Waiting> unstarted_;
    // A live behaviour waits at most once (teardowns, which leave extra nulls, run only at the
    // end of a frame or in a load), so unstarted_ keeps room for every live behaviour: the room is
    // made when a behaviour is created, and a view full of them switched on mid-frame grows nothing.
    size_t live_behaviours_ = 0;
    size_t start_cursor_ = kNoStartPass;  // the start pass's position in unstarted_
    bool starts_unsorted_ = false;
    uint64_t next_seq_ = 0;
    // A tick list entry: the behaviour's address, the low bit set while it is started and
    // enabled, so a pass reads only the behaviours it calls. set_ticking rewrites the entry on
    // every change of either flag; a teardown leaves 0.
    class TickEntry {
    public:
        TickEntry() = default;
        TickEntry(Behaviour* b, bool on) : bits_(reinterpret_cast<uintptr_t>(b) | uintptr_t{on}) {}
        Behaviour* behaviour() const { return reinterpret_cast<Behaviour*>(bits_ & ~uintptr_t{1}); }
        bool ticks() const { return bits_ & 1; }

    private:
        uintptr_t bits_ = 0;
    };
    void set_ticking(Behaviour& b);
    static void compact(std::vector<TickEntry>& list, uint32_t Behaviour::*slot);
    std::vector<TickEntry> physics_tickers_;
    std::vector<TickEntry> frame_tickers_;
    JoinList<Camera> cameras_;  // attached cameras, so finding the main one walks no scene
    std::vector<HandleId> pending_destroy_;
    std::vector<Component*> pending_component_destroy_;
    bool behaviours_dirty_ = false;  // a teardown left nulls in the lists
    bool starts_dirty_ = false;      // unstarted_ holds nulls or disabled behaviours
    int building_ = 0;
    uint64_t activation_epoch_ = 0;

    std::string scene_name_;
    int scene_index_ = -1;
    std::string pending_scene_;
    bool scene_requested_ = false;
    double physics_accumulator_ = 0;

    struct Delayed {
        HandleId owner;
        const OpInfo* op;
        double at;
    };
    std::vector<Delayed> delayed_;

    // Pointer press on a collision volume: whom the drag and release go to.
    HandleId pressed_object_{};
};

}  // namespace morsel
