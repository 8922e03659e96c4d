// The tweening service: animated changes of one value (position, rotation, scale, colour, alpha or
// any float) over game seconds, with ease, loops, start delay, completion step and id.
// It does not own its targets: they are weak handles, and a tween whose target is gone is dropped.
// Runs in the tween phase of the frame (after delayed calls); completion steps run inside it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/assets.hpp"
#include "engine/handle.hpp"
#include "engine/math.hpp"

namespace morsel {

class World;
class Object;
class Component;
class Graphic;

// clang-format off
enum class Ease : uint8_t {
    Linear,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InSine, OutSine, InOutSine,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InBack, OutBack, InOutBack,
    InElastic, OutElastic, InOutElastic,
    InBounce, OutBounce, InOutBounce,
};
// clang-format on
// Eased progress for linear progress `t` in 0..1; 0 maps to 0 and 1 to 1 (back and elastic
// overshoot on the way).
float ease_value(Ease e, float t);
// Case and separators are ignored: "OutQuad", "out_quad" and "outquad" all name OutQuad.
// Returns false (and leaves `out` alone) for an unknown name.
bool parse_ease(std::string_view name, Ease& out);

enum class LoopType : uint8_t { Restart, Yoyo };

// Options for a new tween; designated initialisers keep call sites short:
//   tweens.move(obj, {0, 2, 0}, 0.5f, {.ease = Ease::Linear, .delay = 1});
struct TweenOptions {
    Ease ease = Ease::OutQuad;
    int loops = 1;  // -1 plays for ever
    LoopType loop_type = LoopType::Restart;
    float delay = 0;  // game seconds before it starts (and reads its start value)
    std::string id{};
    std::function<void()> on_complete{};
};

class TweenService;

// A handle to one tween (slot index plus generation). It goes inactive once the tween has
// completed, been killed or been dropped; setters on an inactive handle do nothing.
// Handles are valid only while their World lives.
class Tween {
public:
    Tween() = default;
    bool active() const;
    explicit operator bool() const { return active(); }

    Tween& ease(Ease e);
    Tween& loops(int n, LoopType type = LoopType::Restart);
    Tween& delay(float seconds);  // game seconds; ignored once the tween has started
    Tween& on_complete(std::function<void()> fn);
    Tween& id(std::string id);
    // Ends it now. With `complete` its last value is written and its completion step runs.
    void kill(bool complete = false);

    bool operator==(const Tween& o) const { return index_ == o.index_ && gen_ == o.gen_; }

private:
    friend class TweenService;
    Tween(TweenService* s, uint32_t index, uint32_t gen) : service_(s), index_(index), gen_(gen) {}
    TweenService* service_ = nullptr;
    uint32_t index_ = 0, gen_ = 0;
};

class TweenService {
public:
    explicit TweenService(World& w);
    ~TweenService();
    TweenService(const TweenService&) = delete;
    TweenService& operator=(const TweenService&) = delete;

    // ---- transforms (world units, degrees, game seconds) ----
    Tween move(Ref<Object> target, Vec3 end, float duration, TweenOptions o = {});
    Tween local_move(Ref<Object> target, Vec3 end, float duration, TweenOptions o = {});
    // One axis of the local position: 0 x, 1 y, 2 z.
    Tween local_move_axis(Ref<Object> target, int axis, float end, float duration, TweenOptions o = {});
    Tween local_move_x(Ref<Object> t, float end, float duration, TweenOptions o = {}) {
        return local_move_axis(t, 0, end, duration, std::move(o));
    }
    Tween local_move_y(Ref<Object> t, float end, float duration, TweenOptions o = {}) {
        return local_move_axis(t, 1, end, duration, std::move(o));
    }
    Tween local_move_z(Ref<Object> t, float end, float duration, TweenOptions o = {}) {
        return local_move_axis(t, 2, end, duration, std::move(o));
    }
    // Fast rotation mode: each Euler axis turns the shorter way (its change wrapped into
    // -180..180), so turning to (0, 0, -360) from (0, 0, 0) does not move.
    Tween rotate(Ref<Object> target, Vec3 end_euler, float duration, TweenOptions o = {});
    // The same, towards a rotation given as a quaternion (read as its Euler angles).
    Tween rotate_quat(Ref<Object> target, Quat end, float duration, TweenOptions o = {}) {
        return rotate(target, end.to_euler(), duration, std::move(o));
    }
    Tween local_rotate(Ref<Object> target, Vec3 end_euler, float duration, TweenOptions o = {});
    Tween local_rotate_quat(Ref<Object> target, Quat end, float duration, TweenOptions o = {}) {
        return local_rotate(target, end.to_euler(), duration, std::move(o));
    }
    Tween scale(Ref<Object> target, Vec3 end, float duration, TweenOptions o = {});

