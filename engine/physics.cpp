// Rigid-body integration, overlap tests, the contact set and raycasts. Runs in the physics phase
// (step) and on demand (raycasts, from the pointer phase or any behaviour). No collision response,
// no rotation from forces: bodies move, volumes overlap, behaviours are told.
#include "engine/physics.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>

#include "engine/world.hpp"

namespace morsel {

namespace {

Vec3 abs3(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
float comp(Vec3 v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

// Attached (id set), switched on, its object active, and in that world.
template <class C>
bool live(const C& c, const World& w) {
    return c.id() && c.active_and_enabled() && &c.world() == &w;
}

// A contact's volume by its id, or null once destroyed. Ids are never reused, so an id taken from
// a volume names that volume while it resolves: no cast through the hierarchy is needed.
Collider* volume_of(HandleId id) { return static_cast<Collider*>(Ref<Component>::from_id(id).get()); }

int depth_of(const Object& o) {
    int d = 0;
    for (const Object* p = o.parent(); p; p = p->parent()) ++d;
    return d;
}

}  // namespace

// ---- components ----

// Volumes and bodies join their world's lists once attached and leave them when destroyed.
void Collider::attached_to_world() {
    Physics& p = world().physics();
    serial_ = ++p.next_serial_;
    p.colliders_.add(this);
    p.live_stale_ = true;
    p.reserve_for_colliders();
    next_volume_ = object().volumes_;
    object().volumes_ = this;
}
Collider::~Collider() {
    if (!attached()) return;
    Physics& p = world().physics();
    p.colliders_.remove(this);
    p.live_stale_ = true;
    if (moved_at_) p.stale_poses_[moved_at_ - 1] = nullptr;
    for (Collider** at = &object().volumes_; *at; at = &(*at)->next_volume_)
        if (*at == this) {
            *at = next_volume_;
            break;
        }
}
void Collider::enabled_changed() {
    if (attached()) world().physics().live_stale_ = true;
}

bool Collider::live_in(const World& w) const { return live(*this, w); }

// Every clean-to-stale change of a pose comes here, from the object itself or an ancestor: a
// volume whose pose is clean hears of the next change, and the step reads the pose (cleaning it)
// of every volume it hears of, so none is missed.
void Object::volumes_moved() {
    Physics& p = world_->physics();
    for (Collider* v = volumes_; v; v = v->next_volume_) p.note_moved(*v);
}

void Physics::note_moved(Collider& c) {
    if (c.moved_at_) return;
    stale_poses_.push_back(&c);
    c.moved_at_ = static_cast<uint32_t>(stale_poses_.size());
}

Rigidbody* Collider::attached_rigidbody() const {
    for (const Object* o = &object(); o; o = o->parent())
        if (auto* b = o->get_component<Rigidbody>()) return b;
    return nullptr;
}

Rigidbody2D* Collider::attached_rigidbody_2d() const {
    for (const Object* o = &object(); o; o = o->parent())
        if (auto* b = o->get_component<Rigidbody2D>()) return b;
    return nullptr;
}

namespace {
// Splits a force into its per-second part (over one step) and its at-once part.
void add_to(Vec3& rate, Vec3& change, Vec3 f, ForceMode mode, float mass) {
    float m = mass > 0 ? mass : 1.f;
    switch (mode) {
        case ForceMode::Force: rate += f / m; break;
        case ForceMode::Acceleration: rate += f; break;
        case ForceMode::Impulse: change += f / m; break;
        case ForceMode::VelocityChange: change += f; break;
    }
}
}  // namespace

Rigidbody::Rigidbody(const Rigidbody& o)
    : Component(o),
      mass(o.mass),
      drag(o.drag),
      is_kinematic(o.is_kinematic),
      use_gravity(o.use_gravity),
      velocity(o.velocity) {}
Rigidbody::~Rigidbody() {
    if (!attached()) return;
    Physics& p = world().physics();
    p.bodies_.remove(this);
    p.live_stale_ = p.movers_stale_ = true;
    if (pushed_at_) p.pushed_[pushed_at_ - 1] = nullptr;
}
void Rigidbody::attached_to_world() {
    Physics& p = world().physics();
    p.bodies_.add(this);
    p.live_stale_ = p.movers_stale_ = true;
    p.reserve_for_colliders();
    p.note_pushed(*this);  // whatever was asked before it joined is taken or dropped next step
}
void Rigidbody::enabled_changed() {
    if (attached()) world().physics().movers_stale_ = true;
}
void Rigidbody::add_force(Vec3 f, ForceMode mode) {
    add_to(pending_rate_, pending_change_, f, mode, mass);
    if (attached()) world().physics().note_pushed(*this);
}

Rigidbody2D::Rigidbody2D(const Rigidbody2D& o)
    : Component(o),
      body_type(o.body_type),
      simulated(o.simulated),
      gravity_scale(o.gravity_scale),
      mass(o.mass),
      velocity(o.velocity) {}
Rigidbody2D::~Rigidbody2D() {
    if (!attached()) return;
    Physics& p = world().physics();
    p.bodies_2d_.remove(this);
    p.live_stale_ = p.movers_stale_ = true;
    if (pushed_at_) p.pushed_2d_[pushed_at_ - 1] = nullptr;
}
void Rigidbody2D::attached_to_world() {
    Physics& p = world().physics();
    p.bodies_2d_.add(this);
    p.live_stale_ = p.movers_stale_ = true;
    p.reserve_for_colliders();
    p.note_pushed(*this);
}
void Rigidbody2D::enabled_changed() {
    if (attached()) world().physics().movers_stale_ = true;
}
void Rigidbody2D::add_force(Vec3 f, ForceMode mode) {
    add_to(pending_rate_, pending_change_, {f.x, f.y, 0}, mode, mass);
    if (attached()) world().physics().note_pushed(*this);
}

void Physics::note_pushed(Rigidbody& b) {
    if (b.pushed_at_) return;
    pushed_.push_back(&b);
    b.pushed_at_ = static_cast<uint32_t>(pushed_.size());
}
void Physics::note_pushed(Rigidbody2D& b) {
    if (b.pushed_at_) return;
    pushed_2d_.push_back(&b);
    b.pushed_at_ = static_cast<uint32_t>(pushed_2d_.size());
}

// ---- shapes ----

void Collider::geometry(float out[6]) const {
    auto put = [&](Vec3 a, Vec3 b) {
        const float v[6] = {a.x, a.y, a.z, b.x, b.y, b.z};
        std::memcpy(out, v, sizeof v);
    };
    switch (kind_) {
        case Kind::Box:
            put(static_cast<const BoxCollider*>(this)->center.get(), static_cast<const BoxCollider*>(this)->size.get());
            break;
        case Kind::Sphere: {
            auto* s = static_cast<const SphereCollider*>(this);
            put(s->center.get(), {s->radius.get(), 0, 0});
            break;
        }
        case Kind::Box2D:
            put(static_cast<const BoxCollider2D*>(this)->offset.get(),
                static_cast<const BoxCollider2D*>(this)->size.get());
            break;
    }
}

const Physics::Shape& Physics::current_shape(Collider& c) {
    float geometry[6];
    c.geometry(geometry);
    if (!c.memo_valid_ || c.memo_pose_ != c.object().pose_generation() || !same_bits(geometry, c.memo_geometry_)) {
        c.memo_ = shape_of(c);
        c.memo_pose_ = c.object().pose_generation();
        std::memcpy(c.memo_geometry_, geometry, sizeof geometry);
        c.memo_valid_ = true;
        ++c.memo_stamp_;
    }
    return c.memo_;
}

Physics::Shape Physics::shape_of(Collider& c) {
    Shape s;
    s.collider = &c;
    s.kind = c.kind();
    const Object& o = c.object();
    s.object = &o;
    s.serial = c.serial_;
    Vec3 ls = abs3(o.lossy_scale());
    Quat q = o.rotation();
    switch (c.kind()) {
        case Collider::Kind::Box: {
            auto& b = static_cast<BoxCollider&>(c);
            s.center = o.transform_point(b.center.get());
            s.axis[0] = q.rotate({1, 0, 0});
            s.axis[1] = q.rotate({0, 1, 0});
            s.axis[2] = q.rotate({0, 0, 1});
            s.half = abs3(scale(b.size.get(), ls)) * 0.5f;
            Vec3 ext{};
            for (int j = 0; j < 3; ++j) ext += abs3(s.axis[j]) * comp(s.half, j);
            s.lo = s.center - ext;
            s.hi = s.center + ext;
            break;
        }
        case Collider::Kind::Sphere: {
            auto& sp = static_cast<SphereCollider&>(c);
            s.center = o.transform_point(sp.center.get());
            s.radius = std::fabs(sp.radius.get()) * std::max({ls.x, ls.y, ls.z});
            s.lo = s.center - Vec3{s.radius, s.radius, s.radius};
            s.hi = s.center + Vec3{s.radius, s.radius, s.radius};
            break;
        }
        case Collider::Kind::Box2D: {
            auto& b = static_cast<BoxCollider2D&>(c);
            s.center = o.transform_point({b.offset.x.get(), b.offset.y.get(), 0});
            s.center.z = 0;
            // Only the turn about Z counts in the plane.
            Vec3 r = q.rotate({1, 0, 0});
            r.z = 0;
            r = r.length() > 1e-6f ? r.normalized() : Vec3{1, 0, 0};
            s.axis[0] = r;
            s.axis[1] = {-r.y, r.x, 0};
            s.axis[2] = {0, 0, 1};
            s.half = {std::fabs(b.size.x.get() * ls.x) * 0.5f, std::fabs(b.size.y.get() * ls.y) * 0.5f, 0};
            Vec3 ext = abs3(s.axis[0]) * s.half.x + abs3(s.axis[1]) * s.half.y;
            s.lo = s.center - ext;
            s.hi = s.center + ext;
            break;
        }
    }
    return s;
}

namespace {

bool sphere_box(const Physics::Shape& s, const Physics::Shape& b) {
    Vec3 d = s.center - b.center, closest = b.center;
    for (int i = 0; i < 3; ++i) closest += b.axis[i] * clamp(dot(d, b.axis[i]), -comp(b.half, i), comp(b.half, i));
    Vec3 gap = s.center - closest;
    return dot(gap, gap) <= s.radius * s.radius;
}

// Separating axes of two oriented boxes: 3 + 3 face normals and 9 edge crossings.
bool box_box(const Physics::Shape& a, const Physics::Shape& b) {
    constexpr float kEps = 1e-6f;  // keeps near-parallel edge axes from giving false separations
    float r[3][3], ar[3][3], t[3];
    const Vec3 tv = b.center - a.center;
    const float ea[3] = {a.half.x, a.half.y, a.half.z}, eb[3] = {b.half.x, b.half.y, b.half.z};
    // Each of a's faces as soon as its row is known: a pair apart along one of them is let go
    // before the rest of the products are worked out.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r[i][j] = dot(a.axis[i], b.axis[j]);
            ar[i][j] = std::fabs(r[i][j]) + kEps;
        }
        t[i] = dot(tv, a.axis[i]);
        if (std::fabs(t[i]) > ea[i] + eb[0] * ar[i][0] + eb[1] * ar[i][1] + eb[2] * ar[i][2]) return false;
    }
    for (int j = 0; j < 3; ++j) {
        float ra = ea[0] * ar[0][j] + ea[1] * ar[1][j] + ea[2] * ar[2][j];
        if (std::fabs(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j]) > ra + eb[j]) return false;
    }
    for (int i = 0; i < 3; ++i) {
        int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            float ra = ea[i1] * ar[i2][j] + ea[i2] * ar[i1][j];
            float rb = eb[j1] * ar[i][j2] + eb[j2] * ar[i][j1];
            if (std::fabs(t[i2] * r[i1][j] - t[i1] * r[i2][j]) > ra + rb) return false;
        }
    }
    return true;
}

