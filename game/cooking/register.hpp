// Registers the cooking stations' behaviour types. Called once from the game's registration.
#pragma once
namespace morsel::game {
void register_cooking();
}
