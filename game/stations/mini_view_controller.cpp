// The character's switch back to idle (see MiniViewController.hpp).
#include "game/stations/mini_view_controller.hpp"

namespace morsel::game {

// Hides lipseobj and shows normalobj, skipping whichever reference is unset; the registration
// below exposes both fields and this operation by name, so authored content can reach them.
void MiniViewController::deactiveSmile() {
    if (lipseobj) lipseobj->set_active(false);
    if (normalobj) normalobj->set_active(true);
}

void register_MiniViewController() {
    using M = MiniViewController;
    registry()
        .add<M>("MiniViewController")
        .field("lipseobj", &M::lipseobj)
        .field("normalobj", &M::normalobj)
        .op("deactiveSmile", &M::deactiveSmile);
}

}  // namespace morsel::game