bool rect_rect(const Physics::Shape& a, const Physics::Shape& b) {
    Vec3 d = b.center - a.center;
    const Vec3 axes[4] = {a.axis[0], a.axis[1], b.axis[0], b.axis[1]};
    for (const Vec3& l : axes) {
        float ra = a.half.x * std::fabs(dot(a.axis[0], l)) + a.half.y * std::fabs(dot(a.axis[1], l));
        float rb = b.half.x * std::fabs(dot(b.axis[0], l)) + b.half.y * std::fabs(dot(b.axis[1], l));
        if (std::fabs(dot(d, l)) > ra + rb) return false;
    }
    return true;
}

// Ray against one shape; `d` is unit length. A shape that holds the origin is not hit.
bool ray_hit(const Physics::Shape& s, Vec3 o, Vec3 d, float& t_out, Vec3& n_out) {
    if (s.kind == Collider::Kind::Sphere) {
        Vec3 m = o - s.center;
        float b = dot(m, d), c = dot(m, m) - s.radius * s.radius;
        if (c <= 0 || b > 0) return false;
        float disc = b * b - c;
        if (disc < 0) return false;
        t_out = -b - std::sqrt(disc);
        n_out = (o + d * t_out - s.center).normalized();
        return true;
    }
    if (s.kind != Collider::Kind::Box) return false;
    Vec3 rel = o - s.center;
    float tmin = -std::numeric_limits<float>::infinity(), tmax = std::numeric_limits<float>::infinity();
    int axis = -1;
    float sign = 1;
    for (int i = 0; i < 3; ++i) {
        float oi = dot(rel, s.axis[i]), di = dot(d, s.axis[i]), h = comp(s.half, i);
        if (std::fabs(di) < 1e-12f) {
            if (std::fabs(oi) > h) return false;
            continue;
        }
        float t1 = (-h - oi) / di, t2 = (h - oi) / di;
        if (t1 > t2) std::swap(t1, t2);
        if (t1 > tmin) {
            tmin = t1;
            axis = i;
            sign = di > 0 ? -1.f : 1.f;
        }
        tmax = std::min(tmax, t2);
        if (tmin > tmax) return false;
    }
    if (axis < 0 || tmin < 0) return false;
    t_out = tmin;
    n_out = s.axis[axis] * sign;
    return true;
}

}  // namespace

bool Physics::overlap(const Shape& a, const Shape& b) {
    if (a.lo.x > b.hi.x || b.lo.x > a.hi.x || a.lo.y > b.hi.y || b.lo.y > a.hi.y) return false;
    if (a.kind == Collider::Kind::Box2D || b.kind == Collider::Kind::Box2D) return shapes_meet(a, b);
    if (a.lo.z > b.hi.z || b.lo.z > a.hi.z) return false;
    return shapes_meet(a, b);
}

bool Physics::shapes_meet(const Shape& a, const Shape& b) {
    using K = Collider::Kind;
    if (a.kind == K::Box2D || b.kind == K::Box2D) return a.kind == b.kind && rect_rect(a, b);
    if (a.kind == K::Sphere && b.kind == K::Sphere) {
        Vec3 d = a.center - b.center;
        float r = a.radius + b.radius;
        return dot(d, d) <= r * r;
    }
    if (a.kind == K::Sphere) return sphere_box(a, b);
    if (b.kind == K::Sphere) return sphere_box(b, a);
    return box_box(a, b);
}

// ---- the step ----

void Physics::step(float dt) {
    integrate(dt);
    find_contacts();
    // Leaving before entering, so a volume that moves from one trigger into another in a single
    // step is told in the order it happened.
    for (size_t i = 0; i < exits_.size(); ++i) deliver(exits_[i]);
    for (size_t i = 0; i < enters_.size(); ++i) deliver(enters_[i]);
    exits_.clear();
    enters_.clear();
}

