// 3D triangle drawing into a Framebuffer: transform, near-plane clipping, back-face culling,
// top-left fill rule, depth test on z/w, and flat or Gouraud Lambert shading (one directional
// light plus ambient). It draws one mesh per call and knows nothing of scenes or components.
// Called during the draw step, after the frame's logic; single-threaded and deterministic.
#pragma once
#include <cstdint>
#include <span>

#include "engine/math.hpp"
#include "engine/render/framebuffer.hpp"
#include "engine/render/mat4.hpp"
#include "engine/render/mesh.hpp"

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

}  // namespace morsel::render
