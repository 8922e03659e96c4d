// The tween pool and its per-frame pass (tween phase). Tweens live in a flat record array in
// creation order; ended records are compacted away at the end of each pass, so steady play
// reuses memory. No virtual or std::function call per step except for closure-backed floats.
#include <cctype>
#include <cstring>
#include <numbers>

#include "engine/detmath.hpp"
#include "engine/graphic.hpp"
#include "engine/object.hpp"
#include "engine/tween.hpp"
#include "engine/world.hpp"

namespace morsel {

// ---- easing ----

namespace {
constexpr float kPi = std::numbers::pi_v<float>;

inline float pow_in(float t, int n) {
    float r = t;
    for (int i = 1; i < n; ++i) r *= t;
    return r;
}
inline float pow_out(float t, int n) { return 1 - pow_in(1 - t, n); }
inline float pow_in_out(float t, int n) { return t < 0.5f ? pow_in(2 * t, n) / 2 : 1 - pow_in(2 - 2 * t, n) / 2; }

float bounce_out(float t) {
    constexpr float n = 7.5625f, d = 2.75f;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) return t -= 1.5f / d, n * t * t + 0.75f;
    if (t < 2.5f / d) return t -= 2.25f / d, n * t * t + 0.9375f;
    return t -= 2.625f / d, n * t * t + 0.984375f;
}

// Inlined into the tween pass; ease_value is the public face.
[[gnu::always_inline]] inline float ease_at(Ease e, float t) {
    constexpr float c1 = 1.70158f, c2 = c1 * 1.525f, c3 = c1 + 1;
    constexpr float c4 = 2 * kPi / 3, c5 = 2 * kPi / 4.5f;
    switch (e) {
        case Ease::Linear: return t;
        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return t * (2 - t);
        case Ease::InOutQuad: return pow_in_out(t, 2);
        case Ease::InCubic: return pow_in(t, 3);
        case Ease::OutCubic: return pow_out(t, 3);
        case Ease::InOutCubic: return pow_in_out(t, 3);
        case Ease::InQuart: return pow_in(t, 4);
        case Ease::OutQuart: return pow_out(t, 4);
        case Ease::InOutQuart: return pow_in_out(t, 4);
        case Ease::InQuint: return pow_in(t, 5);
        case Ease::OutQuint: return pow_out(t, 5);
        case Ease::InOutQuint: return pow_in_out(t, 5);
        case Ease::InSine: return 1 - render::det_cosf(t * kPi / 2);
        case Ease::OutSine: return render::det_sinf(t * kPi / 2);
        case Ease::InOutSine: return -(render::det_cosf(kPi * t) - 1) / 2;
        case Ease::InExpo: return t <= 0 ? 0 : render::det_exp2f(10 * t - 10);
        case Ease::OutExpo: return t >= 1 ? 1 : 1 - render::det_exp2f(-10 * t);
        case Ease::InOutExpo:
            if (t <= 0 || t >= 1) return t <= 0 ? 0 : 1;
            return t < 0.5f ? render::det_exp2f(20 * t - 10) / 2 : (2 - render::det_exp2f(-20 * t + 10)) / 2;
        case Ease::InCirc: return 1 - std::sqrt(std::fmax(0.f, 1 - t * t));
        case Ease::OutCirc: return std::sqrt(std::fmax(0.f, 1 - (t - 1) * (t - 1)));
        case Ease::InOutCirc:
            return t < 0.5f ? (1 - std::sqrt(std::fmax(0.f, 1 - 4 * t * t))) / 2
                            : (std::sqrt(std::fmax(0.f, 1 - (2 - 2 * t) * (2 - 2 * t))) + 1) / 2;
        case Ease::InBack: return c3 * t * t * t - c1 * t * t;
        case Ease::OutBack: return 1 + c3 * pow_in(t - 1, 3) + c1 * (t - 1) * (t - 1);
        case Ease::InOutBack:
            return t < 0.5f ? (4 * t * t * ((c2 + 1) * 2 * t - c2)) / 2
                            : ((2 * t - 2) * (2 * t - 2) * ((c2 + 1) * (t * 2 - 2) + c2) + 2) / 2;
        case Ease::InElastic:
            if (t <= 0 || t >= 1) return t <= 0 ? 0 : 1;
            return -render::det_exp2f(10 * t - 10) * render::det_sinf((t * 10 - 10.75f) * c4);
        case Ease::OutElastic:
            if (t <= 0 || t >= 1) return t <= 0 ? 0 : 1;
            return render::det_exp2f(-10 * t) * render::det_sinf((t * 10 - 0.75f) * c4) + 1;
        case Ease::InOutElastic:
            if (t <= 0 || t >= 1) return t <= 0 ? 0 : 1;
            return t < 0.5f ? -(render::det_exp2f(20 * t - 10) * render::det_sinf((20 * t - 11.125f) * c5)) / 2
                            : (render::det_exp2f(-20 * t + 10) * render::det_sinf((20 * t - 11.125f) * c5)) / 2 + 1;
        case Ease::InBounce: return 1 - bounce_out(1 - t);
        case Ease::OutBounce: return bounce_out(t);
        case Ease::InOutBounce: return t < 0.5f ? (1 - bounce_out(1 - 2 * t)) / 2 : (1 + bounce_out(2 * t - 1)) / 2;
    }
    return t;
}
}  // namespace