    // ---- colours ----
    Tween color(Ref<Graphic> target, Color end, float duration, TweenOptions o = {});
    Tween fade(Ref<Graphic> target, float alpha, float duration, TweenOptions o = {});
    // Held weakly: a material nobody holds any more drops the tween.
    Tween color(const MaterialRef& target, Color end, float duration, TweenOptions o = {});
    // The material's alpha alone, so a colour tween on the same material can run beside it.
    Tween fade(const MaterialRef& target, float alpha, float duration, TweenOptions o = {});

    // ---- any float ----
    // A float read and written through `get(T&)` and `set(T&, float)`, alive while `target` is
    // (T is Object or a component type). Captureless lambdas take the fast path (no std::function
    // per step); other callables are wrapped. One line gives a module its own tween, e.g.
    //   tweens.value(Ref<Image>(img), [](Image& i) { return i.fill; },
    //                [](Image& i, float v) { i.fill = v; }, 1.f, 0.5f);
    template <class T, class Get, class Set>
    Tween value(Ref<T> target, Get get, Set set, float end, float duration, TweenOptions o = {});
    // A float behind two closures, tied to no target: it lives until it ends.
    Tween value(std::function<float()> get, std::function<void(float)> set, float end, float duration,
                TweenOptions o = {});

    // ---- ending ----
    void kill(Tween t, bool complete = false);
    // Every tween with this id (or on this target); returns how many were ended.
    int kill_id(std::string_view id, bool complete = false);
    int kill_target(HandleId target, bool complete = false);
    template <class T>
    int kill_target(const Ref<T>& target, bool complete = false) {
        return kill_target(target.id(), complete);
    }
    int kill_target(const Material* target, bool complete = false);

    bool is_active(Tween t) const;
    size_t running() const { return live_; }

    // Advances every tween by `game_seconds` (the World passes the scaled frame time). Tweens
    // created inside this call (in completion steps) start stepping in the next call.
    void advance(float game_seconds);
    // Drops every tween without completion steps (the World is going away).
    void clear();

private:
    friend class Tween;
    struct FloatAccess {
        float (*get)(void* target);
        void (*set)(void* target, float v);
        // Steps a run of records that share this table, with the setter inlined.
        size_t (*run)(TweenService& s, size_t i, size_t n, double dt);
    };
    static constexpr uint8_t kWaiting = 0, kRunning = 1, kDead = 2;
    // kForeign: a target of another world, resolved through its full handle in Cold. kForever
    // mirrors loops == -1, so an endless tween's loop ends never read Cold.
    static constexpr uint8_t kObjectTarget = 1, kYoyo = 2, kBackwards = 4, kForeign = 8, kForever = 64;
    static constexpr int kAxisShift = 4;  // two bits: the axis of a LocalAxis tween
    // Float time sums drift by a few ulps; a loop that is this close to its end has ended.
    static constexpr double kEps = 1e-6;
    // Targets are scattered over the heap; fetching a few records ahead hides most of the misses.
    static constexpr size_t kAhead = 8;
    // clang-format off
    enum class Kind : uint8_t {
        Move, LocalMove, LocalAxis, Rotate, LocalRotate, Scale,
        GraphicColor, GraphicAlpha, MaterialColor, MaterialAlpha, FloatAccess, FloatFunction,
    };
    // clang-format on
    // Everything a step reads or writes, in one cache line; what only a start, a loop's end or a
    // kill needs is in Cold.
    struct alignas(64) Hot {
        double elapsed = 0;      // game seconds into the current loop (double: long tweens stay exact);
                                 // while waiting, the delay left
        void* target = nullptr;  // the material; for a handle only a prefetch hint (a component, an
                                 // object's transform): the handle decides
        uint32_t index = 0;      // the target's handle in this world's table (gen 0: none there)
        uint32_t gen = 0;
        float duration = 0;
        Kind kind = Kind::Move;
        Ease ease = Ease::OutQuad;
        uint8_t state = 0;
        uint8_t flags = 0;
        // Only the components the kind drives are read or written; a float tween keeps its
        // FloatAccess table in from[2..3], and kinds narrower than four keep 1 / duration in to[3].
        float from[4] = {};
        float to[4] = {};  // the end value until the start, then the value a loop ends on
    };
    static_assert(sizeof(Hot) == 64);
    // What a step on an object, component or endless loop never touches (closures, materials,
    // starts, a finite loop's end and kills do).
    struct Cold {
        std::function<void()> on_complete;
        std::string id;
        std::function<float()> get;
        std::function<void(float)> set;
        std::weak_ptr<Material> material;
        HandleId target{};
        int32_t loops = 1;  // still to play, the current one included; -1 for ever
    };
    struct Slot {
        uint32_t dense = 0;
        uint32_t gen = 1;
    };
    // Cold records by slot, in blocks that never move, so a running closure stays put. Blocks are
    // large: making tweens does not strew small blocks among the objects made beside them, which
    // the pass then reaches through more pages.
    class ColdPool {
    public:
        Cold& operator[](size_t i) { return blocks_[i / kBlock][i % kBlock]; }
        const Cold& operator[](size_t i) const { return blocks_[i / kBlock][i % kBlock]; }
        void emplace_back() {
            if (size_ % kBlock == 0) blocks_.push_back(std::make_unique<Cold[]>(kBlock));
            ++size_;
        }