void Physics::integrate(float dt) {
    // Targets first, then written parents before children, so a body under another moving body
    // lands where its own motion says and is not carried twice.
    moves_.clear();
    const uint64_t writes = volume_field_writes.load(std::memory_order_relaxed);
    if (movers_stale_ || movers_epoch_ != world_.activation_epoch() || movers_writes_ != writes) {
        movers_.clear();
        movers_2d_.clear();
        for (Rigidbody* b : bodies_.items())
            if (!b->is_kinematic && live(*b, world_)) movers_.push_back(b);
        for (Rigidbody2D* b : bodies_2d_.items())
            if (b->is_dynamic() && live(*b, world_)) movers_2d_.push_back(b);
        movers_stale_ = false;
        movers_epoch_ = world_.activation_epoch();
        movers_writes_ = writes;
    }
    for (Rigidbody* b : movers_) {
        Vec3 v = b->velocity + b->pending_change_ + b->pending_rate_ * dt;
        if (b->use_gravity) v.y += kGravity * dt;
        if (b->drag > 0) v = v * (1.f / (1.f + b->drag * dt));
        b->pending_rate_ = b->pending_change_ = {};
        Vec3 to = b->object().position() + v * dt;
        if (to.y < b->floor) {
            // Landed: it stops falling and slides on with its drag.
            to.y = b->floor;
            if (v.y < 0) v.y = 0;
        }
        b->velocity = v;
        moves_.push_back({&b->object(), to, depth_of(b->object()), moves_.size()});
    }
    for (Rigidbody2D* b : movers_2d_) {
        Vec3 v = b->velocity + b->pending_change_ + b->pending_rate_ * dt;
        v.y += kGravity * b->gravity_scale * dt;
        v.z = 0;
        b->pending_rate_ = b->pending_change_ = {};
        b->velocity = v;
        moves_.push_back({&b->object(), b->object().position() + v * dt, depth_of(b->object()), moves_.size()});
    }
    auto before = [](const Move& a, const Move& b) {
        return a.depth != b.depth ? a.depth < b.depth : a.order < b.order;
    };
    // Bodies that stay put only drop what was asked of them; the movers took theirs above.
    auto forget = [](auto& list) {
        for (auto* b : list)
            if (b) b->pending_rate_ = b->pending_change_ = {}, b->pushed_at_ = 0;
        list.clear();
    };
    forget(pushed_);
    forget(pushed_2d_);
    // Mostly bodies at one depth, already in order.
    if (!std::is_sorted(moves_.begin(), moves_.end(), before)) std::sort(moves_.begin(), moves_.end(), before);
    for (const Move& m : moves_) m.object->set_position(m.to);
}

bool Physics::contact_kind(const Shape& a, const Shape& b, bool is_2d, bool& trigger) {
    if (a.object == b.object) return false;
    bool dynamic = false;
    if (is_2d) {
        Rigidbody2D *ra = a.body_2d, *rb = b.body_2d;
        if ((ra && !ra->simulated) || (rb && !rb->simulated) || (ra && ra == rb)) return false;
        dynamic = (ra && ra->is_dynamic()) || (rb && rb->is_dynamic());
    } else {
        Rigidbody *ra = a.body, *rb = b.body;
        if (ra && ra == rb) return false;  // parts of one body never touch each other
        dynamic = (ra && !ra->is_kinematic) || (rb && !rb->is_kinematic);
    }
    trigger = a.trigger | b.trigger;
    return trigger || dynamic;
}

// `a` comes before `b` in the sweep's order: the box tests are not symmetric to the last bit, so
// the grid must hand every pair over the same way round as the sweep does. Callers have checked
// that the bounds meet (overlap() would check them again first, with the same result).
void Physics::test_pair(const Shape& a, const Shape& b, bool is_2d) {
    bool trigger = false;
    // Both are pure; the cheap one first: in a crowd most pairs could never make a contact.
    if (!contact_kind(a, b, is_2d, trigger) || !shapes_meet(a, b)) return;
    // The older first, chosen without a branch: either way round is as likely.
    const bool b_older = b.serial < a.serial;
    found_.push_back({b_older ? b.serial : a.serial, b_older ? a.serial : b.serial,
                      b_older ? b.live_index : a.live_index, b_older ? a.live_index : b.live_index, trigger, is_2d});
}

// What overlap() rejects first, on the compact copy: y and z (2D bounds have z = 0, never apart).
// All four compared without branching: which of them fails is hard to guess in a crowd.
bool Physics::yz_meet(const Bounds& a, const Bounds& b) {
    return !((a.lo_y > b.hi_y) | (b.lo_y > a.hi_y) | (a.lo_z > b.hi_z) | (b.lo_z > a.hi_z));
}

namespace {
// The sweep's order: lower x, then place, so it is one order whatever order the bounds come in.
template <class B>
bool sweeps_before(const B& a, const B& b) {
    return a.lo_x < b.lo_x || (a.lo_x == b.lo_x && a.shape < b.shape);
}
}  // namespace