float ease_value(Ease e, float t) { return ease_at(e, t); }

bool parse_ease(std::string_view name, Ease& out) {
    static constexpr const char* kNames[] = {
        "linear",    "inquad",     "outquad",    "inoutquad",    "incubic",    "outcubic",  "inoutcubic", "inquart",
        "outquart",  "inoutquart", "inquint",    "outquint",     "inoutquint", "insine",    "outsine",    "inoutsine",
        "inexpo",    "outexpo",    "inoutexpo",  "incirc",       "outcirc",    "inoutcirc", "inback",     "outback",
        "inoutback", "inelastic",  "outelastic", "inoutelastic", "inbounce",   "outbounce", "inoutbounce"};
    std::string key;
    for (char c : name)
        if (c != '_' && c != '-' && c != ' ') key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (size_t i = 0; i < std::size(kNames); ++i)
        if (key == kNames[i]) return out = static_cast<Ease>(i), true;
    return false;
}

// ---- handles ----

bool Tween::active() const { return service_ && service_->is_active(*this); }

Tween& Tween::ease(Ease e) {
    if (int i = service_ ? service_->dense_of(*this) : -1; i >= 0) service_->hot_[i].ease = e;
    return *this;
}

// Tween's own setters reach the record's flags and state.
using S = TweenService;

Tween& Tween::loops(int n, LoopType type) {
    if (int i = service_ ? service_->dense_of(*this) : -1; i >= 0) {
        auto& h = service_->hot_[i];
        service_->cold_[index_].loops = n < 0 ? -1 : (n == 0 ? 1 : n);
        h.flags = static_cast<uint8_t>(h.flags & ~(S::kYoyo | S::kForever));
        h.flags |= static_cast<uint8_t>((type == LoopType::Yoyo ? S::kYoyo : 0) | (n < 0 ? S::kForever : 0));
    }
    return *this;
}

Tween& Tween::delay(float seconds) {
    if (int i = service_ ? service_->dense_of(*this) : -1; i >= 0 && service_->hot_[i].state == S::kWaiting)
        service_->hot_[i].elapsed = seconds > 0 ? seconds : 0;  // the delay, while waiting
    return *this;
}

Tween& Tween::on_complete(std::function<void()> fn) {
    if (active()) service_->cold_[index_].on_complete = std::move(fn);
    return *this;
}

Tween& Tween::id(std::string id) {
    if (active()) service_->cold_[index_].id = std::move(id);
    return *this;
}

void Tween::kill(bool complete) {
    if (service_) service_->kill(*this, complete);
}

// ---- the service ----

TweenService::TweenService(World& w) : world_(w) {
    // Room for a scene's usual tweens, so the first dozens made and ended never grow a list in a
    // frame that does nothing else.
    constexpr size_t kUsual = 64;
    hot_.reserve(kUsual);
    slot_of_.reserve(kUsual);
    slots_.reserve(kUsual);
    free_slots_.reserve(kUsual);
}
TweenService::~TweenService() = default;

int TweenService::dense_of(Tween t) const {
    if (t.service_ != this || t.index_ >= slots_.size() || slots_[t.index_].gen != t.gen_) return -1;
    return static_cast<int>(slots_[t.index_].dense);
}

bool TweenService::is_active(Tween t) const { return dense_of(t) >= 0; }

