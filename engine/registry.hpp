// The type registry: every component type names itself, its authored fields, its state fields and
// its public operations, so content, buttons, delayed calls and scenarios can bind them by name.
// Registration happens once at start-up; lookups at load time; nothing here runs per frame.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/value.hpp"

namespace morsel {

class Component;
class Object;
class Behaviour;

// Binding: a call of a named operation on a component of an object, with one argument (buttons,
// animation events). Json: an authored structure the component reads itself (animator states).
enum class FieldType {
    Bool,
    Int,
    Float,
    String,
    Vec3,
    Color,
    ObjectRef,
    ComponentRef,
    Material,
    Mesh,
    Clip,
    Sprite,
    Texture,
    Binding,
    Json,
    List
};
const char* field_type_name(FieldType t);

struct FieldInfo {
    std::string name;
    FieldType type = FieldType::Int;
    FieldType elem = FieldType::Int;  // for lists
    // Component references (and lists of them): the type held. It is matched and named when content
    // is read, not when the field registers, so the two types may register in either order.
    std::type_index ref_type = typeid(void);
    std::function<bool(const Component&)> holds;
    bool state = false;    // state fields are read by tools, never written by content
    size_t min_count = 0;  // lists: the fewest elements the behaviour needs
    // Returns an empty string on success, else why the value does not fit.
    std::function<std::string(Component&, const Value&)> set;
    std::function<Value(const Component&)> get;
};

enum class ArgType { None, Int, Float, String, Object, Material, Mesh, Bool };
const char* arg_type_name(ArgType t);

struct OpInfo {
    std::string name;
    ArgType arg = ArgType::None;
    std::function<void(Component&, const Value&)> call;
    // An operation of two or more arguments lists their types here (and `arg` stays None); its
    // binding's value is a ValueList in that order.
    std::vector<ArgType> args = {};
};

struct TypeInfo {
    std::string name;
    std::type_index type = typeid(void);
    std::function<std::unique_ptr<Component>()> create;
    std::function<std::unique_ptr<Component>(const Component&)> clone;
    std::function<bool(const Component&)> is_instance_of_me;  // true for this type and its subclasses
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;
    // Content checks a behaviour declares beyond field types: `checks` report warnings ("an empty
    // list is suspicious"), `error_checks` problems that make the content unfit to run.
    std::vector<std::function<void(const Component&, std::vector<std::string>& warnings)>> checks;
    std::vector<std::function<void(const Component&, std::vector<std::string>& errors)>> error_checks;
    // Templates the type copies by name at run time; the validator checks that each exists.
    std::vector<std::string> templates;
    // Behaviours: whether the type is one and overrides the per-frame hooks, found where it
    // registers, so the World lists it only for the passes that do something and needs no cast
    // to find it. Unknown hooks mean yes.
    bool behaviour = false;
    bool physics_tick = true;
    bool frame_tick = true;

    const FieldInfo* field(std::string_view n) const;
    const OpInfo* op(std::string_view n) const;
};

class Registry {
public:
    template <class T>
    class Builder;

    template <class T>
    Builder<T> add(std::string name);

    const TypeInfo* find(std::string_view name) const;
    const TypeInfo* find(std::type_index t) const;
    template <class T>
    const TypeInfo* of() const {
        return find(std::type_index(typeid(T)));
    }
    std::vector<const TypeInfo*> all() const;

private:
    TypeInfo& restart(TypeInfo& t, std::string name);