void Physics::add_pairs(std::vector<Shape>& shapes, bool is_2d) {
    if (pair_changed(shapes, is_2d)) return;
    rest_list_[is_2d] = 0;  // made again only by a sweep in a true order, below
    // Sweep along x: after sorting by the lower x bound, a shape only meets those that start
    // before it ends. The bounds are copied in that order so the scan stays in one small array.
    sweep_.clear();
    bool finite_x = true;
    auto before = sweeps_before<SweepKey>;
    // A few volumes sort as fast as they are checked: only larger lists start from the last order.
    constexpr size_t kKeepOrderFrom = 64;
    std::vector<uint32_t>& last = last_order_[is_2d];
    const bool keep = shapes.size() >= kKeepOrderFrom;
    // After a step in which the last order did not help (volumes that reorder a lot), the next
    // few sort afresh.
    uint32_t& wait = order_rests_[is_2d];
    if (wait) --wait;
    if (keep && !wait && last_order_list_[is_2d] == live_lists_ && last.size() == shapes.size()) {
        for (uint32_t i : last) {
            sweep_.push_back({shapes[i].lo.x, i});
            finite_x &= !std::isnan(shapes[i].lo.x);
        }
        // Insertion from the last order, with a budget: a shuffle (teleports) takes the full sort.
        size_t budget = finite_x ? 8 * sweep_.size() + 64 : 0;
        for (size_t i = 1; i < sweep_.size() && budget; ++i)
            for (size_t j = i; j > 0 && budget && before(sweep_[j], sweep_[j - 1]); --j, --budget)
                std::swap(sweep_[j], sweep_[j - 1]);
        if (!budget) {
            std::sort(sweep_.begin(), sweep_.end(), before);
            wait = 16;
        }
    } else {
        for (uint32_t i = 0; i < shapes.size(); ++i) {
            sweep_.push_back({shapes[i].lo.x, i});
            finite_x &= !std::isnan(shapes[i].lo.x);
        }
        if (finite_x) std::sort(sweep_.begin(), sweep_.end(), before);
    }
    if (!finite_x) {  // no true order: as it always was, from the list's order
        sweep_.clear();
        for (uint32_t i = 0; i < shapes.size(); ++i) sweep_.push_back({shapes[i].lo.x, i});
        std::sort(sweep_.begin(), sweep_.end(), [](const SweepKey& x, const SweepKey& y) { return x.lo_x < y.lo_x; });
    }
    last_order_list_[is_2d] = 0;
    if (keep && finite_x) {
        last.clear();
        for (const SweepKey& k : sweep_) last.push_back(k.shape);
        last_order_list_[is_2d] = live_lists_;
    }
    sorted_.clear();
    alone_.clear();
    moved_.clear();
    moved_alone_.clear();
    bool ordered = true;  // no NaN in x: the order is a true order and a scan may stop early
    // The changed ones are listed apart only for the others to scan: not when all changed.
    const size_t changed_count = changed_at_[is_2d].size();
    const bool some_rest = changed_count < shapes.size();
    for (uint32_t i = 0; i < sweep_.size(); ++i) {
        const uint32_t shape = sweep_[i].shape;
        const Shape& s = shapes[shape];
        bool moving = is_2d ? s.body_2d && s.body_2d->is_dynamic() : s.body && !s.body->is_kinematic;
        sorted_.push_back({s.lo.x, s.hi.x, s.lo.y, s.hi.y, s.lo.z, s.hi.z, shape, i, s.trigger || moving,
                           changed_shape_[is_2d][shape] != 0});
        const Bounds& b = sorted_.back();
        if (b.alone) alone_.push_back(b);
        if (b.changed && some_rest) {
            moved_.push_back(b);
            if (b.alone) moved_alone_.push_back(b);
        }
        ordered = ordered && !std::isnan(s.lo.x) && !std::isnan(s.hi.x);
    }
    // In a crowd a shape's x range holds much of the crowd: a grid looks only nearby. Only the
    // changed volumes scan, so it is their count that makes the grid pay.
    if (changed_count >= grid_from_ && grid_pairs(shapes, is_2d)) return;
    auto check = [&](const Bounds& a, const Bounds& b) {
        ++candidates_;
        if ((a.changed || b.changed) && yz_meet(a, b)) test_pair(shapes[a.shape], shapes[b.shape], is_2d);
    };
    if (!ordered) {
        for (size_t i = 0; i < sorted_.size(); ++i) {
            const Bounds& a = sorted_[i];
            for (size_t j = i + 1; j < sorted_.size() && !(sorted_[j].lo_x > a.hi_x); ++j) {
                const Bounds& b = sorted_[j];
                if (!(a.alone || b.alone)) continue;
                // Without a true order in x, a.lo_x <= b.hi_x is not given.
                if (a.lo_x > b.hi_x) {
                    ++candidates_;
                    continue;
                }
                check(a, b);
            }
        }
        return;
    }
    // Only pairs with a trigger or a moving body can touch, and most volumes are neither: such a
    // volume scans only the ones after it that are (alone_, same order). The lists are read
    // through locals: test_pair adds to found_, so members would be read again at every step.
    const Bounds *all = sorted_.data(), *alone = alone_.data();
    const size_t n_all = sorted_.size(), n_alone = alone_.size();
    const Shape* shape = shapes.data();
    size_t candidates = 0;
    // The candidates that meet in y and z are gathered first and tested after: whether one
    // meets is a coin toss in a crowd, and a branch on it would be guessed wrong half the time.
    meets_.resize(n_all);
    uint32_t* meets = meets_.data();
    auto scan = [&](const Bounds& a, const Bounds* from, const Bounds* end) {
        size_t m = 0;
        const Bounds* b = from;
        for (; b != end && b->lo_x <= a.hi_x; ++b) {
            meets[m] = b->shape;
            m += yz_meet(a, *b) & (a.changed | b->changed);
        }
        candidates += static_cast<size_t>(b - from);
        for (size_t k = 0; k < m; ++k) test_pair(shape[a.shape], shape[meets[k]], is_2d);
    };
    // A volume that did not change scans only the changed ones after it: its pairs with the
    // others keep the last step's answer, so a field of resting volumes costs a walk, not a scan.
    const Bounds *moved = moved_.data(), *moved_alone = moved_alone_.data();
    const size_t n_moved = moved_.size(), n_moved_alone = moved_alone_.size();
    for (size_t i = 0, next = 0, next_moved = 0, next_moved_alone = 0; i < n_all; ++i) {
        const Bounds& a = all[i];
        if (a.changed) {
            while (next < n_alone && alone[next].rank <= i) ++next;
            if (a.alone)
                scan(a, all + i + 1, all + n_all);
            else
                scan(a, alone + next, alone + n_alone);
        } else {
            while (next_moved < n_moved && moved[next_moved].rank <= i) ++next_moved;
            while (next_moved_alone < n_moved_alone && moved_alone[next_moved_alone].rank <= i) ++next_moved_alone;
            if (a.alone)
                scan(a, moved + next_moved, moved + n_moved);
            else
                scan(a, moved_alone + next_moved_alone, moved_alone + n_moved_alone);
        }
    }
    candidates_ += candidates;
    // Kept for the next step only where few changed in this one: a crowd that moves as a whole
    // would only copy it.
    if (changed_count * 8 <= sorted_.size()) keep_rest(is_2d);
}

void Physics::keep_rest(bool is_2d) {
    std::vector<Bounds>& rest = rest_[is_2d];
    rest.swap(sorted_);  // made afresh by the next sweep
    std::vector<uint32_t>& at = rest_at_[is_2d];
    at.resize(rest.size());
    double reach = 0;
    for (uint32_t r = 0; r < rest.size(); ++r) {
        at[rest[r].shape] = r;
        reach = std::max(reach, static_cast<double>(rest[r].hi_x) - static_cast<double>(rest[r].lo_x));
    }
    rest_reach_[is_2d] = reach;
    rest_list_[is_2d] = live_lists_;
}

// The sweep's pairs when few volumes changed: each changed one against the kept bounds of the
// others near it in x, and the changed ones among themselves, each pair handed over in the
// sweep's order and met under the sweep's rule (the later one starts before the earlier ends).
// False (sweep them all) when there is no kept order or too many changed.
bool Physics::pair_changed(std::vector<Shape>& shapes, bool is_2d) {
    std::vector<Bounds>& rest = rest_[is_2d];
    const std::vector<uint32_t>& changed = changed_at_[is_2d];
    const size_t n = shapes.size();
    if (rest_list_[is_2d] != live_lists_ || rest.size() != n || changed.size() * 8 > n || changed.size() >= grid_from_)
        return false;
    fresh_.clear();
    for (uint32_t i : changed) {
        const Shape& s = shapes[i];
        if (std::isnan(s.lo.x) || std::isnan(s.hi.x)) return false;
        const bool moving = is_2d ? s.body_2d && s.body_2d->is_dynamic() : s.body && !s.body->is_kinematic;
        fresh_.push_back({s.lo.x, s.hi.x, s.lo.y, s.hi.y, s.lo.z, s.hi.z, i, 0, s.trigger || moving, true});
    }
    std::sort(fresh_.begin(), fresh_.end(), sweeps_before<Bounds>);
    const Shape* shape = shapes.data();
    const uint8_t* changed_shape = changed_shape_[is_2d].data();
    size_t candidates = 0;
    const double reach = rest_reach_[is_2d];
    for (const Bounds& c : fresh_) {
        // One that starts further left than the widest extent cannot reach c.
        const double from_x = static_cast<double>(c.lo_x) - reach * (1 + 1e-6) - 1e-30;
        auto it = std::lower_bound(rest.begin(), rest.end(), from_x,
                                   [](const Bounds& b, double x) { return static_cast<double>(b.lo_x) < x; });
        for (; it != rest.end() && it->lo_x <= c.hi_x; ++it) {
            const Bounds& b = *it;
            if (changed_shape[b.shape]) continue;  // met below, with its new bounds
            ++candidates;
            const bool c_first = sweeps_before(c, b);
            if (!c_first && c.lo_x > b.hi_x) continue;
            if (!(c.alone || b.alone) || !yz_meet(c, b)) continue;
            if (c_first)
                test_pair(shape[c.shape], shape[b.shape], is_2d);
            else
                test_pair(shape[b.shape], shape[c.shape], is_2d);
        }
    }
    for (size_t i = 0; i < fresh_.size(); ++i)
        for (size_t j = i + 1; j < fresh_.size() && fresh_[j].lo_x <= fresh_[i].hi_x; ++j) {
            ++candidates;
            const Bounds &a = fresh_[i], &b = fresh_[j];
            if ((a.alone || b.alone) && yz_meet(a, b)) test_pair(shape[a.shape], shape[b.shape], is_2d);
        }
    candidates_ += candidates;
    // The changed ones' new bounds in place, each moved along to where it now belongs (the rest
    // stays in order meanwhile), with a budget: a shuffle (teleports) takes the full sort.
    std::vector<uint32_t>& at = rest_at_[is_2d];
    double& reach_now = rest_reach_[is_2d];
    size_t budget = 8 * n + 64;
    for (const Bounds& c : fresh_) {
        size_t r = at[c.shape];
        rest[r] = c;
        // Only ever widened: a reach too wide costs a longer look, never a missed pair.
        reach_now = std::max(reach_now, static_cast<double>(c.hi_x) - static_cast<double>(c.lo_x));
        for (; budget && r > 0 && sweeps_before(rest[r], rest[r - 1]); --r, --budget) {
            std::swap(rest[r], rest[r - 1]);
            at[rest[r].shape] = static_cast<uint32_t>(r);
        }
        for (; budget && r + 1 < n && sweeps_before(rest[r + 1], rest[r]); ++r, --budget) {
            std::swap(rest[r], rest[r + 1]);
            at[rest[r].shape] = static_cast<uint32_t>(r);
        }
        at[rest[r].shape] = static_cast<uint32_t>(r);
    }
    if (!budget) {
        std::sort(rest.begin(), rest.end(), sweeps_before<Bounds>);
        for (uint32_t r = 0; r < n; ++r) at[rest[r].shape] = r;
    }
    return true;
}