Tween TweenService::create(Kind kind, HandleId target, bool object_target, const float* end, int count, float duration,
                           TweenOptions&& o) {
    uint32_t slot;
    if (!free_slots_.empty()) {
        slot = free_slots_.back();
        free_slots_.pop_back();
    } else {
        slot = static_cast<uint32_t>(slots_.size());
        slots_.push_back({});
        cold_.emplace_back();
    }
    slots_[slot].dense = static_cast<uint32_t>(hot_.size());
    slot_of_.push_back(slot);
    Hot& h = hot_.emplace_back();
    h.kind = kind;
    h.target = target ? Slots::resolve(target, object_target) : nullptr;
    h.duration = duration > 0 ? duration : 0;
    h.elapsed = o.delay > 0 ? o.delay : 0;
    h.ease = o.ease;
    h.flags = static_cast<uint8_t>((object_target ? kObjectTarget : 0) | (o.loop_type == LoopType::Yoyo ? kYoyo : 0) |
                                   (o.loops < 0 ? kForever : 0));
    if (h.target) {
        World& w = object_target ? static_cast<Object*>(h.target)->world() : static_cast<Component*>(h.target)->world();
        if (!home_ && &w == &world_) {
            home_ = Slots::table(target.world);
            home_world_ = target.world;
        }
        // An object's transform lies past its name, tag and children, a few cache lines in: the
        // pass prefetches that line (the stale-pose flag a local write reads sits in it), not the first.
        if (object_target) h.target = &static_cast<Object*>(h.target)->lpos_;
    }
    if (home_ && target && target.world == home_world_) {
        h.index = target.index;
        h.gen = target.gen;
    } else if (target) {
        h.flags |= kForeign;
    }
    for (int c = 0; c < count; ++c) h.to[c] = end[c];
    if (keeps_inverse(kind)) h.to[3] = h.duration > 0 ? 1 / h.duration : 0;
    Cold& c = cold_[slot];
    c.on_complete = std::move(o.on_complete);
    c.id = std::move(o.id);
    c.target = target;
    c.loops = o.loops < 0 ? -1 : (o.loops == 0 ? 1 : o.loops);
    ++live_;
    return Tween(this, slot, slots_[slot].gen);
}

Tween TweenService::move(Ref<Object> t, Vec3 end, float duration, TweenOptions o) {
    if (!t) return {};
    float e[3] = {end.x, end.y, end.z};
    return create(Kind::Move, t.id(), true, e, 3, duration, std::move(o));
}

Tween TweenService::local_move(Ref<Object> t, Vec3 end, float duration, TweenOptions o) {
    if (!t) return {};
    float e[3] = {end.x, end.y, end.z};
    return create(Kind::LocalMove, t.id(), true, e, 3, duration, std::move(o));
}

Tween TweenService::local_move_axis(Ref<Object> t, int axis, float end, float duration, TweenOptions o) {
    if (!t || axis < 0 || axis > 2) return {};
    Tween tw = create(Kind::LocalAxis, t.id(), true, &end, 1, duration, std::move(o));
    hot_.back().flags |= static_cast<uint8_t>(axis << kAxisShift);
    return tw;
}

Tween TweenService::rotate(Ref<Object> t, Vec3 end, float duration, TweenOptions o) {
    if (!t) return {};
    float e[3] = {end.x, end.y, end.z};
    return create(Kind::Rotate, t.id(), true, e, 3, duration, std::move(o));
}

Tween TweenService::local_rotate(Ref<Object> t, Vec3 end, float duration, TweenOptions o) {
    if (!t) return {};
    float e[3] = {end.x, end.y, end.z};
    return create(Kind::LocalRotate, t.id(), true, e, 3, duration, std::move(o));
}

Tween TweenService::scale(Ref<Object> t, Vec3 end, float duration, TweenOptions o) {
    if (!t) return {};
    float e[3] = {end.x, end.y, end.z};
    return create(Kind::Scale, t.id(), true, e, 3, duration, std::move(o));
}

Tween TweenService::color(Ref<Graphic> t, Color end, float duration, TweenOptions o) {
    if (!t) return {};
    float e[4] = {end.r, end.g, end.b, end.a};
    return create(Kind::GraphicColor, t.id(), false, e, 4, duration, std::move(o));
}

Tween TweenService::fade(Ref<Graphic> t, float alpha, float duration, TweenOptions o) {
    if (!t) return {};
    return create(Kind::GraphicAlpha, t.id(), false, &alpha, 1, duration, std::move(o));
}

