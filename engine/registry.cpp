/*
 * Lookups over the registered component types, words for the type enums, and the check that turns
 * a handle into a component. The registry owns each TypeInfo through types_, while the name and
 * type maps hold plain pointers to those records, so a record must keep its address. An unknown
 * key gives null. Registering a type again goes through restart, which refills the same record.
 */
#include "engine/registry.hpp"

#include "engine/object.hpp"

namespace morsel {

const char* field_type_name(FieldType t) {
    switch (t) {
        case FieldType::Bool: return "boolean";
        case FieldType::Int: return "integer";
        case FieldType::Float: return "number";
        case FieldType::String: return "string";
        case FieldType::Vec3: return "vector";
        case FieldType::Color: return "colour";
        case FieldType::ObjectRef: return "object reference";
        case FieldType::ComponentRef: return "component reference";
        case FieldType::Material: return "material";
        case FieldType::Mesh: return "mesh";
        case FieldType::Clip: return "audio clip";
        case FieldType::Sprite: return "sprite";
        case FieldType::Texture: return "texture";
        case FieldType::Binding: return "binding";
        case FieldType::Json: return "structure";
        case FieldType::List: return "list";
    }
    return "?";
}

const char* arg_type_name(ArgType t) {
    switch (t) {
        case ArgType::None: return "none";
        case ArgType::Int: return "integer";
        case ArgType::Float: return "number";
        case ArgType::String: return "string";
        case ArgType::Object: return "object";
        case ArgType::Material: return "material";
        case ArgType::Mesh: return "mesh";
        case ArgType::Bool: return "boolean";
    }
    return "?";
}

// The pointer leads into the fields vector, so a later growth or a restart of this type
// invalidates it.
const FieldInfo* TypeInfo::field(std::string_view n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const OpInfo* TypeInfo::op(std::string_view n) const {
    for (auto& o : ops)
        if (o.name == n) return &o;
    return nullptr;
}

const TypeInfo* Registry::find(std::string_view name) const {
    auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : it->second;
}

const TypeInfo* Registry::find(std::type_index t) const {
    auto it = by_type_.find(t);
    return it == by_type_.end() ? nullptr : it->second;
}

std::vector<const TypeInfo*> Registry::all() const {
    std::vector<const TypeInfo*> out;
    for (auto& t : types_) out.push_back(t.get());
    return out;
}

TypeInfo& Registry::restart(TypeInfo& t, std::string name) {
    // The name may since have passed to another type; its entry is erased only while it still
    // points at this record.
    if (auto it = by_name_.find(t.name); it != by_name_.end() && it->second == &t) by_name_.erase(it);
    t.name = std::move(name);
    t.fields.clear();
    t.ops.clear();
    t.checks.clear();
    t.error_checks.clear();
    by_name_[t.name] = &t;
    return t;
}

// Built on first call, so registrations made during static initialisation find it ready.
Registry& registry() {
    static Registry r;
    return r;
}

namespace detail {

bool is_object_handle(HandleId id) { return Slots::is_object(id); }

// An empty string means success, and `out` is written only then; otherwise the string is the
// reason. A component without type information is reported as "?".
std::string resolve_component(HandleId id, const std::function<bool(const Component&)>& is, Component*& out) {
    void* p = Slots::resolve(id, false);
    if (!p) return "the reference does not name a component";
    auto* c = static_cast<Component*>(p);
    if (!is(*c)) return "the referenced component is of type " + (c->type() ? c->type()->name : std::string("?"));
    out = c;
    return "";
}

}  // namespace detail
}  // namespace morsel