// Each shape goes into the cell of its lower corner; cells are a little wider than any shape
// in them, so shapes whose bounds meet sit in the same or neighbouring cells. Each cell is
// swept against itself and its 13 neighbours ahead of it (the other 13 see it from their side),
// so every pair is met once. Each cell's list keeps the sweep order, and a pair is handed over
// lower rank first, exactly as the sweep would. Shapes much larger than most are checked against
// all. The found contacts are sorted afterwards, so the order pairs are met in does not matter.
// False (use the sweep) when a bound is not finite.
bool Physics::grid_pairs(std::vector<Shape>& shapes, bool is_2d) {
    const size_t n = sorted_.size();
    double origin[3] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::infinity()};
    double total = 0;
    extent_.clear();
    for (const Bounds& b : sorted_) {
        for (float v : {b.lo_x, b.hi_x, b.lo_y, b.hi_y, b.lo_z, b.hi_z})
            if (!std::isfinite(v)) return false;
        origin[0] = std::min(origin[0], static_cast<double>(b.lo_x));
        origin[1] = std::min(origin[1], static_cast<double>(b.lo_y));
        origin[2] = std::min(origin[2], static_cast<double>(b.lo_z));
        extent_.push_back(std::max({b.hi_x - b.lo_x, b.hi_y - b.lo_y, b.hi_z - b.lo_z}));
        total += extent_.back();
    }
    // Shapes over four times a middling one are few and checked against all; the cell fits
    // every other one.
    big_.clear();
    std::copy(extent_.begin(), extent_.end(), std::back_inserter(scratch_));
    std::nth_element(scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(n / 2), scratch_.end());
    double typical = scratch_[n / 2];
    scratch_.clear();
    if (!(typical > 0)) typical = total / static_cast<double>(n);
    if (!(typical > 0)) typical = 1;  // all points
    double widest = 0;
    for (uint32_t r = 0; r < n; ++r) {
        if (extent_[r] > 4 * typical)
            big_.push_back(r);
        else
            widest = std::max(widest, static_cast<double>(extent_[r]));
    }
    const double cell = std::max(widest, typical) * 1.01;
    const double inv = 1 / cell;
    if (!std::isfinite(inv) || !(inv > 0)) return false;
    // Monotonic in v, so far-out shapes only crowd the edge cell, never miss a neighbour.
    constexpr int64_t kLast = (int64_t{1} << 20) - 1;
    auto coord = [&](float v, int k) {
        return static_cast<int64_t>(std::min(std::floor((static_cast<double>(v) - origin[k]) * inv), double(kLast)));
    };
    auto key_of = [](int64_t x, int64_t y, int64_t z) {
        return static_cast<uint64_t>(x) << 42 | static_cast<uint64_t>(y) << 21 | static_cast<uint64_t>(z);
    };
    // Cells by open addressing: key -> cell number, first seen first.
    size_t slots = 16;
    while (slots < 2 * n) slots *= 2;
    const uint64_t mask = slots - 1;
    // The slot is the product's top bits: every bit of the key (x sits at bit 42) reaches them,
    // where lower bits of the product never see x.
    const int shift = 64 - std::countr_zero(slots);
    auto slot_of = [shift](uint64_t key, uint64_t) {
        return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift);
    };
    constexpr uint64_t kEmpty = ~uint64_t{0};
    cell_key_.clear();
    cell_start_.clear();
    shape_cell_.assign(n, 0);
    // Each shape's cell, and the cells' extent: neighbours outside it are known empty without a
    // look (a flat layout has one layer of cells, so nine of the thirteen are never looked up).
    int64_t low_x = kLast, top_x = 0, low_y = kLast, top_y = 0, low_z = kLast, top_z = 0;
    shape_xyz_.resize(3 * n);
    size_t next_big = 0;
    for (uint32_t r = 0; r < n; ++r) {
        if (next_big < big_.size() && big_[next_big] == r) {
            ++next_big;
            shape_cell_[r] = UINT32_MAX;
            continue;
        }
        const Bounds& b = sorted_[r];
        const int64_t cx = coord(b.lo_x, 0), cy = coord(b.lo_y, 1), cz = coord(b.lo_z, 2);
        low_x = std::min(low_x, cx), top_x = std::max(top_x, cx);
        low_y = std::min(low_y, cy), top_y = std::max(top_y, cy);
        low_z = std::min(low_z, cz), top_z = std::max(top_z, cz);
        shape_xyz_[3 * r] = static_cast<uint32_t>(cx);
        shape_xyz_[3 * r + 1] = static_cast<uint32_t>(cy);
        shape_xyz_[3 * r + 2] = static_cast<uint32_t>(cz);
    }
    // Cells found by their place in a box of all of them where that box is small (a crowd fills
    // most of it), else by open addressing.
    const int64_t span_y = top_y - low_y + 1, span_z = top_z - low_z + 1;
    const bool dense = low_x <= top_x && (top_x - low_x + 1) * span_y * span_z <= static_cast<int64_t>(4 * n + 64);
    auto dense_at = [&](int64_t x, int64_t y, int64_t z) {
        return static_cast<size_t>(((x - low_x) * span_y + (y - low_y)) * span_z + (z - low_z));
    };
    if (dense)
        dense_cell_.assign(static_cast<size_t>((top_x - low_x + 1) * span_y * span_z), UINT32_MAX);
    else {
        slot_key_.assign(slots, kEmpty);
        slot_cell_.resize(slots);
    }
    auto find = [&](uint64_t key) -> size_t {
        size_t s = slot_of(key, mask);
        while (slot_key_[s] != kEmpty && slot_key_[s] != key) s = (s + 1) & mask;
        return s;
    };
    // A cell's number, or UINT32_MAX when it holds nothing.
    auto cell_at = [&](int64_t x, int64_t y, int64_t z) -> uint32_t {
        if (dense) return dense_cell_[dense_at(x, y, z)];
        const size_t s = find(key_of(x, y, z));
        return slot_key_[s] == kEmpty ? UINT32_MAX : slot_cell_[s];
    };
    for (uint32_t r = 0; r < n; ++r) {
        if (shape_cell_[r] == UINT32_MAX) continue;
        const int64_t cx = shape_xyz_[3 * r], cy = shape_xyz_[3 * r + 1], cz = shape_xyz_[3 * r + 2];
        const uint64_t key = key_of(cx, cy, cz);
        uint32_t* cell = nullptr;
        if (dense) {
            cell = &dense_cell_[dense_at(cx, cy, cz)];
        } else {
            const size_t s = find(key);
            if (slot_key_[s] == kEmpty) {
                slot_key_[s] = key;
                slot_cell_[s] = UINT32_MAX;
            }
            cell = &slot_cell_[s];
        }
        if (*cell == UINT32_MAX) {
            *cell = static_cast<uint32_t>(cell_key_.size());
            cell_key_.push_back(key);
            cell_start_.push_back(0);
            cell_start_.push_back(0);
        }
        shape_cell_[r] = *cell;
        ++cell_start_[2 * *cell + (sorted_[r].alone ? 0 : 1)];
    }
    // Counts to starts, then fill each cell's two lists (triggers and moving bodies, then the
    // rest: only pairs with one of the first can touch) in sweep order.
    const size_t cells = cell_key_.size();
    cell_start_.push_back(0);
    for (size_t c = 0, at = 0; c <= 2 * cells; ++c) {
        size_t count = cell_start_[c];
        cell_start_[c] = static_cast<uint32_t>(at);
        at += count;
    }
    celled_.resize(n - big_.size());
    cell_fill_.assign(cell_start_.begin(), cell_start_.end() - 1);
    for (uint32_t r = 0; r < n; ++r)
        if (shape_cell_[r] != UINT32_MAX)
            celled_[cell_fill_[2 * shape_cell_[r] + (sorted_[r].alone ? 0 : 1)]++] = sorted_[r];

    auto check = [&](const Bounds& a, const Bounds& b) {
        if (!(a.changed || b.changed)) return;  // counted as the sweep counts: pairs it would scan
        ++candidates_;
        if (!(a.alone || b.alone) || !yz_meet(a, b)) return;
        if (a.rank < b.rank)
            test_pair(shapes[a.shape], shapes[b.shape], is_2d);
        else
            test_pair(shapes[b.shape], shapes[a.shape], is_2d);
    };
    // Two lists sorted by lower x: walk them merged; each shape meets the other list's shapes
    // that start before it ends and are not yet passed.
    auto sweep_two = [&](uint32_t a0, uint32_t a1, uint32_t b0, uint32_t b1) {
        uint32_t i = a0, j = b0;
        while (i < a1 && j < b1) {
            if (celled_[i].lo_x <= celled_[j].lo_x) {
                const Bounds& a = celled_[i++];
                for (uint32_t k = j; k < b1 && celled_[k].lo_x <= a.hi_x; ++k) check(a, celled_[k]);
            } else {
                const Bounds& b = celled_[j++];
                for (uint32_t k = i; k < a1 && celled_[k].lo_x <= b.hi_x; ++k) check(celled_[k], b);
            }
        }
    };
    for (size_t c = 0; c < cells; ++c) {
        const uint32_t a0 = cell_start_[2 * c], a1 = cell_start_[2 * c + 1], o1 = cell_start_[2 * c + 2];
        for (uint32_t i = a0; i < a1; ++i)
            for (uint32_t j = i + 1; j < a1 && celled_[j].lo_x <= celled_[i].hi_x; ++j) check(celled_[i], celled_[j]);
        sweep_two(a0, a1, a1, o1);
        const uint64_t key = cell_key_[c];
        const int64_t x = static_cast<int64_t>(key >> 42), y = static_cast<int64_t>(key >> 21 & kLast),
                      z = static_cast<int64_t>(key & kLast);
        // The 13 neighbours that come after this cell in (x, y, z) order.
        for (int dx = 0; dx <= 1; ++dx)
            for (int dy = dx ? -1 : 0; dy <= 1; ++dy)
                for (int dz = (dx || dy) ? -1 : 1; dz <= 1; ++dz) {
                    const int64_t nx = x + dx, ny = y + dy, nz = z + dz;
                    if (nx > top_x || ny < low_y || ny > top_y || nz < low_z || nz > top_z) continue;
                    const uint32_t found = cell_at(nx, ny, nz);
                    if (found == UINT32_MAX) continue;
                    const uint32_t* other = &cell_start_[2 * found];
                    sweep_two(a0, a1, other[0], other[1]);
                    sweep_two(a0, a1, other[1], other[2]);
                    sweep_two(a1, o1, other[0], other[1]);
                }
    }
    for (size_t k = 0; k < big_.size(); ++k) {
        const Bounds& b = sorted_[big_[k]];
        for (uint32_t r = 0; r < n; ++r) {
            // Another big one only once, from the lower rank.
            if (r == b.rank || (shape_cell_[r] == UINT32_MAX && r < b.rank)) continue;
            const Bounds& o = sorted_[r];
            if (o.lo_x > b.hi_x || b.lo_x > o.hi_x) continue;
            check(b, o);
        }
    }
    return true;
}

