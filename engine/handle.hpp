// Weak handles: a world number, an index and a generation into that World's slot table, zero
// meaning none. A handle resolves to nothing once its target is destroyed (even if the slot is
// reused), once its World is gone, or when its target is not of the type it is asked for.
// Everything runs on the main thread, so the tables need no lock.
#pragma once
#include <cstdint>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace morsel {

class Object;
class Component;

struct HandleId {
    uint32_t index = 0;
    uint32_t gen = 0;
    uint32_t world = 0;  // the owning World's number; numbers are never reused in a process
    constexpr bool operator==(const HandleId&) const = default;
    explicit constexpr operator bool() const { return gen != 0; }
};

// One World's slot table. Handles find their table through a process-wide directory of live
// tables by world number, so a handle of one World never resolves in another.
class Slots {
public:
    Slots();
    ~Slots();
    Slots(const Slots&) = delete;
    Slots& operator=(const Slots&) = delete;

    // `type` is the target's most derived type: what get() checks a request against.
    HandleId acquire(void* target, const std::type_info& type, bool is_object);
    // Releases in whichever table the handle belongs to.
    static void release(HandleId id);

    static void* resolve(HandleId id, bool want_object, const std::type_info** type = nullptr) {
        const Slots* s = table_of(id);
        if (!s || id.index >= s->count_) return nullptr;
        const Slot& slot = s->slots_[id.index];
        if (slot.gen != id.gen || slot.object != want_object) return nullptr;
        if (type) *type = slot.type;
        return slot.ptr;
    }
    static bool is_object(HandleId id) { return resolve(id, true) != nullptr; }
    static bool is_component(HandleId id) { return resolve(id, false) != nullptr; }
    // The table of a world, or null once it is gone; find() then checks a handle of that world
    // without the directory, for loops over many handles of one world (the tween pass).
    static const Slots* table(uint32_t world) { return table_of({0, 0, world}); }
    void* find(uint32_t index, uint32_t gen, bool want_object) const {
        if (index >= count_) return nullptr;
        const Slot& slot = slots_[index];
        return slot.gen == gen && slot.object == want_object ? slot.ptr : nullptr;
    }

private:
    struct Slot {
        void* ptr = nullptr;
        const std::type_info* type = nullptr;
        uint32_t gen = 0;
        bool object = false;
    };
    static std::vector<Slots*>& directory();  // by world number; null once that World is gone
    static const Slots* table_of(HandleId id) {
        auto& d = directory();
        return id.world < d.size() ? d[id.world] : nullptr;
    }
    uint32_t world_;
    // slots_.size(), kept apart: a size from the vector costs a divide by the slot's width on
    // every check, and the tween pass checks a handle per tween.
    uint32_t count_ = 1;
    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
};

// Ref<T>: T is Object or a Component type. Test it before use: false once destroyed, and false
// for a handle whose target is not a T.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(const T* p);  // defined in object.hpp, where Object and Component are complete
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
    Ref(const Ref<U>& o) : id_(o.id()) {}

    T* get() const {
        if constexpr (std::is_same_v<T, Object>) {
            return static_cast<Object*>(Slots::resolve(id_, true));
        } else {
            const std::type_info* type = nullptr;
            auto* c = static_cast<Component*>(Slots::resolve(id_, false, &type));
            if (!c) return nullptr;
            if constexpr (std::is_same_v<T, Component>)
                return c;
            else
                // The exact type is the common case and needs no cast through the hierarchy.
                return type == &typeid(T) ? static_cast<T*>(c) : dynamic_cast<T*>(c);
        }
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return id_ == o.id_; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    HandleId id() const { return id_; }
    static Ref from_id(HandleId id) {
        Ref r;
        r.id_ = id;
        return r;
    }
    void reset() { id_ = {}; }

private:
    HandleId id_{};
};

}  // namespace morsel
