// Registers every game behaviour type with the engine's registry. Call once before loading content.
#pragma once
namespace morsel::game {
void register_all();

// One list per game folder, in game/<folder>/register.cpp.
void register_ads();
void register_stations();
void register_decoration();
void register_eating();
void register_economy();
void register_feedback();
void register_flow();
}  // namespace morsel::game