// The volumes told of a pose change since the last step, when nothing else can have changed (the
// same live list as the last step, no tracked field written): only those are looked at. False
// (look at all) otherwise.
bool Physics::scan_moved(uint64_t step) {
    const std::vector<Collider*>& live = live_;
    if (retest_all_ || shapes_list_ != live_lists_ || last_step_list_ != live_lists_ || last_step_ + 1 != step ||
        seen_writes_ != volume_field_writes.load(std::memory_order_relaxed))
        return false;
    // The last step's flags down, then this step's up.
    for (uint32_t i : changed_live_) changed_[i] = 0;
    for (int k = 0; k < 2; ++k) {
        for (uint32_t at : changed_at_[k]) changed_shape_[k][at] = 0;
        changed_at_[k].clear();
    }
    changed_live_.clear();
    for (Collider* c : stale_poses_) {
        if (!c) continue;
        c->moved_at_ = 0;
        const uint32_t i = c->live_at_;
        if (i >= live.size() || live[i] != c) continue;  // not live: it is new when it comes back
        const Shape& now = current_shape(*c);
        if (c->seen_stamp_ == c->memo_stamp_) continue;
        c->seen_stamp_ = c->memo_stamp_;
        const bool flat = c->is_2d();
        Shape& s = (flat ? shapes2_ : shapes3_)[c->shape_at_] = now;
        s.body = live_body_[i];
        s.body_2d = live_body_2d_[i];
        s.live_index = i;
        s.trigger = c->is_trigger;
        changed_[i] = 1;
        changed_live_.push_back(i);
        changed_shape_[flat][c->shape_at_] = 1;
        changed_at_[flat].push_back(c->shape_at_);
    }
    stale_poses_.clear();
    return true;
}

void Physics::find_contacts() {
    const std::vector<Collider*>& live = live_colliders();
    const uint64_t step = ++steps_;
    candidates_ = 0;
    if (scan_moved(step)) {
        last_step_ = step;
        // Nothing changed: every contact stays as it is and nobody is told anything.
        if (changed_live_.empty()) return;
        find_pairs();
        return;
    }
    // While the live list stays, each volume keeps its place in its kind's shapes, and only the
    // shapes of changed volumes are written again.
    const bool same_list = shapes_list_ == live_lists_;
    if (!same_list) {
        shapes3_.clear();
        shapes2_.clear();
    }
    seen_writes_ = volume_field_writes.load(std::memory_order_relaxed);
    const bool seen_last_step = last_step_ + 1 == step;
    changed_.resize(live.size());
    uint32_t next[2] = {0, 0};
    changed_at_[0].clear();
    changed_at_[1].clear();
    changed_live_.clear();
    changed_shape_[0].resize(live.size());  // room for either kind's share
    changed_shape_[1].resize(live.size());
    for (size_t i = 0; i < live.size(); ++i) {
        Collider& c = *live[i];
        const bool flat = c.is_2d();
        std::vector<Shape>& kind_shapes = flat ? shapes2_ : shapes3_;
        const uint32_t at = next[flat]++;
        const Shape& now = current_shape(c);
        Rigidbody* body = live_body_[i];
        Rigidbody2D* body_2d = live_body_2d_[i];
        const bool trigger = c.is_trigger;
        // Everything contact_kind reads of the volume and its body.
        const void* carrier = body ? static_cast<const void*>(body) : static_cast<const void*>(body_2d);
        const uint8_t kind =
            static_cast<uint8_t>(trigger | (body && !body->is_kinematic) << 1 | (body_2d && body_2d->simulated) << 2 |
                                 (body_2d && body_2d->is_dynamic()) << 3);
        const bool changed = retest_all_ || !seen_last_step || c.seen_list_ != last_step_list_ ||
                             c.seen_stamp_ != c.memo_stamp_ || c.seen_body_ != carrier || c.seen_kind_ != kind;
        if (!same_list || changed) {
            // Filled in where it stays: a copy of a shape whose fields were just written would be
            // read back through stores still in flight, which stalls.
            Shape& s = same_list ? (kind_shapes[at] = now) : kind_shapes.emplace_back(now);
            s.body = body;
            s.body_2d = body_2d;
            s.live_index = static_cast<uint32_t>(i);
            s.trigger = trigger;
        }
        changed_shape_[flat][at] = changed;
        changed_[i] = changed;
        if (changed) {
            changed_at_[flat].push_back(at);
            changed_live_.push_back(static_cast<uint32_t>(i));
        }
        c.seen_list_ = live_lists_;
        c.seen_stamp_ = c.memo_stamp_;
        c.seen_body_ = carrier;
        c.seen_kind_ = kind;
        c.live_at_ = static_cast<uint32_t>(i);
        c.shape_at_ = at;
    }
    // Every live volume was just looked at; the others are new whenever they come back.
    for (Collider* c : stale_poses_)
        if (c) c->moved_at_ = 0;
    stale_poses_.clear();
    shapes_list_ = live_lists_;
    last_step_ = step;
    last_step_list_ = live_lists_;
    find_pairs();
}

