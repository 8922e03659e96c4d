// Behaviour: a component with code. The World calls its hooks in the frame order of world.hpp;
// a behaviour starts routines and delayed calls on itself and they die with it.
#pragma once
#include <cstdint>
#include <string_view>
#include <typeindex>

#include "engine/object.hpp"
#include "engine/routine.hpp"

namespace morsel {

class Collider;

class Behaviour : public Component {
public:
    Behaviour() = default;
    Behaviour(const Behaviour& o) : Component(o) {}
    ~Behaviour() override;

    // Lifecycle.
    virtual void on_created() {}  // first time its object is active in the hierarchy
    virtual void on_enable() {}
    virtual void on_disable() {}
    virtual void on_start() {}  // once, before its first frame tick
    virtual void on_physics_tick() {}
    virtual void on_frame_tick() {}
    virtual void on_destroy() {}

    // Contacts, delivered after the physics step that found them. `other` is alive at the call.
    virtual void on_trigger_enter(Collider&) {}
    virtual void on_trigger_exit(Collider&) {}
    virtual void on_collision_enter(Collider&) {}
    virtual void on_trigger_enter_2d(Collider&) {}
    virtual void on_trigger_exit_2d(Collider&) {}
    virtual void on_collision_enter_2d(Collider&) {}
    virtual void on_collision_exit_2d(Collider&) {}

    // The primary pointer pressed on this object's collision volume, then dragged (every frame
    // while held, moved or not), then released.
    virtual void on_pointer_press() {}
    virtual void on_pointer_drag() {}
    virtual void on_pointer_release() {}

    // User-interface pointer events on this object's element.
    virtual void on_ui_pointer_down() {}
    virtual void on_ui_pointer_up() {}
    virtual void on_ui_click() {}

    // Routines and delayed calls (game seconds).
    void start_routine(Routine r);
    void stop_all_routines();
    // Calls the registered operation `op` of this behaviour after `seconds` of game time.
    void invoke(std::string_view op, float seconds);
    void cancel_invokes();

    bool created() const { return created_; }
    bool started() const { return started_; }

protected:
    void enabled_changed() override;

private:
    friend class World;
    bool created_ = false;
    bool started_ = false;
    bool notified_enabled_ = false;
    bool was_active_ = false;    // its object, at the last lifecycle check
    bool start_queued_ = false;  // in the World's list of those waiting to start
    // Its places in the World's tick lists, or kUnlisted.
    static constexpr uint32_t kUnlisted = UINT32_MAX;
    uint32_t physics_slot_ = kUnlisted;
    uint32_t frame_slot_ = kUnlisted;
    uint64_t seq_ = 0;  // creation order in its World
};

// The registry's entry when it describes the component's very type; null for one attached under
// a base's type (which may override more than the base does).
inline const TypeInfo* exact_type(const Component& c) {
    const TypeInfo* t = c.type();
    return t && t->type == std::type_index(typeid(c)) ? t : nullptr;
}

// The behaviour a component is, or null. The registry's word when it knows the exact type (the
// usual case, and much cheaper than a cast on every lifecycle walk); a cast otherwise.
inline Behaviour* as_behaviour(Component& c) {
    if (const TypeInfo* t = exact_type(c)) return t->behaviour ? static_cast<Behaviour*>(&c) : nullptr;
    return dynamic_cast<Behaviour*>(&c);
}

}  // namespace morsel
