// The World walk behind SceneRenderer: hierarchy order, active objects only, opaque meshes first
// and see-through ones back to front, then sprites and the user interface. Draw step only; reads
// components and never writes them.
// Before the includes, so inline maths from headers is compiled unfused here too.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
#include "engine/render/scene_renderer.hpp"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "engine/camera.hpp"
#include "engine/components.hpp"
#include "engine/render/frame_key.hpp"
#include "engine/render/particles.hpp"
#include "engine/render/shapes.hpp"
#include "engine/render/ui_draw.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"

namespace morsel {

// ---- blend-shape dents ----

std::string parse_dent_map(const nlohmann::json& j, DentMap& out) {
    // The result is built in place: ranges is emptied first and filled entry by entry, and an
    // empty string means success. On an error the message names the entry, as in dents[2], and the
    // ranges read before it stay in out, so a caller must look at the message before using them.
    out.ranges.clear();
    if (!j.is_array()) return "expected a list of dents";
    for (size_t i = 0; i < j.size(); ++i) {
        const auto& e = j[i];
        std::string at = "dents[" + std::to_string(i) + "]: ";
        if (!e.is_object()) return at + "expected an object";
        DentRange r;
        bool has_shape = e.contains("shape"), has_shapes = e.contains("shapes");
        // Equal flags mean both keys or neither are there, so this one comparison refuses the two
        // wrong cases and leaves exactly one key for the branches below.
        if (has_shape == has_shapes) return at + "needs either \"shape\": N or \"shapes\": [first, last]";
        // The range is checked as long long before narrowing to int, so 4294967297 is refused
        // instead of wrapping to 1. Fractions fail the integer test, and the target is left alone
        // on refusal.
        auto index = [](const nlohmann::json& v, int& to) {
            if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() > 100000) return false;
            to = v.get<int>();
            return true;
        };
        if (has_shape) {
            if (!index(e["shape"], r.first)) return at + "shape: expected a shape index (0 or more)";
            r.last = r.first;
        } else {
            const auto& s = e["shapes"];
            // The order of these tests matters: the array and size checks must come before s[0]
            // and s[1] are read, and both indices must be stored before they are compared. [3, 3]
            // is accepted as a range of one shape; [4, 3] is not.
            if (!s.is_array() || s.size() != 2 || !index(s[0], r.first) || !index(s[1], r.last) || r.last < r.first)
                return at + "shapes: expected [first, last], shape indices with first <= last";
        }
        // Each remaining key picks the float it writes through a pointer, so one number check
        // serves them all. A key that is left out keeps the default in Dent, and an unknown key is
        // an error, so a misspelt name is reported rather than ignored.
        for (auto it = e.begin(); it != e.end(); ++it) {
            const std::string& k = it.key();
            if (k == "shape" || k == "shapes") continue;
            float* f = k == "x"             ? &r.dent.x
                       : k == "y"           ? &r.dent.y
                       : k == "half_width"  ? &r.dent.half_width
                       : k == "half_height" ? &r.dent.half_height
                       : k == "depth"       ? &r.dent.depth
                                            : nullptr;
            if (!f) return at + "unknown key \"" + k + "\" (shape, shapes, x, y, half_width, half_height, depth)";
            if (!it->is_number()) return at + k + ": expected a number";
            *f = it->get<float>();
        }
        // Tested after the loop so defaults and given values are checked alike. The negated form
        // refuses NaN as well as zero and negative sizes, which a plain <= 0 would let through.
        if (!(r.dent.half_width > 0) || !(r.dent.half_height > 0))
            return at + "half_width and half_height must be above 0";
        out.ranges.push_back(r);
    }
    return "";
}

// Returns one strength per range, in the order of dents.ranges; draw_item relies on that to pair
// them by index. A range takes its largest weight, not the sum: shapes 1 to 2 with weights {0, 40,
// 70} give 70 / 100 = 0.7. Starting from 0 makes negative weights count as none, and indices past
// the end of weights are passed over.
std::vector<float> BlendShapeDents::strengths(const std::vector<float>& weights) const {
    std::vector<float> out(dents.ranges.size(), 0.f);
    for (size_t i = 0; i < out.size(); ++i) {
        const DentRange& r = dents.ranges[i];
        float best = 0;
        for (int s = r.first; s <= r.last && s < static_cast<int>(weights.size()); ++s)
            best = std::max(best, weights[static_cast<size_t>(s)]);
        out[i] = clamp(best / 100.f, 0.f, 1.f);
    }
    return out;
}

namespace detail {
// Lets a DentMap be a component field that reads and writes as JSON. The given value is kept in
// source beside the parsed ranges, so to() hands back what was set instead of rebuilding it from
// floats. Code that edits ranges directly must update source too, or the two will disagree.
template <>
struct FieldTraits<DentMap> {
    static constexpr FieldType type = FieldType::Json;
    static std::string from(const Value& v, DentMap& m) {
        auto p = v.get<JsonValue>();
        if (!p || !p->j) return "expected a list of dents";
        // Stored before parsing, so source holds the new list even when parse_dent_map returns an
        // error for it.
        m.source = *p;
        return parse_dent_map(*p->j, m);
    }
    static Value to(const DentMap& m) { return m.source; }
};
}  // namespace detail