Tween TweenService::color(const MaterialRef& m, Color end, float duration, TweenOptions o) {
    float e[4] = {end.r, end.g, end.b, end.a};
    return material(Kind::MaterialColor, m, e, 4, duration, std::move(o));
}

Tween TweenService::fade(const MaterialRef& m, float alpha, float duration, TweenOptions o) {
    return material(Kind::MaterialAlpha, m, &alpha, 1, duration, std::move(o));
}

Tween TweenService::material(Kind kind, const MaterialRef& m, const float* end, int count, float duration,
                             TweenOptions&& o) {
    if (!m) return {};
    Tween tw = create(kind, {}, false, end, count, duration, std::move(o));
    hot_.back().target = m.get();
    cold_[tw.index_].material = m;
    return tw;
}

Tween TweenService::value(std::function<float()> get, std::function<void(float)> set, float end, float duration,
                          TweenOptions o) {
    return value_fn({}, false, std::move(get), std::move(set), end, duration, std::move(o));
}

Tween TweenService::value_fn(HandleId target, bool object_target, std::function<float()> get,
                             std::function<void(float)> set, float end, float duration, TweenOptions&& o) {
    if (!set) return {};
    Tween tw = create(Kind::FloatFunction, target, object_target, &end, 1, duration, std::move(o));
    cold_[tw.index_].get = std::move(get);
    cold_[tw.index_].set = std::move(set);
    return tw;
}

Tween TweenService::value_access(HandleId target, bool object_target, const FloatAccess* access, float end,
                                 float duration, TweenOptions&& o) {
    Tween tw = create(Kind::FloatAccess, target, object_target, &end, 1, duration, std::move(o));
    std::memcpy(&hot_.back().from[2], &access, sizeof access);
    return tw;
}

// The live target of record i, or nullptr once it is gone. Only the handle is checked here: a
// target whose destroy is pending this frame may still be written; finish() refuses it.
[[gnu::always_inline]] inline void* TweenService::resolve(size_t i) const {
    const Hot& h = hot_[i];
    if (h.gen) return home_->find(h.index, h.gen, h.flags & kObjectTarget);
    if (h.flags & kForeign) return Slots::resolve(cold_[slot_of_[i]].target, h.flags & kObjectTarget);
    if (on_material(h.kind)) return cold_[slot_of_[i]].material.expired() ? nullptr : h.target;
    return const_cast<TweenService*>(this);  // tied to nothing: always there
}

bool TweenService::has_handle(size_t i) const { return hot_[i].gen || (hot_[i].flags & kForeign); }

bool TweenService::targets(size_t i, HandleId target) const {
    const Hot& h = hot_[i];
    if (h.gen) return h.index == target.index && h.gen == target.gen && target.world == home_world_;
    return (h.flags & kForeign) && cold_[slot_of_[i]].target == target;
}

bool TweenService::doomed(size_t i, void* target) const {
    if (hot_[i].flags & kObjectTarget) return static_cast<Object*>(target)->destroying();
    if (has_handle(i)) return static_cast<Component*>(target)->object().destroying();
    return false;
}

namespace {
Object& as_object(void* p) { return *static_cast<Object*>(p); }
Graphic& as_graphic(void* p) { return *static_cast<Graphic*>(static_cast<Component*>(p)); }
Vec3 vec(const float* v) { return {v[0], v[1], v[2]}; }
float axis_of(Vec3 v, int a) { return a == 0 ? v.x : (a == 1 ? v.y : v.z); }
}  // namespace