void Physics::find_pairs() {
    found_.clear();
    // A kind with no change has nothing to test: all its contacts are kept below.
    if (!changed_at_[0].empty()) add_pairs(shapes3_, false);
    if (!changed_at_[1].empty()) add_pairs(shapes2_, true);
    // A volume's place in the live list, just refreshed, or none when it is no longer live.
    constexpr size_t kGone = SIZE_MAX;
    auto place_of = [&](uint64_t serial) {
        auto at = live_in_serial_order_ ? std::lower_bound(live_serial_.begin(), live_serial_.end(), serial)
                                        : std::find(live_serial_.begin(), live_serial_.end(), serial);
        return at != live_serial_.end() && *at == serial ? static_cast<size_t>(at - live_serial_.begin()) : kGone;
    };
    // Pairs of volumes that did not change were not tested: they touch as they did. Their places
    // hold while the live list stays as it was when they were found.
    const bool same_places = contacts_list_ == live_lists_;
    const size_t fresh = found_.size();  // the pairs tested this step; the kept ones follow in order
    for (const Contact& c : contacts_) {
        const size_t a = same_places ? c.first : place_of(c.a), b = same_places ? c.second : place_of(c.b);
        if (a == kGone || b == kGone || changed_[a] || changed_[b]) continue;
        found_.push_back({c.a, c.b, static_cast<uint32_t>(a), static_cast<uint32_t>(b), c.trigger, c.is_2d});
    }
    // The contact lists and the event lists share one capacity: a step tells at most one exit per
    // old contact and one enter per new one, so only a new high of touching pairs allocates.
    const size_t room = std::max(found_.capacity(), contacts_.capacity());
    for (auto* v : {&found_, &contacts_, &found_pass_}) v->reserve(room);
    exits_.reserve(room);
    enters_.reserve(room);
    if (found_.size() > 1) {
        // A few fresh pairs among many kept ones (a mover in a field at rest): the few are sorted
        // and merged in, where the counting passes would walk every place.
        const size_t kept = found_.size() - fresh;
        if (!plain_sort_ && fresh * static_cast<size_t>(std::bit_width(fresh)) < kept) {
            const auto middle = found_.begin() + static_cast<std::ptrdiff_t>(fresh);
            std::sort(found_.begin(), middle, Contact::before);
            found_pass_.resize(found_.size());
            std::merge(found_.begin(), middle, middle, found_.end(), found_pass_.begin(), Contact::before);
            found_.swap(found_pass_);
        } else {
            order_found();
        }
    }

    // A contact that ends because a volume was switched off, deactivated or destroyed ends
    // silently; only volumes that are both still there and switched on are told they parted.
    auto leave = [&](const Contact& c) {
        if (!c.trigger && !c.is_2d) return;  // 3D collisions have no "ended" call
        const size_t a = place_of(c.a), b = place_of(c.b);
        if (a == kGone || b == kGone) return;
        exits_.push_back({live_id_[a], live_id_[b], c.trigger ? TriggerExit : CollisionExit, c.is_2d});
    };
    auto enter = [&](const Contact& c) {
        enters_.push_back({live_id_[c.first], live_id_[c.second], c.trigger ? TriggerEnter : CollisionEnter, c.is_2d});
    };
    size_t i = 0, j = 0;
    while (i < contacts_.size() || j < found_.size()) {
        if (j == found_.size() || (i < contacts_.size() && Contact::before(contacts_[i], found_[j]))) {
            leave(contacts_[i++]);
        } else if (i == contacts_.size() || Contact::before(found_[j], contacts_[i])) {
            enter(found_[j++]);
        } else {
            if (contacts_[i].trigger != found_[j].trigger) {  // a trigger switched while touching
                leave(contacts_[i]);
                enter(found_[j]);
            }
            ++i, ++j;
        }
    }
    contacts_.swap(found_);
    contacts_list_ = live_lists_;
}

// Sorts found_ by (a, b). The live list is in serial order, so places in it order the same way as
// serials; two stable counting passes over the places (by the second volume, then by the first)
// give that order in linear time.
void Physics::order_found() {
    const size_t n = found_.size(), places = live_.size();
    // The passes walk every place twice: with a few contacts among many volumes (a kitchen
    // scene) a plain sort is cheaper.
    const bool few = n * static_cast<size_t>(std::bit_width(n)) <= places + 3 * n;
    if (few || plain_sort_ || !live_in_serial_order_) {
        std::sort(found_.begin(), found_.end(), Contact::before);
        return;
    }
    found_pass_.resize(n);
    bucket_.resize(places + 1);
    uint32_t* count = bucket_.data();
    auto pass = [&](const Contact* from, Contact* to, auto place) {
        std::fill(count, count + places + 1, 0u);
        for (size_t k = 0; k < n; ++k) ++count[place(from[k]) + 1];
        for (size_t k = 1; k <= places; ++k) count[k] += count[k - 1];
        for (size_t k = 0; k < n; ++k) to[count[place(from[k])]++] = from[k];
    };
    pass(found_.data(), found_pass_.data(), [](const Contact& c) { return c.second; });
    pass(found_pass_.data(), found_.data(), [](const Contact& c) { return c.first; });
}

void Physics::deliver(const Event& e) {
    for (int side = 0; side < 2; ++side) {
        HandleId self_id = side == 0 ? e.a : e.b, other_id = side == 0 ? e.b : e.a;
        // Resolved before every call: a behaviour may end either volume's life in its hook.
        for (size_t i = 0;; ++i) {
            Collider* self = volume_of(self_id);
            Collider* other = volume_of(other_id);
            if (!self || !other) return;
            const auto& comps = self->object().components();
            if (i >= comps.size()) break;
            auto* b = as_behaviour(*comps[i]);
            if (!b || !b->active_and_enabled()) continue;
            switch (e.hook) {
                case TriggerEnter: e.is_2d ? b->on_trigger_enter_2d(*other) : b->on_trigger_enter(*other); break;
                case TriggerExit: e.is_2d ? b->on_trigger_exit_2d(*other) : b->on_trigger_exit(*other); break;
                case CollisionEnter: e.is_2d ? b->on_collision_enter_2d(*other) : b->on_collision_enter(*other); break;
                case CollisionExit:
                    if (e.is_2d) b->on_collision_exit_2d(*other);
                    break;
            }
        }
    }
}

