// Reads asset declarations and looks assets up by name (see asset_table.hpp). Declares nothing by
// itself beyond the primitive meshes; runs at load time only.
#include "engine/content/asset_table.hpp"

#include <algorithm>

#include "engine/render/png.hpp"
#include "engine/render/shapes.hpp"

namespace morsel::content {

namespace {
const std::vector<std::string> kPrimitives = {"box", "sphere", "cylinder", "capsule", "quad"};

template <class M>
void collect(const M& m, std::vector<std::string>& out) {
    for (auto& [k, v] : m) out.push_back(k);
}
}  // namespace

AssetTable::AssetTable() {
    for (auto& p : kPrimitives) meshes_[p] = std::make_shared<const Mesh>(Mesh{p, p, 0});
}

bool AssetTable::declared(const std::string& name, const char* kind) const {
    for (const AssetTable* t = this; t; t = t->base_) {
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

template <class J>
void AssetTable::read_from(const J& j, const std::string& rel, const std::string& prefix, ContentProblems& out) {
    if (!j.is_object()) {
        out.errors.push_back({rel, "", prefix.empty() ? "" : prefix.substr(0, prefix.size() - 1),
                              "expected an object of asset kinds, found " + json_kind(j)});
        return;
    }
    check_keys(j, {"materials", "meshes", "clips", "sprites"}, rel, "", prefix, out);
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
    auto color_of = [&](const J& e, const std::string& field, Color& c) {
        if (auto it = e.find("color"); it != e.end())
            if (auto err = read_color(*it, c); !err.empty()) out.errors.push_back({rel, "", field + ".color", err});
    };
    each("materials",
         {"color", "specular", "shininess", "emission", "rim", "texture", "tiling", "blend", "cast_shadow",
          "receive_shadow", "outline", "outline_color"},
         [&](const std::string& name, const J& e, const std::string& field) {
             auto m = std::make_shared<Material>();
             m->name = name;
             color_of(e, field, m->color);
             read_material_look(e, rel, field, *m, out);
             materials_[name] = m;
         });
    each("meshes", {"primitive", "blend_shapes", "shape"},
         [&](const std::string& name, const J& e, const std::string& field) {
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
                     out.errors.push_back({rel, "", field + "." + why.substr(0, colon),
                                           colon == std::string::npos ? why : why.substr(colon + 2)});
                 } else {
                     m.targets = m.shape->target_names;
                     m.blend_shapes = static_cast<int>(m.targets.size());
                 }
             }
             if (auto it = e.find("primitive"); it != e.end()) {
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
             auto size = [&](const char* key, float& to, float lo) {
                 auto it = e.find(key);
                 if (it == e.end()) return;
                 if (!it->is_number() || !(it->template get<double>() >= lo) || it->template get<double>() > 1000)
                     out.errors.push_back({rel, "", field + "." + key,
                                           std::string("expected pixels from ") + (lo < 0 ? "-1000" : "0") +
                                               " to 1000, found " + json_kind(*it)});
                 else
                     to = it->template get<float>();
             };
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
             size("shadow_x", st.shadow_x, -1000);
             size("shadow_y", st.shadow_y, -1000);
             colour("border_color", st.border_color);
             colour("bottom_color", st.bottom_color);
             colour("edge_color", st.edge_color);
             colour("shadow_color", st.shadow_color);
             sprites_[name] = std::make_shared<const Sprite>(s);
         });
}

namespace {

const std::vector<std::string> kPatterns = {"image",  "wood",  "planks", "bricks",   "stripes",
                                            "checks", "crumb", "cheese", "marbling", "noise"};

template <class J>
struct LookReader {
    const std::string& rel;
    ContentProblems& out;
    void err(const std::string& field, const std::string& why) { out.errors.push_back({rel, "", field, why}); }
    void number(const J& e, const char* key, const std::string& field, float lo, float hi, float& to) {
        auto it = e.find(key);
        if (it == e.end()) return;
        if (!it->is_number() || !(it->template get<double>() >= lo) || !(it->template get<double>() <= hi))
            return err(field + "." + key, "expected a number from " + fmt(lo) + " to " + fmt(hi) + ", found " +
                                              (it->is_number() ? it->dump() : json_kind(*it)));
        to = it->template get<float>();
    }
    void integer(const J& e, const char* key, const std::string& field, int lo, int hi, int& to) {
        auto it = e.find(key);
        if (it == e.end()) return;
        if (!it->is_number_integer() || it->template get<long long>() < lo || it->template get<long long>() > hi)
            return err(field + "." + key, "expected a whole number from " + std::to_string(lo) + " to " +
                                              std::to_string(hi) + ", found " +
                                              (it->is_number() ? it->dump() : json_kind(*it)));
        to = it->template get<int>();
    }
    void flag(const J& e, const char* key, const std::string& field, bool& to) {
        auto it = e.find(key);
        if (it == e.end()) return;
        if (!it->is_boolean()) return err(field + "." + key, "expected true or false, found " + json_kind(*it));
        to = it->template get<bool>();
    }
    void colour(const J& e, const char* key, const std::string& field, Color& to) {
        auto it = e.find(key);
        if (it == e.end()) return;
        if (auto why = read_color(*it, to); !why.empty()) err(field + "." + key, why);
    }
    static std::string fmt(float v) {
        std::string s = std::to_string(v);
        while (s.size() > 1 && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
        return s;
    }
};

}  // namespace

template <class J>
void AssetTable::read_material_look(const J& e, const std::string& rel, const std::string& field, Material& m,
                                    ContentProblems& out) {
    LookReader<J> r{rel, out};
    r.number(e, "specular", field, 0, 1, m.specular);
    r.number(e, "shininess", field, 1, 512, m.shininess);
    r.colour(e, "emission", field, m.emission);
    if (e.find("emission") == e.end()) m.emission = {0, 0, 0, 1};
    r.number(e, "rim", field, 0, 2, m.rim);
    r.flag(e, "cast_shadow", field, m.cast_shadow);
    r.flag(e, "receive_shadow", field, m.receive_shadow);
    r.number(e, "outline", field, 0, 16, m.outline);
    r.colour(e, "outline_color", field, m.outline_color);
    if (auto it = e.find("blend"); it != e.end()) {
        std::string b = it->is_string() ? it->template get<std::string>() : "";
        if (b == "normal")
            m.blend = BlendMode::normal;
        else if (b == "additive")
            m.blend = BlendMode::additive;
        else
            r.err(field + ".blend",
                  "expected \"normal\" or \"additive\", found " + (it->is_string() ? "\"" + b + "\"" : json_kind(*it)));
    }
    if (auto it = e.find("tiling"); it != e.end()) {
        if (it->is_number() && it->template get<double>() > 0 && it->template get<double>() <= 1000) {
            m.tiling[0] = m.tiling[1] = it->template get<float>();
        } else if (it->is_array() && it->size() == 2 && (*it)[0].is_number() && (*it)[1].is_number() &&
                   (*it)[0].template get<double>() > 0 && (*it)[1].template get<double>() > 0 &&
                   (*it)[0].template get<double>() <= 1000 && (*it)[1].template get<double>() <= 1000) {
            m.tiling[0] = (*it)[0].template get<float>();
            m.tiling[1] = (*it)[1].template get<float>();
        } else {
            r.err(field + ".tiling", "expected a repeat count above 0 (at most 1000) or [across, down], found " +
                                         (it->is_number() ? it->dump() : json_kind(*it)));
        }
    }
    auto it = e.find("texture");
    if (it == e.end()) return;
    const std::string tf = field + ".texture";
    if (!it->is_object())
        return r.err(tf, "expected an object such as {\"pattern\": \"wood\"}, found " + json_kind(*it));
    check_keys(*it, {"pattern", "image", "colors", "count", "size", "seed"}, rel, "", tf + ".", out);
    auto src = std::make_shared<TextureSource>();
    auto p = it->find("pattern");
    auto img = it->find("image");
    if (p != it->end()) {
        std::string name = p->is_string() ? p->template get<std::string>() : "";
        if (std::find(kPatterns.begin(), kPatterns.end(), name) == kPatterns.end())
            return r.err(tf + ".pattern",
                         "expected one of image, wood, planks, bricks, stripes, checks, crumb, cheese, marbling, "
                         "noise; found " +
                             (p->is_string() ? "\"" + name + "\"" : json_kind(*p)));
        src->pattern = name;
    } else if (img == it->end()) {
        return r.err(tf, "needs a \"pattern\" or an \"image\"");
    }
    if (src->pattern == "image") {
        if (img == it->end() || !img->is_string() || img->template get<std::string>().empty())
            return r.err(tf + ".image", "expected the path of a PNG file inside the content folder");
        std::string path = img->template get<std::string>();
        if (path.find("..") != std::string::npos || path.front() == '/')
            return r.err(tf + ".image", "\"" + path + "\" must stay inside the content folder");
        std::string why;
        auto pic = render::read_png(root() / path, &why);
        if (!pic) return r.err(tf + ".image", "cannot read \"" + path + "\": " + why);
        src->image = std::make_shared<const Texture>(std::move(*pic));
    }
    if (auto c = it->find("colors"); c != it->end()) {
        if (!c->is_array() || c->size() < 1 || c->size() > 3) {
            r.err(tf + ".colors", "expected a list of 1 to 3 colours, found " + json_kind(*c));
        } else {
            for (size_t i = 0; i < c->size(); ++i)
                if (auto why = read_color((*c)[i], src->colors[i]); !why.empty())
                    r.err(tf + ".colors[" + std::to_string(i) + "]", why);
        }
    }
    r.integer(*it, "count", tf, 1, 64, src->count);
    r.integer(*it, "size", tf, 8, 1024, src->size);
    int seed = 1;
    r.integer(*it, "seed", tf, 0, 1000000, seed);
    src->seed = static_cast<uint32_t>(seed);
    m.texture = src;
}

std::filesystem::path AssetTable::root() const {
    for (const AssetTable* t = this; t; t = t->base_)
        if (!t->root_.empty()) return t->root_;
    return {};
}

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
