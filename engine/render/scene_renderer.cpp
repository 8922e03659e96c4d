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

#include "engine/camera.hpp"
#include "engine/components.hpp"
#include "engine/render/shapes.hpp"
#include "engine/render/ui_draw.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"

namespace morsel {

// ---- blend-shape dents ----

std::string parse_dent_map(const nlohmann::json& j, DentMap& out) {
    out.ranges.clear();
    if (!j.is_array()) return "expected a list of dents";
    for (size_t i = 0; i < j.size(); ++i) {
        const auto& e = j[i];
        std::string at = "dents[" + std::to_string(i) + "]: ";
        if (!e.is_object()) return at + "expected an object";
        DentRange r;
        bool has_shape = e.contains("shape"), has_shapes = e.contains("shapes");
        if (has_shape == has_shapes) return at + "needs either \"shape\": N or \"shapes\": [first, last]";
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
            if (!s.is_array() || s.size() != 2 || !index(s[0], r.first) || !index(s[1], r.last) || r.last < r.first)
                return at + "shapes: expected [first, last], shape indices with first <= last";
        }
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
        if (!(r.dent.half_width > 0) || !(r.dent.half_height > 0))
            return at + "half_width and half_height must be above 0";
        out.ranges.push_back(r);
    }
    return "";
}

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
template <>
struct FieldTraits<DentMap> {
    static constexpr FieldType type = FieldType::Json;
    static std::string from(const Value& v, DentMap& m) {
        auto p = v.get<JsonValue>();
        if (!p || !p->j) return "expected a list of dents";
        m.source = *p;
        return parse_dent_map(*p->j, m);
    }
    static Value to(const DentMap& m) { return m.source; }
};
}  // namespace detail

void register_render_types() {
    static bool done = false;
    if (done) return;
    done = true;
    registry().add<BlendShapeDents>("BlendShapeDents").field("dents", &BlendShapeDents::dents);
}

}  // namespace morsel

namespace morsel::render {

namespace {

Color material_color(const std::vector<MaterialRef>& materials) {
    // A renderer without a material shows plain white, so missing content is visible but calm.
    return !materials.empty() && materials[0] ? materials[0]->color : Color{1, 1, 1, 1};
}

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
    float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.f;
    if (!(far > near)) far = near + 1;
    return ortho ? orthographic(ortho_size != 0 ? ortho_size : 1e-6f, aspect, near, far)
                 : perspective(fov, aspect, near, far);
}

// Small deterministic hash for particle scatter: the same system looks the same on every machine.
float hash01(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return static_cast<float>(x >> 8) / static_cast<float>(1 << 24);
}

// Particles: a steady fountain from the system's origin, each sprite rising and fading over its
// life. Sizes in world units, scaled by the object.
constexpr int kParticles = 14;
constexpr float kParticleLife = 1.2f;  // game seconds
constexpr float kParticleSize = 0.12f;
constexpr Color kParticleColor{1.f, 0.93f, 0.75f, 0.85f};

}  // namespace

const BlendShape& SceneRenderer::dent_shape(const TriMesh& mesh, const Dent& d) {
    char key[sizeof(const TriMesh*) + sizeof(Dent)];
    const TriMesh* mp = &mesh;
    std::memcpy(key, &mp, sizeof mp);
    std::memcpy(key + sizeof mp, &d, sizeof d);
    auto [it, fresh] = dent_cache_.try_emplace(std::string(key, sizeof key));
    if (fresh) it->second = make_dent(mesh, d);
    return it->second;
}

const std::vector<Vec3>& SceneRenderer::base_normals(const TriMesh& mesh) {
    auto [it, fresh] = normal_cache_.try_emplace(&mesh);
    if (fresh) compute_normals(mesh, mesh.positions, it->second);
    return it->second;
}

