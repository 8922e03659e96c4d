// What the game keeps for one World beyond its objects: the first instance of each kind that
// any scene looks up, the ad facade's shared state, the room visit count and the haptics switch.
// It lives in the World (World::context), so each running game has its own and a new World
// starts fresh.
#pragma once
#include <cstdint>

#include "engine/world.hpp"
#include "game/feedback/vibration_manager.hpp"

namespace morsel::game {

class AdsHandler;
class CheeseColorSelection;
class EatingController;
class NailStation;
class PackingScript;
class ReceptionController;
class CoinWallet;

// The ad facade's state, shared by every facade of the world.
struct AdsState {
    bool banner_shown = false;
    bool banner_on_top = false;
    float timeStore = 0;
    Ref<AdsHandler> instance;
    uint64_t timer_frame = 0;  // the frame the timer last advanced in
    bool making_on_demand = false;
};

struct GameContext {
    explicit GameContext(World& w) : vibration(w) {}

    // The first of each that was created; a later one leaves it in place.
    Ref<EatingController> eating;
    Ref<PackingScript> packing;
    Ref<NailStation> nail_station;
    Ref<CoinWallet> coins;
    Ref<ReceptionController> reception;
    Ref<CheeseColorSelection> cheese_colour;

    AdsState ads;
    int room_visits = 0;  // decoration rooms opened, for the every-other-visit review prompt
    VibrationManager vibration;
};

inline GameContext& game_context(World& w) { return w.context<GameContext>(); }

// Records `self` in `slot` unless an earlier one is still there.
template <class T>
void claim_first(Ref<T>& slot, T* self) {
    if (!slot) slot = Ref<T>(self);
}

}  // namespace morsel::game
