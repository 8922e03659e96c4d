// Collision volumes (box and sphere in 3D, box in the XY plane for 2D), rigid bodies, contacts and
// raycasts. Bodies move and contacts are found in the World's physics phase, one fixed step at a
// time; contacts are delivered after each step. There is no collision response: volumes overlap.
#pragma once
#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/camera.hpp"
#include "engine/join_list.hpp"
#include "engine/object.hpp"

namespace morsel {

class World;
class Rigidbody;
class Rigidbody2D;

class Collider;
enum class ColliderKind { Box, Sphere, Box2D };

// Writes to the fields below, in any world: a step that sees no new one knows no volume's size,
// trigger flag or body kind changed, and looks only at the volumes whose pose moved.
inline std::atomic<uint64_t> volume_field_writes{0};

// A field that contacts depend on: read and written as a plain T, but a write that changes its
// bits is counted.
template <class T>
class Tracked {
public:
    Tracked() = default;
    Tracked(T v) : v_(v) {}
    Tracked(const Tracked&) = default;
    Tracked& operator=(const Tracked& o) { return *this = o.v_; }
    Tracked& operator=(T v) {
        if (!same_bits(v_, v)) {
            v_ = v;
            volume_field_writes.fetch_add(1, std::memory_order_relaxed);
        }
        return *this;
    }
    template <class U>
    Tracked& operator+=(U u) {
        return *this = static_cast<T>(v_ + u);
    }
    template <class U>
    Tracked& operator-=(U u) {
        return *this = static_cast<T>(v_ - u);
    }
    template <class U>
    Tracked& operator*=(U u) {
        return *this = static_cast<T>(v_ * u);
    }
    template <class U>
    Tracked& operator/=(U u) {
        return *this = static_cast<T>(v_ / u);
    }
    template <class U>
    Tracked& operator^=(U u) {
        return *this = static_cast<T>(v_ ^ u);
    }
    operator T() const { return v_; }
    T get() const { return v_; }
    friend bool operator==(const Tracked& a, const T& b) { return a.v_ == b; }

private:
    T v_{};
};

// A Vec3 whose parts are tracked one by one, so `size.y = 2` counts too.
struct TrackedVec3 {
    Tracked<float> x, y, z;
    TrackedVec3() = default;
    TrackedVec3(Vec3 v) : x(v.x), y(v.y), z(v.z) {}
    TrackedVec3(const TrackedVec3&) = default;
    TrackedVec3& operator=(const TrackedVec3& o) { return *this = o.get(); }
    TrackedVec3& operator=(Vec3 v) {
        x = v.x, y = v.y, z = v.z;
        return *this;
    }
    TrackedVec3& operator+=(Vec3 v) { return *this = get() + v; }
    TrackedVec3& operator-=(Vec3 v) { return *this = get() - v; }
    operator Vec3() const { return get(); }
    Vec3 get() const { return {x.get(), y.get(), z.get()}; }
    friend bool operator==(const TrackedVec3& a, const Vec3& b) { return a.get() == b; }
    friend Vec3 operator+(const TrackedVec3& a, Vec3 b) { return a.get() + b; }
    friend Vec3 operator-(const TrackedVec3& a, Vec3 b) { return a.get() - b; }
    friend Vec3 operator*(const TrackedVec3& a, float s) { return a.get() * s; }
    friend Vec3 operator/(const TrackedVec3& a, float s) { return a.get() / s; }
};

// A volume in world space, as contacts and raycasts see it.
struct ColliderShape {
    Collider* collider = nullptr;
    ColliderKind kind = ColliderKind::Box;
    Vec3 center;
    Vec3 axis[3];  // boxes: unit axes (2D: axis[0], axis[1] in XY)
    Vec3 half;     // boxes: half extents along the axes
    float radius = 0;
    Vec3 lo, hi;  // world-space bounds, for a quick reject
    // For contacts, so a pair is judged without going back to the volumes: its object and join
    // order, and, filled in each step, the body that carries it (as the live list found it), its
    // place in that list and whether it is a trigger.
    const Object* object = nullptr;
    uint64_t serial = 0;
    Rigidbody* body = nullptr;
    Rigidbody2D* body_2d = nullptr;
    uint32_t live_index = 0;
    bool trigger = false;
};

namespace detail {
// Tracked fields read and write as what they hold; the write is counted.
template <class T>
struct FieldTraits<Tracked<T>> {
    static constexpr FieldType type = FieldTraits<T>::type;
    static std::string from(const Value& v, Tracked<T>& m) {
        T plain = m;
        std::string err = FieldTraits<T>::from(v, plain);
        if (err.empty()) m = plain;
        return err;
    }
    static Value to(const Tracked<T>& m) { return FieldTraits<T>::to(m.get()); }
};
template <>
struct FieldTraits<TrackedVec3> {
    static constexpr FieldType type = FieldTraits<Vec3>::type;
    static std::string from(const Value& v, TrackedVec3& m) {
        Vec3 plain = m;
        std::string err = FieldTraits<Vec3>::from(v, plain);
        if (err.empty()) m = plain;
        return err;
    }
    static Value to(const TrackedVec3& m) { return FieldTraits<Vec3>::to(m.get()); }
};
}  // namespace detail

// A collision volume. Switching it off (Component::set_enabled) or deactivating its object takes
// it out of contacts silently and out of raycasts.
class Collider : public Component {
public:
    using Kind = ColliderKind;
    Tracked<bool> is_trigger = false;

