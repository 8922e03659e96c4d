// Lifecycle calls, button operations and ad completion steps; nothing runs per frame.
#include "game/economy/move_coin_script.hpp"

#include "engine/components.hpp"
#include "engine/services/services.hpp"
#include "engine/tween.hpp"
#include "engine/ui.hpp"
#include "game/common.hpp"
#include "game/context.hpp"
#include "game/feedback/vibration_manager.hpp"
#include "game/keys.hpp"

namespace morsel::game {

// The coin's object is destroyed about 0.4 seconds after the call, so callers must not keep a
// plain pointer to it. A null target leaves it where it is.
void MoveCoinScript::moveCoin(Ref<Object> _transform) {
    Object* target = _transform.get();
    if (!target) return;
    // Must precede the move, whose local {0, 0, 0} means the target's origin only once the coin is
    // its child.
    object().set_parent(target, true);
    auto& tw = world().tweens();
    Ref<Object> coin(&object());
    tw.scale(coin, {1, 1, 1}, 0.1f);
    // Both callbacks check the Ref because the coin may be destroyed before its tweens end.
    tw.local_move(coin, {0, 0, 0}, 0.3f, {.on_complete = [coin] {
                      if (!coin) return;
                      coin->world().tweens().scale(coin, {0, 0, 0}, 0.1f, {.on_complete = [coin] {
                                                       if (coin) coin->world().destroy(coin.get());
                                                   }});
                  }});
}

void register_MoveCoinScript() {
    registry().add<MoveCoinScript>("MoveCoinScript").op("moveCoin", &MoveCoinScript::moveCoin);
}

}  // namespace morsel::game
