// Scene objects and components: the scene graph, transforms and the weak-handle plumbing.
// Objects are owned by their World; game code holds Ref<T>, never an owning pointer.
// Nothing here runs a lifecycle call by itself: the World decides when (see world.hpp).
#pragma once
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/handle.hpp"
#include "engine/math.hpp"
#include "engine/object_heap.hpp"
#include "engine/registry.hpp"

namespace morsel {

class World;
class Object;
class Collider;

// An object's children, in order. Up to two sit in place, so most objects (leaves and pairs) own
// no block. Larger lists use recycled blocks of 4, 8, 16, ... entries, and a load leaves a spare
// block of each size in use: a list that grows inside a frame (an object parented onto another)
// takes a spare instead of allocating.
class ChildList {
public:
    ChildList() = default;
    ChildList(const ChildList&) = delete;
    ChildList& operator=(const ChildList&) = delete;
    ~ChildList() {
        if (on_heap()) give(data_, cap_);
    }

    Object* const* begin() const { return data(); }
    Object* const* end() const { return data() + size_; }
    std::reverse_iterator<Object* const*> rbegin() const { return std::reverse_iterator(end()); }
    std::reverse_iterator<Object* const*> rend() const { return std::reverse_iterator(begin()); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    Object* operator[](size_t i) const { return data()[i]; }
    Object* back() const { return data()[size_ - 1]; }

    void push_back(Object* o) {
        if (head_ + size_ == cap_) {
            if (head_ >= size_ && head_ > 0)
                to_front();
            else
                grow();
        }
        data()[size_++] = o;
    }
    void clear() { size_ = head_ = 0; }
    // Removes `o` (an object is listed once), keeping the order of the rest. The shorter side
    // moves: taking the first entries one by one (a scene's roots as it unloads) is linear.
    void erase(const Object* o) {
        Object** d = data();
        uint32_t i = 0;
        while (i < size_ && d[i] != o) ++i;
        if (i == size_) return;
        if (i < size_ / 2) {
            std::copy_backward(d, d + i, d + i + 1);
            ++head_;
        } else {
            std::copy(d + i + 1, d + size_, d + i);
        }
        --size_;
    }

    // Puts a spare block next to every size in use; called when a build is done.
    static void keep_spares();

private:
    static constexpr uint32_t kInPlace = 2;
    bool on_heap() const { return data_ != in_place_; }
    Object** data() { return data_ + head_; }
    Object* const* data() const { return data_ + head_; }
    void grow();
    void to_front();
    static Object** take(uint32_t cap);
    static void give(Object** block, uint32_t cap);
    // Points into itself while in place, which is why a list never moves or copies.
    Object** data_ = in_place_;
    uint32_t head_ = 0;  // entries taken from the front, not yet reused
    uint32_t size_ = 0, cap_ = kInPlace;
    Object* in_place_[kInPlace]{};
};

class Component : public object_heap::OnObjectHeap {
public:
    Component() = default;
    // Copies take the authored values only; the copy gets its own identity when attached.
    Component(const Component& o) : enabled_(o.enabled_) {}
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    Object& object() const { return *object_; }
    // Kept here, not read through the object: ticks ask for it, and the object is elsewhere.
    World& world() const { return *world_; }
    HandleId id() const { return id_; }
    const TypeInfo* type() const { return type_; }
    bool enabled() const { return enabled_; }
    void set_enabled(bool on);
    // Enabled, and its object is active in the hierarchy.
    bool active_and_enabled() const;

    template <class T>
    T* get_component() const;

protected:
    bool attached() const { return object_ != nullptr; }
    // Called after `enabled` changed; behaviours turn it into enable/disable calls.
    virtual void enabled_changed() {}
    // Called once it has an object and a handle, before any lifecycle call: components the World
    // keeps lists of join them here (and leave in their destructors).
    virtual void attached_to_world() {}

private:
    friend class World;
    friend class Object;
    Object* object_ = nullptr;
    World* world_ = nullptr;
    const TypeInfo* type_ = nullptr;
    HandleId id_{};
    bool enabled_ = true;
};

class Object : public object_heap::OnObjectHeap {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    ~Object();

