// The frame loop, lifecycle bookkeeping, destruction and scene loading (order in world.hpp).
#include "engine/world.hpp"

#include <algorithm>
#include <unordered_map>

#include "engine/physics.hpp"
#include "engine/tween.hpp"
#include "engine/ui.hpp"

namespace morsel {

// ---- Behaviour ----

Behaviour::~Behaviour() = default;

void Behaviour::start_routine(Routine r) { world().scheduler().start(*this, std::move(r)); }
void Behaviour::stop_all_routines() { world().scheduler().stop_all(*this); }
void Behaviour::invoke(std::string_view op, float seconds) { world().invoke(*this, op, seconds); }
void Behaviour::cancel_invokes() { world().cancel_invokes(*this); }

void Behaviour::enabled_changed() {
    if (attached()) world().refresh(object());
}

// ---- World ----

World::World(ProjectSettings settings)
    : settings_(std::move(settings)),
      scheduler_(*this),
      tweens_(std::make_unique<TweenService>(*this)),
      physics_(std::make_unique<Physics>(*this)),
      ui_(std::make_unique<Ui>(*this)) {
    time_.fixed_delta = 1.f / (settings_.physics_rate > 0 ? settings_.physics_rate : 50.f);
    input_.set_screen_height(static_cast<float>(settings_.screen_height));
}

World::~World() {
    tweens_->clear();
    physics_->clear();
    // Tear down without lifecycle calls: the process (or test) is over.
    roots_.clear();
    prototypes_.clear();
    unstarted_.clear();
    physics_tickers_.clear();
    frame_tickers_.clear();
    objects_.clear();
}

Object* World::create_object(std::string name, Object* parent) {
    auto o = std::unique_ptr<Object>(new Object(*this, std::move(name)));
    Object* raw = o.get();
    raw->owner_slot_ = objects_.size();
    objects_.push_back(std::move(o));
    raw->parent_ = parent;
    (parent ? parent->children_ : roots_).push_back(raw);
    raw->update_active_in_hierarchy();
    return raw;
}

Object* World::create_prototype(std::string name) {
    Object* o = create_object(std::move(name));
    roots_.erase(o);
    o->prototype_ = true;
    o->update_active_in_hierarchy();
    prototypes_.push_back(o);
    return o;
}

void World::register_component(Component& c) {
    if (auto* b = as_behaviour(c)) {
        // What the registry knows of hooks holds for that exact type; a subclass attached under a
        // base's type could override more, so it gets every pass.
        const TypeInfo* t = exact_type(c);
        b->seq_ = next_seq_++;
        if (++live_behaviours_ > unstarted_.capacity()) unstarted_.reserve(2 * live_behaviours_);
        if (!t || t->physics_tick) {
            b->physics_slot_ = static_cast<uint32_t>(physics_tickers_.size());
            physics_tickers_.emplace_back(b, false);
        }
        if (!t || t->frame_tick) {
            b->frame_slot_ = static_cast<uint32_t>(frame_tickers_.size());
            frame_tickers_.emplace_back(b, false);
        }
    }
    if (!building_) refresh(c.object());
}

void World::notify(Behaviour& b, bool active) {
    if (active && !b.created_) {
        b.created_ = true;
        b.on_created();
    }
    bool want = active && b.enabled() && !b.object().destroying_;
    if (want != b.notified_enabled_) {
        b.notified_enabled_ = want;
        set_ticking(b);
        if (want && !b.started_ && !b.start_queued_) queue_start(b);
        if (!want && b.start_queued_) starts_dirty_ = true;
        if (want)
            b.on_enable();
        else
            b.on_disable();
    }
    // Routines live while the object is active in the hierarchy; the behaviour's own switch
    // leaves them running.
    if (!active && b.was_active_) scheduler_.stop_all(b);
    b.was_active_ = active;
}

namespace {
// Lifecycle calls may change the hierarchy, so walks go over a copy of a child list. The copies
// share one stack that keeps its capacity: a nested walk pushes above the caller's range and
// pops back before returning, so a refresh allocates nothing once the stack has grown.
std::vector<Object*>& walk_stack() {
    thread_local std::vector<Object*> stack;
    return stack;
}

template <class Fn>
void for_each_copied(const ChildList& list, Fn&& fn) {
    std::vector<Object*>& stack = walk_stack();
    const size_t from = stack.size();
    stack.insert(stack.end(), list.begin(), list.end());
    const size_t to = stack.size();
    for (size_t i = from; i < to; ++i) fn(walk_stack()[i]);
    stack.resize(from);
}
}  // namespace

void World::refresh(Object& o) {
    ++activation_epoch_;
    if (building_ || o.prototype_) return;
    bool active = o.active_in_hierarchy();
    for (size_t i = 0; i < o.components_.size(); ++i)
        if (auto* b = as_behaviour(*o.components_[i])) notify(*b, active);
    for_each_copied(o.children_, [this](Object* c) { refresh(*c); });
}

void World::end_build() {
    ++activation_epoch_;
    if (--building_ > 0) return;
    ChildList::keep_spares();
    for_each_copied(roots_, [this](Object* o) { refresh(*o); });
}

void World::destroy(Object* o) {
    if (!o || o->destroying_) return;
    o->destroying_ = true;
    pending_destroy_.push_back(o->id());
}

void World::destroy(Component* c) {
    if (c) pending_component_destroy_.push_back(c);
}

namespace {
void walk(const ChildList& list, bool include_inactive, const std::function<bool(Object&)>& fn, bool& stop) {
    for (auto* o : list) {
        if (stop) return;
        if (!include_inactive && !o->active_self()) continue;
        if (!fn(*o)) {
            stop = true;
            return;
        }
        walk(o->children(), include_inactive, fn, stop);
    }
}
}  // namespace

void World::for_each_object(const std::function<void(Object&)>& fn, bool include_inactive) const {
    bool stop = false;
    walk(
        roots_, include_inactive, [&](Object& o) { return fn(o), true; }, stop);
}

Object* World::find_first(const std::function<bool(Object&)>& pred, bool include_inactive) const {
    Object* found = nullptr;
    bool stop = false;
    walk(
        roots_, include_inactive, [&](Object& o) { return pred(o) ? (found = &o, false) : true; }, stop);
    return found;
}

Object* World::find(std::string_view name) const {
    return find_first([&](Object& o) { return o.name() == name; }, false);
}

Object* World::find_any(std::string_view name) const {
    return find_first([&](Object& o) { return o.name() == name; }, true);
}

Object* World::find_with_tag(std::string_view tag) const {
    return find_first([&](Object& o) { return o.tag() == tag; }, false);
}

std::vector<Object*> World::find_all_with_tag(std::string_view tag) const {
    std::vector<Object*> out;
    bool stop = false;
    walk(
        roots_, false, [&](Object& o) { return o.tag() == tag ? out.push_back(&o), true : true; }, stop);
    return out;
}

// ---- copies ----

namespace {
void remap_value(Value& v, const std::unordered_map<uint64_t, HandleId>& map) {
    auto key = [](HandleId id) { return (static_cast<uint64_t>(id.index) << 32) | id.gen; };
    if (auto* r = std::get_if<RefValue>(&v.v)) {
        if (auto it = map.find(key(r->id)); it != map.end()) r->id = it->second;
    } else if (auto* l = std::get_if<ValueList>(&v.v)) {
        for (auto& e : *l) remap_value(e, map);
    }
}
}  // namespace

Object* World::instantiate(const Object& original, Object* parent) {
    std::unordered_map<uint64_t, HandleId> map;
    auto key = [](HandleId id) { return (static_cast<uint64_t>(id.index) << 32) | id.gen; };
    std::vector<std::pair<const Component*, Component*>> pairs;
    begin_build();
    auto copy = [&](auto& self, const Object& src, Object* dst_parent) -> Object* {
        Object* dst = create_object(src.name(), dst_parent);
        dst->tag_ = src.tag_;
        dst->active_ = src.active_;
        dst->update_active_in_hierarchy();
        dst->write_local(dst->lpos_, src.lpos_);
        dst->write_local(dst->lrot_, src.lrot_);
        dst->write_local(dst->lscale_, src.lscale_);
        map[key(src.id())] = dst->id();
        for (auto& c : src.components_) {
            if (!c->type_ || !c->type_->clone) continue;
            Component* nc = dst->attach(c->type_->clone(*c), *c->type_);
            map[key(c->id())] = nc->id();
            pairs.push_back({c.get(), nc});
        }
        for (auto* ch : src.children_) self(self, *ch, dst);
        return dst;
    };
    // A copy placed inside its own original is built at the root and moved in afterwards: built in
    // place, it would join the very child lists it is copying and never end.
    const bool inside = parent && (parent == &original || parent->is_descendant_of(&original));
    Object* root = copy(copy, original, inside ? nullptr : parent);
    if (inside) {
        root->set_parent(parent, /*keep_world_pose=*/false);
    } else if (!parent && original.parent_ && !original.prototype_) {
        // A copy of a nested object lands at the root with the original's world pose.
        root->write_local(root->lpos_, original.position());
        root->write_local(root->lrot_, original.rotation());
    }
    for (auto& [src, dst] : pairs) {
        for (auto& f : dst->type_->fields) {
            if (f.state) continue;
            if (f.type != FieldType::ObjectRef && f.type != FieldType::ComponentRef &&
                !(f.type == FieldType::List && (f.elem == FieldType::ObjectRef || f.elem == FieldType::ComponentRef)))
                continue;
            Value v = f.get(*src);
            remap_value(v, map);
            f.set(*dst, v);
        }
    }
    end_build();
    if (building_ == 0) refresh(*root);
    return root;
}

Object* World::instantiate_template(const std::string& name, Object* parent) {
    Object* proto = nullptr;
    if (auto it = templates_.find(name); it != templates_.end()) {
        proto = it->second;
    } else if (source_) {
        proto = source_->build_template(*this, name);
        if (proto) {
            proto->keep_across_loads_ = true;  // resources outlive scenes
            templates_[name] = proto;
        }
    }
    return proto ? instantiate(*proto, parent) : nullptr;
}

// ---- scenes ----

void World::load_scene(const std::string& name) {
    pending_scene_ = name;
    scene_requested_ = true;
}

void World::load_scene(int build_index) {
    if (build_index < 0 || build_index >= static_cast<int>(settings_.build_list.size())) return;
    load_scene(settings_.build_list[static_cast<size_t>(build_index)]);
}

void World::unload_scene() {
    std::vector<Object*> doomed;
    for (auto* r : roots_)
        if (!r->keep_across_loads_) doomed.push_back(r);
    for (auto* p : prototypes_)
        if (!p->keep_across_loads_) doomed.push_back(p);
    for (auto* o : doomed) {
        o->destroying_ = true;
        destroy_now(o);
    }
}

bool World::load_scene_now(const std::string& name) {
    if (!source_) return false;
    unload_scene();
    int index = -1;
    for (size_t i = 0; i < settings_.build_list.size(); ++i)
        if (settings_.build_list[i] == name) index = static_cast<int>(i);
    begin_build();
    bool ok = source_->build_scene(*this, name);
    scene_name_ = name;
    scene_index_ = index;
    if (on_scene_loaded) on_scene_loaded(name, index);
    end_build();
    return ok;
}

// ---- destruction ----

// The last calls a behaviour gets, and the end of its routines and delayed calls.
void World::teardown(Behaviour& b) {
    if (b.notified_enabled_) {
        b.notified_enabled_ = false;
        set_ticking(b);
        b.on_disable();
    }
    if (b.created_) b.on_destroy();
    scheduler_.stop_all(b);
    cancel_invokes(b);
    if (b.start_queued_) {
        for (auto& w : unstarted_)
            if (w.b == &b) w.b = nullptr;
        b.start_queued_ = false;
    }
    --live_behaviours_;
    if (b.physics_slot_ != Behaviour::kUnlisted) physics_tickers_[b.physics_slot_] = {};
    if (b.frame_slot_ != Behaviour::kUnlisted) frame_tickers_[b.frame_slot_] = {};
    b.physics_slot_ = b.frame_slot_ = Behaviour::kUnlisted;
    behaviours_dirty_ = true;
}

void World::destroy_now(Object* o) {
    // Children first, so a parent's on_destroy still sees a consistent tree above it.
    for_each_copied(o->children_, [this](Object* c) {
        c->destroying_ = true;
        destroy_now(c);
    });
    for (auto& c : o->components_)
        if (auto* b = as_behaviour(*c)) teardown(*b);
    if (o->prototype_)
        std::erase(prototypes_, o);
    else
        (o->parent_ ? o->parent_->children_ : roots_).erase(o);
    if (o->prototype_)
        for (auto it = templates_.begin(); it != templates_.end();)
            it = it->second == o ? templates_.erase(it) : std::next(it);
    // Its place is known, so unloading a scene of n objects is linear, not quadratic.
    if (size_t at = o->owner_slot_; at < objects_.size() && objects_[at].get() == o) {
        std::swap(objects_[at], objects_.back());
        objects_[at]->owner_slot_ = at;
        objects_.pop_back();
    }
}

void World::destroy_component_now(Component* c) {
    Object& o = c->object();
    auto it = std::find_if(o.components_.begin(), o.components_.end(), [c](auto& p) { return p.get() == c; });
    if (it == o.components_.end()) return;
    if (auto* b = as_behaviour(*c)) teardown(*b);
    o.components_.erase(it);
}

// ---- delayed calls ----

void World::invoke(Behaviour& b, std::string_view op, float seconds) {
    const OpInfo* info = b.type() ? b.type()->op(op) : nullptr;
    if (!info) return;  // an unknown name does nothing, like a lookup that finds nothing
    delayed_.push_back({b.id(), info, time_.game_time + seconds});
}

void World::cancel_invokes(const Behaviour& b) {
    for (auto& d : delayed_)
        if (d.owner == b.id()) d.op = nullptr;
}

// ---- the frame ----

void World::queue_start(Behaviour& b) {
    b.start_queued_ = true;
    const Waiting w{b.seq_, &b};
    if (start_cursor_ == kNoStartPass) {
        starts_unsorted_ = starts_unsorted_ || (!unstarted_.empty() && unstarted_.back().seq > w.seq);
        unstarted_.push_back(w);
        return;
    }
    auto at = std::upper_bound(unstarted_.begin(), unstarted_.end(), w.seq,
                               [](uint64_t seq, const Waiting& x) { return seq < x.seq; });
    if (static_cast<size_t>(at - unstarted_.begin()) <= start_cursor_) ++start_cursor_;  // an earlier one
    unstarted_.insert(at, w);
}

// The start and physics passes run to the lists' current ends: a behaviour added during the pass
// starts in it when enabled by then. A behaviour added during a tick pass has not started, so it
// would not tick anyway.
void World::run_starts() {
    if (starts_unsorted_) {
        std::sort(unstarted_.begin(), unstarted_.end(),
                  [](const Waiting& a, const Waiting& b) { return a.seq < b.seq; });
        starts_unsorted_ = false;
    }
    for (start_cursor_ = 0; start_cursor_ < unstarted_.size(); ++start_cursor_) {
        Behaviour* b = unstarted_[start_cursor_].b;
        if (!b || !b->notified_enabled_) continue;
        unstarted_[start_cursor_].b = nullptr;
        b->start_queued_ = false;
        starts_dirty_ = true;
        b->started_ = true;
        set_ticking(*b);
        b->on_start();
    }
    start_cursor_ = kNoStartPass;
}

namespace {
// A tick list points all over the heap, so each call would wait for its behaviour's lines. Asking
// for the next one that ticks a few entries ahead hides most of that wait; by address, as the
// entry says nothing of what lies there.
template <class Entry>
void prefetch_ahead(const std::vector<Entry>& list, size_t i) {
    constexpr size_t kAhead = 16;
    if (i + kAhead >= list.size() || !list[i + kAhead].ticks()) return;
    const auto at = reinterpret_cast<uintptr_t>(list[i + kAhead].behaviour());
    __builtin_prefetch(reinterpret_cast<const void*>(at));
    __builtin_prefetch(reinterpret_cast<const void*>(at + 64));
}
}  // namespace

void World::set_ticking(Behaviour& b) {
    const bool on = b.started_ && b.notified_enabled_;
    if (b.physics_slot_ != Behaviour::kUnlisted) physics_tickers_[b.physics_slot_] = TickEntry(&b, on);
    if (b.frame_slot_ != Behaviour::kUnlisted) frame_tickers_[b.frame_slot_] = TickEntry(&b, on);
}

// Drops the entries teardowns left and tells each behaviour that stays where it now is.
void World::compact(std::vector<TickEntry>& list, uint32_t Behaviour::*slot) {
    size_t n = 0;
    for (const TickEntry& e : list) {
        Behaviour* b = e.behaviour();
        if (!b) continue;
        b->*slot = static_cast<uint32_t>(n);
        list[n++] = e;
    }
    list.resize(n);
}

void World::physics_tick() {
    for (size_t i = 0; i < physics_tickers_.size(); ++i) {
        prefetch_ahead(physics_tickers_, i);
        if (const TickEntry e = physics_tickers_[i]; e.ticks()) e.behaviour()->on_physics_tick();
    }
    physics_->step(time_.fixed_delta);
    ++time_.physics_steps;
}

void World::pointer_phase() {
    // Press and drag go to behaviours on the collision volume under the pointer at the press.
    auto send = [](Object* o, void (Behaviour::*fn)()) {
        if (!o) return;
        for (size_t i = 0; i < o->components_.size(); ++i)
            if (auto* b = as_behaviour(*o->components_[i]); b && b->notified_enabled_) (b->*fn)();
    };
    if (input_.pressed_this_frame()) {
        Collider* hit = physics_->raycast_screen(input_.x(), input_.y());
        pressed_object_ = hit ? hit->object().id() : HandleId{};
        send(Ref<Object>::from_id(pressed_object_).get(), &Behaviour::on_pointer_press);
    }
    if (pressed_object_ && (input_.held() || input_.released_this_frame()))
        send(Ref<Object>::from_id(pressed_object_).get(), &Behaviour::on_pointer_drag);
    if (input_.released_this_frame() && pressed_object_) {
        send(Ref<Object>::from_id(pressed_object_).get(), &Behaviour::on_pointer_release);
        pressed_object_ = {};
    }
    ui_->dispatch(input_);
}

void World::end_of_frame() {
    for (auto* c : pending_component_destroy_)
        if (Slots::is_component(c->id())) destroy_component_now(c);
    pending_component_destroy_.clear();
    while (!pending_destroy_.empty()) {
        std::vector<HandleId> list;
        list.swap(pending_destroy_);
        for (auto id : list)
            if (auto* o = Ref<Object>::from_id(id).get()) destroy_now(o);
    }
    if (scene_requested_) {
        scene_requested_ = false;
        load_scene_now(pending_scene_);
    }
    if (behaviours_dirty_ || starts_dirty_) {
        // A disabled one leaves too; enabling it again queues it afresh.
        std::erase_if(unstarted_, [](const Waiting& w) {
            if (w.b && w.b->notified_enabled_) return false;
            if (w.b) w.b->start_queued_ = false;
            return true;
        });
    }
    if (behaviours_dirty_) {
        compact(physics_tickers_, &Behaviour::physics_slot_);
        compact(frame_tickers_, &Behaviour::frame_slot_);
    }
    behaviours_dirty_ = starts_dirty_ = false;
    std::erase_if(delayed_, [](const Delayed& d) { return d.op == nullptr; });
}

void World::step(float real_seconds) {
    time_.unscaled_delta = real_seconds;
    time_.delta = real_seconds * time_.time_scale;
    time_.clock += real_seconds;
    time_.game_time += time_.delta;
    ++time_.frame;

    input_.begin_frame();
    run_starts();

    physics_accumulator_ += time_.delta;
    for (int n = 0; physics_accumulator_ + 1e-9 >= time_.fixed_delta; ++n) {
        if (n == 8) {
            physics_accumulator_ = 0;  // a stalled frame must not spiral
            break;
        }
        physics_accumulator_ -= time_.fixed_delta;
        physics_tick();
    }

    pointer_phase();
    run_starts();

    for (size_t i = 0, n = frame_tickers_.size(); i < n; ++i) {
        prefetch_ahead(frame_tickers_, i);
        if (const TickEntry e = frame_tickers_[i]; e.ticks()) e.behaviour()->on_frame_tick();
    }

    scheduler_.resume_due();

    for (size_t i = 0, n = delayed_.size(); i < n; ++i) {
        Delayed d = delayed_[i];
        if (!d.op || time_.game_time + 1e-6 < d.at) continue;
        delayed_[i].op = nullptr;
        if (auto* b = Ref<Behaviour>::from_id(d.owner).get()) d.op->call(*b, Value{});
    }

    tweens_->advance(time_.delta);
    end_of_frame();
}

}  // namespace morsel
