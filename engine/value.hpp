// A dynamically typed value: what content writes into fields and what bound operations receive.
#pragma once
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

struct Value {
    std::variant<std::monostate, bool, int, float, std::string, Vec3, Color, RefValue, MaterialRef, MeshRef,
                 ClipRef, SpriteRef, TextureRef, ValueList>
        v;
    Value() = default;
    template <class T>
    Value(T t) : v(std::move(t)) {}
    Value(const char* s) : v(std::string(s)) {}
    template <class T>
    const T* get() const { return std::get_if<T>(&v); }
    bool empty() const { return v.index() == 0; }
};

}  // namespace morsel
