// The meal's coin tally: adds the coins a bite earns and shows the total on its label.
#pragma once
#include "engine/world.hpp"

namespace morsel::game {

class CoinWallet : public Behaviour {
public:
    Ref<Object> coinTxt;  // a label, optional
    // The world's first one, while it lives; nullptr when there is none.
    static CoinWallet* instance(World& w);

    void on_created() override;
    void on_start() override { totalCoins(); }
    void addcoin(int amount);
    void totalCoins();
};

// Names the types for content; called from the folder's register.cpp.
void register_CoinWallet();

}  // namespace morsel::game