    // Found by the views content holds, without a string made for each lookup.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::vector<std::unique_ptr<TypeInfo>> types_;
    std::unordered_map<std::string, TypeInfo*, NameHash, std::equal_to<>> by_name_;
    std::unordered_map<std::type_index, TypeInfo*> by_type_;
};

Registry& registry();

// ---- value conversion for registered member types ----

namespace detail {
template <class M>
struct FieldTraits;

std::string resolve_component(HandleId id, const std::function<bool(const Component&)>& is, Component*& out);
bool is_object_handle(HandleId id);

template <>
struct FieldTraits<bool> {
    static constexpr FieldType type = FieldType::Bool;
    static std::string from(const Value& v, bool& m) {
        if (auto p = v.get<bool>()) return m = *p, "";
        return "expected a boolean";
    }
    static Value to(const bool& m) { return m; }
};
template <>
struct FieldTraits<int> {
    static constexpr FieldType type = FieldType::Int;
    static std::string from(const Value& v, int& m) {
        if (auto p = v.get<int>()) return m = *p, "";
        return "expected an integer";
    }
    static Value to(const int& m) { return m; }
};
template <>
struct FieldTraits<float> {
    static constexpr FieldType type = FieldType::Float;
    static std::string from(const Value& v, float& m) {
        if (auto p = v.get<float>()) return m = *p, "";
        if (auto p = v.get<int>()) return m = static_cast<float>(*p), "";
        return "expected a number";
    }
    static Value to(const float& m) { return m; }
};
template <>
struct FieldTraits<std::string> {
    static constexpr FieldType type = FieldType::String;
    static std::string from(const Value& v, std::string& m) {
        if (auto p = v.get<std::string>()) return m = *p, "";
        return "expected a string";
    }
    static Value to(const std::string& m) { return m; }
};
template <>
struct FieldTraits<Vec3> {
    static constexpr FieldType type = FieldType::Vec3;
    static std::string from(const Value& v, Vec3& m) {
        if (auto p = v.get<Vec3>()) return m = *p, "";
        return "expected a vector [x, y, z]";
    }
    static Value to(const Vec3& m) { return m; }
};
template <>
struct FieldTraits<Color> {
    static constexpr FieldType type = FieldType::Color;
    static std::string from(const Value& v, Color& m) {
        if (auto p = v.get<Color>()) return m = *p, "";
        return "expected a colour [r, g, b, a]";
    }
    static Value to(const Color& m) { return m; }
};
#define MORSEL_ASSET_TRAITS(Ptr, Kind, What)               \
    template <>                                            \
    struct FieldTraits<Ptr> {                              \
        static constexpr FieldType type = FieldType::Kind; \
        static std::string from(const Value& v, Ptr& m) {  \
            if (auto p = v.get<Ptr>()) return m = *p, "";  \
            if (v.empty()) return m = nullptr, "";         \
            return "expected " What;                       \
        }                                                  \
        static Value to(const Ptr& m) { return m; }        \
    };
MORSEL_ASSET_TRAITS(MaterialRef, Material, "a material name")
MORSEL_ASSET_TRAITS(MeshRef, Mesh, "a mesh name")
MORSEL_ASSET_TRAITS(ClipRef, Clip, "an audio clip name")
MORSEL_ASSET_TRAITS(SpriteRef, Sprite, "a sprite name")
MORSEL_ASSET_TRAITS(TextureRef, Texture, "a texture")
#undef MORSEL_ASSET_TRAITS

template <>
struct FieldTraits<Binding> {
    static constexpr FieldType type = FieldType::Binding;
    static std::string from(const Value& v, Binding& m) {
        if (auto p = v.get<BindingValue>()) return m = p->b ? *p->b : Binding{}, "";
        return "expected a binding {target, component, op, arg}";
    }
    static Value to(const Binding& m) { return BindingValue{std::make_shared<Binding>(m)}; }
};
template <>
struct FieldTraits<JsonValue> {
    static constexpr FieldType type = FieldType::Json;
    static std::string from(const Value& v, JsonValue& m) {
        if (auto p = v.get<JsonValue>()) return m = *p, "";
        return "expected a structure";
    }
    static Value to(const JsonValue& m) { return m; }
};

// A hook T leaves alone still has Behaviour's own type; an override anywhere above Behaviour
// gives another. A name T hides or makes private keeps the safe default.
template <class T>
void note_hooks(TypeInfo& t) {
    if constexpr (std::is_base_of_v<Behaviour, T>) {
        t.behaviour = true;
        using Empty = void (Behaviour::*)();
        if constexpr (requires { &T::on_physics_tick; })
            t.physics_tick = !std::is_same_v<decltype(&T::on_physics_tick), Empty>;
        if constexpr (requires { &T::on_frame_tick; })
            t.frame_tick = !std::is_same_v<decltype(&T::on_frame_tick), Empty>;
    }
}

}  // namespace detail
}  // namespace morsel