void SceneRenderer::collect(const Object& o, const Mat4& parent, const Mat4& view, bool even_hidden) {
    if (!o.active_self() && !even_hidden) return;
    Mat4 model = parent * model_matrix(o.local_position(), o.local_rotation(), o.local_scale());
    for (auto& c : o.components()) {
        Component* comp = c.get();
        if (!comp->enabled()) continue;
        if (auto* mr = dynamic_cast<MeshRenderer*>(comp)) {
            auto* mf = o.get_component<MeshFilter>();
            const TriMesh* mesh = mf ? mesh_of(mf->mesh) : nullptr;
            if (!mesh) continue;
            Item it{mesh, model, material_color(mr->materials)};
            it.depth = view.transform_point({model.m[0][3], model.m[1][3], model.m[2][3]}).z;
            (it.color.a < 1 ? see_through_ : opaque_).push_back(it);
        } else if (auto* sk = dynamic_cast<SkinnedMeshRenderer*>(comp)) {
            const TriMesh* mesh = mesh_of(sk->mesh);
            if (!mesh) continue;
            Item it{mesh, model, material_color(sk->materials)};
            auto* dents = o.get_component<BlendShapeDents>();
            if (dents && dents->enabled() && !dents->dents.ranges.empty()) {
                it.dents = dents;
                it.weights = &sk->blend_shape_weights;
            }
            if (sk->mesh->shape && !sk->mesh->shape->targets.empty()) {
                it.targets = sk->mesh->shape.get();
                it.weights = &sk->blend_shape_weights;
            }
            it.depth = view.transform_point({model.m[0][3], model.m[1][3], model.m[2][3]}).z;
            (it.color.a < 1 ? see_through_ : opaque_).push_back(it);
        } else if (auto* ps = dynamic_cast<ParticleSystem*>(comp)) {
            if (!ps->is_playing()) continue;
            Vec3 s = o.lossy_scale();
            float sc = (std::fabs(s.x) + std::fabs(s.y) + std::fabs(s.z)) / 3.f;
            emitters_.push_back({{model.m[0][3], model.m[1][3], model.m[2][3]}, sc, o.id().index * 2654435761u});
        } else if (auto* l = dynamic_cast<morsel::Light*>(comp)) {
            if (have_light_) continue;  // one light: the first in hierarchy order
            have_light_ = true;
            Vec3 fwd = o.forward();
            light_.direction = fwd;
            light_.color = {l->color.r * l->intensity, l->color.g * l->intensity, l->color.b * l->intensity, 1};
        }
    }
    for (const Object* ch : o.children()) collect(*ch, model, view);
}

void SceneRenderer::draw_item(Framebuffer& fb, const Item& it, const Mat4& view, const Mat4& proj, const Light& light,
                              SceneStats& stats) {
    ++stats.meshes;
    stats.triangles += static_cast<int>(it.mesh->triangle_count());
    if (it.dents || it.targets) {
        shapes_.clear();
        shape_weights_.clear();
        if (it.dents) {
            std::vector<float> strength = it.dents->strengths(*it.weights);
            for (size_t i = 0; i < strength.size(); ++i) {
                if (strength[i] <= 0) continue;
                shapes_.push_back(dent_shape(*it.mesh, it.dents->dents.ranges[i].dent));
                shape_weights_.push_back(strength[i]);
            }
        }
        // A built mesh's named targets, by the same weights (100 is the full shape).
        for (size_t i = 0; it.targets && i < it.targets->targets.size() && i < it.weights->size(); ++i) {
            float wgt = (*it.weights)[i] / 100.f;
            if (wgt == 0) continue;
            shapes_.push_back(it.targets->targets[i]);
            shape_weights_.push_back(wgt);
        }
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
                normals_[i] = d == Vec3{} ? it.mesh->normals[i] : (it.mesh->normals[i] + d).normalized();
            }
            draw_mesh_deformed(fb, *it.mesh, positions_, normals_, it.model, view, proj, it.color, light);
            return;
        }
    }
    // Boxes and quads have one normal per face: flat shading looks the same and costs less.
    bool faceted = it.mesh == &primitive_mesh(Primitive::box) || it.mesh == &primitive_mesh(Primitive::quad);
    draw_mesh(fb, *it.mesh, it.model, view, proj, it.color, light,
              {.shading = faceted ? Shading::flat : Shading::gouraud});
}

