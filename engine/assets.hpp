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

struct Material {
    std::string name;
    Color color;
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