    ~Collider() override;
    Kind kind() const { return kind_; }
    bool is_2d() const { return kind_ == Kind::Box2D; }
    // Takes part in contacts and raycasts now: switched on, its object active, in that world.
    bool live_in(const World& w) const;
    // The rigid body that carries this volume: on its object or the nearest ancestor.
    Rigidbody* attached_rigidbody() const;
    Rigidbody2D* attached_rigidbody_2d() const;

protected:
    explicit Collider(Kind k) : kind_(k) {}
    Collider(const Collider& o) : Component(o), is_trigger(o.is_trigger), kind_(o.kind_) {}
    void attached_to_world() override;
    void enabled_changed() override;

private:
    friend class Physics;
    friend class Object;
    template <class>
    friend class JoinList;
    uint32_t join_place_ = 0;
    // Its place (+1) in the physics' list of volumes whose pose went stale since the last step;
    // 0 while not listed.
    uint32_t moved_at_ = 0;
    Collider* next_volume_ = nullptr;  // the next volume on its object
    // Its places in the live list and in its kind's shapes, as of the last step that saw it.
    uint32_t live_at_ = 0, shape_at_ = 0;
    // The authored geometry a shape is made from (centre or offset, then size or radius).
    void geometry(float out[6]) const;
    Kind kind_;
    uint64_t serial_ = 0;  // order of joining its world, never reused: orders contacts and their delivery
    // The last world shape, kept while the object's pose generation and the geometry stay: most
    // volumes do not move from one step to the next. Copies start without one.
    ColliderShape memo_;
    uint64_t memo_pose_ = 0;
    float memo_geometry_[6] = {};
    bool memo_valid_ = false;
    uint64_t memo_stamp_ = 0;  // counts the memo's rebuilds
    // What the last step saw of it: the live list it was in, the memo, its body and what makes a
    // pair a contact.
    uint64_t seen_list_ = 0, seen_stamp_ = 0;
    const void* seen_body_ = nullptr;
    uint8_t seen_kind_ = 0;
};

// World-space shape: an oriented box (centre, rotated axes, half extents after lossy scale).
class BoxCollider : public Collider {
public:
    TrackedVec3 center{};  // local units
    TrackedVec3 size{Vec3{1, 1, 1}};
    BoxCollider() : Collider(Kind::Box) {}
};

// World-space radius: radius times the largest axis of the lossy scale.
class SphereCollider : public Collider {
public:
    TrackedVec3 center{};
    Tracked<float> radius = 0.5f;
    SphereCollider() : Collider(Kind::Sphere) {}
};

// A rectangle in the XY plane, turned by the object's rotation about Z; z is ignored.
class BoxCollider2D : public Collider {
public:
    TrackedVec3 offset{};  // x, y in local units
    TrackedVec3 size{Vec3{1, 1, 0}};
    BoxCollider2D() : Collider(Kind::Box2D) {}
};

enum class ForceMode {
    Force,           // newtons over the next step: dv = f / mass * dt
    Acceleration,    // over the next step, mass ignored: dv = f * dt
    Impulse,         // at the next step: dv = f / mass
    VelocityChange,  // at the next step, mass ignored: dv = f
};

// A 3D rigid body. Non-kinematic bodies integrate gravity, forces and velocity each step
// (semi-implicit Euler) into their object's world position; kinematic bodies stay put and
// ignore forces. Removing the component stops the motion where it is.
class Rigidbody : public Component {
public:
    float mass = 1;
    float drag = 0;  // linear damping per second
    Tracked<bool> is_kinematic = false;
    bool use_gravity = true;
    Vec3 velocity{};  // world units per second
    // World height the body does not sink below: there it stops falling (a counter top). The
    // default is never reached.
    float floor = -std::numeric_limits<float>::infinity();

