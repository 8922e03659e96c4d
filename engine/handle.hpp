// Weak handles: an index plus a generation into one slot table, zero meaning none.
// A handle resolves to nothing once its target is destroyed, even if the slot is reused.
// Everything runs on the main thread, so the table needs no lock.
#pragma once
#include <cstdint>
#include <type_traits>
#include <vector>

namespace morsel {

class Object;
class Component;

struct HandleId {
    uint32_t index = 0;
    uint32_t gen = 0;
    constexpr bool operator==(const HandleId&) const = default;
    explicit constexpr operator bool() const { return gen != 0; }
};

class Slots {
public:
    static HandleId acquire(void* target, bool is_object);
    static void release(HandleId id);
    static void* resolve(HandleId id, bool want_object) {
        auto& s = table();
        if (id.index >= s.size()) return nullptr;
        const Slot& slot = s[id.index];
        return slot.gen == id.gen && slot.object == want_object ? slot.ptr : nullptr;
    }
    static bool is_object(HandleId id) { return resolve(id, true) != nullptr; }
    static bool is_component(HandleId id) { return resolve(id, false) != nullptr; }

private:
    struct Slot {
        void* ptr = nullptr;
        uint32_t gen = 0;
        bool object = false;
    };
    static std::vector<Slot>& table();
    static std::vector<uint32_t>& free_list();
};

// Ref<T>: T is Object or a Component type. Test it before use: false once destroyed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(const T* p);  // defined in object.hpp, where Object and Component are complete
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
    Ref(const Ref<U>& o) : id_(o.id()) {}

    T* get() const {
        void* p = Slots::resolve(id_, std::is_same_v<T, Object>);
        if (!p) return nullptr;
        if constexpr (std::is_same_v<T, Object>)
            return static_cast<Object*>(p);
        else
            return static_cast<T*>(static_cast<Component*>(p));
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