    private:
        static constexpr size_t kBlock = 256;
        std::vector<std::unique_ptr<Cold[]>> blocks_;
        size_t size_ = 0;
    };

    template <class T, class Get, class Set>
    struct Trampoline {
        static T& cast(void* p) {
            if constexpr (std::is_same_v<T, Object>)
                return *static_cast<Object*>(p);
            else
                return *static_cast<T*>(static_cast<Component*>(p));
        }
        static float get(void* p) { return Get{}(cast(p)); }
        static void set(void* p, float v) { Set{}(cast(p), v); }
        static size_t run(TweenService& s, size_t i, size_t n, double dt) { return s.run_access<Trampoline>(i, n, dt); }
        static constexpr FloatAccess table{&get, &set, &run};
    };

    Tween create(Kind kind, HandleId target, bool object_target, const float* end, int count, float duration,
                 TweenOptions&& o);
    Tween value_fn(HandleId target, bool object_target, std::function<float()> get, std::function<void(float)> set,
                   float end, float duration, TweenOptions&& o);
    Tween material(Kind kind, const MaterialRef& m, const float* end, int count, float duration, TweenOptions&& o);
    static bool on_material(Kind k) { return k == Kind::MaterialColor || k == Kind::MaterialAlpha; }
    // Calls f with std::integral_constant<Kind, k>: the one list of kinds the pass and the
    // setters dispatch on.
    template <class F>
    static decltype(auto) with_kind(Kind k, F&& f);
    // How many components of from and to the kind drives.
    static constexpr int width(Kind k) {
        if (k == Kind::GraphicColor || k == Kind::MaterialColor) return 4;
        return k <= Kind::Scale && k != Kind::LocalAxis ? 3 : 1;
    }
    // 1 / duration is the same float every frame: kinds that leave to[3] free keep it there, so
    // the step has no division on its critical path; colours divide and stay in one line.
    static constexpr bool keeps_inverse(Kind k) { return width(k) < 4; }
    template <Kind K>
    static float inverse(const Hot& h) {
        if constexpr (keeps_inverse(K))
            return h.to[3];
        else
            return 1 / h.duration;
    }
    Tween value_access(HandleId target, bool object_target, const FloatAccess* access, float end, float duration,
                       TweenOptions&& o);
    int dense_of(Tween t) const;
    static const FloatAccess* access_of(const Hot& h) {
        const FloatAccess* a;
        std::memcpy(&a, &h.from[2], sizeof a);
        return a;
    }
    void* resolve(size_t i) const;
    bool has_handle(size_t i) const;
    bool targets(size_t i, HandleId target) const;
    bool doomed(size_t i, void* target) const;
    double wait(size_t i, void* target, double dt);
    bool wrap(size_t i);
    void start(size_t i, void* target);
    void prefetch(size_t at, size_t n) const {
        if (at < n) __builtin_prefetch(hot_[at].target, 1);
    }
    // The plain loops' target: a running record's, on this world's table `home`; null sends the
    // record to the general step.
    static void* plain_target(const Slots* home, const Hot& h) {
        return h.state == kRunning && h.gen ? home->find(h.index, h.gen, h.flags & kObjectTarget) : nullptr;
    }
    // Progress inside a loop that has not reached its end, before the ease.
    template <Kind K>
    static float plain_progress(const Hot& h, double elapsed) {
        float t = static_cast<float>(elapsed) * inverse<K>(h);
        return h.flags & kBackwards ? 1 - t : t;
    }
    template <Kind K>
    void step(size_t i, double dt);
    void step_access(size_t i, double dt);
    template <Kind K>
    size_t run(size_t i, size_t n, double dt);
    template <class Access>
    size_t run_access(size_t i, size_t n, double dt);
    template <Kind K>
    void write(size_t i, void* target, const float* v);
    void store(size_t i, void* target, const float* v);
    void finish(size_t i, void* target);
    void release(size_t i);
    void kill_at(size_t i, bool complete);
    void compact();

