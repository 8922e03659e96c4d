// Scene graph and transforms. Lifecycle consequences of changes go through World::refresh.
#include "engine/object.hpp"

#include <bit>
#include <cmath>
#include <cstring>

#include "engine/world.hpp"

namespace morsel {

namespace {
bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool finite(Quat q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }
bool negative_zero(float f) { return f == 0 && std::signbit(f); }
}  // namespace

// ---- child lists ----

namespace {
// Free blocks by size (4 << k entries), chained through their first entry. Bounded, so a large
// unload returns most of its blocks to the heap. The engine runs its Worlds on one thread.
struct ChildBlocks {
    static constexpr int kSizes = 30;
    static constexpr uint32_t kKeep = 8;
    Object** free[kSizes]{};
    uint32_t spare[kSizes]{};
    uint32_t live[kSizes]{};
};
ChildBlocks& child_blocks() {
    thread_local ChildBlocks* pool = new ChildBlocks;  // never destroyed: lists may outlive statics
    return *pool;
}
int size_class(uint32_t cap) { return std::countr_zero(cap) - 2; }
Object** next_of(Object** block) {
    Object** next;
    std::memcpy(&next, block, sizeof next);
    return next;
}
void push_free(ChildBlocks& p, int k, Object** block) {
    std::memcpy(block, &p.free[k], sizeof p.free[k]);
    p.free[k] = block;
    ++p.spare[k];
}
}  // namespace

Object** ChildList::take(uint32_t cap) {
    ChildBlocks& p = child_blocks();
    const int k = size_class(cap);
    ++p.live[k];
    if (Object** b = p.free[k]) {
        p.free[k] = next_of(b);
        --p.spare[k];
        return b;
    }
    return new Object*[cap];
}

void ChildList::give(Object** block, uint32_t cap) {
    ChildBlocks& p = child_blocks();
    const int k = size_class(cap);
    --p.live[k];
    if (p.spare[k] < ChildBlocks::kKeep)
        push_free(p, k, block);
    else
        delete[] block;
}

void ChildList::grow() {
    const uint32_t bigger = cap_ * 2;
    Object** b = take(bigger);
    std::copy(begin(), end(), b);
    if (on_heap()) give(data_, cap_);
    data_ = b;
    head_ = 0;
    cap_ = bigger;
}

void ChildList::to_front() {
    std::copy(begin(), end(), data_);
    head_ = 0;
}

void ChildList::keep_spares() {
    ChildBlocks& p = child_blocks();
    // The next size up from each in use, and the first heap size (every World has lists in place).
    for (int k = 0; k + 1 < ChildBlocks::kSizes; ++k) {
        const bool needed = k == 0 || p.live[k - 1] > 0;
        if (needed && p.spare[k] == 0) push_free(p, k, new Object*[4u << k]);
    }
}

Component::~Component() { Slots::release(id_); }

void Component::set_enabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    enabled_changed();
}

Object::Object(World& w, std::string name) : world_(&w), name_(std::move(name)) {
    id_ = w.slots_.acquire(this, typeid(Object), true);
}

Object::~Object() { Slots::release(id_); }

void Object::update_active_in_hierarchy() {
    bool now = active_ && !prototype_ && (!parent_ || parent_->active_in_hierarchy_);
    // Below here every value depends only on this one and the objects' own flags.
    if (now == active_in_hierarchy_) return;
    active_in_hierarchy_ = now;
    for (auto* c : children_) c->update_active_in_hierarchy();
}

void Object::set_active(bool on) {
    if (active_ == on) return;
    active_ = on;
    update_active_in_hierarchy();
    world_->refresh(*this);
}

size_t Object::sibling_index() const {
    const ChildList& list = parent_ ? parent_->children_ : world_->roots_;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == this) return i;
    return 0;
}

bool Object::is_descendant_of(const Object* o) const {
    for (const Object* p = this; p; p = p->parent_)
        if (p == o) return true;
    return false;
}