void register_render_types() {
    // Later calls return here, so each type is added to the registry once however many callers ask
    // for it.
    static bool done = false;
    if (done) return;
    done = true;
    registry().add<BlendShapeDents>("BlendShapeDents").field("dents", &BlendShapeDents::dents);
    registry()
        .add<Atmosphere>("Atmosphere")
        .field("sky", &Atmosphere::sky)
        .field("ground", &Atmosphere::ground)
        .field("fill", &Atmosphere::fill)
        .field("fill_direction", &Atmosphere::fill_direction)
        .field("rim", &Atmosphere::rim)
        .field("shadow_strength", &Atmosphere::shadow_strength)
        .field("shadow_softness", &Atmosphere::shadow_softness)
        .field("background_top", &Atmosphere::background_top)
        .field("background_bottom", &Atmosphere::background_bottom)
        .field("vignette", &Atmosphere::vignette)
        .error_check([](const Atmosphere& a, std::vector<std::string>& e) {
            // Checks phrased as !(in range) also report NaN, since every comparison with NaN is
            // false. Keep that form when changing a limit on a float. Each failed check adds its
            // own message, so several can be reported together.
            if (!(a.shadow_strength >= 0 && a.shadow_strength <= 1)) e.push_back("shadow_strength must be 0 to 1");
            if (a.shadow_softness < 0 || a.shadow_softness > 8) e.push_back("shadow_softness must be 0 to 8");
            if (!(a.vignette >= 0 && a.vignette <= 1)) e.push_back("vignette must be 0 to 1");
        });
    registry()
        .add<ParticleLook>("ParticleLook")
        .field("direction", &ParticleLook::direction)
        .field("spread", &ParticleLook::spread)
        .field("speed", &ParticleLook::speed)
        .field("gravity", &ParticleLook::gravity)
        .field("drag", &ParticleLook::drag)
        .field("lifetime", &ParticleLook::lifetime)
        .field("rate", &ParticleLook::rate)
        .field("burst", &ParticleLook::burst)
        .field("size_start", &ParticleLook::size_start)
        .field("size_end", &ParticleLook::size_end)
        .field("color_start", &ParticleLook::color_start)
        .field("color_end", &ParticleLook::color_end)
        .field("shape", &ParticleLook::shape)
        .field("additive", &ParticleLook::additive)
        .field("floor_y", &ParticleLook::floor_y)
        .error_check([](const ParticleLook& p, std::vector<std::string>& e) {
            // Uses the same parser as draw_particles, so a name accepted here is one that can be
            // drawn.
            if (!render::parse_particle_shape(p.shape)) e.push_back("shape must be one of round, star, crumb, drop");
            if (!(p.spread >= 0 && p.spread <= 180)) e.push_back("spread must be 0 to 180 degrees");
            if (!(p.lifetime > 0 && p.lifetime <= 60)) e.push_back("lifetime must be above 0, at most 60 seconds");
            if (!(p.rate >= 0 && p.rate <= 500)) e.push_back("rate must be 0 to 500 a second");
            if (p.burst < 0 || p.burst > 500) e.push_back("burst must be 0 to 500");
            if (!(p.drag >= 0 && p.drag <= 50)) e.push_back("drag must be 0 to 50");
            if (!(p.size_start >= 0) || !(p.size_end >= 0)) e.push_back("sizes must be 0 or more");
            if (p.direction == Vec3{}) e.push_back("direction must not be zero");
        });
}

}  // namespace morsel

