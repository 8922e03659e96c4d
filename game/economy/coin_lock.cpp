// Lifecycle calls, button operations and ad completion steps; nothing runs per frame.
#include "game/economy/coin_lock.hpp"

#include "engine/components.hpp"
#include "engine/services/services.hpp"
#include "engine/tween.hpp"
#include "engine/ui.hpp"
#include "game/common.hpp"
#include "game/context.hpp"
#include "game/feedback/vibration_manager.hpp"
#include "game/keys.hpp"

namespace morsel::game {

// A purchase is kept as a 1 stored under the object's own name, so renaming the object forgets it
// and two locks with the same name share it.
void CoinLock::on_start() {
    if (read_named_int(world(), object().name()) == 1) object().set_active(false);
}

// A price equal to the balance is enough: 50 coins at a price of 50 leave 0, while 49 only bring
// up the panel and store nothing.
void CoinLock::clickUnlock(int coinVal) {
    int balance = read(world(), keys::totalbalance);
    if (balance < coinVal) {
        if (auto* p = not_enough_coins_panel.get()) p->set_active(true);
        // Goes by name, so this string and the op name registered below belong together.
        invoke("disableDECPanel", 0.4f);
        return;
    }
    int left = balance - coinVal;
    write(world(), keys::totalbalance, left);
    if (auto* o = coinTxt.get()) set_label(o, std::to_string(left));
    write_named_int(world(), object().name(), 1);
    if (unlocksound && unlockclip) unlocksound->play_one_shot(unlockclip);
    object().set_active(false);
}

void CoinLock::disableDECPanel() {
    if (auto* p = not_enough_coins_panel.get()) p->set_active(false);
}

// Content finds the type and its panel field by these strings, which differ from the C++ names.
void register_CoinLock() {
    registry()
        .add<CoinLock>("unlockSystem")
        .field("coinTxt", &CoinLock::coinTxt)
        .field("dontenoughcoinpannel", &CoinLock::not_enough_coins_panel)
        .field("unlocksound", &CoinLock::unlocksound)
        .field("unlockclip", &CoinLock::unlockclip)
        .op("clickUnlock", &CoinLock::clickUnlock)
        .op("disableDECPanel", &CoinLock::disableDECPanel);
}

}  // namespace morsel::game
