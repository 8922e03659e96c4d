// Reads asset declarations and looks assets up by name (see asset_table.hpp). Declares nothing by
// itself beyond the primitive meshes; runs at load time only.
#include "engine/content/asset_table.hpp"

#include "engine/render/shapes.hpp"

namespace morsel::content {

namespace {
// Serves twice: the constructor registers a mesh under each name, and the "primitive" key accepts
// only these. The error text for that key spells the list out again, so a new primitive has to be
// added there too. An AssetTable must not be built while another source file's globals are being
// initialised, since this vector may not exist yet.
const std::vector<std::string> kPrimitives = {"box", "sphere", "cylinder", "capsule", "quad"};

// Appends to `out` without clearing it or dropping duplicates, so a caller can gather several
// tables into one list.
template <class M>
void collect(const M& m, std::vector<std::string>& out) {
    for (auto& [k, v] : m) out.push_back(k);
}
}  // namespace

// Every table gets its own copy of the primitives, with no blend shapes. Content therefore cannot
// declare a mesh called "box": `declared` already finds it.
AssetTable::AssetTable() {
    for (auto& p : kPrimitives) meshes_[p] = std::make_shared<const Mesh>(Mesh{p, p, 0});
}

// Searches this table and then each base in turn. Names are unique per kind only, so a material
// and a clip may share one. `kind` has to be one of the four strings tested here; any other gives
// false.
bool AssetTable::declared(const std::string& name, const char* kind) const {
    for (const AssetTable* t = this; t; t = t->base_) {
        // As a std::string the comparisons below compare text; on the bare pointer they would
        // compare addresses.
        std::string k = kind;
        if ((k == "materials" && t->materials_.count(name)) || (k == "meshes" && t->meshes_.count(name)) ||
            (k == "clips" && t->clips_.count(name)) || (k == "sprites" && t->sprites_.count(name)))
            return true;
    }
    return false;
}

void AssetTable::read(const Node& j, const std::string& rel, const std::string& prefix, ContentProblems& out) {
    read_from(j, rel, prefix, out);
}

// Problems are collected in `out` and reading goes on, so one pass can report many. A non-empty
// `prefix` must end in its separator: "assets." gives fields such as "assets.meshes.cup", and the
// last character is cut off where the object itself is reported.
template <class J>
void AssetTable::read_from(const J& j, const std::string& rel, const std::string& prefix, ContentProblems& out) {
    if (!j.is_object()) {
        out.errors.push_back({rel, "", prefix.empty() ? "" : prefix.substr(0, prefix.size() - 1),
                              "expected an object of asset kinds, found " + json_kind(j)});
        return;
    }
    check_keys(j, {"materials", "meshes", "clips", "sprites"}, rel, "", prefix, out);
    // Walks the entries of one kind and hands the usable ones to `add`. An absent kind is fine. An
    // entry with an empty or taken name, or one that is not an object, is reported and skipped.
    auto each = [&](const char* kind, const std::vector<std::string>& keys, auto&& add) {
        auto it = j.find(kind);
        if (it == j.end()) return;
        std::string where = prefix + kind;
        if (!it->is_object()) {
            out.errors.push_back({rel, "", where, "expected an object of named entries, found " + json_kind(*it)});
            return;
        }
        for (auto e = it->begin(); e != it->end(); ++e) {
            const std::string name(e.key());
            std::string field = where + "." + name;
            if (name.empty()) {
                out.errors.push_back({rel, "", where, "an asset name may not be empty"});
                continue;
            }
            // `add` stores its entry at once, so this check covers names from earlier reads, from
            // this loop and from the base tables. The first declaration stays, and a name in a
            // base cannot be redeclared here.
            if (declared(name, kind)) {
                out.errors.push_back({rel, "", field, "this name is already declared"});
                continue;
            }
            if (!e->is_object()) {
                out.errors.push_back({rel, "", field, "expected an object, found " + json_kind(*e)});
                continue;
            }
            check_keys(*e, keys, rel, "", field + ".", out);
            add(name, *e, field);
        }
    };
    // Without a "color" key, `c` keeps the value the caller gave it.
    auto color_of = [&](const J& e, const std::string& field, Color& c) {
        if (auto it = e.find("color"); it != e.end())
            if (auto err = read_color(*it, c); !err.empty()) out.errors.push_back({rel, "", field + ".color", err});
    };
    each("materials", {"color"}, [&](const std::string& name, const J& e, const std::string& field) {
        auto m = std::make_shared<Material>(Material{name, {}});
        color_of(e, field, m->color);
        materials_[name] = m;
    });
    each("meshes", {"primitive", "blend_shapes", "shape"},
         [&](const std::string& name, const J& e, const std::string& field) {
             // A mesh with neither key is a box, and so is one whose primitive is rejected. A mesh
             // with faulty fields is still stored, so its name can be looked up.
             Mesh m{name, "box", 0};
             if (auto it = e.find("shape"); it != e.end()) {
                 if (e.find("primitive") != e.end())
                     out.errors.push_back({rel, "", field + ".shape", "give either a primitive or a shape"});
                 std::string why;
                 if constexpr (std::is_same_v<J, Node>)
                     m.shape = render::build_shape(it->to_json(), why);
                 else
                     m.shape = render::build_shape(*it, why);
                 if (!m.shape) {
                     // The builder names the key from "shape" on; the field path adds which mesh.
                     size_t colon = why.find(": ");
                     // With `why` as "shape.rings: too few", `colon` is 11: the field ends in
                     // "shape.rings" and the message is "too few". Without a colon the whole text
                     // goes into both.
                     out.errors.push_back({rel, "", field + "." + why.substr(0, colon),
                                           colon == std::string::npos ? why : why.substr(colon + 2)});
                 } else {
                     // The shape's targets set the count first; "blend_shapes" is read afterwards
                     // and relies on this value.
                     m.targets = m.shape->target_names;
                     m.blend_shapes = static_cast<int>(m.targets.size());
                 }
             }
             if (auto it = e.find("primitive"); it != e.end()) {
                 // The type test comes first, so text is only taken from a string.
                 if (!it->is_string() || std::find(kPrimitives.begin(), kPrimitives.end(),
                                                   it->template get<std::string>()) == kPrimitives.end())
                     out.errors.push_back(
                         {rel, "", field + ".primitive",
                          "expected one of \"box\", \"sphere\", \"cylinder\", \"capsule\", \"quad\", found " +
                              json_kind(*it)});
                 else
                     m.primitive = it->template get<std::string>();
             }
             if (auto it = e.find("blend_shapes"); it != e.end()) {
                 // The range is tested as long long before narrowing to int, so a huge number
                 // cannot wrap into the valid range. The count can only raise what the shape
                 // supplied: with 3 targets, 2 leaves 3 and 5 gives 5.
                 if (!it->is_number_integer() || it->template get<long long>() < 0 ||
                     it->template get<long long>() > 1000)
                     out.errors.push_back({rel, "", field + ".blend_shapes",
                                           "expected a count of blend shapes (0 to 1000), found " + json_kind(*it)});
                 else
                     m.blend_shapes = std::max(m.blend_shapes, it->template get<int>());
             }
             meshes_[name] = std::make_shared<const Mesh>(m);
         });
    each("clips", {"length"}, [&](const std::string& name, const J& e, const std::string& field) {
        // A clip lasts 1 second unless a valid length is given; 0 is accepted.
        AudioClip c{name, 1};
        if (auto it = e.find("length"); it != e.end()) {
            if (!it->is_number() || it->template get<double>() < 0)
                out.errors.push_back(
                    {rel, "", field + ".length", "expected a length in seconds, found " + json_kind(*it)});
            else
                c.length = it->template get<float>();
        }
        clips_[name] = std::make_shared<const AudioClip>(c);
    });
    each("sprites",
         {"color", "icon", "radius", "border", "border_color", "bottom_color", "edge", "edge_color", "shadow",
          "shadow_x", "shadow_y", "shadow_color"},
         [&](const std::string& name, const J& e, const std::string& field) {
             Sprite s{name, {}};
             SpriteStyle& st = s.style;
             color_of(e, field, s.color);
             if (auto it = e.find("icon"); it != e.end()) {
                 // The error text below repeats these names, so the two must change together.
                 static const std::vector<std::string> kIcons = {"circle", "coin",  "star",  "lock",
                                                                 "play",   "check", "arrow", "hand"};
                 if (!it->is_string() ||
                     std::find(kIcons.begin(), kIcons.end(), it->template get<std::string>()) == kIcons.end())
                     out.errors.push_back({rel, "", field + ".icon",
                                           "expected one of \"circle\", \"coin\", \"star\", \"lock\", \"play\", "
                                           "\"check\", \"arrow\", \"hand\", found " +
                                               json_kind(*it)});
                 else
                     st.icon = it->template get<std::string>();
             }
             // Reads an optional pixel value; an absent or rejected one leaves `to` as it was. The
             // message knows two lower bounds only, so `lo` must be 0 or -1000.
             auto size = [&](const char* key, float& to, float lo) {
                 auto it = e.find(key);
                 if (it == e.end()) return;
                 // Written as !(x >= lo) so that a NaN, which fails every comparison, is reported
                 // too.
                 if (!it->is_number() || !(it->template get<double>() >= lo) || it->template get<double>() > 1000)
                     out.errors.push_back({rel, "", field + "." + key,
                                           std::string("expected pixels from ") + (lo < 0 ? "-1000" : "0") +
                                               " to 1000, found " + json_kind(*it)});
                 else
                     to = it->template get<float>();
             };
             // Reads into a local first, so a bad colour never reaches the style. `to` may be any
             // type that a Color can be assigned to.
             auto colour = [&](const char* key, auto& to) {
                 auto it = e.find(key);
                 if (it == e.end()) return;
                 Color c;
                 if (auto err = read_color(*it, c); !err.empty())
                     out.errors.push_back({rel, "", field + "." + key, err});
                 else
                     to = c;
             };
             size("radius", st.radius, 0);
             size("border", st.border, 0);
             size("edge", st.edge, 0);
             size("shadow", st.shadow, 0);
             // The shadow offsets may point either way, so they alone accept negative values.
             size("shadow_x", st.shadow_x, -1000);
             size("shadow_y", st.shadow_y, -1000);
             colour("border_color", st.border_color);
             colour("bottom_color", st.bottom_color);
             colour("edge_color", st.edge_color);
             colour("shadow_color", st.shadow_color);
             sprites_[name] = std::make_shared<const Sprite>(s);
         });
}

// Defines a lookup and a name list per kind, such as material() and material_names(). The lookup
// returns the nearest table's entry, or null when no table in the chain has the name. The list
// gives this table's names before its bases' and keeps repeats: as each table registers the
// primitives itself, mesh_names() on a table with one base holds "box" twice.
#define MORSEL_LOOKUP(Fn, Ref, map)                                                 \
    Ref AssetTable::Fn(const std::string& name) const {                             \
        for (const AssetTable* t = this; t; t = t->base_)                           \
            if (auto it = t->map.find(name); it != t->map.end()) return it->second; \
        return nullptr;                                                             \
    }                                                                               \
    std::vector<std::string> AssetTable::Fn##_names() const {                       \
        std::vector<std::string> out;                                               \
        for (const AssetTable* t = this; t; t = t->base_) collect(t->map, out);     \
        return out;                                                                 \
    }
MORSEL_LOOKUP(material, MaterialRef, materials_)
MORSEL_LOOKUP(mesh, MeshRef, meshes_)
MORSEL_LOOKUP(clip, ClipRef, clips_)
MORSEL_LOOKUP(sprite, SpriteRef, sprites_)
#undef MORSEL_LOOKUP

}  // namespace morsel::content
