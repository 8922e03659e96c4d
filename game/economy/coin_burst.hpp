// CoinBurst: a balance that counts up as the coins of each payment land on it. Each rise of the
// stored value pops a few coins out at `from` (her mouth) that fly into `target` (the balance's
// coin); the number on `label` climbs as they arrive. Only what is shown: the store, and any label
// the game writes itself, change at once as before. A fall (a purchase) shows at once.
#pragma once
#include <string>
#include <vector>

#include "engine/ui.hpp"
#include "engine/world.hpp"

namespace morsel::game {

class CoinBurst : public Behaviour {
public:
    Ref<Text> label;  // the number the player sees
    std::string key = "totalbalance";
    Ref<Object> from;    // where the coins pop out: a 3D object or a screen element
    Ref<Object> target;  // the screen element they fly into
    std::string coinTemplate = "flyingcoin";
    int maxCoins = 5;
    float countSeconds = 0.3f;  // how long the number takes to catch up with a landed coin

    int stored = 0;   // the store's value last seen
    int landed = 0;   // the stored value less the coins still flying
    float shown = 0;  // the number on the label, on its way to `landed`

    void on_start() override;
    void on_frame_tick() override;

private:
    struct Flight {
        Ref<Object> coin;
        int share = 0;
    };
    void launch(int amount);
    void write_label();
    void punch();
    std::vector<Flight> flights_;
};

void register_CoinBurst();

}  // namespace morsel::game