    World& world_;
    // This world's handle table, found from the first target of this world; it outlives the
    // service, so the pass checks handles without the directory.
    const Slots* home_ = nullptr;
    uint32_t home_world_ = 0;
    std::vector<Hot> hot_;
    ColdPool cold_;
    std::vector<uint32_t> slot_of_;  // dense index -> slot
    std::vector<Slot> slots_;
    std::vector<uint32_t> free_slots_;
    size_t live_ = 0;
    size_t dead_ = 0;  // dead records waiting for compaction
    bool in_pass_ = false;
};

template <class T, class Get, class Set>
Tween TweenService::value(Ref<T> target, Get get, Set set, float end, float duration, TweenOptions o) {
    constexpr bool is_object = std::is_same_v<T, Object>;
    if (!target) return {};
    if constexpr (std::is_empty_v<Get> && std::is_empty_v<Set> && std::is_default_constructible_v<Get> &&
                  std::is_default_constructible_v<Set>) {
        (void)get, (void)set;
        return value_access(target.id(), is_object, &Trampoline<T, Get, Set>::table, end, duration, std::move(o));
    } else {
        return value_fn(
            target.id(), is_object, [target, get]() { return get(*target.get()); },
            [target, set](float v) { set(*target.get(), v); }, end, duration, std::move(o));
    }
}

// A run of float tweens that share one accessor. The plain case (running, a target of this
// world, not at its loop's end, the default or linear ease) is stepped here with the setter inlined; any other takes
// the general step, which does the same sums from the same state, so both give the same bits.
template <class Access>
size_t TweenService::run_access(size_t i, size_t n, double dt) {
    // Set once, by the first tween on a target of this world, before any record uses it.
    const Slots* const home = home_;
    while (i < n) {
        // Nothing here calls out but the setter, so the compiler can keep the list's address in a
        // register; the rare cases leave the loop for the general step.
        for (; i < n; ++i) {
            prefetch(i + kAhead, n);
            Hot& h = hot_[i];
            if (h.kind != Kind::FloatAccess || access_of(h) != &Access::table) return i;
            void* target = plain_target(home, h);
            const double elapsed = h.elapsed + dt;
            const bool plain_ease = h.ease == Ease::OutQuad || h.ease == Ease::Linear;
            if (!target || !plain_ease || elapsed + kEps >= h.duration) [[unlikely]]
                break;
            h.elapsed = elapsed;
            const float t = plain_progress<Kind::FloatAccess>(h, elapsed);
            const float p = h.ease == Ease::OutQuad ? t * (2 - t) : t;
            Access::set(target, h.from[0] + (h.to[0] - h.from[0]) * p);
        }
        if (i < n) step_access(i++, dt);
    }
    return n;
}

}  // namespace morsel
