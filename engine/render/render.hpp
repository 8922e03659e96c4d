// The drawing core: a small software rasterizer with a depth buffer, a 2D overlay, bitmap text
// and PNG files, so a capture and a screenshot are the same pixels on every machine, GPU or not.
// It does not walk scenes or open windows: callers turn components into these calls.
//
// Conventions
// - World and view space are left-handed: x right, y up, z forward. A camera looks along +z of
//   its rotation (rotation.rotate({0, 0, 1})); view_matrix(position, rotation) makes its view.
// - Matrices take column vectors (proj * view * model * p). Clip depth runs 0 (near) to 1 (far);
//   the depth test passes for smaller values. Framebuffer::clear sets depth to 1.
// - Meshes wind each triangle so cross(b - a, c - a) points out; back faces are culled by default.
// - Screen space is pixels, y down, top-left origin; pixel (i, j) is sampled at its centre
//   (i + 0.5, j + 0.5), in 3D and in 2D alike. Colours are straight (not premultiplied) alpha.
// - Deterministic: no threads, no uninitialised memory, no C library trigonometry; floats only
//   through + - * / and sqrt, without fused multiply-add, and coverage in fixed point.
//
// One frame, in the draw step (after the World has stepped):
//   fb.clear(background);
//   for each visible mesh:   draw_mesh(fb, primitive_mesh(Primitive::sphere),
//                                      model_matrix(pos, rot, scale), view, proj, colour, light);
//   for each particle:       draw_sprite(fb, {.x = p.x, .y = p.y, .size = 6, .color = c, .depth = p.z});
//   for each UI element, back to front:
//                            draw_image(fb, {.rect = r, .color = c, .fill = {...}}) / draw_text(...)
//   fb.image() is then the frame as a Texture: show it, or encode_png it for a capture.
#pragma once

#include "engine/render/compare.hpp"
#include "engine/render/framebuffer.hpp"
#include "engine/render/mat4.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/overlay.hpp"
#include "engine/render/png.hpp"
#include "engine/render/raster.hpp"
#include "engine/render/text.hpp"