    Rigidbody() = default;
    Rigidbody(const Rigidbody& o);
    ~Rigidbody() override;
    // One-off: applied at the next physics step, then forgotten.
    void add_force(Vec3 f, ForceMode mode = ForceMode::Force);

protected:
    void attached_to_world() override;
    void enabled_changed() override;

private:
    friend class Physics;
    template <class>
    friend class JoinList;
    uint32_t join_place_ = 0;
    uint32_t pushed_at_ = 0;  // place (+1) in the physics' list of bodies with a force to apply or drop
    Vec3 pending_rate_{};     // velocity change per second, applied over one step
    Vec3 pending_change_{};   // velocity change applied at once
};

// A 2D rigid body moving in the XY plane. Dynamic bodies fall with gravity times gravity_scale;
// kinematic and static bodies stay put. A body that is not simulated neither moves nor lets its
// volumes take part in contacts.
class Rigidbody2D : public Component {
public:
    enum class BodyType { Dynamic, Kinematic, Static };
    Tracked<BodyType> body_type = BodyType::Dynamic;
    Tracked<bool> simulated = true;
    float gravity_scale = 1;
    float mass = 1;
    Vec3 velocity{};  // x, y; z stays 0

    Rigidbody2D() = default;
    Rigidbody2D(const Rigidbody2D& o);
    ~Rigidbody2D() override;
    bool is_dynamic() const { return simulated && body_type == BodyType::Dynamic; }
    void add_force(Vec3 f, ForceMode mode = ForceMode::Force);

protected:
    void attached_to_world() override;
    void enabled_changed() override;

private:
    friend class Physics;
    template <class>
    friend class JoinList;
    uint32_t join_place_ = 0;
    uint32_t pushed_at_ = 0;
    Vec3 pending_rate_{};
    Vec3 pending_change_{};
};

struct RaycastHit {
    Collider* collider = nullptr;  // valid until the end of the frame
    Vec3 point;
    Vec3 normal;
    float distance = 0;  // world units from the ray's origin
};

class Physics {
public:
    static constexpr float kGravity = -9.81f;  // world units per second squared, along y

    explicit Physics(World& w) : world_(w) {}

    // One fixed step of `dt` game seconds: bodies move, contacts are found, then delivered.
    void step(float dt);

    // Nearest switched-on 3D volume (triggers included) of an active object along the ray.
    // A volume that contains the origin is not hit. No distance limit by default.
    std::optional<RaycastHit> raycast(Vec3 origin, Vec3 direction,
                                      float max_distance = std::numeric_limits<float>::infinity()) const;
    std::optional<RaycastHit> raycast(const Ray& r) const { return raycast(r.origin, r.direction); }
    // Every hit along the ray, nearest first.
    std::vector<RaycastHit> raycast_all(Vec3 origin, Vec3 direction,
                                        float max_distance = std::numeric_limits<float>::infinity()) const;
    // Through the main camera at a screen point (top-left pixels); nothing without a main camera.
    std::optional<RaycastHit> raycast_screen_hit(float x, float y) const;
    Collider* raycast_screen(float x, float y) const;

    // Forgets every contact (world teardown).
    void clear();

    // Contacts that currently touch (for tools and tests).
    size_t contact_count() const { return contacts_.size(); }
    // Whether the two volumes touch as of the last step.
    bool touching(const Collider& a, const Collider& b) const;
    // Pairs whose bounds the last step compared (for benchmarks): what the sweep or grid let by.
    size_t candidate_pairs() const { return candidates_; }
    // From this many live volumes of one kind (3D or 2D) a step finds pairs with a grid instead
    // of the sweep; both find the same contacts. In a crowd as dense as the stress bench's the
    // grid starts to pay at about two thousand. Tests set it to compare the two.
    static constexpr size_t kGridFrom = 2048;
    void set_grid_from(size_t n) { grid_from_ = n; }
    // Found contacts are put in order by counting over their volumes' places in the live list;
    // tests ask for a plain sort instead to compare the two.
    void set_plain_contact_sort(bool on) { plain_sort_ = on; }
    // Pairs of volumes that did not change since the last step keep its answer; tests ask for
    // every pair to be tested again instead, to compare the two.
    void set_retest_all(bool on) { retest_all_ = on; }
    // Live volumes (switched on, their object active) in the order they joined.
    const std::vector<Collider*>& live_colliders() const;

