// A dynamically typed value: what content writes into fields and what bound operations receive.
#pragma once
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "engine/assets.hpp"
#include "engine/handle.hpp"
#include "engine/math.hpp"

namespace morsel {

struct Value;
using ValueList = std::vector<Value>;

// An object or component reference as a handle; which one the field's type says.
struct RefValue {
    HandleId id;
    bool operator==(const RefValue&) const = default;
};

struct Binding;
struct BindingValue {
    std::shared_ptr<const Binding> b;
};
// An authored structure kept as parsed JSON, read by the component that owns it.
struct JsonValue {
    std::shared_ptr<const nlohmann::json> j;
};

struct Value {
    std::variant<std::monostate, bool, int, float, std::string, Vec3, Color, RefValue, MaterialRef, MeshRef, ClipRef,
                 SpriteRef, TextureRef, BindingValue, JsonValue, ValueList>
        v;
    Value() = default;
    template <class T>
    Value(T t) : v(std::move(t)) {}
    Value(const char* s) : v(std::string(s)) {}
    template <class T>
    const T* get() const {
        return std::get_if<T>(&v);
    }
    bool empty() const { return v.index() == 0; }
};

// A call of a registered operation: on the first component of type `component` (a registered
// type name) of `target`, with `arg` (empty for operations without an argument).
struct Binding {
    HandleId target;
    std::string component;
    std::string op;
    Value arg;
};

}  // namespace morsel