// Every per-volume list can hold all joined volumes, so volumes that go live later (a view shown
// for the first time) do not make a frame allocate. Grown by doubling, so a load stays linear.
void Physics::reserve_for_colliders() {
    const size_t bodies = bodies_.size(), bodies_2d = bodies_2d_.size();
    if (movers_.capacity() < bodies) {
        movers_.reserve(std::max(bodies, 2 * movers_.capacity()));
        pushed_.reserve(movers_.capacity());
    }
    if (movers_2d_.capacity() < bodies_2d) {
        movers_2d_.reserve(std::max(bodies_2d, 2 * movers_2d_.capacity()));
        pushed_2d_.reserve(movers_2d_.capacity());
    }
    const size_t n = colliders_.size();
    if (live_.capacity() >= n) return;
    const size_t room = std::max(n, 2 * live_.capacity());
    live_.reserve(room);
    bucket_.reserve(room + 1);
    live_body_.reserve(room);
    live_body_2d_.reserve(room);
    last_live_.reserve(room);
    last_body_.reserve(room);
    last_body_2d_.reserve(room);
    live_serial_.reserve(room);
    live_id_.reserve(room);
    shapes3_.reserve(room);
    shapes2_.reserve(room);
    sweep_.reserve(room);
    meets_.reserve(room);
    sorted_.reserve(room);
    alone_.reserve(room);
    for (auto& order : last_order_) order.reserve(room);
    moved_.reserve(room);
    moved_alone_.reserve(room);
    changed_.reserve(room);
    changed_live_.reserve(room);
    stale_poses_.reserve(room);
}

const std::vector<Collider*>& Physics::live_colliders() const {
    if (live_stale_ || live_epoch_ != world_.activation_epoch()) {
        // Without a join or a leave since the last list (only activation moved on: a behaviour
        // switched, an object shown), the same volumes on the same bodies make the same list, and
        // what was kept for it still holds.
        const bool joined = live_stale_;
        live_.swap(last_live_);
        live_body_.swap(last_body_);
        live_body_2d_.swap(last_body_2d_);
        live_.clear();
        live_body_.clear();
        live_body_2d_.clear();
        live_serial_.clear();
        live_id_.clear();
        live_in_serial_order_ = true;
        for (Collider* c : colliders_.items()) {
            if (!c->live_in(world_)) continue;
            if (!live_.empty() && live_.back()->serial_ >= c->serial_) live_in_serial_order_ = false;
            live_.push_back(c);
            live_body_.push_back(c->is_2d() ? nullptr : c->attached_rigidbody());
            live_body_2d_.push_back(c->is_2d() ? c->attached_rigidbody_2d() : nullptr);
            live_serial_.push_back(c->serial_);
            live_id_.push_back(c->id());
        }
        live_epoch_ = world_.activation_epoch();
        live_stale_ = false;
        if (joined || live_ != last_live_ || live_body_ != last_body_ || live_body_2d_ != last_body_2d_) ++live_lists_;
    }
    return live_;
}

bool Physics::touching(const Collider& a, const Collider& b) const {
    const uint64_t lo = std::min(a.serial_, b.serial_), hi = std::max(a.serial_, b.serial_);
    const Contact key{lo, hi, 0, 0, false, false};
    auto at = std::lower_bound(contacts_.begin(), contacts_.end(), key, Contact::before);
    return at != contacts_.end() && at->a == lo && at->b == hi;
}

void Physics::clear() {
    ++steps_;  // forgotten contacts are not kept: every volume counts as changed next step
    contacts_.clear();
    found_.clear();
    exits_.clear();
    enters_.clear();
}

// ---- raycasts ----

std::optional<RaycastHit> Physics::raycast(Vec3 origin, Vec3 direction, float max_distance) const {
    Vec3 d = direction.normalized();
    if (d.length() == 0) return std::nullopt;
    std::optional<RaycastHit> best;
    for (Collider* c : live_colliders()) {
        if (c->is_2d()) continue;
        float t;
        Vec3 n;
        // Strictly nearer wins, so of two volumes at the same distance the older is hit.
        if (ray_hit(current_shape(*c), origin, d, t, n) && t <= max_distance && (!best || t < best->distance))
            best = RaycastHit{c, origin + d * t, n, t};
    }
    return best;
}

std::vector<RaycastHit> Physics::raycast_all(Vec3 origin, Vec3 direction, float max_distance) const {
    std::vector<RaycastHit> hits;
    Vec3 d = direction.normalized();
    if (d.length() == 0) return hits;
    for (Collider* c : live_colliders()) {
        if (c->is_2d()) continue;
        float t;
        Vec3 n;
        if (ray_hit(current_shape(*c), origin, d, t, n) && t <= max_distance) hits.push_back({c, origin + d * t, n, t});
    }
    // Nearest first, equals in join order: an insertion sort, as hits are few and stable_sort
    // would take a buffer from the heap.
    for (size_t i = 1; i < hits.size(); ++i)
        for (size_t j = i; j > 0 && hits[j - 1].distance > hits[j].distance; --j) std::swap(hits[j - 1], hits[j]);
    return hits;
}

std::optional<RaycastHit> Physics::raycast_screen_hit(float x, float y) const {
    Camera* cam = Camera::main(world_);
    if (!cam) return std::nullopt;
    return raycast(cam->screen_point_to_ray(x, y));
}

Collider* Physics::raycast_screen(float x, float y) const {
    auto hit = raycast_screen_hit(x, y);
    return hit ? hit->collider : nullptr;
}

// ---- registration ----

namespace detail {
template <>
struct FieldTraits<Rigidbody2D::BodyType> {
    static constexpr FieldType type = FieldType::String;
    static std::string from(const Value& v, Rigidbody2D::BodyType& m) {
        using B = Rigidbody2D::BodyType;
        if (auto p = v.get<std::string>()) {
            if (*p == "dynamic") return m = B::Dynamic, "";
            if (*p == "kinematic") return m = B::Kinematic, "";
            if (*p == "static") return m = B::Static, "";
        }
        return "expected \"dynamic\", \"kinematic\" or \"static\"";
    }
    static Value to(const Rigidbody2D::BodyType& m) {
        using B = Rigidbody2D::BodyType;
        return std::string(m == B::Dynamic ? "dynamic" : m == B::Kinematic ? "kinematic" : "static");
    }
};
}  // namespace detail

void register_physics_types() {
    static bool done = false;
    if (done) return;
    done = true;
    auto& r = registry();
    r.add<Collider>("Collider");
    r.add<BoxCollider>("BoxCollider")
        .field<Tracked<bool>>("is_trigger", &BoxCollider::is_trigger)
        .field("center", &BoxCollider::center)
        .field("size", &BoxCollider::size);
    r.add<SphereCollider>("SphereCollider")
        .field<Tracked<bool>>("is_trigger", &SphereCollider::is_trigger)
        .field("center", &SphereCollider::center)
        .field("radius", &SphereCollider::radius);
    r.add<BoxCollider2D>("BoxCollider2D")
        .field<Tracked<bool>>("is_trigger", &BoxCollider2D::is_trigger)
        .field("offset", &BoxCollider2D::offset)
        .field("size", &BoxCollider2D::size);
    r.add<Rigidbody>("Rigidbody")
        .field("mass", &Rigidbody::mass)
        .field("drag", &Rigidbody::drag)
        .field("is_kinematic", &Rigidbody::is_kinematic)
        .field("use_gravity", &Rigidbody::use_gravity)
        .field("floor", &Rigidbody::floor)
        .state("velocity", &Rigidbody::velocity);
    r.add<Rigidbody2D>("Rigidbody2D")
        .field("body_type", &Rigidbody2D::body_type)
        .field("simulated", &Rigidbody2D::simulated)
        .field("gravity_scale", &Rigidbody2D::gravity_scale)
        .field("mass", &Rigidbody2D::mass)
        .state("velocity", &Rigidbody2D::velocity);
    r.add<Camera>("Camera")
        .field("field_of_view", &Camera::field_of_view)
        .field("near_clip", &Camera::near_clip)
        .field("far_clip", &Camera::far_clip)
        .field("orthographic", &Camera::orthographic)
        .field("orthographic_size", &Camera::orthographic_size);
}

}  // namespace morsel