    // World-space shapes, as contacts and raycasts see them.
    using Shape = ColliderShape;
    static Shape shape_of(Collider& c);
    // shape_of, or the same bits kept from an earlier step when nothing it reads has changed.
    static const Shape& current_shape(Collider& c);
    static bool overlap(const Shape& a, const Shape& b);

private:
    friend class Object;  // tells of its volumes' pose changes
    friend class Collider;
    friend class Rigidbody;
    friend class Rigidbody2D;
    enum Hook : uint8_t { TriggerEnter, TriggerExit, CollisionEnter, CollisionExit };
    struct Contact {
        uint64_t a, b;  // collider serials, a < b: the older volume is told first
        // Their places in the live list of the step that found it (the list is in serial order,
        // so these order contacts as the serials do); stale in later steps.
        uint32_t first, second;
        bool trigger;
        bool is_2d;
        // The order contact lists are kept in.
        static bool before(const Contact& x, const Contact& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; }
    };
    struct Event {
        HandleId a, b;
        Hook hook;
        bool is_2d;
    };
    struct Move {
        Object* object;
        Vec3 to;  // world position
        int depth;
        size_t order;
    };
    void reserve_for_colliders();
    void note_moved(Collider& c);
    void note_pushed(Rigidbody& b);
    void note_pushed(Rigidbody2D& b);
    void integrate(float dt);
    bool scan_moved(uint64_t step);
    void find_pairs();
    void find_contacts();
    void add_pairs(std::vector<Shape>& shapes, bool is_2d);
    bool grid_pairs(std::vector<Shape>& shapes, bool is_2d);
    void test_pair(const Shape& a, const Shape& b, bool is_2d);
    void order_found();
    void deliver(const Event& e);
    static bool contact_kind(const Shape& a, const Shape& b, bool is_2d, bool& trigger);
    // overlap() once the bounds are known to meet.
    static bool shapes_meet(const Shape& a, const Shape& b);

