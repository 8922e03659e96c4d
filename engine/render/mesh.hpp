// Triangle meshes for the software renderer: the five primitive shapes (built once, cached) and
// blend shapes as per-vertex displacements. Meshes are plain data; drawing is in raster.hpp.
// Built on first use from any phase; the cache is read-only afterwards, so draws never rebuild it.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/math.hpp"

namespace morsel::render {

// A texture coordinate: u across, v down the image (0 at its top row).
struct UV {
    float u = 0, v = 0;
};

struct TriMesh {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;      // one per position, unit length
    std::vector<uint32_t> indices;  // three per triangle; cross(b - a, c - a) points out of the surface
    // For each vertex, the first vertex with the same position and normal (seams and poles share
    // one), so normals rebuilt from a deformed shape stay smooth across seams; hard edges keep
    // separate vertices.
    std::vector<uint32_t> weld;
    // Texture coordinates, one per position (0..1 across a face; repeats beyond); empty when the
    // mesh has none and textures are not drawn on it.
    std::vector<UV> uvs;
    // Per-vertex colours that multiply the material's; empty for plain white.
    std::vector<Color> colors;

    size_t triangle_count() const { return indices.size() / 3; }
};

// Sizes in mesh units: box 1 x 1 x 1 centred; sphere diameter 1; cylinder and capsule diameter 1,
// height 2, along y; quad 1 x 1 in the xy plane, its face towards -z (seen by a camera looking +z).
enum class Primitive { box, sphere, cylinder, capsule, quad };

const TriMesh& primitive_mesh(Primitive p);
// "box", "sphere", "cylinder", "capsule", "quad"; nullopt for any other name.
std::optional<Primitive> parse_primitive(std::string_view name);

// Fills in `weld` for a hand-made mesh (the primitives have it already).
void compute_weld(TriMesh& mesh);

// Smooth vertex normals for `positions` (same count as the mesh's), area-weighted over the
// triangles, shared across welded vertices.
void compute_normals(const TriMesh& mesh, std::span<const Vec3> positions, std::vector<Vec3>& normals);

// A blend shape: one displacement per mesh vertex, in mesh units, at full weight.
using BlendShape = std::vector<Vec3>;

// positions = mesh positions + sum of weight * shape. Weights are fractions (1 = the full shape);
// missing weights count as 0 and shapes with the wrong vertex count are skipped.
void apply_blend_shapes(const TriMesh& mesh, std::span<const BlendShape> shapes, std::span<const float> weights,
                        std::vector<Vec3>& positions);

// A dent pressed into the -z face of a mesh (the side a default camera sees): vertices facing -z
// inside an ellipse centred at (x, y) with half sizes (half_width, half_height) move back along +z
// by up to `depth`, smoothly falling off to the rim. Works as an opening mouth on a sphere.
struct Dent {
    float x = 0, y = -0.1f;
    float half_width = 0.25f, half_height = 0.15f;
    float depth = 0.3f;
};
BlendShape make_dent(const TriMesh& mesh, const Dent& dent);

}  // namespace morsel::render
