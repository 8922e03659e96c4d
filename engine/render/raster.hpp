// 3D triangle drawing into a Framebuffer: transform, near-plane clipping, back-face culling,
// top-left fill rule, depth test on z/w, and flat or Gouraud Lambert shading (one directional
// light plus ambient). It draws one mesh per call and knows nothing of scenes or components.
// Called during the draw step, after the frame's logic; single-threaded and deterministic.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "engine/math.hpp"
#include "engine/render/framebuffer.hpp"
#include "engine/render/mat4.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/texture.hpp"

namespace morsel::render {

enum class Shading {
    flat,     // one colour per triangle, from its face normal
    gouraud,  // lit per vertex, interpolated perspective-correctly
};

enum class Cull {
    back,   // draw triangles whose outward side faces the camera (the default)
    front,  // draw only the inside faces
    none,   // draw both sides
};

struct Light {
    Vec3 direction{0.3f, -1.f, 0.5f};  // the way the light travels, in world space; need not be unit
    Color color{1, 1, 1, 1};           // added to `ambient`, scaled by max(0, n . -direction)
    Color ambient{0.35f, 0.35f, 0.35f, 1};
};

struct DrawOptions {
    Shading shading = Shading::gouraud;
    Cull cull = Cull::back;
    bool depth_test = true;   // pass when nearer (smaller z/w) than what is there
    bool depth_write = true;  // colours with alpha < 1 blend over and never write depth
};

// What a draw did, for tests and profiling.
struct DrawStats {
    int triangles = 0;   // in the mesh
    int culled = 0;      // facing away, or entirely outside the view volume
    int clipped = 0;     // crossed a clip plane and were cut
    int rasterized = 0;  // pieces sent to the rasterizer after clipping
    int64_t pixels = 0;  // pixels written
};

// Draws `mesh` with object-to-world `model`, world-to-view `view` and view-to-clip `proj`
// (see mat4.hpp). `color` is the surface colour; its alpha below 1 blends the mesh over.
DrawStats draw_mesh(Framebuffer& fb, const TriMesh& mesh, const Mat4& model, const Mat4& view, const Mat4& proj,
                    Color color, const Light& light, const DrawOptions& options = {});

// Same, with the mesh's vertices moved: `positions` replaces mesh.positions (same count, e.g. from
// apply_blend_shapes). `normals` likewise; when empty they are rebuilt from the moved positions,
// so a dent shades as a dent. Nothing is drawn if the counts do not match the mesh.
DrawStats draw_mesh_deformed(Framebuffer& fb, const TriMesh& mesh, std::span<const Vec3> positions,
                             std::span<const Vec3> normals, const Mat4& model, const Mat4& view, const Mat4& proj,
                             Color color, const Light& light, const DrawOptions& options = {});

// ---- lit surfaces: materials, several lights, soft shadows, smooth edges ----

// The key light's depth as seen from the light, filtered for soft shadow edges (variance shadow
// map: mean depth and mean squared depth over a small neighbourhood).
struct ShadowMap {
    int size = 0;
    Mat4 view_proj;                  // world to the light's clip space (orthographic, depth 0..1)
    std::vector<float> mean, mean2;  // size * size, top row first
    // Lit fraction 0..1 at a point in the light's clip space.
    float lit(float x, float y, float z) const;
};

// Fills `sm` from a depth image drawn from the light (square; its depth is the light's clip z),
// blurring the moments over (2 * radius + 1) texels for the penumbra.
void filter_shadow_map(ShadowMap& sm, const Framebuffer& depth, int radius);

// What a material says, ready to draw.
struct Surface {
    Color color{1, 1, 1, 1};  // alpha below 1 blends over, drawn without depth writes
    float specular = 0, shininess = 24;
    Color emission{0, 0, 0, 1};
    float rim = 0;
    const MipTexture* texture = nullptr;
    float tiling_u = 1, tiling_v = 1;
    BlendMode blend = BlendMode::normal;  // additive adds the colour times its alpha
    bool receive_shadow = true;
    // Above 0: draw the inside-out shell this many pixels wider, in `color`, unlit: an outline.
    float outline_px = 0;
};

// The scene's lights, in world space. Directions are the way the light travels.
struct Lighting {
    Vec3 key_direction{0.45f, -0.75f, 0.5f};
    Color key{0.72f, 0.66f, 0.56f, 1};
    Color sky{0.46f, 0.48f, 0.56f, 1}, ground{0.34f, 0.29f, 0.27f, 1};  // ambient from above and below
    Vec3 fill_direction{-0.6f, -0.2f, 0.4f};
    Color fill{0.1f, 0.13f, 0.2f, 1};
    Color rim{1.f, 0.96f, 0.9f, 1};
    Vec3 eye;  // the camera's position, for highlights and rims
    const ShadowMap* shadow = nullptr;
    float shadow_strength = 0.65f;  // share of the key light a full shadow takes away
};

// Draws `mesh` lit per vertex (hemisphere ambient, fill, wrapped key diffuse, highlight, rim,
// emission, vertex colours), textured per pixel with the right mip level, shadowed per pixel, and
// with four coverage samples when the framebuffer has them. `normals` may be empty to use the
// mesh's own; `positions` likewise.
DrawStats draw_lit(Framebuffer& fb, const TriMesh& mesh, std::span<const Vec3> positions, std::span<const Vec3> normals,
                   const Mat4& model, const Mat4& view, const Mat4& proj, const Surface& surface,
                   const Lighting& lighting, const DrawOptions& options = {});

}  // namespace morsel::render