    World& world_;
    // This world's attached volumes and bodies, in the order they joined: the scene is never
    // walked to find them.
    JoinList<Collider> colliders_;
    JoinList<Rigidbody> bodies_;
    JoinList<Rigidbody2D> bodies_2d_;
    uint64_t next_serial_ = 0;
    // The live ones among colliders_, same order. Liveness changes only through the World's
    // refresh (activation, re-parent, enable switches, which bump its epoch), a volume's own
    // switch, a join or a destroy (which set live_stale_); the list is rebuilt on the next use
    // after any of them, so steps and raycasts never walk up the hierarchy of dead volumes.
    mutable std::vector<Collider*> live_;
    // Each live volume's body, found at the rebuild: bodies come and go and volumes change
    // parents only by ways that make the list stale.
    mutable std::vector<Rigidbody*> live_body_;
    mutable std::vector<Rigidbody2D*> live_body_2d_;
    // The list before the last rebuild, to tell whether the rebuild changed anything.
    mutable std::vector<Collider*> last_live_;
    mutable std::vector<Rigidbody*> last_body_;
    mutable std::vector<Rigidbody2D*> last_body_2d_;
    // And its serial and id: contacts keep serials and find ids here when they are told.
    mutable std::vector<uint64_t> live_serial_;
    mutable std::vector<HandleId> live_id_;
    mutable uint64_t live_epoch_ = 0;
    mutable bool live_stale_ = true;
    // Volumes join in serial order and leave without reordering, so the live list is in serial
    // order; checked at each rebuild all the same, and found contacts are sorted plainly if not.
    mutable bool live_in_serial_order_ = true;
    // Reused across steps so a step allocates nothing once warm.
    std::vector<Shape> shapes3_, shapes2_;
    std::vector<Contact> contacts_, found_, found_pass_;  // found_pass_: order_found's first pass
    std::vector<uint32_t> bucket_;                        // order_found's counts
    std::vector<Event> exits_, enters_;
    std::vector<Move> moves_;
    // Lower x bound and shape: sorted as a compact copy, by the same comparisons and so into the
    // same order (ties included) as sorting the shapes' indices by their bounds would.
    struct SweepKey {
        float lo_x;
        uint32_t shape;
    };
    std::vector<SweepKey> sweep_;
    // Each kind's sweep order from the last step, while the live list stays: volumes move
    // little between steps, so it is nearly sorted already.
    std::vector<uint32_t> last_order_[2];
    uint64_t last_order_list_[2] = {0, 0};
    uint32_t order_rests_[2] = {0, 0};  // steps to sort afresh before the last order is tried again
    mutable uint64_t live_lists_ = 1;   // counts the live list's changes
    uint64_t contacts_list_ = 0;        // the rebuild contacts_' places are in
    uint64_t shapes_list_ = 0;          // and the one shapes3_ and shapes2_ follow
    // A shape's bounds in the sweep's order (rank), compact so scans stay in cache.
    struct Bounds {
        float lo_x, hi_x, lo_y, hi_y, lo_z, hi_z;
        uint32_t shape, rank;
        bool alone;  // a trigger or on a moving body: can make a contact with any other volume
        bool changed;
    };
    static bool yz_meet(const Bounds& a, const Bounds& b);
    // The last sweep's bounds of each kind, kept in its order (lower x, then place) while the live
    // list stays: a step in which few volumes changed pairs those against it instead of sweeping
    // all, then moves them back into order.
    std::vector<Bounds> rest_[2], fresh_;
    std::vector<uint32_t> rest_at_[2];     // each shape's place in rest_
    std::vector<uint32_t> changed_at_[2];  // this step's changed shapes, by kind
    // Each shape's flag, by kind: moved, resized, switched or newly live since the last step. Only
    // pairs with such a volume are tested again; the others keep the last step's answer.
    std::vector<uint8_t> changed_shape_[2];
    double rest_reach_[2] = {0, 0};   // the widest x extent in rest_
    uint64_t rest_list_[2] = {0, 0};  // the live list rest_ belongs to (0: none)
    bool pair_changed(std::vector<Shape>& shapes, bool is_2d);
    void keep_rest(bool is_2d);
    // moved_: the changed ones, moved_alone_: those of them alone; both in sweep order.
    std::vector<Bounds> sorted_, alone_, celled_, moved_, moved_alone_;
    std::vector<uint32_t> meets_;  // one scan's candidates that meet in y and z
    // The grid: cells by key (open addressing), each cell's shapes contiguous in celled_, and the
    // shapes too large for a cell.
    std::vector<uint64_t> slot_key_, cell_key_;
    std::vector<uint32_t> slot_cell_, cell_start_, cell_fill_, shape_cell_, big_;
    std::vector<uint32_t> dense_cell_, shape_xyz_;  // cells by place in their box; each shape's cell x, y, z
    std::vector<float> extent_, scratch_;
    // Steps taken (clear() skips one, so nothing counts as seen), and each live place's changed flag.
    uint64_t steps_ = 1;
    std::vector<uint8_t> changed_;
    std::vector<uint32_t> changed_live_;  // the live places flagged in changed_
    // The last step and the live list it used: a volume seen in that list then was live in it.
    uint64_t last_step_ = 0, last_step_list_ = 0;
    // volume_field_writes as the last look at every volume found it: while it stays, only the
    // volumes whose pose went stale (told by their objects) can have changed.
    uint64_t seen_writes_ = ~uint64_t{0};
    std::vector<Collider*> stale_poses_;  // nulls where a listed volume was destroyed
    // The bodies that move in a step (live, not kinematic or static), in join order, kept while
    // the bodies, their switches, activation and the tracked fields stay.
    std::vector<Rigidbody*> movers_;
    std::vector<Rigidbody2D*> movers_2d_;
    uint64_t movers_epoch_ = 0, movers_writes_ = 0;
    bool movers_stale_ = true;
    // Bodies that were given a force since the last step (nulls where one was destroyed).
    std::vector<Rigidbody*> pushed_;
    std::vector<Rigidbody2D*> pushed_2d_;
    size_t grid_from_ = kGridFrom;
    bool plain_sort_ = false;
    bool retest_all_ = false;
    size_t candidates_ = 0;
};

// Registers the colliders, rigid bodies and the camera with the type registry. Idempotent.
void register_physics_types();

}  // namespace morsel