// Reads the start value; the rotation kinds turn their end into the shorter way from it.
void TweenService::start(size_t i, void* target) {
    float v[4] = {};
    auto put3 = [&v](Vec3 p) { v[0] = p.x, v[1] = p.y, v[2] = p.z; };
    auto put4 = [&v](Color c) { v[0] = c.r, v[1] = c.g, v[2] = c.b, v[3] = c.a; };
    const Kind kind = hot_[i].kind;
    switch (kind) {
        case Kind::Move: put3(as_object(target).position()); break;
        case Kind::LocalMove: put3(as_object(target).local_position()); break;
        case Kind::LocalAxis:
            v[0] = axis_of(as_object(target).local_position(), (hot_[i].flags >> kAxisShift) & 3);
            break;
        case Kind::Rotate: put3(as_object(target).euler_angles()); break;
        case Kind::LocalRotate: put3(as_object(target).local_euler_angles()); break;
        case Kind::Scale: put3(as_object(target).local_scale()); break;
        case Kind::GraphicColor: put4(as_graphic(target).color); break;
        case Kind::GraphicAlpha: v[0] = as_graphic(target).color.a; break;
        case Kind::MaterialColor: put4(static_cast<Material*>(target)->color); break;
        case Kind::MaterialAlpha: v[0] = static_cast<Material*>(target)->color.a; break;
        case Kind::FloatAccess: v[0] = access_of(hot_[i])->get(target); break;
        case Kind::FloatFunction: {
            auto& get = cold_[slot_of_[i]].get;
            v[0] = get ? get() : 0.f;
            break;
        }
    }
    // A getter may have created tweens (hot_ moved) or ended this one.
    Hot& h = hot_[i];
    if (h.state == kDead) return;
    for (int c = 0, n = width(kind); c < n; ++c) h.from[c] = v[c];
    h.elapsed = 0;
    if (kind == Kind::Rotate || kind == Kind::LocalRotate)
        for (int c = 0; c < 3; ++c) h.to[c] = v[c] + wrap_degrees(h.to[c] - v[c]);
    h.state = kRunning;
}

// Writes the components of v the kind drives to the target.
template <TweenService::Kind K>
[[gnu::always_inline]] inline void TweenService::write(size_t i, void* target, const float* v) {
    if constexpr (K == Kind::Move) {
        as_object(target).set_position(vec(v));
    } else if constexpr (K == Kind::LocalMove) {
        as_object(target).set_local_position(vec(v));
    } else if constexpr (K == Kind::LocalAxis) {
        Object& o = as_object(target);
        Vec3 p = o.local_position();
        int a = (hot_[i].flags >> kAxisShift) & 3;
        (a == 0 ? p.x : (a == 1 ? p.y : p.z)) = v[0];
        o.set_local_position(p);
    } else if constexpr (K == Kind::Rotate) {
        as_object(target).set_euler_angles(vec(v));
    } else if constexpr (K == Kind::LocalRotate) {
        as_object(target).set_local_euler_angles(vec(v));
    } else if constexpr (K == Kind::Scale) {
        as_object(target).set_local_scale(vec(v));
    } else if constexpr (K == Kind::GraphicColor) {
        as_graphic(target).color = {v[0], v[1], v[2], v[3]};
    } else if constexpr (K == Kind::GraphicAlpha) {
        as_graphic(target).color.a = v[0];
    } else if constexpr (K == Kind::MaterialColor) {
        static_cast<Material*>(target)->color = {v[0], v[1], v[2], v[3]};
    } else if constexpr (K == Kind::MaterialAlpha) {
        static_cast<Material*>(target)->color.a = v[0];
    } else if constexpr (K == Kind::FloatAccess) {
        access_of(hot_[i])->set(target, v[0]);
    } else {
        // Cold records never move and slots are not reused before the pass ends, so the
        // closure stays put while it runs, even if it creates or ends tweens.
        cold_[slot_of_[i]].set(v[0]);
    }
}

template <class F>
decltype(auto) TweenService::with_kind(Kind k, F&& f) {
    using K = Kind;
    switch (k) {
        case K::Move: return f(std::integral_constant<K, K::Move>{});
        case K::LocalMove: return f(std::integral_constant<K, K::LocalMove>{});
        case K::LocalAxis: return f(std::integral_constant<K, K::LocalAxis>{});
        case K::Rotate: return f(std::integral_constant<K, K::Rotate>{});
        case K::LocalRotate: return f(std::integral_constant<K, K::LocalRotate>{});
        case K::Scale: return f(std::integral_constant<K, K::Scale>{});
        case K::GraphicColor: return f(std::integral_constant<K, K::GraphicColor>{});
        case K::GraphicAlpha: return f(std::integral_constant<K, K::GraphicAlpha>{});
        case K::MaterialColor: return f(std::integral_constant<K, K::MaterialColor>{});
        case K::MaterialAlpha: return f(std::integral_constant<K, K::MaterialAlpha>{});
        case K::FloatAccess: return f(std::integral_constant<K, K::FloatAccess>{});
        case K::FloatFunction: break;
    }
    return f(std::integral_constant<K, K::FloatFunction>{});
}

void TweenService::store(size_t i, void* target, const float* v) {
    with_kind(hot_[i].kind, [&](auto kind) { write<decltype(kind)::value>(i, target, v); });
}

