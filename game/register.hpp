// Registers every game behaviour type with the engine's registry. Call once before loading content.
#pragma once
namespace morsel::game {
void register_all();
}
