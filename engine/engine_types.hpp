// Registers the engine's own component types (colliders, user interface, audio, ...) so content
// can name them. Idempotent; call before loading content.
#pragma once
namespace morsel {
void register_engine_types();
}