// Writes the value the current loop ends on, then runs the completion step once.
void TweenService::finish(size_t i, void* target) {
    if (doomed(i, target)) return release(i);  // destroyed at the end of this frame: no completion
    const Hot& h = hot_[i];
    float v[4];
    const float* src = (h.flags & kBackwards) ? h.from : h.to;
    for (int c = 0; c < 4; ++c) v[c] = src[c];
    store(i, target, v);
    if (hot_[i].state == kDead) return;  // its own setter ended it
    std::function<void()> done = std::move(cold_[slot_of_[i]].on_complete);
    release(i);
    if (done) done();
}

// Ends record i now; its slot is reused only after the pass (see compact).
void TweenService::release(size_t i) {
    Hot& h = hot_[i];
    if (h.state == kDead) return;
    h.state = kDead;
    Slot& s = slots_[slot_of_[i]];
    if (++s.gen == 0) s.gen = 1;
    --live_;
    ++dead_;
}

void TweenService::kill_at(size_t i, bool complete) {
    if (hot_[i].state == kDead) return;
    void* target = complete ? resolve(i) : nullptr;
    if (!target) return release(i);  // a gone target never completes
    if (hot_[i].state == kWaiting) {
        start(i, target);
        if (hot_[i].state == kDead) return;
    }
    // Jump to the end of the last loop: a yoyo with an even number of loops left ends backwards.
    Hot& h = hot_[i];
    int32_t& loops = cold_[slot_of_[i]].loops;
    if (loops > 1 && (h.flags & kYoyo) && (loops - 1) % 2 == 1) h.flags ^= kBackwards;
    if (loops > 1) loops = 1;
    finish(i, target);
}

void TweenService::kill(Tween t, bool complete) {
    if (int i = dense_of(t); i >= 0) kill_at(static_cast<size_t>(i), complete);
}

int TweenService::kill_id(std::string_view id, bool complete) {
    int n = 0;
    for (size_t i = 0, end = hot_.size(); i < end; ++i)
        if (hot_[i].state != kDead && cold_[slot_of_[i]].id == id) kill_at(i, complete), ++n;
    return n;
}

int TweenService::kill_target(HandleId target, bool complete) {
    if (!target) return 0;
    int n = 0;
    for (size_t i = 0, end = hot_.size(); i < end; ++i)
        if (hot_[i].state != kDead && targets(i, target)) kill_at(i, complete), ++n;
    return n;
}

int TweenService::kill_target(const Material* target, bool complete) {
    if (!target) return 0;
    int n = 0;
    for (size_t i = 0, end = hot_.size(); i < end; ++i)
        if (hot_[i].state != kDead && on_material(hot_[i].kind) && hot_[i].target == target) kill_at(i, complete), ++n;
    return n;
}

// Drops dead records (keeping creation order) and only now frees their slots and closures, so
// nothing a running step can still see is ever reused under it.
void TweenService::compact() {
    if (dead_ == 0) return;
    size_t w = 0;
    for (size_t r = 0; r < hot_.size(); ++r) {
        uint32_t slot = slot_of_[r];
        if (hot_[r].state == kDead) {
            Cold& c = cold_[slot];
            c.on_complete = nullptr;
            c.get = nullptr;
            c.set = nullptr;
            c.material.reset();
            c.id.clear();
            c.target = {};
            free_slots_.push_back(slot);
            continue;
        }
        if (w != r) {
            hot_[w] = hot_[r];
            slot_of_[w] = slot;
        }
        slots_[slot].dense = static_cast<uint32_t>(w);
        ++w;
    }
    hot_.resize(w);
    slot_of_.resize(w);
    dead_ = 0;
}

// Counts down the delay of waiting record i and starts it: the part of this frame left after
// the delay, or -1 while it still waits or when its start ended it.
double TweenService::wait(size_t i, void* target, double dt) {
    Hot& h = hot_[i];
    double step = dt;
    if (h.elapsed > 0) {  // the delay, until the start
        h.elapsed -= dt;
        if (h.elapsed > kEps) return -1;
        step = h.elapsed < 0 ? -h.elapsed : 0;
    }
    start(i, target);
    return hot_[i].state == kDead ? -1 : step;
}

