// Shared assets that content names and components point at: materials, meshes, clips, sprites,
// textures. Loaded once per asset table; components hold shared pointers, never copies.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/math.hpp"

namespace morsel {

struct Texture;

// A material's picture: a PNG from content ("image") or a pattern made at load time. Patterns
// tile seamlessly; `count` is how many boards, brick rows, stripes or checks one tile holds.
struct TextureSource {
    std::string pattern = "image";  // image, wood, planks, bricks, stripes, checks, crumb, cheese, marbling, noise
    std::shared_ptr<const Texture> image;
    Color colors[3] = {{1, 1, 1, 1}, {0.8f, 0.8f, 0.8f, 1}, {0.5f, 0.5f, 0.5f, 1}};
    int count = 4;
    int size = 128;  // pixels on a side, a power of two
    uint32_t seed = 1;
};

enum class BlendMode { normal, additive };

struct Material {
    std::string name;
    Color color;
    // How light shows on it: a highlight (0..1, with its tightness), a glow that needs no light,
    // a bright edge that lifts characters off the background.
    float specular = 0, shininess = 24;
    Color emission{0, 0, 0, 1};
    float rim = 0;
    std::shared_ptr<const TextureSource> texture = nullptr;
    float tiling[2] = {1, 1};  // texture repeats across the mesh's coordinates
    BlendMode blend = BlendMode::normal;
    bool cast_shadow = true;
    bool receive_shadow = false;  // floors, tables, counters and boards say so: only they show shadows
    float outline = 0;            // width in pixels at 540 x 960; 0 draws none
    Color outline_color{0.17f, 0.11f, 0.08f, 1};
};
using MaterialRef = std::shared_ptr<Material>;

namespace render {
struct BuiltShape;
}

// A primitive shape the renderer can draw (box, sphere, cylinder, capsule or quad), or a shape
// built from content's description, which may name its blend-shape targets.
struct Mesh {
    std::string name;
    std::string primitive = "box";
    int blend_shapes = 0;
    std::shared_ptr<const render::BuiltShape> shape{};
    std::vector<std::string> targets{};  // blend-shape names, by index
};
using MeshRef = std::shared_ptr<const Mesh>;

struct AudioClip {
    std::string name;
    float length = 1;  // seconds
};
using ClipRef = std::shared_ptr<const AudioClip>;

// How an image showing a sprite is drawn: a plain rectangle in the sprite's colour unless content
// asks for a rounded panel (radius, border, gradient, lower edge, shadow) or a drawn icon.
struct SpriteStyle {
    std::string icon;  // empty, or "circle", "coin", "star", "lock", "play", "check", "arrow", "hand"
    float radius = 0;  // screen pixels, like every size here
    float border = 0;
    Color border_color{0, 0, 0, 1};
    std::optional<Color> bottom_color;  // top to bottom gradient
    float edge = 0;                     // a lower lip; darker than the face unless edge_color says
    std::optional<Color> edge_color;
    float shadow = 0, shadow_x = 0, shadow_y = 0;  // blur and offset
    Color shadow_color{0.17f, 0.11f, 0.08f, 0.3f};
    bool plain() const {
        return icon.empty() && radius <= 0 && border <= 0 && !bottom_color && edge <= 0 && shadow <= 0;
    }
};

struct Sprite {
    std::string name;
    Color color;
    SpriteStyle style{};
};
using SpriteRef = std::shared_ptr<const Sprite>;

struct Texture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4, top row first
};
using TextureRef = std::shared_ptr<Texture>;

}  // namespace morsel