Object* Object::find_child(std::string_view name) const {
    for (auto* c : children_) {
        if (c->name_ == name) return c;
        if (auto* f = c->find_child(name)) return f;
    }
    return nullptr;
}

void Object::set_parent(Object* p, bool keep_world_pose) {
    if (p == parent_ || p == this || (p && p->is_descendant_of(this))) return;
    Vec3 wp = position();
    Quat wr = rotation();
    Vec3 ws = lossy_scale();
    (parent_ ? parent_->children_ : world_->roots_).erase(this);
    parent_ = p;
    (p ? p->children_ : world_->roots_).push_back(this);
    invalidate_world_pose();
    update_active_in_hierarchy();
    if (keep_world_pose) {
        set_position(wp);
        set_rotation(wr);
        Vec3 ps = p ? p->lossy_scale() : Vec3{1, 1, 1};
        auto div = [](float a, float b) { return b != 0 ? a / b : a; };
        set_local_scale({div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)});
    }
    world_->refresh(*this);
}

// The same operations, in the same order, as walking up on every query did.
void Object::update_world_pose() const {
    if (parent_) {
        const Pose& up = parent_->world_pose();
        pose_.rotation = up.rotation * lrot_;
        pose_.scale = scale(up.scale, lscale_);
        pose_.position = parent_->transform_point(lpos_);
    } else {
        pose_.position = lpos_;
        pose_.rotation = lrot_;
        pose_.scale = lscale_;
    }
    // The origin, under finite scale and rotation, turns into a vector of signed zeros, which
    // adding to a finite position leaves as it is unless that holds a -0; the rest of the walk is
    // then the one the position took.
    pose_.origin_is_position = finite(lscale_) && finite(lrot_) && finite(lpos_) && !negative_zero(lpos_.x) &&
                               !negative_zero(lpos_.y) && !negative_zero(lpos_.z);
    pose_dirty_ = false;
}

void Object::invalidate_subtree() {
    pose_dirty_ = true;
    ++pose_generation_;
    if (volumes_) volumes_moved();
    for (auto* c : children_)
        if (!c->pose_dirty_) c->invalidate_subtree();  // a dirty one's subtree is dirty already
}

void Object::set_rotation(Quat q) { set_local_rotation(parent_ ? parent_->rotation().inverse() * q : q); }

Vec3 Object::transform_point(Vec3 local) const {
    // The origin maps to the cached position whenever the pose update found that exact.
    if (local.x == 0 && local.y == 0 && local.z == 0) {
        const Pose& w = world_pose();
        if (w.origin_is_position) return w.position;
    }
    Vec3 p = lpos_ + lrot_.rotate(scale(lscale_, local));
    return parent_ ? parent_->transform_point(p) : p;
}

Vec3 Object::inverse_transform_point(Vec3 world) const {
    Vec3 p = parent_ ? parent_->inverse_transform_point(world) : world;
    Vec3 r = lrot_.inverse().rotate(p - lpos_);
    auto div = [](float a, float b) { return b != 0 ? a / b : 0.f; };
    return {div(r.x, lscale_.x), div(r.y, lscale_.y), div(r.z, lscale_.z)};
}

void Object::set_position(Vec3 p) { set_local_position(parent_ ? parent_->inverse_transform_point(p) : p); }

Component* Object::add_component(const TypeInfo& type) {
    if (!type.create) return nullptr;
    return attach(type.create(), type);
}

Component* Object::attach(std::unique_ptr<Component> c, const TypeInfo& type) {
    Component* raw = c.get();
    raw->object_ = this;
    raw->world_ = world_;
    raw->type_ = &type;
    raw->id_ = world_->slots_.acquire(raw, typeid(*raw), false);
    components_.push_back(std::move(c));
    raw->attached_to_world();
    world_->register_component(*raw);
    return raw;
}

std::string object_path(const Object& o) {
    std::string p = o.name();
    for (const Object* q = o.parent(); q; q = q->parent()) p = q->name() + "/" + p;
    return p;
}

}  // namespace morsel
