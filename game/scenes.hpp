// Scene names and build indices the game loads.
#pragma once

namespace morsel::game::scenes {
inline constexpr int kBootIndex = 0;
// Splash opens the menu by this index, so it must match the menu's place in the build order.
inline constexpr int kMainMenuIndex = 1;
inline constexpr const char* Reception = "Reception";
inline constexpr const char* decorationscene = "decorationscene";
inline constexpr const char* SandWhich = "SandWhich";
inline constexpr const char* Meat = "Meat";
// The space belongs to the scene's name; only the identifier uses an underscore.
inline constexpr const char* kitchen_scene = "kitchen scene";
inline constexpr const char* Room = "Room";
inline constexpr const char* nailRoom = "nailRoom";
}  // namespace morsel::game::scenes
