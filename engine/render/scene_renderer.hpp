// Turns a World into draw calls: every visible mesh as its camera sees it (primitive shape,
// material colour, one light, blend-shape dents), playing particle systems as sprites, and the
// user interface on top. It opens no window and keeps no game knowledge: callers show or save the
// framebuffer. Runs in the draw step, after the World has stepped; it never changes the World.
#pragma once
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/object.hpp"
#include "engine/render/particles.hpp"
#include "engine/render/render.hpp"

namespace morsel {

class World;

// How a skinned mesh's blend shapes look when drawn. The mesh asset only counts its shapes, so
// content says, per range of shape indices, which dent the shapes press into the mesh's -z face
// (the side a camera looking along +z sees): an opening mouth, a closing eye; a negative depth
// raises a bump instead, as a blown cheek. Authored on the object of the SkinnedMeshRenderer:
//   {"type": "BlendShapeDents", "fields": {"dents": [
//     {"shapes": [0, 2], "x": 0, "y": -0.15, "half_width": 0.2, "half_height": 0.1, "depth": 0.25},
//     {"shape": 48, "x": 0.2, "y": 0.1, "half_width": 0.1, "half_height": 0.05, "depth": -0.1}]}}
// Sizes are mesh units (a sphere is 1 across). A dent's strength is the largest weight among its
// shapes divided by 100, kept within 0..1; shapes no entry names change nothing on screen.
struct DentRange {
    int first = 0, last = 0;  // shape indices, inclusive
    render::Dent dent;
};
struct DentMap {
    JsonValue source;
    std::vector<DentRange> ranges;
};
// Reads the authored list into `out`; returns why it does not fit, empty on success.
std::string parse_dent_map(const nlohmann::json& j, DentMap& out);

class BlendShapeDents : public Component {
public:
    DentMap dents;
    // Strength 0..1 of each range for these weights (0..100 each, by shape index).
    std::vector<float> strengths(const std::vector<float>& weights) const;
};

// The scene's light and air, for the renderer. The key light is the scene's first Light (its
// forward is the way the light travels); this adds what a window-lit room has besides: ambient
// from the sky above and the ground below, a cool fill from the other side, the rim light's
// colour, shadows (how dark, how soft), and the background behind everything (a gradient from
// top to bottom, darkened towards the corners by `vignette`). The first active one counts.
class Atmosphere : public Component {
public:
    Color sky{0.46f, 0.48f, 0.56f, 1}, ground{0.34f, 0.29f, 0.27f, 1};
    Color fill{0.1f, 0.13f, 0.2f, 1};
    Vec3 fill_direction{-0.6f, -0.2f, 0.4f};
    Color rim{1.f, 0.96f, 0.9f, 1};
    float shadow_strength = 0.65f;  // 0 no shadows .. 1 the key light fully blocked
    int shadow_softness = 2;        // blur, in shadow-map texels
    Color background_top{0.99f, 0.93f, 0.84f, 1}, background_bottom{0.96f, 0.82f, 0.7f, 1};
    float vignette = 0.2f;  // 0 .. 1
};

// How a ParticleSystem's sprites look and move, on the same object. Particles leave the object's
// origin along its `direction` (in the object's own space: a jar turned over pours downwards)
// within a cone of `spread` degrees, at `speed` world units a second, then fall with `gravity`
// (negative rises, as steam) slowed by `drag`; they grow from `size_start` to `size_end` and fade
// from `color_start` to `color_end` over `lifetime` seconds. `rate` a second while playing, plus
// `burst` at once when it starts. `shape` is round, star, crumb or drop; `additive` brightens
// what is behind (sparkles, glows). With `floor_y` set above -1e9, a particle that reaches that
// world height stops there and lies until its life ends (crumbs on a board).
class ParticleLook : public Component {
public:
    Vec3 direction{0, 1, 0};
    float spread = 25;
    float speed = 0.8f;
    float gravity = 0;
    float drag = 0.5f;
    float lifetime = 1.2f;
    float rate = 12;
    int burst = 0;
    float size_start = 0.12f, size_end = 0.06f;
    Color color_start{1.f, 0.93f, 0.75f, 0.85f}, color_end{1.f, 0.93f, 0.75f, 0};
    std::string shape = "round";
    bool additive = false;
    float floor_y = -1e10f;
};

// Idempotent; called by whoever registers types for content that names these.
void register_render_types();

}  // namespace morsel