    World& world() const { return *world_; }
    HandleId id() const { return id_; }
    Ref<Object> ref() const { return Ref<Object>(this); }

    const std::string& name() const { return name_; }
    void set_name(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void set_tag(std::string t) { tag_ = std::move(t); }

    bool active_self() const { return active_; }
    bool active_in_hierarchy() const { return active_in_hierarchy_; }
    void set_active(bool on);
    bool destroying() const { return destroying_; }

    // Hierarchy.
    Object* parent() const { return parent_; }
    // Keeps the world pose by default, as re-parenting in an editor does.
    void set_parent(Object* p, bool keep_world_pose = true);
    size_t child_count() const { return children_.size(); }
    Object* child(size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
    const ChildList& children() const { return children_; }
    size_t sibling_index() const;
    // Exact-name search below this object (not itself), in hierarchy order, active or not.
    Object* find_child(std::string_view name) const;
    bool is_descendant_of(const Object* o) const;

    // Transform. Positions in world units, angles in degrees.
    Vec3 local_position() const { return lpos_; }
    void set_local_position(Vec3 p) { write_local(lpos_, p); }
    Quat local_rotation() const { return lrot_; }
    void set_local_rotation(Quat q) { write_local(lrot_, q.normalized()); }
    Vec3 local_euler_angles() const { return lrot_.to_euler(); }
    void set_local_euler_angles(Vec3 d) { write_local(lrot_, Quat::euler(d)); }
    Vec3 local_scale() const { return lscale_; }
    void set_local_scale(Vec3 s) { write_local(lscale_, s); }

    Vec3 position() const { return world_pose().position; }
    void set_position(Vec3 p);
    Quat rotation() const { return world_pose().rotation; }
    void set_rotation(Quat q);
    Vec3 euler_angles() const { return rotation().to_euler(); }
    void set_euler_angles(Vec3 d) { set_rotation(Quat::euler(d)); }
    Vec3 lossy_scale() const { return world_pose().scale; }
    Vec3 transform_point(Vec3 local) const;
    // Moves on whenever the world pose goes stale (a local write here or above, a re-parent):
    // what was worked out from the pose at one value still holds while it stays.
    uint64_t pose_generation() const { return pose_generation_; }
    Vec3 inverse_transform_point(Vec3 world) const;
    Vec3 forward() const { return rotation().rotate({0, 0, 1}); }
    Vec3 up() const { return rotation().rotate({0, 1, 0}); }
    Vec3 right() const { return rotation().rotate({1, 0, 0}); }

    // Components.
    template <class T>
    T* get_component() const {
        for (auto& c : components_)
            if (auto p = dynamic_cast<T*>(c.get())) return p;
        return nullptr;
    }
    template <class T>
    T* get_component_in_children(bool include_inactive = false) const;
    template <class T>
    std::vector<T*> get_components_in_children(bool include_inactive = false) const;
    template <class T>
    T* add_component();
    Component* add_component(const TypeInfo& type);
    // Takes a component made elsewhere (the loader, a copy); lifecycle follows the World's rules.
    Component* attach(std::unique_ptr<Component> c, const TypeInfo& type);
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Survives scene loads (applies to a root object).
    void keep_across_loads() { keep_across_loads_ = true; }
    bool kept_across_loads() const { return keep_across_loads_; }

private:
    friend class World;
    friend class TweenService;  // prefetches the transform it writes
    friend class Collider;      // joins and leaves volumes_
    Object(World& w, std::string name);

    struct Pose {
        Vec3 position{};
        Quat rotation{};
        Vec3 scale{1, 1, 1};
        bool origin_is_position = false;  // transform_point of the origin gives `position`
    };
    const Pose& world_pose() const {
        if (pose_dirty_) update_world_pose();
        return pose_;
    }
    void update_world_pose() const;
    // Every local write comes here; a write that keeps the bits (-0 over 0 does not) leaves the
    // caches alone, and one to a dirty object has nothing to mark.
    template <class T>
    void write_local(T& field, T value) {
        if (!pose_dirty_ && !same_bits(field, value)) invalidate_subtree();
        field = value;
    }
    void invalidate_world_pose() {
        if (!pose_dirty_) invalidate_subtree();
    }
    void invalidate_subtree();
    // Tells the world's physics that the volumes on it moved (defined with the physics).
    void volumes_moved();
    void update_active_in_hierarchy();

    World* world_;
    HandleId id_{};
    std::string name_;
    std::string tag_ = "Untagged";
    bool active_ = true;
    bool destroying_ = false;
    bool keep_across_loads_ = false;
    bool prototype_ = false;  // a template held for copying: never active, never found
    // active_ && !prototype_ && the parent's value; kept up to date on every change of those.
    bool active_in_hierarchy_ = true;
    uint64_t pose_generation_ = 0;
    // The collision volumes on it, linked through each one's next: their physics hears of each
    // pose change.
    Collider* volumes_ = nullptr;
    Object* parent_ = nullptr;
    size_t owner_slot_ = 0;  // where the World keeps it among the objects it owns
    ChildList children_;
    // pose_ is stale. Beside lpos_, so a local move reads and writes one cache line.
    mutable bool pose_dirty_ = true;
    Vec3 lpos_{};
    Quat lrot_{};
    Vec3 lscale_{1, 1, 1};
    // The world pose as the walk up the hierarchy computes it, kept until a local pose on the way
    // up changes. Invariant: every descendant of a dirty object is dirty (an object is cleaned
    // only after its parent, and marking goes down the whole subtree), so marking may stop at an
    // object already dirty.
    mutable Pose pose_;
    std::vector<std::unique_ptr<Component>> components_;
};

template <class T>
Ref<T>::Ref(const T* p) {
    if (p) id_ = p->id();
}

inline bool Component::active_and_enabled() const { return enabled_ && object_ && object_->active_in_hierarchy(); }

template <class T>
T* Component::get_component() const {
    return object_->get_component<T>();
}

template <class T>
T* Object::get_component_in_children(bool include_inactive) const {
    if (!include_inactive && !active_in_hierarchy()) return nullptr;
    if (auto p = get_component<T>()) return p;
    for (auto* c : children_)
        if (auto p = c->get_component_in_children<T>(include_inactive)) return p;
    return nullptr;
}

template <class T>
std::vector<T*> Object::get_components_in_children(bool include_inactive) const {
    std::vector<T*> out;
    auto walk = [&](auto& self, const Object* o) -> void {
        if (!include_inactive && !o->active_in_hierarchy()) return;
        for (auto& c : o->components_)
            if (auto p = dynamic_cast<T*>(c.get())) out.push_back(p);
        for (auto* ch : o->children_) self(self, ch);
    };
    walk(walk, this);
    return out;
}

// "Root/Child/Leaf": the names from the root down, as messages name an object.
std::string object_path(const Object& o);

template <class T>
T* Object::add_component() {
    const TypeInfo* t = registry().template of<T>();
    if (!t) t = registry().template add<T>(typeid(T).name()).info();
    return static_cast<T*>(add_component(*t));
}

// ---- registry templates that need complete Object and Component ----

namespace detail {

template <class T>
struct FieldTraits<Ref<T>> {
    static constexpr FieldType type = std::is_same_v<T, Object> ? FieldType::ObjectRef : FieldType::ComponentRef;
    static std::string from(const Value& v, Ref<T>& m) {
        if (v.empty()) return m.reset(), "";
        auto r = v.get<RefValue>();
        if (!r) return std::is_same_v<T, Object> ? "expected an object reference" : "expected a component reference";
        if constexpr (std::is_same_v<T, Object>) {
            if (!is_object_handle(r->id)) return "the reference does not name an object";
            m = Ref<T>::from_id(r->id);
        } else {
            Component* c = nullptr;
            auto err = resolve_component(
                r->id, [](const Component& x) { return dynamic_cast<const T*>(&x) != nullptr; }, c);
            if (!err.empty()) return err;
            m = Ref<T>(static_cast<T*>(c));
        }
        return "";
    }
    static Value to(const Ref<T>& m) { return RefValue{m.id()}; }
};

template <class E>
struct FieldTraits<std::vector<E>> {
    static constexpr FieldType type = FieldType::List;
    static constexpr FieldType elem = FieldTraits<E>::type;
    static std::string from(const Value& v, std::vector<E>& m) {
        auto l = v.get<ValueList>();
        if (!l) return "expected a list";
        std::vector<E> out(l->size());
        for (size_t i = 0; i < l->size(); ++i) {
            auto err = FieldTraits<E>::from((*l)[i], out[i]);
            if (!err.empty()) return "element " + std::to_string(i) + ": " + err;
        }
        m = std::move(out);
        return "";
    }
    static Value to(const std::vector<E>& m) {
        ValueList l;
        for (auto& e : m) l.push_back(FieldTraits<E>::to(e));
        return l;
    }
};

template <class M>
struct ElemOf {
    static constexpr FieldType elem = FieldType::Int;
    using type = void;
};
template <class E>
struct ElemOf<std::vector<E>> {
    static constexpr FieldType elem = FieldTraits<E>::type;
    using type = E;
};
template <class X>
struct RefTarget {
    using type = void;
};
template <class X>
struct RefTarget<Ref<X>> {
    using type = X;
};

template <class A>
struct ArgTraits;
template <>
struct ArgTraits<void> {
    static constexpr ArgType type = ArgType::None;
};
template <>
struct ArgTraits<int> {
    static constexpr ArgType type = ArgType::Int;
    static int from(const Value& v) {
        return v.get<int>() ? *v.get<int>() : v.get<float>() ? static_cast<int>(*v.get<float>()) : 0;
    }
};
template <>
struct ArgTraits<bool> {
    static constexpr ArgType type = ArgType::Bool;
    static bool from(const Value& v) { return v.get<bool>() ? *v.get<bool>() : false; }
};
template <>
struct ArgTraits<float> {
    static constexpr ArgType type = ArgType::Float;
    static float from(const Value& v) {
        return v.get<float>() ? *v.get<float>() : v.get<int>() ? static_cast<float>(*v.get<int>()) : 0.f;
    }
};
template <>
struct ArgTraits<std::string> {
    static constexpr ArgType type = ArgType::String;
    static std::string from(const Value& v) { return v.get<std::string>() ? *v.get<std::string>() : std::string(); }
};
template <>
struct ArgTraits<Ref<Object>> {
    static constexpr ArgType type = ArgType::Object;
    static Ref<Object> from(const Value& v) {
        return v.get<RefValue>() ? Ref<Object>::from_id(v.get<RefValue>()->id) : Ref<Object>();
    }
};
template <>
struct ArgTraits<MaterialRef> {
    static constexpr ArgType type = ArgType::Material;
    static MaterialRef from(const Value& v) { return v.get<MaterialRef>() ? *v.get<MaterialRef>() : nullptr; }
};
template <>
struct ArgTraits<MeshRef> {
    static constexpr ArgType type = ArgType::Mesh;
    static MeshRef from(const Value& v) { return v.get<MeshRef>() ? *v.get<MeshRef>() : nullptr; }
};

template <class T>
std::string type_name_of();

}  // namespace detail

template <class T>
class Registry::Builder {
public:
    explicit Builder(TypeInfo& t) : t_(t) {}
    TypeInfo* info() const { return &t_; }

    // An authored field: content sets it, tools read it.
    template <class M>
    Builder& field(std::string name, M T::*member, size_t min_count = 0) {
        return add_field<M>(std::move(name), member, false, min_count);
    }
    // A state field: tools and scenarios read it; content never writes it.
    template <class M>
    Builder& state(std::string name, M T::*member) {
        return add_field<M>(std::move(name), member, true, 0);
    }
    // A public operation with no argument or one argument, bound by name.
    Builder& op(std::string name, void (T::*fn)()) {
        t_.ops.push_back(
            {std::move(name), ArgType::None, [fn](Component& c, const Value&) { (static_cast<T&>(c).*fn)(); }});
        return *this;
    }
    template <class A>
    Builder& op(std::string name, void (T::*fn)(A)) {
        using D = std::decay_t<A>;
        t_.ops.push_back({std::move(name), detail::ArgTraits<D>::type, [fn](Component& c, const Value& v) {
                              (static_cast<T&>(c).*fn)(detail::ArgTraits<D>::from(v));
                          }});
        return *this;
    }
    // Several typed arguments (`setDecale(int, object, string)`): the binding holds them as a list.
    template <class A, class B, class... R>
    Builder& op(std::string name, void (T::*fn)(A, B, R...)) {
        std::vector<ArgType> types = {detail::ArgTraits<std::decay_t<A>>::type,
                                      detail::ArgTraits<std::decay_t<B>>::type,
                                      detail::ArgTraits<std::decay_t<R>>::type...};
        t_.ops.push_back({std::move(name), ArgType::None,
                          [fn](Component& c, const Value& v) {
                              call_with_list<A, B, R...>(static_cast<T&>(c), fn, v,
                                                         std::index_sequence_for<A, B, R...>{});
                          },
                          std::move(types)});
        return *this;
    }
    Builder& check(std::function<void(const T&, std::vector<std::string>&)> fn) {
        t_.checks.push_back([fn](const Component& c, std::vector<std::string>& w) { fn(static_cast<const T&>(c), w); });
        return *this;
    }
    // A template the type copies by name at run time (World::instantiate_template).
    Builder& needs_template(std::string name) {
        t_.templates.push_back(std::move(name));
        return *this;
    }
    Builder& error_check(std::function<void(const T&, std::vector<std::string>&)> fn) {
        t_.error_checks.push_back(
            [fn](const Component& c, std::vector<std::string>& e) { fn(static_cast<const T&>(c), e); });
        return *this;
    }

private:
    // A missing element (a list too short, or no list) reads as that type's empty value.
    template <class... P, class Fn, size_t... I>
    static void call_with_list(T& self, Fn fn, const Value& v, std::index_sequence<I...>) {
        const ValueList* l = v.get<ValueList>();
        static const Value none;
        auto at = [&](size_t i) -> const Value& { return l && i < l->size() ? (*l)[i] : none; };
        (self.*fn)(detail::ArgTraits<std::decay_t<P>>::from(at(I))...);
    }
    template <class M>
    Builder& add_field(std::string name, M T::*member, bool state, size_t min_count) {
        using Tr = detail::FieldTraits<M>;
        FieldInfo f;
        f.name = std::move(name);
        f.type = Tr::type;
        f.elem = detail::ElemOf<M>::elem;
        f.state = state;
        f.min_count = min_count;
        using Inner = std::conditional_t<Tr::type == FieldType::List, typename detail::ElemOf<M>::type, M>;
        using Target = typename detail::RefTarget<Inner>::type;
        if constexpr (!std::is_void_v<Target> && !std::is_same_v<Target, Object>) {
            f.ref_type = std::type_index(typeid(Target));
            f.holds = [](const Component& c) { return dynamic_cast<const Target*>(&c) != nullptr; };
        }
        f.set = [member](Component& c, const Value& v) { return Tr::from(v, static_cast<T&>(c).*member); };
        f.get = [member](const Component& c) { return Tr::to(static_cast<const T&>(c).*member); };
        t_.fields.push_back(std::move(f));
        return *this;
    }
    TypeInfo& t_;
};

template <class T>
Registry::Builder<T> Registry::add(std::string name) {
    // Registering a type again starts it afresh under the given name, so a registration run twice
    // leaves one copy of each field and a type first met through add_component<T>() takes its name.
    if (auto it = by_type_.find(std::type_index(typeid(T))); it != by_type_.end())
        return Builder<T>(restart(*it->second, std::move(name)));
    auto t = std::make_unique<TypeInfo>();
    t->name = std::move(name);
    t->type = std::type_index(typeid(T));
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
        t->create = [] { return std::unique_ptr<Component>(new T()); };
        if constexpr (std::is_copy_constructible_v<T>)
            t->clone = [](const Component& c) { return std::unique_ptr<Component>(new T(static_cast<const T&>(c))); };
    }
    t->is_instance_of_me = [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; };
    detail::note_hooks<T>(*t);
    TypeInfo* raw = t.get();
    by_name_[raw->name] = raw;
    by_type_[raw->type] = raw;
    types_.push_back(std::move(t));
    return Builder<T>(*raw);
}

}  // namespace morsel
