// Lifecycle calls, button operations and ad completion steps; nothing runs per frame.
#include "game/economy/coin_wallet.hpp"

#include "engine/components.hpp"
#include "engine/services/services.hpp"
#include "engine/tween.hpp"
#include "engine/ui.hpp"
#include "game/common.hpp"
#include "game/context.hpp"
#include "game/feedback/vibration_manager.hpp"
#include "game/keys.hpp"

namespace morsel::game {

// Null until a wallet has been created, so callers have to check the result.
CoinWallet* CoinWallet::instance(World& w) { return game_context(w).coins.get(); }

void CoinWallet::on_created() { claim_first(game_context(world()).coins, this); }

// Only the stored tally changes here; the label keeps its old number until totalCoins runs. The
// sum saturates, so a tally near the int limit stops there instead of wrapping to a negative.
void CoinWallet::addcoin(int amount) {
    write(world(), keys::counter, saturating_add(read(world(), keys::counter), amount));
    VibrationManager::Instance(world()).SoftVibration();
}

void CoinWallet::totalCoins() {
    if (auto* o = coinTxt.get()) set_label(o, std::to_string(read(world(), keys::counter)));
}

// Registered as "coinManager", the name content uses for this class.
void register_CoinWallet() {
    registry()
        .add<CoinWallet>("coinManager")
        .field("coinTxt", &CoinWallet::coinTxt)
        .op("addcoin", &CoinWallet::addcoin)
        .op("totalCoins", &CoinWallet::totalCoins);
}

}  // namespace morsel::game