// Record i has reached the end of its loop: starts the next ones it covers; true when it was
// the last and the tween is done.
bool TweenService::wrap(size_t i) {
    Hot& h = hot_[i];
    int32_t forever = -1;
    int32_t& loops = (h.flags & kForever) ? forever : cold_[slot_of_[i]].loops;
    while (h.elapsed + kEps >= h.duration) {
        if (loops == 1) return true;
        if (loops > 0) --loops;
        if (h.flags & kYoyo) h.flags ^= kBackwards;
        if (h.duration <= 0 && loops < 0) {
            h.elapsed = 0;  // zero-length loops for ever: one a frame
            return false;
        }
        h.elapsed = h.elapsed > h.duration ? h.elapsed - h.duration : 0;
    }
    return false;
}

// One step of record i, of kind K.
template <TweenService::Kind K>
[[gnu::always_inline]] inline void TweenService::step(size_t i, double dt) {
    if (hot_[i].state == kDead) return;
    void* target = resolve(i);
    if (!target) return release(i);  // dropped silently
    double step = dt;
    if (hot_[i].state == kWaiting) [[unlikely]] {
        step = wait(i, target, dt);
        if (step < 0) return;
    }
    Hot& h = hot_[i];
    h.elapsed += step;
    float t;
    if (h.elapsed + kEps >= h.duration) [[unlikely]] {
        if (wrap(i)) return finish(i, target);
        t = h.duration > 0 ? static_cast<float>(h.elapsed) * inverse<K>(h) : 1.f;
    } else {
        t = static_cast<float>(h.elapsed) * inverse<K>(h);  // a loop not at its end has a duration
    }
    if (h.flags & kBackwards) t = 1 - t;
    // The default ease needs no table jump.
    const float p = h.ease == Ease::OutQuad ? t * (2 - t) : ease_at(h.ease, t);
    float v[4];
    for (int c = 0; c < width(K); ++c) v[c] = h.from[c] + (h.to[c] - h.from[c]) * p;
    write<K>(i, target, v);
}

void TweenService::step_access(size_t i, double dt) { step<Kind::FloatAccess>(i, dt); }

// Steps the records from i on while they are of kind K, so a run of one kind (the usual case:
// many tweens made by the same code) pays no dispatch per tween. Returns where the run ends.
// On handle targets the plain case (running, a target of this world, not at its loop's end)
// takes a loop that calls nothing but the ease and the write; any other record takes the general
// step, which does the same sums from the same state.
template <TweenService::Kind K>
size_t TweenService::run(size_t i, size_t n, double dt) {
    if constexpr (K > Kind::GraphicAlpha) {
        for (; i < n; ++i) {
            prefetch(i + kAhead, n);
            if (hot_[i].kind != K) return i;
            step<K>(i, dt);
        }
        return n;
    }
    // Set once, by the first tween on a target of this world, before any record uses it.
    const Slots* const home = home_;
    while (i < n) {
        for (; i < n; ++i) {
            prefetch(i + kAhead, n);
            Hot& h = hot_[i];
            if (h.kind != K) return i;
            void* target = plain_target(home, h);
            const double elapsed = h.elapsed + dt;
            if (!target || elapsed + kEps >= h.duration) [[unlikely]]
                break;
            h.elapsed = elapsed;
            const float t = plain_progress<K>(h, elapsed);
            const float p = h.ease == Ease::OutQuad ? t * (2 - t) : ease_at(h.ease, t);
            float v[4];
            for (int c = 0; c < width(K); ++c) v[c] = h.from[c] + (h.to[c] - h.from[c]) * p;
            write<K>(i, target, v);
        }
        if (i < n) step<K>(i++, dt);
    }
    return n;
}

void TweenService::advance(float game_seconds) {
    if (in_pass_) return;
    in_pass_ = true;
    const double dt = game_seconds;
    // Tweens created from here on (in completion steps) wait for the next pass.
    const size_t n = hot_.size();
    for (size_t i = 0; i < n;) {
        i = with_kind(hot_[i].kind, [&](auto kind) -> size_t {
            constexpr Kind K = decltype(kind)::value;
            if constexpr (K == Kind::FloatAccess)
                return access_of(hot_[i])->run(*this, i, n, dt);  // a run per accessor, its setter inlined
            else
                return run<K>(i, n, dt);
        });
    }
    in_pass_ = false;
    compact();
}

void TweenService::clear() {
    for (size_t i = 0; i < hot_.size(); ++i) release(i);
    if (!in_pass_) compact();
}

}  // namespace morsel
