// Shared assets that content names and components point at: materials, meshes, clips, sprites,
// textures. Loaded once per asset table; components hold shared pointers, never copies.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math.hpp"

namespace morsel {

struct Material {
    std::string name;
    Color color;
};
using MaterialRef = std::shared_ptr<Material>;

// A primitive shape the renderer can draw: box, sphere, cylinder, capsule or quad.
struct Mesh {
    std::string name;
    std::string primitive = "box";
    int blend_shapes = 0;
};
using MeshRef = std::shared_ptr<const Mesh>;

struct AudioClip {
    std::string name;
    float length = 1;  // seconds
};
using ClipRef = std::shared_ptr<const AudioClip>;

struct Sprite {
    std::string name;
    Color color;
};
using SpriteRef = std::shared_ptr<const Sprite>;

struct Texture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4, top row first
};
using TextureRef = std::shared_ptr<Texture>;

}  // namespace morsel
