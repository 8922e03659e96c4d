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

// Idempotent; called by whoever registers types for content that names these.
void register_render_types();

}  // namespace morsel

namespace morsel::render {

struct BuiltShape;

struct SceneDrawOptions {
    Color background{0.2f, 0.22f, 0.28f, 1};  // where nothing is drawn
    bool particles = true;
    bool ui = true;
};

// What one frame drew, for tests and the benchmark.
struct SceneStats {
    int meshes = 0;     // mesh draws issued
    int triangles = 0;  // in those meshes
    int deformed = 0;   // meshes drawn with dents
    int sprites = 0;    // particle sprites
    int ui = 0;         // user-interface elements drawn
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
    // `target` and its active children alone, framed from the front and a little above, on a clear
    // background: a choice tile's picture. Kept per object and size after the first call.
    const Texture& picture(const Object& target, int width, int height);

private:
    struct Item {
        const TriMesh* mesh;
        Mat4 model;
        Color color;
        const std::vector<float>* weights = nullptr;  // with `dents`: a skinned mesh's weights
        const BlendShapeDents* dents = nullptr;
        const BuiltShape* targets = nullptr;  // with `weights`: a built mesh's named blend shapes
        float depth = 0;                      // view depth of the origin, for sorting see-through meshes
    };
    struct Emitter {
        Vec3 position;
        float scale;
        uint32_t seed;
    };
    void collect(const Object& o, const Mat4& parent, const Mat4& view, bool even_hidden = false);
    void draw_item(Framebuffer& fb, const Item& it, const Mat4& view, const Mat4& proj, const Light& light,
                   SceneStats& stats);
    const BlendShape& dent_shape(const TriMesh& mesh, const Dent& d);
    const std::vector<Vec3>& base_normals(const TriMesh& mesh);

    std::vector<Item> opaque_, see_through_;
    std::vector<Emitter> emitters_;
    bool have_light_ = false;
    Light light_;
    // Dents and rebuilt normals depend only on the mesh and the authored numbers: made once.
    std::unordered_map<std::string, BlendShape> dent_cache_;
    std::unordered_map<const TriMesh*, std::vector<Vec3>> normal_cache_;
    std::vector<BlendShape> shapes_;
    std::vector<float> shape_weights_;
    std::vector<Vec3> positions_, normals_;
    Framebuffer capture_fb_;  // a photo's, empty between photos (its picture goes with the photo)
    std::unordered_map<std::string, Texture> pictures_;
};

}  // namespace morsel::render