SceneStats SceneRenderer::draw_camera(World& w, const Object* camera, Framebuffer& fb,
                                      const SceneDrawOptions& options) {
    SceneStats stats;
    fb.clear(options.background);
    if (!camera) return stats;
    const Camera* lens = camera->get_component<Camera>();
    Mat4 view = view_matrix(camera->position(), camera->rotation());
    Mat4 proj = projection_for(lens, fb.width(), fb.height());

    opaque_.clear();
    see_through_.clear();
    emitters_.clear();
    have_light_ = false;
    light_ = Light{};
    for (const Object* root : w.roots()) collect(*root, Mat4::identity(), view);

    // Near to far: what is hidden fails the depth test before it is shaded.
    std::stable_sort(opaque_.begin(), opaque_.end(), [](const Item& a, const Item& b) { return a.depth < b.depth; });
    for (const Item& it : opaque_) draw_item(fb, it, view, proj, light_, stats);
    // Far to near, so nearer glass blends over what is behind it.
    std::stable_sort(see_through_.begin(), see_through_.end(),
                     [](const Item& a, const Item& b) { return a.depth > b.depth; });
    for (const Item& it : see_through_) draw_item(fb, it, view, proj, light_, stats);

    if (options.particles && !emitters_.empty()) {
        Mat4 view_proj = proj * view;
        float t = static_cast<float>(w.time().game_time);
        for (const Emitter& e : emitters_) {
            for (int i = 0; i < kParticles; ++i) {
                uint32_t k = e.seed + static_cast<uint32_t>(i) * 7919u;
                float phase = t / kParticleLife + static_cast<float>(i) / kParticles;
                phase -= std::floor(phase);
                float dx = hash01(k) - 0.5f, dz = hash01(k + 1) - 0.5f, rise = 0.6f + 0.5f * hash01(k + 2);
                Vec3 p = e.position + Vec3{dx * 0.8f * phase, rise * phase, dz * 0.8f * phase} * e.scale;
                auto s = project_to_screen(view_proj, p, fb.width(), fb.height());
                if (!s) continue;
                Vec4 clip = view_proj * Vec4{p.x, p.y, p.z, 1};
                float px = kParticleSize * e.scale * (1.f - 0.5f * phase) * proj.m[1][1] *
                           static_cast<float>(fb.height()) * 0.5f / clip.w;
                Color c = kParticleColor;
                c.a *= 1.f - phase;
                draw_sprite(fb, {.x = s->x, .y = s->y, .size = px, .color = c, .depth = s->z});
                ++stats.sprites;
            }
        }
    }
    return stats;
}

SceneStats SceneRenderer::draw_ui(World& w, Framebuffer& fb) {
    SceneStats stats;
    stats.ui = draw_ui_elements(w, fb, this);
    return stats;
}

SceneStats SceneRenderer::draw(World& w, Framebuffer& fb, const SceneDrawOptions& options) {
    Camera* cam = Camera::main(w);
    SceneStats stats = draw_camera(w, cam ? &cam->object() : nullptr, fb, options);
    if (options.ui) stats.ui = draw_ui(w, fb).ui;
    return stats;
}

const Texture& SceneRenderer::picture(const Object& target, int width, int height) {
    width = std::clamp(width, 1, 1024), height = std::clamp(height, 1, 1024);
    HandleId id = target.id();
    std::string key = std::to_string(id.world) + "/" + std::to_string(id.index) + "/" + std::to_string(id.gen) + "/" +
                      std::to_string(width) + "x" + std::to_string(height);
    if (auto it = pictures_.find(key); it != pictures_.end()) return it->second;
    if (pictures_.size() >= 256) pictures_.clear();  // pictures of a scene long gone
    Framebuffer fb(width, height);
    fb.clear({0, 0, 0, 0});
    opaque_.clear();
    see_through_.clear();
    emitters_.clear();
    // The target's own place in the world, whatever its parents' active state.
    Mat4 parent = Mat4::identity();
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
    if (lo.x <= hi.x) {
        Vec3 centre = (lo + hi) * 0.5f;
        float radius = std::max((hi - lo).length() * 0.5f, 1e-3f);
        Vec3 dir = Vec3{0, 0.45f, -1}.normalized();
        Vec3 eye = centre + dir * (radius / 0.25882f * 0.8f);  // sin(15 degrees); corners seldom all stick out
        Quat rot = Quat::look_rotation((centre - eye).normalized(), {0, 1, 0});
        Mat4 view = view_matrix(eye, rot);
        Mat4 proj = perspective(30, float(width) / float(height), radius * 0.1f, radius * 10 + (eye - centre).length());
        Light light;
        light.direction = Vec3{0.4f, -1, 0.7f}.normalized();
        SceneStats stats;
        for (const Item& it : opaque_) draw_item(fb, it, view, proj, light, stats);
        for (const Item& it : see_through_) draw_item(fb, it, view, proj, light, stats);
    }
    return pictures_.emplace(key, fb.image()).first->second;
}

std::shared_ptr<Texture> SceneRenderer::capture(World& w, const Object* camera, int width, int height) {
    width = std::max(width, 0), height = std::max(height, 0);
    // Drawn in place and handed over: a photo holds its picture once, not a framebuffer beside a
    // copy of it, while it is encoded and shown.
    if (capture_fb_.width() != width || capture_fb_.height() != height) capture_fb_.resize(width, height);
    draw_camera(w, camera, capture_fb_, {.ui = false});
    return std::make_shared<Texture>(capture_fb_.take_image());
}

}  // namespace morsel::render
