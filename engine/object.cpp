// Scene graph and transforms. Lifecycle consequences of changes go through World::refresh.
#include "engine/object.hpp"

#include "engine/world.hpp"

namespace morsel {

Component::~Component() { Slots::release(id_); }

World& Component::world() const { return object_->world(); }

void Component::set_enabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    enabled_changed();
}

bool Component::active_and_enabled() const { return enabled_ && object_ && object_->active_in_hierarchy(); }

Object::Object(World& w, std::string name) : world_(&w), name_(std::move(name)) {
    id_ = w.slots_.acquire(this, typeid(Object), true);
}

Object::~Object() { Slots::release(id_); }

bool Object::active_in_hierarchy() const {
    for (const Object* o = this; o; o = o->parent_)
        if (!o->active_ || o->prototype_) return false;
    return true;
}

void Object::set_active(bool on) {
    if (active_ == on) return;
    active_ = on;
    world_->refresh(*this);
}

size_t Object::sibling_index() const {
    const auto& list = parent_ ? parent_->children_ : world_->roots_;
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
    auto& from = parent_ ? parent_->children_ : world_->roots_;
    std::erase(from, this);
    parent_ = p;
    (p ? p->children_ : world_->roots_).push_back(this);
    if (keep_world_pose) {
        set_position(wp);
        set_rotation(wr);
        Vec3 ps = p ? p->lossy_scale() : Vec3{1, 1, 1};
        auto div = [](float a, float b) { return b != 0 ? a / b : a; };
        lscale_ = {div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)};
    }
    world_->refresh(*this);
}

Quat Object::rotation() const { return parent_ ? parent_->rotation() * lrot_ : lrot_; }

void Object::set_rotation(Quat q) { lrot_ = (parent_ ? parent_->rotation().inverse() * q : q).normalized(); }

Vec3 Object::lossy_scale() const { return parent_ ? scale(parent_->lossy_scale(), lscale_) : lscale_; }

Vec3 Object::transform_point(Vec3 local) const {
    Vec3 p = lpos_ + lrot_.rotate(scale(lscale_, local));
    return parent_ ? parent_->transform_point(p) : p;
}

Vec3 Object::inverse_transform_point(Vec3 world) const {
    Vec3 p = parent_ ? parent_->inverse_transform_point(world) : world;
    Vec3 r = lrot_.inverse().rotate(p - lpos_);
    auto div = [](float a, float b) { return b != 0 ? a / b : 0.f; };
    return {div(r.x, lscale_.x), div(r.y, lscale_.y), div(r.z, lscale_.z)};
}

Vec3 Object::position() const { return parent_ ? parent_->transform_point(lpos_) : lpos_; }

void Object::set_position(Vec3 p) { lpos_ = parent_ ? parent_->inverse_transform_point(p) : p; }

Component* Object::add_component(const TypeInfo& type) {
    if (!type.create) return nullptr;
    return attach(type.create(), type);
}

Component* Object::attach(std::unique_ptr<Component> c, const TypeInfo& type) {
    Component* raw = c.get();
    raw->object_ = this;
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