namespace morsel::render {

namespace {

Color material_color(const std::vector<MaterialRef>& materials) {
    // A renderer without a material shows plain white, so missing content is visible but calm.
    return !materials.empty() && materials[0] ? materials[0]->color : Color{1, 1, 1, 1};
}
const Material* first_material(const std::vector<MaterialRef>& materials) {
    return !materials.empty() ? materials[0].get() : nullptr;
}

// A built shape wins over the primitive's name. Null comes back for an unset mesh or a name
// parse_primitive does not know, and collect then skips that renderer. The pointer is borrowed:
// nothing here owns the mesh.
const TriMesh* mesh_of(const MeshRef& m) {
    if (!m) return nullptr;
    if (m->shape) return &m->shape->mesh;
    auto p = parse_primitive(m->primitive);
    return p ? &primitive_mesh(*p) : nullptr;
}

// The lens: the Camera's own when it has one, else the engine's defaults; the aspect is the
// target's, so a capture of any size is undistorted.
Mat4 projection_for(const Camera* cam, int width, int height) {
    float fov = 60, near = 0.3f, far = 1000, ortho_size = 5;
    bool ortho = false;
    if (cam)
        fov = cam->field_of_view, near = cam->near_clip, far = cam->far_clip, ortho = cam->orthographic,
        ortho_size = cam->orthographic_size;
    // A target with no height would divide by zero, so it gets a square aspect. For 1280 x 720 the
    // result is about 1.78.
    float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.f;
    // Depth is scaled by the distance between the planes, which must therefore be above zero. With
    // near 5 and far 2, far becomes 6; a NaN in either also takes this branch.
    if (!(far > near)) far = near + 1;
    return ortho ? orthographic(ortho_size != 0 ? ortho_size : 1e-6f, aspect, near, far)
                 : perspective(fov, aspect, near, far);
}

// A system without a ParticleLook: a gentle rising puff, as the engine always drew.
const ParticleLook kDefaultParticles{};

}  // namespace

// Builds a dent's blend shape on first use and returns the cached one afterwards. The key is the
// raw bytes of the mesh's address followed by those of the Dent, so any changed dent value makes a
// new entry, and the mesh must not change in place while its entries are in use.
const BlendShape& SceneRenderer::dent_shape(const TriMesh& mesh, const Dent& d) {
    char key[sizeof(const TriMesh*) + sizeof(Dent)];
    const TriMesh* mp = &mesh;
    std::memcpy(key, &mp, sizeof mp);
    std::memcpy(key + sizeof mp, &d, sizeof d);
    auto [it, fresh] = dent_cache_.try_emplace(std::string(key, sizeof key));
    if (fresh) it->second = make_dent(mesh, d);
    return it->second;
}

// These are normals recomputed from the unmoved positions, not the authored ones. draw_item
// subtracts them from normals computed the same way on moved positions, so the method's own
// rounding cancels out.
const std::vector<Vec3>& SceneRenderer::base_normals(const TriMesh& mesh) {
    auto [it, fresh] = normal_cache_.try_emplace(&mesh);
    if (fresh) compute_normals(mesh, mesh.positions, it->second);
    return it->second;
}

// Walks the object and its children depth first, sorting what it finds into the draw lists. An
// inactive object returns before its children are reached, which hides the whole subtree.
// even_hidden lifts that for this object alone, as the recursion does not pass it on. parent is
// the parent's object-to-world matrix.
void SceneRenderer::collect(const Object& o, const Mat4& parent, const Mat4& view, bool even_hidden) {
    if (!o.active_self() && !even_hidden) return;
    Mat4 model = parent * model_matrix(o.local_position(), o.local_rotation(), o.local_scale());
    for (auto& c : o.components()) {
        Component* comp = c.get();
        // A disabled component drops out by itself; the object's other components and its children
        // are still visited.
        if (!comp->enabled()) continue;
        if (auto* mr = dynamic_cast<MeshRenderer*>(comp)) {
            auto* mf = o.get_component<MeshFilter>();
            const TriMesh* mesh = mf ? mesh_of(mf->mesh) : nullptr;
            if (!mesh) continue;
            Item it{mesh, model, material_color(mr->materials), first_material(mr->materials)};
            // The sort depth is the view-space z of the model's origin, taken from the translation
            // column. One value stands for the whole mesh, so large or interlocking see-through
            // meshes are ordered by their origins, not per triangle.
            it.depth = view.transform_point({model.m[0][3], model.m[1][3], model.m[2][3]}).z;
            // Additive materials go with the see-through meshes even at alpha 1, because they need
            // what lies behind them to be drawn already.
            bool clear = it.color.a < 1 || (it.material && it.material->blend == BlendMode::additive);
            (clear ? see_through_ : opaque_).push_back(it);
        } else if (auto* sk = dynamic_cast<SkinnedMeshRenderer*>(comp)) {
            const TriMesh* mesh = mesh_of(sk->mesh);
            if (!mesh) continue;
            Item it{mesh, model, material_color(sk->materials), first_material(sk->materials)};
            auto* dents = o.get_component<BlendShapeDents>();
            // Items borrow the component's weights and dents instead of copying them, so the lists
            // must be used before the world changes. Dents and named targets can both be set, and
            // then read the same weights.
            if (dents && dents->enabled() && !dents->dents.ranges.empty()) {
                it.dents = dents;
                it.weights = &sk->blend_shape_weights;
            }
            if (sk->mesh->shape && !sk->mesh->shape->targets.empty()) {
                it.targets = sk->mesh->shape.get();
                it.weights = &sk->blend_shape_weights;
            }
            it.depth = view.transform_point({model.m[0][3], model.m[1][3], model.m[2][3]}).z;
            bool clear = it.color.a < 1 || (it.material && it.material->blend == BlendMode::additive);
            (clear ? see_through_ : opaque_).push_back(it);
        } else if (auto* ps = dynamic_cast<ParticleSystem*>(comp)) {
            if (!ps->is_playing()) continue;
            Vec3 s = o.lossy_scale();
            // Particles have one size, so an uneven scale is reduced to the mean of its absolute
            // values: (2, -2, 5) gives 3. The absolute values keep a mirrored axis from cancelling
            // another.
            float sc = (std::fabs(s.x) + std::fabs(s.y) + std::fabs(s.z)) / 3.f;
            auto* look = o.get_component<ParticleLook>();
            // The seed depends on the object's index alone, so the same system gets the same seed
            // every frame. That matters because particles are worked out afresh from the time,
            // with none carried over between frames.
            emitters_.push_back({model, sc, o.id().index * 2654435761u, ps->started_at(), ps->looping, ps->duration,
                                 look && look->enabled() ? look : nullptr});
        } else if (auto* l = dynamic_cast<morsel::Light*>(comp)) {
            if (have_light_) continue;  // one key light: the first in hierarchy order
            have_light_ = true;
            lighting_.key_direction = o.forward();
            // The key is warm by default; a Light's own colour tints it further.
            lighting_.key = {l->color.r * l->intensity * 0.72f, l->color.g * l->intensity * 0.66f,
                             l->color.b * l->intensity * 0.56f, 1};
        } else if (auto* a = dynamic_cast<Atmosphere*>(comp)) {
            // As with the light, the first Atmosphere in hierarchy order is kept and later ones
            // are ignored. The pointer is borrowed from the world and is reset by collect_scene.
            if (!air_) air_ = a;
        }
    }
    for (const Object* ch : o.children()) collect(*ch, model, view);
}

const MipTexture* SceneRenderer::texture_for(const std::shared_ptr<const TextureSource>& source) {
    // A new slot holds an expired weak pointer, which locks to null and so differs from a live
    // source, and the mips are built. The same happens when a source has died and another now sits
    // at its address.
    auto& slot = textures_[source.get()];
    // Keyed by the source's address; the weak pointer tells a reused address from the same source.
    if (slot.first.lock() != source) slot = {source, build_mips(make_pattern(*source))};
    return slot.second.empty() ? nullptr : &slot.second;
}

// Turns one collected item into draw_lit calls: material to Surface, then any deformation, then
// the body, then its outline. It uses lighting_ and textures_on_, which the caller must set first,
// and the scratch vectors shapes_, shape_weights_, positions_ and normals_, which the next item
// overwrites.
void SceneRenderer::draw_item(Framebuffer& fb, const Item& it, const Mat4& view, const Mat4& proj, SceneStats& stats) {
    ++stats.meshes;
    stats.triangles += static_cast<int>(it.mesh->triangle_count());
    Surface sf;
    sf.color = it.color;
    const Material* m = it.material;
    if (m) {
        sf.specular = m->specular;
        sf.shininess = m->shininess;
        sf.emission = m->emission;
        sf.rim = m->rim;
        sf.blend = m->blend;
        sf.receive_shadow = m->receive_shadow;
        sf.tiling_u = m->tiling[0];
        sf.tiling_v = m->tiling[1];
        if (m->texture && textures_on_) sf.texture = texture_for(m->texture);
    }
    std::span<const Vec3> positions, normals;
    if (it.dents || it.targets) {
        shapes_.clear();
        shape_weights_.clear();
        if (it.dents) {
            std::vector<float> strength = it.dents->strengths(*it.weights);
            for (size_t i = 0; i < strength.size(); ++i) {
                // Dents at zero strength are left out before dent_shape is asked, so an unused
                // dent is never built and does not cost a deformation pass.
                if (strength[i] <= 0) continue;
                shapes_.push_back(dent_shape(*it.mesh, it.dents->dents.ranges[i].dent));
                shape_weights_.push_back(strength[i]);
            }
        }
        // A built mesh's named targets, by the same weights (100 is the full shape).
        for (size_t i = 0; it.targets && i < it.targets->targets.size() && i < it.weights->size(); ++i) {
            // Unlike dents, these weights are not clamped: 150 applies 1.5 times the shape and -50
            // moves half as far the other way. Just an exact zero is skipped.
            float wgt = (*it.weights)[i] / 100.f;
            if (wgt == 0) continue;
            shapes_.push_back(it.targets->targets[i]);
            shape_weights_.push_back(wgt);
        }
        // When every weight is zero the spans stay empty, and draw_lit then uses the mesh's own
        // positions and normals.
        if (!shapes_.empty()) {
            ++stats.deformed;
            apply_blend_shapes(*it.mesh, shapes_, shape_weights_, positions_);
            // Rebuilt normals differ a little from the authored ones even where nothing moved, so
            // only the change is taken: vertices away from the dents keep their exact normals.
            std::vector<Vec3> moved;
            compute_normals(*it.mesh, positions_, moved);
            const std::vector<Vec3>& base = base_normals(*it.mesh);
            normals_.resize(moved.size());
            for (size_t i = 0; i < moved.size(); ++i) {
                Vec3 d = moved[i] - base[i];
                // A vertex whose surroundings did not move gets the same result from both
                // calculations, so the difference is exactly zero and the authored normal is used
                // untouched. Otherwise the change is added and the sum brought back to unit
                // length.
                normals_[i] = d == Vec3{} ? it.mesh->normals[i] : (it.mesh->normals[i] + d).normalized();
            }
            // Spans into member vectors: they stay valid for both draw_lit calls below but not
            // past the next draw_item.
            positions = positions_;
            normals = normals_;
        }
    }
    stats.pixels += draw_lit(fb, *it.mesh, positions, normals, it.model, view, proj, sf, lighting_).pixels;
    if (m && m->outline > 0 && it.color.a >= 1) {
        Surface hull;
        hull.color = m->outline_color;
        // Outline widths are given for a frame 960 pixels high and scale with the real height, so
        // a small capture keeps its proportions: width 2 at height 480 becomes 1 pixel. The shell
        // is drawn after the body with the same deformed vertices, or it would not follow a dent.
        // Its pixels are not added to the statistics.
        hull.outline_px = m->outline * static_cast<float>(fb.height()) / 960.f;
        draw_lit(fb, *it.mesh, positions, normals, it.model, view, proj, hull, lighting_);
    }
}

namespace {

// A word of each value's bits, and the bytes of a mesh folded into one word, for the shadow key.
template <class T>
void put_bits(std::vector<uint64_t>& key, const T& v) {
    // Pads each value with zero bytes to whole 64-bit words, so equal bytes give equal words: a
    // 12-byte value takes two, the last four bytes zero. Copying raw bytes needs a trivially
    // copyable type.
    static_assert(std::is_trivially_copyable_v<T>);
    uint64_t words[(sizeof(T) + 7) / 8] = {};
    std::memcpy(words, &v, sizeof v);
    key.insert(key.end(), std::begin(words), std::end(words));
}
// Mixes eight bytes at a time, then the remainder singly: 36 bytes make four words and four tail
// bytes. The incoming h carries earlier data along, so calls can be chained. memcpy avoids reading
// a word through a misaligned pointer.
uint64_t fold(const void* data, size_t bytes, uint64_t h) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i + 8 <= bytes; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0x9e3779b97f4a7c15ull;
        h ^= h >> 29;
    }
    for (size_t i = bytes & ~size_t(7); i < bytes; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

}  // namespace

// Rebuilds the map when its inputs differ from last time. It must run before draw_camera sorts
// opaque_ by camera depth: the key follows hierarchy order, and a sorted list would change it
// whenever the camera moved.
void SceneRenderer::build_shadow(const Lighting& L, int softness) {
    // The map depends on the opaque meshes and the light alone, not on the camera: a frame where
    // none of them changed keeps it.
    std::vector<uint64_t>& key = shadow_key_next_;
    key.clear();
    put_bits(key, L.key_direction);
    put_bits(key, L.shadow_strength);
    put_bits(key, softness);
    for (const Item& it : opaque_) {
        put_bits(key, it.mesh);
        put_bits(key, it.model);
        put_bits(key, !it.material || it.material->cast_shadow);
        const TriMesh& m = *it.mesh;
        // The vertex count seeds the hash, and the result seeds the hash of the indices, so one
        // word covers both arrays. The mesh's address alone would miss a different mesh built at
        // the same place.
        uint64_t h = fold(m.positions.data(), m.positions.size() * sizeof(Vec3), m.positions.size());
        key.push_back(fold(m.indices.data(), m.indices.size() * sizeof(m.indices[0]), h));
    }
    if (key == shadow_key_ && !shadow_key_.empty()) return;
    // The swap keeps both vectors' memory for the next frame. The key is stored before building,
    // so a light that yields no map is remembered too and is not tried again each frame.
    shadow_key_.swap(key);
    build_shadow_map(L, softness);
}

void SceneRenderer::build_shadow_map(const Lighting& L, int softness) {
    // Size 0 stands for no shadow map. The early returns below leave it so, and draw_camera then
    // gives the lighting a null shadow.
    shadow_.size = 0;
    if (L.shadow_strength <= 0) return;
    Vec3 dir = L.key_direction.normalized();
    if (dir == Vec3{}) return;
    // The up vector must not be parallel to the light's direction, or the view has no sideways
    // axis. A light pointing nearly straight down therefore uses z as up.
    Vec3 up = std::fabs(dir.y) > 0.99f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
    Mat4 lv = look_at({0, 0, 0}, dir, up);
    // The casters' box across the light, every opaque surface's along it, so receivers below
    // the casters still compare inside the map's depth range.
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    bool any = false;
    for (const Item& it : opaque_) {
        // Object-space bounds are found once per mesh and reused in later builds; only their eight
        // corners are transformed for each item.
        auto [b, fresh] = bounds_.try_emplace(it.mesh);
        if (fresh) {
            Vec3 mn{1e30f, 1e30f, 1e30f}, mx{-1e30f, -1e30f, -1e30f};
            for (Vec3 p : it.mesh->positions)
                mn = {std::min(mn.x, p.x), std::min(mn.y, p.y), std::min(mn.z, p.z)},
                mx = {std::max(mx.x, p.x), std::max(mx.y, p.y), std::max(mx.z, p.z)};
            b->second = {mn, mx};
        }
        bool casts = !it.material || it.material->cast_shadow;
        auto [mn, mx] = b->second;
        for (int c = 0; c < 8; ++c) {
            // The three low bits of c choose min or max per axis, so 0 to 7 visits every corner: c
            // = 5 is max x, min y, max z.
            Vec3 p{c & 1 ? mx.x : mn.x, c & 2 ? mx.y : mn.y, c & 4 ? mx.z : mn.z};
            Vec3 q = lv.transform_point(it.model.transform_point(p));
            lo[2] = std::min(lo[2], q.z), hi[2] = std::max(hi[2], q.z);
            if (!casts) continue;
            any = true;
            lo[0] = std::min(lo[0], q.x), hi[0] = std::max(hi[0], q.x);
            lo[1] = std::min(lo[1], q.y), hi[1] = std::max(hi[1], q.y);
        }
    }
    if (!any) return;
    // The map is square, so the longer side decides: a 4 by 2 box gives 4 * 1.1 + 0.01 = 4.41. The
    // margin leaves a border around the casters, and the constant keeps the extent above zero for
    // a box with no width.
    float extent = std::max(hi[0] - lo[0], hi[1] - lo[1]) * 1.1f + 0.01f;
    float cx = (lo[0] + hi[0]) * 0.5f, cy = (lo[1] + hi[1]) * 0.5f;
    // Pads the depth range at both ends so no surface lies exactly on 0 or 1. For depths 1 to 3,
    // z0 is 0.95 and dz 2.1, which puts the nearest at about 0.024 and the farthest at 0.976. A
    // flat scene still has a dz of 0.1.
    float z0 = lo[2] - 0.05f, dz = hi[2] - lo[2] + 0.1f;
    Mat4 proj;
    proj.m[0][0] = 2 / extent, proj.m[0][3] = -2 * cx / extent;
    proj.m[1][1] = 2 / extent, proj.m[1][3] = -2 * cy / extent;
    proj.m[2][2] = 1 / dz, proj.m[2][3] = -z0 / dz;
    constexpr int kShadowSize = 256;
    if (shadow_fb_.width() != kShadowSize) shadow_fb_.resize(kShadowSize, kShadowSize);
    // Just the depth is cleared, as the colours drawn into this buffer are never read.
    shadow_fb_.clear_depth(1.f);
    Light flat;
    for (const Item& it : opaque_) {
        if (it.material && !it.material->cast_shadow) continue;
        // Culling is off so that open or single-sided meshes cast a shadow whichever side the
        // light meets.
        draw_mesh(shadow_fb_, *it.mesh, it.model, lv, proj, {1, 1, 1, 1}, flat,
                  {.shading = Shading::flat, .cull = Cull::none});
    }
    filter_shadow_map(shadow_, shadow_fb_, softness);
    shadow_.view_proj = proj * lv;
}

namespace {

// The gradient with its vignette into `W` x `H` RGBA rows (`row(y)` gives each).
template <class RowOf>
void paint_background(int W, int H, Color top, Color bottom, float vignette, RowOf row_of) {
    // The horizontal term is the same in every row, so it is squared once per column here.
    // Positions are taken at pixel centres and mapped to -1..1: with W = 2 they are -0.5 and 0.5.
    std::vector<float> vx2(size_t(std::max(W, 0)));
    for (int x = 0; x < W; ++x) {
        float vx = (float(x) + 0.5f) / float(W) * 2 - 1;
        vx2[size_t(x)] = vx * vx;
    }
    for (int y = 0; y < H; ++y) {
        float t = (float(y) + 0.5f) / float(H);
        Color row = lerp(top, bottom, t);
        float vy = t * 2 - 1;
        float vy2 = vy * vy;
        uint8_t* d = row_of(y);
        for (int x = 0; x < W; ++x, d += 4) {
            float r2 = (vx2[size_t(x)] + vy2) * 0.5f;  // 0 centre .. 1 corners
            // The fourth power of the distance keeps the middle clear and darkens towards the
            // corners. With vignette 0.4, the middle of an edge (r2 near 0.5) keeps 0.9 of its
            // colour and a corner 0.6.
            float k = 1 - vignette * r2 * r2;
            d[0] = to_byte(row.r * k), d[1] = to_byte(row.g * k), d[2] = to_byte(row.b * k), d[3] = 255;
        }
    }
}

}  // namespace

void SceneRenderer::draw_background(Framebuffer& fb, const Atmosphere* air, Color flat) {
    // Without an Atmosphere both ends are the flat colour and the vignette is 0, so the same
    // painter serves both cases.
    Color top = air ? air->background_top : flat, bottom = air ? air->background_bottom : flat;
    float vignette = air ? air->vignette : 0.f;
    const int W = fb.width(), H = fb.height();
    if (!keep_background_) {
        // A photo's: painted in the frame's own pixels (the samples are filled from them and the
        // image is only written again when they resolve), so no picture is kept beside it.
        paint_background(W, H, top, bottom, vignette, [&](int y) { return fb.color_row(y); });
        fb.clear_to(fb.image());
        return;
    }
    // Everything paint_background depends on goes into the key, so the picture is repainted when
    // one of these changes and otherwise copied. Alpha is left out because the painter writes 255
    // regardless.
    std::vector<float> key = {float(W), float(H), top.r, top.g, top.b, bottom.r, bottom.g, bottom.b, vignette};
    if (key != background_key_) {
        background_key_ = key;
        background_ = {W, H, std::vector<uint8_t>(size_t(W) * H * 4)};
        paint_background(W, H, top, bottom, vignette,
                         [&](int y) { return background_.rgba.data() + size_t(y) * size_t(W) * 4; });
    }
    fb.clear_to(background_);
}

// Resets all that collect fills, then walks the world's roots. lighting_ must be reset before the
// walk, which writes the key light into it; with no Light the defaults stand. The lists hold
// pointers into the world and are good until it changes. Both draw_camera and frame_key start from
// here.
void SceneRenderer::collect_scene(World& w, const Object& camera, const Mat4& view) {
    opaque_.clear();
    see_through_.clear();
    emitters_.clear();
    have_light_ = false;
    air_ = nullptr;
    lighting_ = Lighting{};
    for (const Object* root : w.roots()) collect(*root, Mat4::identity(), view);
    lighting_.eye = camera.position();
}

SceneStats SceneRenderer::draw_camera(World& w, const Object* camera, Framebuffer& fb,
                                      const SceneDrawOptions& options) {
    SceneStats stats;
    fb.set_samples(options.samples);
    if (!camera) {
        fb.clear(options.background);
        return stats;
    }
    const Camera* lens = camera->get_component<Camera>();
    Mat4 view = view_matrix(camera->position(), camera->rotation());
    Mat4 proj = projection_for(lens, fb.width(), fb.height());

    collect_scene(w, *camera, view);
    int softness = 2;
    // Copied before build_shadow, whose key and result depend on the strength and softness set
    // here.
    if (air_) {
        lighting_.sky = air_->sky, lighting_.ground = air_->ground, lighting_.fill = air_->fill;
        lighting_.fill_direction = air_->fill_direction, lighting_.rim = air_->rim;
        lighting_.shadow_strength = air_->shadow_strength;
        softness = air_->shadow_softness;
    }
    textures_on_ = options.textures;
    if (options.shadows) build_shadow(lighting_, softness);
    lighting_.shadow = options.shadows && shadow_.size > 0 ? &shadow_ : nullptr;

    draw_background(fb, air_, options.background);
    // Near to far: what is hidden fails the depth test before it is shaded.
    std::stable_sort(opaque_.begin(), opaque_.end(), [](const Item& a, const Item& b) { return a.depth < b.depth; });
    for (const Item& it : opaque_) draw_item(fb, it, view, proj, stats);
    // Far to near, so nearer glass blends over what is behind it.
    std::stable_sort(see_through_.begin(), see_through_.end(),
                     [](const Item& a, const Item& b) { return a.depth > b.depth; });
    for (const Item& it : see_through_) draw_item(fb, it, view, proj, stats);
    // The samples are resolved into the image before particles are drawn, and the argument is true
    // when particles are to follow.
    fb.resolve(options.particles && !emitters_.empty());

    if (options.particles && !emitters_.empty()) draw_particles(fb, view, proj, w.time().game_time, stats);
    return stats;
}

void SceneRenderer::draw_particles(Framebuffer& fb, const Mat4& view, const Mat4& proj, double now, SceneStats& stats) {
    const Mat4 view_proj = proj * view;
    std::vector<Particle> alive;
    for (const Emitter& e : emitters_) {
        const ParticleLook& look = e.look ? *e.look : kDefaultParticles;
        EmitterParams p{e.model,    e.scale,        e.seed,      e.started,  e.looping,
                        e.duration, look.direction, look.spread, look.speed, look.gravity,
                        look.drag,  look.lifetime,  look.rate,   look.burst, look.floor_y};
        particles_at(p, now, alive);
        ParticleShape shape = parse_particle_shape(look.shape).value_or(ParticleShape::round);
        for (const Particle& q : alive) {
            Vec4 clip = view_proj * Vec4{q.position.x, q.position.y, q.position.z, 1};
            // Skips particles at or behind the camera, where dividing by w would blow up the size
            // or flip it. The negated test also drops NaN.
            if (!(clip.w > 1e-4f)) continue;
            auto s = project_to_screen(view_proj, q.position, fb.width(), fb.height());
            if (!s) continue;
            float size = look.size_start + (look.size_end - look.size_start) * q.age;
            // Converts a world size to pixels: half the frame's height times the projection's
            // vertical scale, divided by w. A size of 0.5 at scale 1, with a vertical scale of
            // 1.5, height 480 and w = 5, gives 0.5 * 1.5 * 240 / 5 = 36 pixels.
            float px = size * e.scale * proj.m[1][1] * static_cast<float>(fb.height()) * 0.5f / clip.w;
            Color c = lerp(look.color_start, look.color_end, q.age);
            draw_particle(fb, {.x = s->x,
                               .y = s->y,
                               .size = px,
                               .color = c,
                               .depth = s->z,
                               .shape = shape,
                               .additive = look.additive});
            ++stats.sprites;
        }
    }
}

SceneStats SceneRenderer::draw_ui(World& w, Framebuffer& fb) {
    SceneStats stats;
    stats.ui = draw_ui_elements(w, fb, this);
    return stats;
}

SceneStats SceneRenderer::draw(World& w, Framebuffer& fb, const SceneDrawOptions& options) {
    Camera* cam = Camera::main(w);
    SceneStats stats = draw_camera(w, cam ? &cam->object() : nullptr, fb, options);
    // Copies the ui part alone, leaving the mesh and sprite counts from draw_camera in place. The
    // interface is drawn even when there is no main camera.
    if (options.ui) stats.ui = draw_ui(w, fb).ui;
    return stats;
}

// Draws one object and its children by themselves and keeps the result under the object's id and
// the clamped size. Including gen keeps a new object in a reused slot from getting the old one's
// picture. The shared draw lists and lighting_ are overwritten, so this must not run between
// collecting a frame and drawing it.
const Texture& SceneRenderer::picture(const Object& target, int width, int height) {
    width = std::clamp(width, 1, 1024), height = std::clamp(height, 1, 1024);
    HandleId id = target.id();
    std::string key = std::to_string(id.world) + "/" + std::to_string(id.index) + "/" + std::to_string(id.gen) + "/" +
                      std::to_string(width) + "x" + std::to_string(height);
    if (auto it = pictures_.find(key); it != pictures_.end()) return it->second;
    // The whole cache is dropped at once, which ends the life of every reference returned earlier;
    // callers should not hold one across further calls.
    if (pictures_.size() >= 256) pictures_.clear();  // pictures of a scene long gone
    Framebuffer fb(width, height);
    fb.set_samples(4);
    fb.clear({0, 0, 0, 0});
    opaque_.clear();
    see_through_.clear();
    emitters_.clear();
    // The target's own place in the world, whatever its parents' active state.
    Mat4 parent = Mat4::identity();
    // Parents are gathered from the target upwards, then multiplied in reverse, because the root's
    // matrix must come first. The target's own matrix is not included, as collect applies it.
    std::vector<const Object*> chain;
    for (const Object* o = target.parent(); o; o = o->parent()) chain.push_back(o);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        parent = parent * model_matrix((*it)->local_position(), (*it)->local_rotation(), (*it)->local_scale());
    collect(target, parent, Mat4::identity(), true);
    // Frame the meshes' corners: a camera in front (-z) and above, far enough for a 30 degree lens.
    Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (const auto* list : {&opaque_, &see_through_})
        for (const Item& it : *list)
            for (Vec3 p : it.mesh->positions) {
                Vec3 q = it.model.transform_point(p);
                lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
                hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
            }
    // Still inverted when no mesh was found; the picture then stays fully transparent.
    if (lo.x <= hi.x) {
        Vec3 centre = (lo + hi) * 0.5f;
        // Half the box's diagonal, kept above zero so a mesh shrunk to a point still gives a
        // usable distance and near plane.
        float radius = std::max((hi - lo).length() * 0.5f, 1e-3f);
        Vec3 dir = Vec3{0, 0.45f, -1}.normalized();
        Vec3 eye = centre + dir * (radius / 0.25882f * 0.8f);  // sin(15 degrees); corners seldom all stick out
        Quat rot = Quat::look_rotation((centre - eye).normalized(), {0, 1, 0});
        Mat4 view = view_matrix(eye, rot);
        // The eye is about 3.09 radii from the centre, so the object spans roughly 2.09 to 4.09
        // radii, well within planes at 0.1 and about 13.09. Scaling them with the radius suits
        // tiny and huge objects alike.
        Mat4 proj = perspective(30, float(width) / float(height), radius * 0.1f, radius * 10 + (eye - centre).length());
        // The room's light, without its shadows: a tile shows the thing alone.
        lighting_ = Lighting{};
        lighting_.eye = eye;
        textures_on_ = true;
        SceneStats stats;
        for (const Item& it : opaque_) draw_item(fb, it, view, proj, stats);
        for (const Item& it : see_through_) draw_item(fb, it, view, proj, stats);
        fb.resolve(false);
    }
    return pictures_.emplace(key, fb.image()).first->second;
}

// Appends what draw_item reads for each item, so equal words mean an equal drawing. A new material
// or item property that affects the picture must be added here as well, or a change to it would go
// unnoticed. The leading count marks where one list ends and the next begins.
void SceneRenderer::key_items(std::vector<uint64_t>& words, const std::vector<Item>& items) const {
    FrameKey key(words);
    key.add(items.size());
    for (const Item& it : items) {
        // Meshes are built once and never changed in place: which one, and where its data lives.
        key.add(it.mesh).add(it.mesh->positions.data()).add(it.mesh->positions.size()).add(it.mesh->indices.size());
        key.add(it.model).add(it.color).add(it.depth);
        if (const Material* m = it.material) {
            key.add(m->specular).add(m->shininess).add(m->emission).add(m->rim).add(m->tiling[0]).add(m->tiling[1]);
            key.add(m->blend).add(m->cast_shadow).add(m->receive_shadow).add(m->outline).add(m->outline_color);
            key.add(m->texture.get());
            if (const TextureSource* t = m->texture.get()) {
                key.add(t->pattern).add(t->image.get()).add(t->count).add(t->size).add(t->seed);
                for (Color c : t->colors) key.add(c);
            }
        } else {
            key.add(0);
        }
        key.add(it.dents).add(it.targets);
        if (it.weights) key.add(it.weights->data(), it.weights->size());
        // The dents are added value by value because the component can be edited in place, which
        // its address in the key would not show.
        if (it.dents)
            for (const DentRange& r : it.dents->dents.ranges)
                key.add(r.first)
                    .add(r.last)
                    .add(r.dent.x)
                    .add(r.dent.y)
                    .add(r.dent.half_width)
                    .add(r.dent.half_height)
                    .add(r.dent.depth);
    }
}

// Writes into words a description of the frame that draw would make with these options, without
// drawing it. Comparing it with an earlier one tells whether the frame would change. It calls
// collect_scene, so it replaces the draw lists and lighting_.
void SceneRenderer::frame_key(World& w, int width, int height, std::vector<uint64_t>& words,
                              const SceneDrawOptions& options) {
    words.clear();
    FrameKey key(words);
    key.add(width).add(height).add(options.samples).add(options.shadows).add(options.textures);
    key.add(options.particles).add(options.ui);
    Camera* cam = Camera::main(w);
    key.add(cam != nullptr);
    if (!cam) {
        key.add(options.background);
    } else {
        const Object& camera = cam->object();
        Mat4 view = view_matrix(camera.position(), camera.rotation());
        Mat4 proj = projection_for(cam, width, height);
        key.add(view).add(proj);
        collect_scene(w, camera, view);
        // Only the parts of lighting_ set by the walk are added here. The Atmosphere's values are
        // not yet merged in at this point, so they are added from the component below.
        key.add(lighting_.key_direction).add(lighting_.key).add(lighting_.eye).add(air_ != nullptr);
        if (air_) {
            const Atmosphere& a = *air_;
            key.add(a.sky).add(a.ground).add(a.fill).add(a.fill_direction).add(a.rim).add(a.shadow_strength);
            key.add(a.shadow_softness).add(a.background_top).add(a.background_bottom).add(a.vignette);
        } else {
            key.add(options.background);
        }
        key_items(words, opaque_);
        key_items(words, see_through_);
        if (options.particles) {
            // The sprites as drawn: each system's look and the particles alive at this moment.
            key.add(emitters_.size());
            for (const Emitter& e : emitters_) {
                const ParticleLook& look = e.look ? *e.look : kDefaultParticles;
                EmitterParams p{e.model,    e.scale,        e.seed,      e.started,  e.looping,
                                e.duration, look.direction, look.spread, look.speed, look.gravity,
                                look.drag,  look.lifetime,  look.rate,   look.burst, look.floor_y};
                // Adding the living particles rather than the clock means a system with none alive
                // leaves the key unchanged as time passes.
                particles_at(p, w.time().game_time, alive_);
                key.add(e.scale).add(look.size_start).add(look.size_end).add(look.color_start).add(look.color_end);
                key.add(look.shape).add(look.additive).add(alive_.size());
                for (const Particle& q : alive_) key.add(q.position).add(q.age);
            }
        }
    }
    if (options.ui) key_ui_elements(w, width, height, true, words);
}

// Draws the view of one camera, without the interface, into a texture the caller owns. A null
// camera gives the plain background, and negative sizes are treated as 0.
std::shared_ptr<Texture> SceneRenderer::capture(World& w, const Object* camera, int width, int height) {
    width = std::max(width, 0), height = std::max(height, 0);
    // Drawn in place and handed over: a photo holds its picture once, not a framebuffer beside a
    // copy of it, while it is encoded and shown. Samples first, so the buffers are made once.
    SceneDrawOptions options{.ui = false};
    capture_fb_.set_samples(options.samples);
    capture_fb_.resize(width, height);
    // The frames' background stays made for them; the photo's is not kept.
    keep_background_ = false;
    draw_camera(w, camera, capture_fb_, options);
    // Put back so that ordinary frames reuse their cached background instead of painting it each
    // time.
    keep_background_ = true;
    auto photo = std::make_shared<Texture>(capture_fb_.take_image());
    capture_fb_ = Framebuffer();  // its samples too: tens of megabytes between photos
    return photo;
}

}  // namespace morsel::render