namespace morsel::render {

struct BuiltShape;

struct SceneDrawOptions {
    Color background{0.2f, 0.22f, 0.28f, 1};  // where nothing is drawn, in a scene without Atmosphere
    int samples = 4;                          // coverage samples a pixel: 4 smooths 3D edges, 1 is fastest
    bool shadows = true;                      // the key light's soft shadows on floors, tables and boards
    bool textures = true;                     // materials' pictures and patterns, else their colour alone
    bool particles = true;
    bool ui = true;
};

// What one frame drew, for tests and the benchmark.
struct SceneStats {
    int meshes = 0;      // mesh draws issued
    int triangles = 0;   // in those meshes
    int deformed = 0;    // meshes drawn with dents
    int sprites = 0;     // particle sprites
    int ui = 0;          // user-interface elements drawn
    int64_t pixels = 0;  // 3D pixels shaded (after the depth test)
};

class SceneRenderer {
public:
    // The frame as the player sees it: the main camera's view (background only when there is no
    // main camera), particles, then the user interface scaled from the project's screen pixels to
    // the framebuffer's size. The framebuffer keeps its size; any size works.
    SceneStats draw(World& w, Framebuffer& fb, const SceneDrawOptions& options = {});
    // What `camera` sees: its Camera's lens (or a default lens when it has none), the framebuffer's
    // aspect, particles as asked, no user interface. A null camera gives the background only.
    SceneStats draw_camera(World& w, const Object* camera, Framebuffer& fb, const SceneDrawOptions& options = {});
    // The user interface alone, over whatever the framebuffer holds.
    SceneStats draw_ui(World& w, Framebuffer& fb);
    // A photo: draw_camera (with particles) into a new width x height image (pixels, at least 0).
    std::shared_ptr<Texture> capture(World& w, const Object* camera, int width, int height);
    // Everything draw() reads for a width x height frame, as words (frame_key.hpp): the camera,
    // each draw item (mesh, place, colour, material, blend weights), the light and air, the
    // particles alive now and the user interface. Equal keys draw equal pixels. It walks the
    // World as draw() does and replaces `key`'s contents.
    void frame_key(World& w, int width, int height, std::vector<uint64_t>& key, const SceneDrawOptions& options = {});
    // `target` and its active children alone, framed from the front and a little above, on a clear
    // background: a choice tile's picture. Kept per object and size after the first call.
    const Texture& picture(const Object& target, int width, int height);

private:
    struct Item {
        const TriMesh* mesh;
        Mat4 model;
        Color color;
        const Material* material = nullptr;
        const std::vector<float>* weights = nullptr;  // with `dents`: a skinned mesh's weights
        const BlendShapeDents* dents = nullptr;
        const BuiltShape* targets = nullptr;  // with `weights`: a built mesh's named blend shapes
        float depth = 0;                      // view depth of the origin, for sorting see-through meshes
    };
    struct Emitter {
        Mat4 model;
        float scale;
        uint32_t seed;
        double started;  // game time the system began playing
        bool looping;
        float duration;
        const ParticleLook* look;  // null: the engine's default look
    };
    void collect(const Object& o, const Mat4& parent, const Mat4& view, bool even_hidden = false);
    void collect_scene(World& w, const Object& camera, const Mat4& view);
    void key_items(std::vector<uint64_t>& key, const std::vector<Item>& items) const;
    void draw_item(Framebuffer& fb, const Item& it, const Mat4& view, const Mat4& proj, SceneStats& stats);
    void build_shadow(const Lighting& lighting, int softness);
    void build_shadow_map(const Lighting& lighting, int softness);
    void draw_background(Framebuffer& fb, const Atmosphere* air, Color flat);
    void draw_particles(Framebuffer& fb, const Mat4& view, const Mat4& proj, double now, SceneStats& stats);
    const MipTexture* texture_for(const std::shared_ptr<const TextureSource>& source);
    const BlendShape& dent_shape(const TriMesh& mesh, const Dent& d);
    const std::vector<Vec3>& base_normals(const TriMesh& mesh);

    std::vector<Item> opaque_, see_through_;
    std::vector<Emitter> emitters_;
    bool have_light_ = false;
    Lighting lighting_;
    const Atmosphere* air_ = nullptr;
    bool textures_on_ = true;
    ShadowMap shadow_;
    Framebuffer shadow_fb_;
    // Everything the shadow map was made from (casters, their places and shapes, the light): a
    // frame with the same key keeps the map.
    std::vector<uint64_t> shadow_key_, shadow_key_next_;
    Texture background_;
    std::vector<float> background_key_;
    bool keep_background_ = true;  // false while a photo draws
    std::unordered_map<const TextureSource*, std::pair<std::weak_ptr<const TextureSource>, MipTexture>> textures_;
    std::unordered_map<const TriMesh*, std::pair<Vec3, Vec3>> bounds_;
    // Dents and rebuilt normals depend only on the mesh and the authored numbers: made once.
    std::unordered_map<std::string, BlendShape> dent_cache_;
    std::unordered_map<const TriMesh*, std::vector<Vec3>> normal_cache_;
    std::vector<BlendShape> shapes_;
    std::vector<float> shape_weights_;
    std::vector<Vec3> positions_, normals_;
    std::vector<Particle> alive_;
    Framebuffer capture_fb_;  // a photo's, empty between photos (its picture goes with the photo)
    std::unordered_map<std::string, Texture> pictures_;
};

}  // namespace morsel::render
