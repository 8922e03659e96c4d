// Registers the engine core's own component types (colliders, user interface, audio, ...) so
// content can name them. Idempotent; call before loading content. The renderer's own types
// (register_render_types, in render/scene_renderer.hpp) are registered by whoever draws or loads
// content that names them, since the core sits below the renderer.
#pragma once
namespace morsel {
void register_engine_types();
}
