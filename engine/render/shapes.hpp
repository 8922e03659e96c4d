// Meshes built from a description in content: rounded boxes, bevelled cylinders, lathes (a
// profile turned about y), extruded outlines with a bevel, tubes along a path and smooth blends of
// signed-distance primitives (meshed once on a bounded grid by marching tetrahedra), each with
// smooth normals and generated UVs, then optional deformers (noise, bend, twist, taper) and named
// blend-shape targets. Built at load time; a description built before comes from the cache.
// The description's format is in docs/content-format.md ("Shapes").
#pragma once
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/render/mesh.hpp"

namespace morsel::render {

struct Vec2f {
    float u = 0, v = 0;
};

struct BuiltShape {
    TriMesh mesh;
    std::vector<Vec2f> uvs;                 // one per position
    std::vector<std::string> target_names;  // blend-shape targets, by index
    std::vector<BlendShape> targets;
};

// The shape a description makes, or null with `error` saying which key is wrong and why. The same
// description (as JSON, key order aside) gives the same shared mesh.
std::shared_ptr<const BuiltShape> build_shape(const nlohmann::json& desc, std::string& error);

// How many descriptions were built rather than found in the cache (in memory or on disk), since
// the program started.
size_t shapes_built();

// Built shapes are also kept on disk, one file per description, so a later run reads them instead
// of meshing again; a file that is damaged or from another build is rebuilt and replaced. The
// folder is $MORSEL_SHAPE_CACHE (empty or "off": none), else $XDG_CACHE_HOME/morsel/shapes, else
// ~/.cache/morsel/shapes; none in the browser. An empty `dir` turns it off.
void set_shape_cache_dir(const std::filesystem::path& dir);

// Forgets the shapes held in memory (the files stay), as a new run would start: for benchmarks.
void clear_shape_memory();

}  // namespace morsel::render
